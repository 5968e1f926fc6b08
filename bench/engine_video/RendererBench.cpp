// Queue and flush of 10,000 textured quads a frame over four textures and two blend kinds, batched by
// the renderer, against the same scene drawn with one draw call per quad.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "engine_util/TextureData.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/TextureUpload.h"
#include "engine_video/opengl/gles_graphics.h"
#include "platform/GlSurface.h"

namespace {

constexpr int kCanvas = 512;
constexpr int kQuads = 10000;
constexpr int kTextures = 4;

struct Sprite {
    int texture;
    int blendKind;
    float x, y, angle;
};

struct Scene {
    std::unique_ptr<GlSurface> surface;
    std::vector<std::unique_ptr<TextureData>> textures;
    std::vector<Sprite> sprites;
    Graphic graphic{nullptr};

    bool open() {
        std::string error;
        surface = createHeadlessGlSurface(kCanvas, kCanvas, &error);
        if (!surface) {
            std::fprintf(stderr, "bench_engine_video: %s\n", error.c_str());
            return false;
        }
        InitGraphics(kCanvas, kCanvas, 1);
        setRendererDebugClient(true);
        for (int t = 0; t < kTextures; ++t) {
            auto record = std::make_unique<TextureData>();
            const uint32_t size = 32, bytes = size * size * 4;
            auto pixels = std::make_unique<uint8_t[]>(bytes);
            for (uint32_t i = 0; i < bytes; ++i) pixels[i] = static_cast<uint8_t>((i * (t + 3)) | 0x80);
            record->setPixels(std::move(pixels), bytes);
            record->imageWidth = record->textureWidth = size;
            record->imageHeight = record->textureHeight = size;
            record->color = packColor(255, 255, 255, 255, kPixelRGBA8888);
            if (makeTexture(record.get()) != 1) return false;
            textures.push_back(std::move(record));
        }
        // Sprites grouped by layer, as a game draws them: each layer one texture and one blend kind,
        // its sprites turned alike.
        uint32_t seed = 12345;
        auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
        const int layers = kTextures * 2;
        for (int i = 0; i < kQuads; ++i) {
            const int layer = i * layers / kQuads;
            sprites.push_back({layer % kTextures, layer < kTextures ? 0 : 4,
                               static_cast<float>(next() % (kCanvas - 16)),
                               static_cast<float>(next() % (kCanvas - 16)), static_cast<float>(layer * 15)});
        }
        return true;
    }

    void queue(const Sprite& s) {
        graphic.drawImage(textures[s.texture].get(), nullptr, nullptr, 0, 0, 0, s.blendKind, s.x, s.y, s.x,
                          s.y, 0.5f, 0.5f, s.angle, 0);
    }
};

Scene* scene() {
    static Scene* s = [] {
        auto* created = new Scene;
        if (!created->open()) {
            delete created;
            return static_cast<Scene*>(nullptr);
        }
        return created;
    }();
    return s;
}

// The scene, or null after marking the benchmark skipped.
Scene* sceneOrSkip(benchmark::State& state) {
    Scene* s = scene();
    if (!s) state.SkipWithError("no headless OpenGL ES 1.1");
    return s;
}

// Draws the scene every iteration: flushed once a frame, or after each quad.
void drawScene(benchmark::State& state, bool flushEachQuad) {
    Scene* s = sceneOrSkip(state);
    if (!s) return;
    int drawCalls = 0;
    for (auto _ : state) {
        clearScreen(1);
        drawCalls = 0;
        for (const Sprite& sprite : s->sprites) {
            s->queue(sprite);
            if (flushEachQuad) {
                flushRenderCommands();
                drawCalls += getDrawCallCount();
            }
        }
        if (!flushEachQuad) {
            flushRenderCommands();
            drawCalls = getDrawCallCount();
        }
        glFinish();
    }
    state.counters["draw_calls_per_frame"] = drawCalls;
    state.counters["quads_per_frame"] = kQuads;
}

// The renderer's path: every quad queued, one flush per frame.
void BM_BatchedFrame(benchmark::State& state) {
    drawScene(state, false);
}

// The same scene with one draw call per quad: each quad is flushed on its own.
void BM_OneDrawCallPerQuad(benchmark::State& state) {
    drawScene(state, true);
}

// The renderer's own CPU share of a batched frame: the same commands over records without a GL texture,
// so the flush builds every vertex and batch but the driver draws nothing.
void BM_BatchedFrameRendererOnly(benchmark::State& state) {
    Scene* s = sceneOrSkip(state);
    if (!s) return;
    std::vector<uint32_t> names;
    for (auto& t : s->textures) {
        names.push_back(t->colorTexture);
        t->colorTexture = 0;
    }
    for (auto _ : state) {
        for (const Sprite& sprite : s->sprites) s->queue(sprite);
        flushRenderCommands();
    }
    for (size_t i = 0; i < names.size(); ++i) s->textures[i]->colorTexture = names[i];
    state.counters["quads_per_frame"] = kQuads;
}

BENCHMARK(BM_BatchedFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchedFrameRendererOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneDrawCallPerQuad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
