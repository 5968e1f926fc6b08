// Start-up of about 2 MB of script source packed in 40 .dt5 modules: unpacking alone (two LZO stages),
// compiling alone, and the script host's whole start-up that requires all of them from the archive.
// Prints how unpacking compares to compiling.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../engine_res/RatioReporter.h"
#include "engine_script/lauxlib.h"
#include "engine_script/lua.h"
#include "engine_script/lualib.h"
#include "game/Dt5Codec.h"
#include "game/ScriptAPI.h"
#include "game/ScriptFiles.h"
#include "game/ScriptHost.h"

namespace {

// 40 modules of 340 functions make 13,600 functions. At roughly 150 bytes each, that gives the 2
// MB of source.
constexpr int kModules = 40;
constexpr int kFunctionsPerModule = 340;

// Generated code with varied names, numbers and texts, so that it packs about as well as real scripts.
std::string moduleSource(int module) {
    std::string source = "local M = {}\n";
    char line[320];
    // The module number alone sets the seed, so a module's text is the same on every run and
    // differs from that of the other modules. The arithmetic is unsigned and wraps at 32 bits.
    uint32_t seed = 2654435761u * static_cast<uint32_t>(module);
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < kFunctionsPerModule; ++i) {
        // Declarators are evaluated left to right, so a, b and c get fixed places in the sequence.
        // Calls to next() placed directly among the snprintf arguments would run in an unspecified
        // order.
        const uint32_t a = next(), b = next(), c = next();
        // The same remainders name the parameters and their uses, so the generated function refers
        // to its own arguments: with b % 97 = 5 and c % 89 = 7 it takes (x5, y7) and compares x5 >
        // y7. The table's name repeats b in hex for the same reason. The buffer must hold the
        // whole text, since a cut line would not compile.
        std::snprintf(line, sizeof line,
                      "function M.h%08x(x%u, y%u) local t%x = {x%u, y%u, %u, tag = 'k%08x'}\n"
                      "  if x%u > y%u then return x%u * %u else return y%u + #t%x end\nend\n",
                      a, b % 97, c % 89, b, b % 97, c % 89, c % 10007, c, b % 97, c % 89, b % 97, a % 1000,
                      c % 89, b);
        source += line;
    }
    return source + "return M\n";
}

struct Fixture {
    std::vector<std::string> sources;
    std::vector<std::vector<uint8_t>> packed;
    size_t sourceBytes = 0;
    testgame::ScriptEnvironment env;

    Fixture() {
        testgame::ScriptArchive archive;
        // Loading this one module pulls in all the others, so the names built here must match
        // those given to the archive in the loop below, mods.m1 to mods.m40.
        std::string game = "for i = 1, " + std::to_string(kModules) + " do require('mods.m' .. i) end";
        archive.module("config", "-- config").module("game", game);
        for (int m = 1; m <= kModules; ++m) {
            sources.push_back(moduleSource(m));
            sourceBytes += sources.back().size();
            const auto* bytes = reinterpret_cast<const uint8_t*>(sources.back().data());
            packed.push_back(*dt5::encode(bytes, sources.back().size()));
            archive.module("mods.m" + std::to_string(m), sources.back());
        }
        env.install(archive);
        std::printf("%d modules, %.2f MB of source, %.2f MB packed\n", kModules, sourceBytes / 1048576.0,
                    [&] {
                        size_t n = 0;
                        for (const auto& p : packed) n += p.size();
                        return n / 1048576.0;
                    }());
    }
};

Fixture& fixture() {
    // Allocated once and never deleted, so the installed environment outlives every benchmark and
    // no destructor runs at exit.
    static Fixture* f = new Fixture();
    return *f;
}

void BM_Unpack(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        for (const auto& file : f.packed) benchmark::DoNotOptimize(dt5::decode(file.data(), file.size(), "m"));
    }
    // Counts unpacked bytes, not packed ones, so the throughput can be set beside that of
    // BM_Compile.
    state.SetBytesProcessed(state.iterations() * f.sourceBytes);
}

void BM_Compile(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // A new state per iteration keeps strings interned by one round from speeding up the next.
        // Creating and closing it is part of the measured time.
        lua_State* L = luaL_newstate();
        for (const auto& source : f.sources) {
            if (luaL_loadbuffer(L, source.data(), source.size(), "m") != 0) state.SkipWithError("compile failed");
            // Drops the compiled chunk, or the error message, so the stack does not grow over the
            // 40 modules.
            lua_settop(L, 0);
        }
        lua_close(L);
    }
    state.SetBytesProcessed(state.iterations() * f.sourceBytes);
}

// The whole start-up: state, libraries, the archive, unpacking, compiling and running every module.
void BM_HostStartUp(benchmark::State& state) {
    // Called for its effect: the first call installs the archive that the host reads, and does so
    // before timing starts.
    fixture();
    for (auto _ : state) {
        ScriptHost host;
        if (host.loadScript(nullptr) != 1) state.SkipWithError("start-up failed");
    }
}

BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Compile)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_HostStartUp)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The keys must repeat the registered names, including the suffix that MinTime(1.0) adds.
    const double unpack = reporter.times["BM_Unpack/min_time:1.000"];
    const double compile = reporter.times["BM_Compile/min_time:1.000"];
    const double startUp = reporter.times["BM_HostStartUp/min_time:1.000"];
    // The summary needs all three times. With 10, 40 and 60 ms it prints a ratio of 0.250 and a
    // share of 16.7%.
    if (unpack > 0 && compile > 0 && startUp > 0) {
        std::printf("unpack / compile = %.3f; unpacking is %.1f%% of the whole start-up (%.1f ms)\n",
                    unpack / compile, unpack / startUp * 100, startUp);
    }
    benchmark::Shutdown();
    return 0;
}
