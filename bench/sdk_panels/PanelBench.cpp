// The login panel drawn over the game each frame, composited on the headless GL surface, beside as
// many plain filled rectangles; and the login panel built, beside as many plain views.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "PanelRig.h"
#include "RatioReporter.h"
#include "platform/Compositor.h"
#include "platform/GlSurface.h"
#include "sdk/panels/QDAccountLoginUIView.h"
#include "sdk/panels/QDUITextField.h"

namespace {

// Pixels per point: the 568 x 320 point window becomes the 1136 x 640 pixel surface.
constexpr float kScale = 2;
constexpr int kPixelWidth = 1136, kPixelHeight = 640;

// One GL surface for the program.
GlSurface* surface() {
    // The initialiser runs once, so a failure is printed once and the null result is kept; the
    // callers test for it and skip their benchmark.
    static std::unique_ptr<GlSurface> s = [] {
        std::string error;
        auto made = createHeadlessGlSurface(kPixelWidth, kPixelHeight, &error);
        if (!made) std::fprintf(stderr, "no headless GL surface: %s\n", error.c_str());
        return made;
    }();
    return s.get();
}

size_t countViews(const View& v) {
    // Starts at 1 for the view itself, so a view with two childless subviews gives 3.
    size_t n = 1;
    for (const auto& child : v.subviews()) n += countViews(*child);
    return n;
}

void frame(Compositor& compositor, View& root) {
    glClear(GL_COLOR_BUFFER_BIT);
    compositor.composite(root, kScale, kPixelWidth, kPixelHeight);
    // Waits until the drawing is complete; without it the time could cover little more than the
    // queueing of the GL commands.
    glFinish();
}

// The login panel in the window, with both fields typed into.
struct LoginScene {
    LoginScene() {
        rig.open(sdk::PanelKind::kLogin);
        auto& login = rig.shown<sdk::QDAccountLoginUIView>();
        login.txtUserName().setText("walker_01");
        login.txtPassword().setText("secret12");
    }
    support_sdk::PanelRig rig;
};

void BM_LoginPanelFrame(benchmark::State& state) {
    // A current GL context is needed before anything is drawn. The null test comes first, so
    // makeCurrent is only called on a surface that exists.
    if (!surface() || !surface()->makeCurrent()) return state.SkipWithError("no GL");
    LoginScene scene;
    Compositor compositor;
    frame(compositor, *scene.rig.window);  // texts and pictures uploaded once
    for (auto _ : state) frame(compositor, *scene.rig.window);
    state.counters["commands"] = static_cast<double>(compositor.lastFrame().commands().size());
}

void BM_SameCountOfPlainFills(benchmark::State& state) {
    if (!surface() || !surface()->makeCurrent()) return state.SkipWithError("no GL");
    size_t commands = 0;
    {
        // This scene serves only to count the panel's draw commands. collect fills the list
        // without drawing, and the block ends the scene before the timed frames begin.
        LoginScene scene;
        DrawList list;
        Compositor::collect(*scene.rig.window, list);
        commands = list.commands().size();
    }
    auto root = std::make_shared<View>(Rect{0, 0, 568, 320});
    for (size_t i = 0; i < commands; ++i) {
        auto v = std::make_shared<View>(
            Rect{static_cast<float>(i % 20) * 25, static_cast<float>(i / 20) * 20, 24, 18});
        v->setBackgroundColor(Color::rgb(58, 140, 225));
        root->addSubview(v);
    }
    Compositor compositor;
    for (auto _ : state) frame(compositor, *root);
}

void BM_BuildLoginPanel(benchmark::State& state) {
    LoginScene scene;  // pictures decoded once, as the container's resources keep them
    for (auto _ : state) {
        // The handle is dropped at the end of each iteration, inside the timing, just as root is
        // in the baseline.
        auto panel = scene.rig.context->factory.make(sdk::PanelKind::kLogin, scene.rig.context);
        benchmark::DoNotOptimize(panel.get());
    }
}

void BM_BuildSameCountOfPlainViews(benchmark::State& state) {
    size_t views = 0;
    {
        LoginScene scene;
        // Counts the panel's own view tree, not the window around it, because that is what the
        // factory call builds.
        views = countViews(*scene.rig.host->current->view());
    }
    for (auto _ : state) {
        auto root = std::make_shared<View>(Rect{0, 0, 474, 261});
        // Starts at 1 because root is itself one of the views: for a count of 12 it adds 11
        // children. They all hang directly from root, whatever the nesting of the panel.
        for (size_t i = 1; i < views; ++i) root->addSubview(std::make_shared<View>(Rect{0, 0, 10, 10}));
        benchmark::DoNotOptimize(root.get());
    }
}

// The 0.5 here shows up as /min_time:0.500 in the reported names, which main must spell the same
// way to find both results.
BENCHMARK(BM_LoginPanelFrame)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_SameCountOfPlainFills)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_BuildLoginPanel)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_BuildSameCountOfPlainViews)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The measured case comes first and its baseline second, so a value above 1 means that the
    // panel costs more than the plain views.
    reporter.printRatio("BM_LoginPanelFrame/min_time:0.500", "BM_SameCountOfPlainFills/min_time:0.500",
                        "login panel frame / as many plain fills");
    reporter.printRatio("BM_BuildLoginPanel/min_time:0.500", "BM_BuildSameCountOfPlainViews/min_time:0.500",
                        "building the login panel / as many plain views");
    benchmark::Shutdown();
    return 0;
}
