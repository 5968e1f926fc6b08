// System-font text: a frame of 200 cached strings (lookup, queue, flush), and strings rasterised into the
// atlas for the first time, alone and as frames of new strings with their upload.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine_res/RatioReporter.h"
#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/FontManager.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/SystemText.h"
#include "engine_video/opengl/gles_graphics.h"
#include "platform/GlSurface.h"

namespace {

constexpr int kCanvasWidth = 480;
constexpr int kCanvasHeight = 320;
constexpr int kCachedStrings = 200;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// A game-like label: Chinese and Latin text with a number.
std::string label(long n) {
    static const char* const kWords[] = {"玩家",     "Player", "金币",   "Level",
                                         "任务完成", "HP",     "攻击力", "Guild"};
    return std::string(kWords[n % 8]) + " " + std::to_string(n) + " " + kWords[(n / 8) % 8];
}

struct TextScene {
    std::unique_ptr<GlSurface> surface;
    std::unique_ptr<EGLWindow> window;

    bool open() {
        std::string error;
        surface = createHeadlessGlSurface(kCanvasWidth, kCanvasHeight, &error);
        if (!surface) {
            std::fprintf(stderr, "engine_video_text_bench: %s\n", error.c_str());
            return false;
        }
        installSystemText();
        window = EGLWindow::create(kCanvasWidth, kCanvasHeight);
        return window != nullptr;
    }
    Graphic& graphic() { return *window->getGraphic(); }
};

TextScene& scene() {
    static auto* s = new TextScene();
    static const bool ok = s->open();
    if (!ok) std::abort();
    return *s;
}

void drawLabel(Graphic& g, const std::string& text, int i, uint32_t color) {
    drawSystemText(g, text.data(), text.size(), static_cast<float>(i % 4 * 120),
                   static_cast<float>(i / 4 % 20 * 16), color, 16, 0, 0, nullptr);
}

// An empty atlas and cache, then 200 labels drawn once so that they are cached. Frames end with the
// surface's present, which waits for the GL to finish drawing.
std::vector<std::string> cachedTexts(Graphic& g) {
    clearTextAtlas();
    FontManager::getInstance().clear();
    std::vector<std::string> texts;
    for (int i = 0; i < kCachedStrings; ++i) texts.push_back(label(i));
    for (int i = 0; i < kCachedStrings; ++i) drawLabel(g, texts[i], i, kWhite);
    flushRenderCommands();
    return texts;
}

void BM_CachedStringsFrame(benchmark::State& state) {
    Graphic& g = scene().graphic();
    const std::vector<std::string> texts = cachedTexts(g);
    for (auto _ : state) {
        for (int i = 0; i < kCachedStrings; ++i) drawLabel(g, texts[i], i, kWhite);
        flushRenderCommands();
        scene().surface->present();
    }
    state.SetItemsProcessed(state.iterations() * kCachedStrings);
    state.counters["entries"] = static_cast<double>(FontManager::getInstance().entryCount());
}
BENCHMARK(BM_CachedStringsFrame)->Unit(benchmark::kMicrosecond);

// The cache lookup and queueing of one cached string, without the flush.
void BM_CachedStringQueue(benchmark::State& state) {
    Graphic& g = scene().graphic();
    const std::vector<std::string> texts = cachedTexts(g);
    int i = 0;
    for (auto _ : state) {
        drawLabel(g, texts[i], i, kWhite);
        if (++i == kCachedStrings) {
            i = 0;
            state.PauseTiming();
            flushRenderCommands();
            scene().surface->present();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedStringQueue);

// Rasterising one new string into the atlas (measure, place, draw glyphs, cache), without the upload.
void BM_RasteriseNewString(benchmark::State& state) {
    TextScene& s = scene();
    Graphic& g = s.graphic();
    clearTextAtlas();
    FontManager::getInstance().clear();
    long n = 1000000;
    for (auto _ : state) {
        drawLabel(g, label(n), static_cast<int>(n), kWhite);
        ++n;
        if (getQueuedCommandCount() > 1000 || trimTextAtlasIfNearlyFull()) {
            state.PauseTiming();
            freeRenderBuffers();
            InitGraphics(kCanvasWidth, kCanvasHeight, 1);
            trimTextAtlasIfNearlyFull();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RasteriseNewString)->Unit(benchmark::kMicrosecond);

// A frame of 10 new strings: rasterising, then the flush that uploads the changed atlas rows.
void BM_NewStringsFrame(benchmark::State& state) {
    TextScene& s = scene();
    Graphic& g = s.graphic();
    clearTextAtlas();
    FontManager::getInstance().clear();
    long n = 5000000;
    for (auto _ : state) {
        trimTextAtlasIfNearlyFull();
        for (int i = 0; i < 10; ++i, ++n) drawLabel(g, label(n), i, kWhite);
        flushRenderCommands();
        scene().surface->present();
    }
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_NewStringsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_NewStringsFrame", "BM_CachedStringsFrame",
                        "frame of 10 new strings / frame of 200 cached strings");
    benchmark::Shutdown();
    return 0;
}
