// The game client on the demo game, headless on the fast clock, against the demo server (a child
// process): the launch from the application delegate's start (logo scene, update check, game view) to
// the first frame of the game, next to starting the game view alone; and the demo game's frames on its
// field while the hero walks (mean, 50th, 90th and 99th percentile of the wall time of a display
// refresh), next to the refresh of the same display showing an empty view. Prints both ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "demo/DemoServerProcess.h"
#include "engine_res/RatioReporter.h"
#include "engine_res/ResourceManager.h"
#include "engine_video/opengl/SystemText.h"
#include "game/MainGameV2.h"
#include "game/TaskQueue.h"
#include "platform/DeviceProfile.h"
#include "platform/Display.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/SystemLog.h"
#include "res/ResWriters.h"
#include "shell/GameViewController.h"
#include "shell/IGameAppDelegate.h"
#include "shell/LUAInterface.h"
#include "shell/PlatformGlue.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kFrames = 600;

// The demo's world for the whole program: a root with the demo server's address, the demo bundle, a
// main loop on the fast clock and a headless display.
struct Demo {
    testres::TempDir dir;
    testdemo::DemoServerProcess server{DEMO_SERVER, dir.path()};
    ManualLoopClock clock;
    RunLoop loop{clock};
    ScopedMainRunLoop scope{loop};
    std::unique_ptr<Display> display;
    std::string error;

    Demo() {
        setSystemLogSink([](const std::string&) {});
        const fs::path root = dir.path() / "root";
        fs::create_directories(root / "Documents");
        std::ofstream(root / "Documents/config.json") << testdemo::demoConfigJson(server.httpPort());
        if (!server.running())
            error = "the demo server did not start";
        else if (!startPlatform({root.string(), DEMO_BUNDLE}, &error))
            return;
        installSystemText();
        installShellGameHostServices();
        setDeviceProfile(DeviceProfile{});
        display = Display::open({}, &error);
    }
    ~Demo() { setSystemLogSink(nullptr); }

    // One refresh every 1/60 s of the fast clock, as the client runs them.
    void frame() {
        loop.runFor(loopSeconds(1.0 / 60));
        display->refresh();
    }
    GameGLView* game() {
        auto* controller = dynamic_cast<GameViewController*>(display->window().rootViewController());
        GameGLView* view = controller && controller->isViewLoaded() ? controller->gameView() : nullptr;
        return view && view->engineWindow() ? view : nullptr;
    }
    void tap(float x, float y) {
        display->window().sendTouches(Window::TouchPhase::kBegan, {{0, {x, y}}});
        frame();
        display->window().sendTouches(Window::TouchPhase::kEnded, {{0, {x, y}}});
    }
    void endGame() {
        MainGameV2::destroyInstance();
        display->window().setRootViewController(nullptr);
        clearPostedTasks();
        loop.runFor(loopSeconds(1));
    }
};

Demo& demo() {
    static Demo* d = new Demo();  // kept to the end: the GL driver stays loaded
    return *d;
}

bool ready(benchmark::State& state) {
    if (demo().display) return true;
    state.SkipWithError(demo().error.c_str());
    return false;
}

void BM_LaunchToFirstGameFrame(benchmark::State& state) {
    if (!ready(state)) return;
    Demo& d = demo();
    int refreshes = 0;
    for (auto _ : state) {
        auto delegate = std::make_unique<IGameAppDelegate>(d.display->window());
        delegate->applicationDidFinishLaunching({});
        while (!d.game() && refreshes < 100000) {
            d.frame();
            ++refreshes;
        }
        d.frame();  // the game's first frame
        state.PauseTiming();
        d.endGame();
        delegate.reset();
        state.ResumeTiming();
    }
    state.counters["refreshes_before_game"] =
        benchmark::Counter(refreshes, benchmark::Counter::kAvgIterations);
}

void BM_GameViewAloneToFirstGameFrame(benchmark::State& state) {
    if (!ready(state)) return;
    Demo& d = demo();
    for (auto _ : state) {
        d.display->window().setRootViewController(
            std::make_shared<GameViewController>(mainGameStarter(), &LUAInterface::callCommandWithTexts));
        d.frame();  // the layout makes the game
        d.frame();
        state.PauseTiming();
        d.endGame();
        state.ResumeTiming();
    }
}

// Mean and percentiles of the samples, in microseconds.
void report(benchmark::State& state, std::vector<double> us) {
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us) sum += v;
    const auto at = [&us](double q) {
        return us[std::min(us.size() - 1, static_cast<size_t>(us.size() * q))];
    };
    state.counters["mean_us"] = sum / static_cast<double>(us.size());
    state.counters["p50_us"] = at(0.50);
    state.counters["p90_us"] = at(0.90);
    state.counters["p99_us"] = at(0.99);
}

std::vector<double> timedFrames(Demo& d, const std::function<void(int)>& before) {
    std::vector<double> us;
    us.reserve(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        before(i);
        d.loop.runFor(loopSeconds(1.0 / 60));
        const auto start = Clock::now();
        d.display->refresh();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return us;
}

void BM_DemoFieldFrame(benchmark::State& state) {
    if (!ready(state)) return;
    Demo& d = demo();
    auto delegate = std::make_unique<IGameAppDelegate>(d.display->window());
    delegate->applicationDidFinishLaunching({});
    while (!d.game()) d.frame();
    for (int i = 0; i < 40; ++i) d.frame();   // the view's fade in
    d.tap(284, 241);                          // the login window's button
    for (int i = 0; i < 120; ++i) d.frame();  // logged in, on the field
    std::vector<double> all;
    for (auto _ : state) {
        // The hero walks from one side of the field to the other and back.
        const std::vector<double> us = timedFrames(d, [&d](int i) {
            if (i % 150 == 0) {
                const float x = (i / 150) % 2 ? 60 : 500;
                d.display->window().sendTouches(Window::TouchPhase::kBegan, {{0, {x, 200}}});
                d.display->window().sendTouches(Window::TouchPhase::kEnded, {{0, {x, 200}}});
            }
        });
        all.insert(all.end(), us.begin(), us.end());
    }
    report(state, all);
    d.endGame();
}

void BM_EmptyViewFrame(benchmark::State& state) {
    if (!ready(state)) return;
    Demo& d = demo();
    d.display->window().setRootViewController(std::make_shared<ViewController>());
    std::vector<double> all;
    for (auto _ : state) {
        const std::vector<double> us = timedFrames(d, [](int) {});
        all.insert(all.end(), us.begin(), us.end());
    }
    report(state, all);
    d.display->window().setRootViewController(nullptr);
}

BENCHMARK(BM_LaunchToFirstGameFrame)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GameViewAloneToFirstGameFrame)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DemoFieldFrame)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EmptyViewFrame)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_LaunchToFirstGameFrame/iterations:3",
                        "BM_GameViewAloneToFirstGameFrame/iterations:3",
                        "launch through the start-up scenes / game view alone");
    reporter.printRatio("BM_DemoFieldFrame/iterations:2", "BM_EmptyViewFrame/iterations:2",
                        "demo field frame / empty view frame");
    benchmark::Shutdown();
    return 0;
}
