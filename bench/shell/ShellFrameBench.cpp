// The shell's own time per frame of the game view in the headless display: make current, bind the game
// view's framebuffer, the engine window's update and render around an empty game, the composite of the
// window (the game view's texture under a progress overlay) and the present, over 600 frames, with the
// mean and the 99th percentile of the wall time and of the main thread's own CPU time (the software
// rasteriser's threads stand for the GPU and are not counted there); the game's own drawing is
// subtracted. The time of the game view's part (bind, update, render) and of the composite with the
// present are counted apart. Against it, the bare frame of a surface of the same size: make current,
// clear, finish. Prints the ratio of the wall times.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine_res/RatioReporter.h"
#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/RenderHandler.h"
#include "platform/DeviceProfile.h"
#include "platform/Display.h"
#include "platform/GlSurface.h"
#include "shell/AsyncIndicator.h"
#include "shell/GameViewController.h"

namespace {

constexpr int kFrames = 600;
using Clock = std::chrono::steady_clock;

// A game that draws nothing and keeps how long its drawing took.
class EmptyGame : public GameStarter, public RenderHandler {
public:
    void startGame(EGLWindow& window) override { window.setRenderHandler(this); }
    void render() override {
        const auto start = Clock::now();
        ++frames;
        gameNs += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    }
    int64_t gameNs = 0;
    int frames = 0;
};

int64_t threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Mean and 99th percentile of the samples, in microseconds, as counters named prefix_mean_us and
// prefix_p99_us.
void report(benchmark::State& state, const char* prefix, std::vector<double> us) {
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us) sum += v;
    state.counters[std::string(prefix) + "_mean_us"] = sum / static_cast<double>(us.size());
    state.counters[std::string(prefix) + "_p99_us"] = us[static_cast<size_t>(static_cast<double>(us.size()) * 0.99)];
}

void BM_ShellFrame(benchmark::State& state) {
    setDeviceProfile(DeviceProfile{});
    std::string error;
    std::unique_ptr<Display> display = Display::open({}, &error);
    if (!display) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto game = std::make_shared<EmptyGame>();
    auto controller = std::make_shared<GameViewController>(game, nullptr);
    display->window().setRootViewController(controller);
    display->refresh();  // lays the game view out: framebuffer, engine window, game
    AsyncIndicator::showMsg("正在载入...", controller->gameView());
    for (int i = 0; i < 30; ++i) display->refresh();  // the overlay's fade is over; textures are made
    std::vector<double> wallUs, cpuUs, linkUs, compositeUs;
    wallUs.reserve(kFrames);
    cpuUs.reserve(kFrames);
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            const int64_t gameBefore = game->gameNs;
            const auto start = Clock::now();
            const int64_t cpuStart = threadCpuNs();
            display->refresh();
            const int64_t cpu = threadCpuNs() - cpuStart;
            const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
            const int64_t game_ns = game->gameNs - gameBefore;
            wallUs.push_back(static_cast<double>(ns - game_ns) / 1000.0);
            cpuUs.push_back(static_cast<double>(cpu - game_ns) / 1000.0);
            linkUs.push_back(static_cast<double>(display->lastLinkNanoseconds() - game_ns) / 1000.0);
            compositeUs.push_back(static_cast<double>(display->lastCompositeNanoseconds()) / 1000.0);
        }
    }
    report(state, "wall", wallUs);
    report(state, "cpu", cpuUs);
    report(state, "view", linkUs);
    report(state, "composite", compositeUs);
    AsyncIndicator::hideIndicator();
    display->window().setRootViewController(nullptr);
}

void BM_BareFrame(benchmark::State& state) {
    const DeviceProfile profile;
    std::string error;
    std::unique_ptr<GlSurface> surface = createHeadlessGlSurface(
        static_cast<int>(profile.longerSide() * profile.screenScale),
        static_cast<int>(profile.shorterSide() * profile.screenScale), &error);
    if (!surface) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<double> wallUs, cpuUs;
    wallUs.reserve(kFrames);
    cpuUs.reserve(kFrames);
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            const auto start = Clock::now();
            const int64_t cpuStart = threadCpuNs();
            surface->makeCurrent();
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            surface->present();
            cpuUs.push_back(static_cast<double>(threadCpuNs() - cpuStart) / 1000.0);
            wallUs.push_back(
                static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) /
                1000.0);
        }
    }
    report(state, "wall", wallUs);
    report(state, "cpu", cpuUs);
}

BENCHMARK(BM_ShellFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_ShellFrame/iterations:1", "BM_BareFrame/iterations:1", "shell frame / bare frame");
    benchmark::Shutdown();
    return 0;
}
