// The constant work of one game frame with an empty script: the game's update and render against the
// engine window's bare frame (clear and flush, no game), and the heap allocations the game makes per
// frame on the game thread (target: none in steady state). Prints the ratio and the allocation count.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "../engine_res/RatioReporter.h"
#include "engine_util/GameInput.h"
#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/RenderHandler.h"
#include "engine_video/opengl/gles_graphics.h"
#include "game/MainGameV2.h"
#include "game/ScriptFiles.h"
#include "BenchSurface.h"

// Heap allocations of the thread that has counting switched on.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace {
thread_local bool tl_counting = false;
std::atomic<uint64_t> g_allocations{0};
}  // namespace

extern "C" void* malloc(size_t size) {
    if (tl_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
    if (tl_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size) {
    if (tl_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
extern "C" void free(void* block) {
    __libc_free(block);
}

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;

// Counts what the game's own frame allocates, without the renderer's flush.
class CountingHandler : public RenderHandler {
public:
    explicit CountingHandler(RenderHandler* game) : game_(game) {}
    void render() override {
        tl_counting = true;
        game_->render();
        tl_counting = false;
    }

private:
    RenderHandler* game_;
};

struct Fixture {
    testgame::ScriptEnvironment env;
    std::unique_ptr<GlSurface> surface;
    std::unique_ptr<EGLWindow> window;
    GameInput input;

    Fixture() {
        surface = headlessSurfaceOrExit(kWidth, kHeight);
        window = EGLWindow::create(kWidth, kHeight);
        testgame::ScriptArchive archive;
        archive.module("config", "-- config").module("game", "function C_MainLoop(window, fps) end");
        env.install(archive);
    }
};

Fixture& fixture() {
    static Fixture* f = new Fixture();
    return *f;
}

void BM_BareWindowFrame(benchmark::State& state) {
    Fixture& f = fixture();
    f.window->setRenderHandler(nullptr);
    f.window->setEventHandler(nullptr);
    for (auto _ : state) {
        f.window->update(&f.input);
        f.window->render();
    }
}

void BM_GameFrame(benchmark::State& state) {
    Fixture& f = fixture();
    MainGameV2* game = MainGameV2::getInstance(f.window.get());
    CountingHandler counting(game);
    f.window->setRenderHandler(&counting);
    for (int i = 0; i < 200; ++i) {  // steady state: first-frame set-up done
        f.window->update(&f.input);
        f.window->render();
    }
    g_allocations = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        f.window->update(&f.input);
        f.window->render();
        ++frames;
    }
    state.counters["allocs/frame"] = frames ? double(g_allocations.load()) / double(frames) : 0;
    f.window->setRenderHandler(game);
    MainGameV2::destroyInstance();
}

BENCHMARK(BM_BareWindowFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bare = reporter.times["BM_BareWindowFrame/min_time:1.000"];
    const double game = reporter.times["BM_GameFrame/min_time:1.000"];
    if (bare > 0 && game > 0) {
        std::printf("game frame / bare window frame = %.3f (the game's constant work: %.1f us per frame)\n",
                    game / bare, game - bare);
    }
    benchmark::Shutdown();
    return 0;
}
