// Loading 1,000 small images from the archive through the resource manager, against plain unzip and
// decode of the same bytes. Prints the ratio of the two at the end.
#include <benchmark/benchmark.h>
#include <minizip/unzip.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "engine_res/ImageDecoder.h"
#include "engine_res/ResourceManager.h"
#include "engine_util/PlatformServices.h"
#include "res/ResWriters.h"

namespace {

constexpr int kImages = 1000;
constexpr size_t kDt0Header = 10;  // id and a frame count of 0

// The archive entry, the resource table and the raw benchmark's lookup all get their names here,
// so they agree.
std::string imageName(int i) {
    return "img/" + std::to_string(i) + ".dt0";
}

// Writes the archive both benchmarks read. The temporary directory is a member, so the files stay
// for as long as the fixture does.
struct Fixture {
    testres::TempDir dir;
    std::string resDir;
    Fixture() {
        resDir = (dir.path() / "res").string();
        std::vector<testres::MapEntry> table;
        testres::ArchiveBuilder archive;
        for (int i = 1; i <= kImages; ++i) {
            testres::PngSpec spec;
            spec.width = spec.height = 32;
            spec.color = testres::PngColor::Rgba;
            // Red is the image number, green and blue follow the pixel index. Pixel 300 gets green
            // 44 (300 - 256) and blue 37 (300 / 8). Red wraps at 256, so images 1 and 257 have the
            // same pixels.
            for (int p = 0; p < 32 * 32; ++p) {
                spec.pixels.insert(spec.pixels.end(),
                                   {uint8_t(i), uint8_t(p), uint8_t(p >> 3), uint8_t(200)});
            }
            archive.add(imageName(i), testres::makeDt0(i, {}, testres::makePng(spec)));
            table.push_back({i, imageName(i)});
        }
        // Added after the loop, when the table is complete; it ties the ids 1 to 1000 passed to
        // getResource to the entry names.
        archive.add("assets/resource_map", testres::makeResourceMap(table));
        if (!archive.write(dir.path() / "res/assets.zip")) std::abort();
        std::filesystem::create_directories(dir.path() / "docs");
        // Both benchmarks call fixture() first, so these paths are set before a manager is
        // created.
        setResourcesPathOverride(resDir.c_str());
        setDocumentPathOverride((dir.path() / "docs").c_str());
    }
};

// Built on the first call and then shared, which keeps writing the archive out of the timed loops.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ManagerLoad(benchmark::State& state) {
    fixture();
    // The library may call this function several times with growing iteration counts; each call
    // starts with a new manager.
    ResourceManager::destroyInstance();
    ResourceManager* manager = ResourceManager::getInstance();
    for (auto _ : state) {
        for (int i = 1; i <= kImages; ++i) benchmark::DoNotOptimize(manager->getResource(i));
        // Dropping the images is left out of the time, as it is in the raw benchmark.
        state.PauseTiming();
        manager->gc();  // next round loads again
        state.ResumeTiming();
    }
    ResourceManager::destroyInstance();
    state.SetItemsProcessed(state.iterations() * kImages);
}

void BM_RawUnzipDecode(benchmark::State& state) {
    Fixture& f = fixture();
    unzFile zip = unzOpen64((f.resDir + "/assets.zip").c_str());
    // The same kind of index the manager keeps: name to position.
    std::map<std::string, unz64_file_pos> index;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        // Only 259 bytes are offered for the name, so the last zero stays as terminator even when
        // a long name fills the space.
        char name[260] = {};
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(zip, &info, name, 259, nullptr, 0, nullptr, 0);
        unz64_file_pos pos{};
        unzGetFilePos64(zip, &pos);
        index.emplace(name, pos);
    }
    std::vector<uint8_t> buffer;
    // The decoded images are kept, as the manager keeps its cache, and dropped between rounds.
    std::vector<std::unique_ptr<TextureData>> images;
    // Reserved once; clearing between rounds keeps the capacity, so the vector does not grow
    // inside the timed loop.
    images.reserve(kImages);
    for (auto _ : state) {
        for (int i = 1; i <= kImages; ++i) {
            // operator[] would add a zero position for an unknown name, but the fixture wrote an
            // entry for each of these.
            unz64_file_pos pos = index[imageName(i)];
            unzGoToFilePos64(zip, &pos);
            unz_file_info64 info{};
            unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
            // One buffer serves all images and reallocates only for an entry larger than its
            // capacity.
            buffer.resize(info.uncompressed_size);
            unzOpenCurrentFile(zip);
            unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()));
            unzCloseCurrentFile(zip);
            // The decoder gets only the image after the header: an entry of 1010 bytes passes
            // 1000.
            images.push_back(
                decodeTextureImage(buffer.data() + kDt0Header, uint32_t(buffer.size() - kDt0Header)));
            benchmark::DoNotOptimize(images.back().get());
        }
        state.PauseTiming();
        images.clear();
        state.ResumeTiming();
    }
    unzClose(zip);
    state.SetItemsProcessed(state.iterations() * kImages);
}

// MinTime becomes part of the reported name as "/min_time:2.000". Change it here and the names in
// main have to follow, or the ratio line disappears.
BENCHMARK(BM_RawUnzipDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ManagerLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_ManagerLoad/min_time:2.000", "BM_RawUnzipDecode/min_time:2.000",
                        "manager load / raw unzip and decode");
    benchmark::Shutdown();
    return 0;
}
