// Drawing the visible part of a 50 x 50 and of a 400 x 400 tile map through the same 640 x 480 view,
// on a headless GL surface (queueing only when there is none). Prints the ratio of the two per-frame
// costs at the end: the ground visits only the tiles of the view, so it should stay near 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "RatioReporter.h"
#include "engine_res/Map.h"
#include "engine_res/ResourceManager.h"
#include "engine_util/PlatformServices.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/gles_graphics.h"
#include "platform/GlSurface.h"
#include "res/AnimMapWriters.h"

namespace {

// Side of a map cell and also of the tile images, so each image fills exactly one cell.
constexpr int kTile = 16;
constexpr int kViewWidth = 640, kViewHeight = 480;

// Builds a square map with one filled layer. Pixel offsets are stored in 16 bits, so size may be
// at most 2048: the last column then starts at 2047 * 16 = 32752. The 400 map ends at 6384.
testres::Bytes groundMap(int16_t size) {
    testres::Dt2Map m;
    m.tileWidth = m.tileHeight = kTile;
    m.rows = m.cols = size;
    m.layers[0].resize(size_t(size) * size_t(size));
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            testres::ImageRecord rec;
            // Cycles through the four images along rows and columns: row 2, column 3 gives 1 + 5 %
            // 4 = 2.
            rec.imageId = 1 + (r + c) % 4;
            rec.offsetX = int16_t(c * kTile);
            rec.offsetY = int16_t(r * kTile);
            rec.scale = 10;
            rec.frameIndex = -1;
            // Cells are stored row by row: in the 50 map, row 2, column 3 is index 103.
            m.layers[0][size_t(r) * size_t(size) + size_t(c)] = rec;
        }
    }
    return testres::makeDt2(m);
}

// Members are destroyed in reverse order, so the maps and the graphic go before the surface, and
// the directory goes last.
struct Fixture {
    testres::TempDir dir;
    std::unique_ptr<GlSurface> surface;
    std::unique_ptr<Graphic> graphic;
    std::map<int, std::unique_ptr<ResObject>> maps;

    Fixture() {
        std::string error;
        surface = createHeadlessGlSurface(kViewWidth, kViewHeight, &error);
        if (surface && surface->makeCurrent()) {
            // GL set-up needs a current context, so it runs only once makeCurrent has succeeded.
            InitGraphics(kViewWidth, kViewHeight, 1);
        } else {
            std::printf("no headless GL (%s): commands are queued and dropped, not drawn\n", error.c_str());
            // Also discards a surface that exists but could not be made current. From here on a
            // non-null surface means that drawing is possible, and frame() relies on that.
            surface.reset();
        }
        const std::string resDir = (dir.path() / "res").string();
        testres::ArchiveBuilder archive;
        std::vector<testres::MapEntry> table;
        // Ids 1 to 4 are the ones groundMap uses. The red value 60 * i reaches 240 and still fits
        // a byte.
        for (int i = 1; i <= 4; ++i) {
            testres::PngSpec spec;
            spec.width = spec.height = kTile;
            for (int p = 0; p < kTile * kTile; ++p)
                spec.pixels.insert(spec.pixels.end(), {uint8_t(60 * i), 80, 120, 255});
            const std::string name = "img/t" + std::to_string(i) + ".dt0";
            archive.add(name, testres::makeDt0(i, {}, testres::makePng(spec)));
            table.push_back({i, name, std::nullopt});
        }
        // The maps are not in the resource table; they are loaded below by their archive names.
        archive.add("map/small.dt2", groundMap(50));
        archive.add("map/large.dt2", groundMap(400));
        archive.add("assets/resource_map", testres::makeResourceMap(table));
        if (!archive.write(dir.path() / "res/assets.zip")) std::abort();
        std::filesystem::create_directories(dir.path() / "docs");
        // Set before the first getInstance call below, so that the manager starts with these
        // paths.
        setResourcesPathOverride(resDir.c_str());
        setDocumentPathOverride((dir.path() / "docs").c_str());
        graphic = std::make_unique<Graphic>(nullptr);
        ResourceManager* manager = ResourceManager::getInstance();
        for (auto [size, name] : {std::pair{50, "map/small.dt2"}, std::pair{400, "map/large.dt2"}}) {
            LoadedResource loaded = manager->readResExFromZip(resDir.c_str(), name);
            if (!loaded.owned) std::abort();
            // The fixture takes ownership, keyed by the tile count per side, which is also the
            // benchmark argument.
            maps[size] = std::move(loaded.owned);
        }
    }
    // Ends a frame by drawing the queued commands or, without a surface, by discarding them, so
    // the queue does not grow from frame to frame.
    void frame() {
        if (surface) {
            flushRenderCommands();
        } else {
            freeRenderBuffers();
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The same view walks over the part of the map that both sizes share. With flush: the frame drawn by
// the renderer; without: the map's own cost of picking and queueing the tiles.
void drawFrames(benchmark::State& state, bool flush) {
    Fixture& f = fixture();
    // The cast relies on the fixture storing nothing but maps here; an argument other than 50 or
    // 400 makes at() throw.
    auto* map = static_cast<Map*>(f.maps.at(int(state.range(0))).get());
    // The horizontal room for the view in the small map: 50 * 16 - 640 = 160 pixels.
    const int span = 50 * kTile - kViewWidth;
    int step = 0;
    for (auto _ : state) {
        // Uses the small map's size for both, so both runs visit the same positions. x stays below
        // 160 and y below 320, which keeps the view inside 800 x 800 pixels. At step 23, x is 161
        // % 160 = 1 and y is 69.
        const int x = (step * 7) % span, y = (step * 3) % (50 * kTile - kViewHeight);
        // Collects for exactly the rectangle that is drawn next, so both steps are part of the
        // measured frame.
        map->collectVisibleElements(x, y, kViewWidth, kViewHeight);
        map->draw(f.graphic.get(), 0, 0, x, y, kViewWidth, kViewHeight);
        if (flush) {
            f.frame();
        } else {
            freeRenderBuffers();
        }
        ++step;
    }
    // The size of the whole map, 2500 or 160000 tiles, not the number drawn per frame.
    state.counters["tiles"] = double(map->getRows()) * map->getCols();
}

void BM_DrawVisibleGround(benchmark::State& state) {
    drawFrames(state, true);
}
void BM_QueueVisibleGround(benchmark::State& state) {
    drawFrames(state, false);
}

BENCHMARK(BM_DrawVisibleGround)->Arg(50)->Arg(400)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_QueueVisibleGround)->Arg(50)->Arg(400)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Built up front, so the set-up and its possible message come before the benchmark output.
    fixture();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_DrawVisibleGround", "BM_QueueVisibleGround"}) {
        const std::string base = name;
        const std::string label = base + ": 400 x 400 / 50 x 50 tiles per frame";
        // The names include the argument and the minimum time, as in
        // BM_DrawVisibleGround/400/min_time:1.000, and have to follow the registrations above.
        reporter.printRatio(base + "/400/min_time:1.000", base + "/50/min_time:1.000", label.c_str());
    }
    // The fixture is static and would otherwise keep the maps until after main, when the manager
    // that loaded them is already gone.
    fixture().maps.clear();
    ResourceManager::destroyInstance();
    benchmark::Shutdown();
    return 0;
}
