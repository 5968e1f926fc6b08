// Saving and loading a key/value store of 10,000 entries (keys of 9 bytes, values of 24): the store's
// save (encoding, temporary file, fsync, rename) next to a plain write and fsync of the same bytes,
// and its load (reading, parsing, merging) next to reading the file's bytes. Target: under 50 ms each.
// Prints the ratios.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine_res/RatioReporter.h"
#include "game/KeyValueStore.h"
#include "res/ResWriters.h"

namespace {

// Up to 1,000,000 entries the six-digit key stays at 9 bytes. The largest number in a value is
// 9999 * 7 = 69993, well within its nine digits.
constexpr int kEntries = 10000;

struct Folder {
    testres::TempDir temp;
    // Initialised from temp, so it must stay declared after it.
    std::string dir = temp.path().string();
    std::string file() const { return dir + "/PERSISTENT"; }
};

Folder& folder() {
    static Folder f;
    return f;
}

KeyValueStore& filled() {
    // The lambda runs once, on the first call, and all benchmarks then share the same entries.
    static KeyValueStore store = [] {
        KeyValueStore s;
        char key[16], value[32];
        for (int i = 0; i < kEntries; ++i) {
            std::snprintf(key, sizeof key, "key%06d", i);
            std::snprintf(value, sizeof value, "value of entry %09d", i * 7);
            s.set(key, value);
        }
        return s;
    }();
    return store;
}

void BM_StoreSave(benchmark::State& state) {
    for (auto _ : state) {
        if (filled().save(folder().file()) != KeyValueStore::SaveResult::Saved) state.SkipWithError("not saved");
    }
}

void BM_PlainWriteAndFsync(benchmark::State& state) {
    std::string bytes;
    // Encoded once before the loop, so the baseline times only the file operations.
    KeyValueStore::encode(filled().entries(), bytes);
    const std::string path = folder().dir + "/plain";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The tests run in order and stop at the first failure, so nothing is written to a
        // descriptor that did not open. A short write counts as a failure too.
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            ::fsync(fd) != 0) {
            state.SkipWithError("plain write failed");
        }
        if (fd >= 0) ::close(fd);
    }
}

void BM_StoreLoad(benchmark::State& state) {
    // Writes the file here so that this benchmark also works when a filter leaves BM_StoreSave
    // out.
    filled().save(folder().file());
    for (auto _ : state) {
        // A new store each time, so every load merges into an empty one and the size check proves
        // that all 10,000 entries came from the file.
        KeyValueStore store;
        if (store.load(folder().file()) != KeyValueStore::LoadResult::Loaded || store.size() != kEntries) {
            state.SkipWithError("not loaded");
        }
        benchmark::DoNotOptimize(store);
    }
}

void BM_PlainRead(benchmark::State& state) {
    filled().save(folder().file());
    for (auto _ : state) {
        std::ifstream in(folder().file(), std::ios::binary);
        std::ostringstream bytes;
        // Copies the whole file into memory through the stream buffer, without parsing. The view()
        // below then reads the size without another copy.
        bytes << in.rdbuf();
        benchmark::DoNotOptimize(bytes.view().size());
    }
}

BENCHMARK(BM_StoreSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteAndFsync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These names carry no suffix because the registrations set only the unit. Adding MinTime or
    // UseRealTime there would change the names to look up.
    reporter.printRatio("BM_StoreSave", "BM_PlainWriteAndFsync", "store save / plain write and fsync");
    reporter.printRatio("BM_StoreLoad", "BM_PlainRead", "store load / plain read");
    benchmark::Shutdown();
    return 0;
}
