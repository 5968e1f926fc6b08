// Widget costs on the real backend. A window of 200 captioned buttons with tiled nine-grid backgrounds
// is drawn a frame at a time through the drawing backend, the renderer and the headless GL driver, next
// to the same buttons in the classic look and the toolkit's own share (no backend); and 1,000 lines of
// colour text are laid out with the system font, next to the same lines without escapes. Prints the
// ratios between the runs.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_res/RatioReporter.h"
#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/SystemFont.h"
#include "engine_video/opengl/SystemText.h"
#include "engine_video/opengl/gles_graphics.h"
#include "gui/gui.h"
#include "gui/guitext.h"
#include "gui/stringexcerpt.h"
#include "gui/uigraphics.h"
#include "gui/uiimagecache.h"
#include "gui/uiimagefont.h"
#include "gui/widgets/button.h"
#include "gui/widgets/container.h"
#include "platform/GlSurface.h"
#include "support/gui/recording_graphics.h"
#include "support/gui/ui_assets.h"

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 800;
constexpr int kButtons = 200;
constexpr int kLines = 1000;

// The GL surface, the system font as the widgets' font, a UI image archive with a 32 x 32 nine-grid
// image and the inline image of the colour text (text-table entry 5): made once for the program.
struct World {
    std::unique_ptr<GlSurface> surface;
    gui::test::UiAssets assets;
    gui::UiImagefont font{""};

    bool open() {
        std::string error;
        surface = createHeadlessGlSurface(kWidth, kHeight, &error);
        if (!surface || !surface->makeCurrent()) return false;
        InitGraphics(kWidth, kHeight, 1);
        setRendererDebugClient(true);
        setSystemFontFile("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
        installSystemText();
        initTextAtlas();
        font.setSize(14);
        font.setRowHeight(16);
        gui::Widget::setGlobalFont(&font);
        assets.add("assets/image/ui_image/btn.dt0", gui::test::UiAssets::solidDt0(71, 32, 32, 0xFF3060A0u),
                   71);
        assets.add("assets/image/ui_image/coin.dt0", gui::test::UiAssets::solidDt0(72, 14, 14, 0xFFF0C040u),
                   72);
        if (!assets.write()) return false;
        std::vector<std::optional<std::string>> names(6);
        names[5] = "coin.png";
        gui::GuiText::setTable(names, 5, 5);
        gui::GuiText::setTable(std::vector<uint32_t>{0, 0xFFFF4040u, 0xFF40FF40u}, 1, 2);
        return true;
    }
};

World* world() {
    static World* w = [] {
        auto* made = new World;
        return made->open() ? made : nullptr;
    }();
    return w;
}

// 200 buttons of 90 x 30 in rows of 10, each captioned; with images each has the nine-grid image as its
// layer 0.
struct ButtonWindow {
    gui::Container top;
    gui::Container window;
    std::vector<std::unique_ptr<gui::Button>> buttons;
    gui::Gui gui;

    explicit ButtonWindow(bool nineGrid) {
        top.setDimension(gui::Rectangle(0, 0, kWidth, kHeight));
        window.setDimension(gui::Rectangle(0, 0, kWidth, kHeight));
        top.add(&window);
        for (int i = 0; i < kButtons; ++i) {
            auto b = std::make_unique<gui::Button>();
            b->setCaption("按钮 " + std::to_string(i));
            b->setDimension(gui::Rectangle(static_cast<float>(i % 10) * 100 + 5,
                                           static_cast<float>(i / 10) * 38 + 5, 90, 30));
            b->setAdjustAlignment(true);
            if (nineGrid) {
                b->addImage(true, UiImageCache::getInstance()->getImage("btn.png").release(), true, 0,
                            gui::Color(), 0, 1, 1, 0, 0);
                b->setNineGrid(gui::Rectangle(8, 8, 16, 16));
            }
            window.add(b.get());
            buttons.push_back(std::move(b));
        }
        gui.setTop(&top);
    }
    ~ButtonWindow() {
        gui.setTop(nullptr);
        window.clear(false);
        top.clear(false);
    }
};

// One frame after another through the real backend: the GUI's draw, the renderer's flush, the driver.
void drawFrames(benchmark::State& state, bool nineGrid) {
    World* w = world();
    if (!w) {
        state.SkipWithError("no headless OpenGL ES 1.1");
        return;
    }
    ButtonWindow window(nineGrid);
    Graphic graphic(nullptr);
    graphic.setClip(0, 0, kWidth, kHeight);
    gui::UiGraphics ui(&graphic);
    graphic.setUiGraphics(&ui);
    window.gui.setGraphics(&ui);
    int drawCalls = 0;
    int commands = 0;
    for (auto _ : state) {
        clearScreen(1);
        window.gui.draw();
        commands = getQueuedCommandCount();
        flushRenderCommands();
        drawCalls = getDrawCallCount();
        glFinish();
    }
    graphic.setUiGraphics(nullptr);
    state.counters["draw_calls_per_frame"] = drawCalls;
    state.counters["commands_per_frame"] = commands;
}

void BM_NineGridButtonsFrame(benchmark::State& state) {
    drawFrames(state, true);
}
BENCHMARK(BM_NineGridButtonsFrame)->Unit(benchmark::kMillisecond);

// The same window in the classic look: a filled face, bevel lines and the caption per button.
void BM_ClassicButtonsFrame(benchmark::State& state) {
    drawFrames(state, false);
}
BENCHMARK(BM_ClassicButtonsFrame)->Unit(benchmark::kMillisecond);

// The nine-grid window drawn into graphics that record nothing: the toolkit's own walk and decisions.
void BM_NineGridButtonsToolkitOnly(benchmark::State& state) {
    if (!world()) {
        state.SkipWithError("no headless OpenGL ES 1.1");
        return;
    }
    ButtonWindow window(true);
    gui::test::RecordingGraphics none;
    none.recording = false;
    window.gui.setGraphics(&none);
    for (auto _ : state) window.gui.draw();
}
BENCHMARK(BM_NineGridButtonsToolkitOnly)->Unit(benchmark::kMillisecond);

// 1,000 lines, each with two colour escapes and an inline image, or the same words plain.
std::string lines(bool escapes) {
    std::string text;
    for (int i = 0; i < kLines; ++i) {
        if (i != 0) text += "\n";
        text += escapes ? "^1第" + std::to_string(i) + "行^2 gold #5 and text"
                        : "第" + std::to_string(i) + "行 gold and text";
    }
    return text;
}

void layOut(benchmark::State& state, bool escapes, int wrapWidth) {
    World* w = world();
    if (!w) {
        state.SkipWithError("no headless OpenGL ES 1.1");
        return;
    }
    const std::string text = lines(escapes);
    StringExcerpt block;
    if (wrapWidth > 0) block.setSize(wrapWidth, 0);
    for (auto _ : state) {
        block.setWrap(wrapWidth > 0, 0);
        block.setText(text, &w->font);
        benchmark::DoNotOptimize(block.getHeight());
    }
    state.counters["lines"] = static_cast<double>(block.lines().size());
    state.counters["per_line"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(block.lines().size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LayOutPlainLines(benchmark::State& state) {
    layOut(state, false, 0);
}
BENCHMARK(BM_LayOutPlainLines)->Unit(benchmark::kMillisecond);

void BM_LayOutColourLines(benchmark::State& state) {
    layOut(state, true, 0);
}
BENCHMARK(BM_LayOutColourLines)->Unit(benchmark::kMillisecond);

// Wrapped to 120 pixels: most lines become two.
void BM_LayOutColourLinesWrapped(benchmark::State& state) {
    layOut(state, true, 120);
}
BENCHMARK(BM_LayOutColourLinesWrapped)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_NineGridButtonsFrame", "BM_ClassicButtonsFrame",
                        "200 nine-grid buttons / 200 classic buttons, per frame");
    reporter.printRatio("BM_NineGridButtonsToolkitOnly", "BM_NineGridButtonsFrame",
                        "toolkit share of a nine-grid frame");
    reporter.printRatio("BM_LayOutColourLines", "BM_LayOutPlainLines",
                        "1,000 colour lines / 1,000 plain lines");
    reporter.printRatio("BM_LayOutColourLinesWrapped", "BM_LayOutColourLines",
                        "wrapped / unwrapped colour lines");
    if (world()) {
        gui::Widget::setGlobalFont(nullptr);
        releaseTextAtlas();
    }
    benchmark::Shutdown();
    return 0;
}
