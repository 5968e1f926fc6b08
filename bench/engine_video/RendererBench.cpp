// Queue and flush of 10,000 textured quads a frame over four textures and two blend kinds, batched by
// the renderer, against the same scene drawn with one draw call per quad; and 10,000 quads of one texture
// and one blend kind, each turned one degree further than the last, against the same quads upright.
// Prints the ratio of each pair.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "engine_res/RatioReporter.h"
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
    // One texture and one blend kind; the angles are set by the benchmark.
    std::vector<Sprite> oneTexture;
    Graphic graphic{nullptr};

    bool open() {
        std::string error;
        surface = createHeadlessGlSurface(kCanvas, kCanvas, &error);
        if (!surface) {
            std::fprintf(stderr, "engine_video_bench: %s\n", error.c_str());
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
            oneTexture.push_back({0, 0, sprites.back().x, sprites.back().y, 0});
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

// Draws the sprites every iteration: flushed once a frame, or after each quad.
void drawSprites(benchmark::State& state, const std::vector<Sprite>& sprites, bool flushEachQuad) {
    Scene* s = scene();
    int drawCalls = 0;
    for (auto _ : state) {
        clearScreen(1);
        drawCalls = 0;
        for (const Sprite& sprite : sprites) {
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

// The layered scene, flushed once a frame or after each quad.
void drawScene(benchmark::State& state, bool flushEachQuad) {
    if (Scene* s = sceneOrSkip(state)) drawSprites(state, s->sprites, flushEachQuad);
}

// The renderer's path: every quad queued, one flush per frame.
void BM_BatchedFrame(benchmark::State& state) {
    drawScene(state, false);
}

// The same scene with one draw call per quad: each quad is flushed on its own.
void BM_OneDrawCallPerQuad(benchmark::State& state) {
    drawScene(state, true);
}

// The quads of one texture and one blend kind, quad i turned by i times the given step in degrees.
void drawOneTexture(benchmark::State& state, float step) {
    Scene* s = sceneOrSkip(state);
    if (!s) return;
    for (size_t i = 0; i < s->oneTexture.size(); ++i) s->oneTexture[i].angle = static_cast<float>(i) * step;
    drawSprites(state, s->oneTexture, false);
}

void BM_OneTextureUprightFrame(benchmark::State& state) {
    drawOneTexture(state, 0);
}

// Each quad turned one degree further than the last: the batch goes on across the angles.
void BM_OneTextureTurnedFrame(benchmark::State& state) {
    drawOneTexture(state, 1);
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
BENCHMARK(BM_OneTextureUprightFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneTextureTurnedFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_OneDrawCallPerQuad", "BM_BatchedFrame", "one draw call per quad / batched frame");
    reporter.printRatio("BM_OneTextureTurnedFrame", "BM_BatchedFrame",
                        "turned quads of one texture / batched frame (target 1.2 at most)");
    reporter.printRatio("BM_OneTextureTurnedFrame", "BM_OneTextureUprightFrame",
                        "turned / upright quads of one texture");
    benchmark::Shutdown();
    return 0;
}
