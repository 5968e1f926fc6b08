// Runs each benchmark program as child processes beside its twins: the script with script-run, the
// Python 3 twin with the system's python3 and the JavaScript twin with node --jitless (the V8
// interpreter alone), in turn within each iteration, so that the machine's load falls on all three
// alike. Before timing, the three outputs are compared, so that all really do the same work. The
// reported time is the script's; the counters give each runtime's best and median wall time. The
// ratio lines at the end compare best times (the least disturbed run of each): per program
// python3 / script (at least 1.5 wanted) and script / node, and the geometric mean of script /
// node (at most 0.8 wanted). The interpreters are taken from /usr/bin when they are there: a
// version manager's shim on the PATH would add its own start-up to every run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine_script/lauxlib.h"
#include "engine_script/lua.h"
#include "engine_script/lualib.h"

extern char** environ;

namespace {

const char* const kPrograms[] = {"fib",      "loops",   "tables",     "strings", "patterns",
                                 "closures", "methods", "numstrings", "keys"};

struct ChildResult {
    bool ok = false;
    std::string output;
    double seconds = 0;
};

// Runs argv with its standard output captured (standard error goes nowhere); true when it exits
// with status 0.
ChildResult runChild(const std::vector<std::string>& args) {
    ChildResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return r;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) r.output.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

enum Runtime { kScript, kPython, kNode, kRuntimes };
const char* const kRuntimeNames[kRuntimes] = {"script", "python3", "node"};

std::string interpreter(const char* name) {
    std::string system = std::string("/usr/bin/") + name;
    return access(system.c_str(), X_OK) == 0 ? system : name;
}

std::vector<std::string> command(Runtime r, const std::string& name) {
    static const std::string python = interpreter("python3"), node = interpreter("node");
    std::string path = std::string(PROGRAM_DIR) + "/" + name;
    switch (r) {
        case kScript:
            return {SCRIPT_RUN_PATH, path + ".lua"};
        case kPython:
            return {python, path + ".py"};
        default:
            return {node, "--jitless", path + ".js"};
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Best seconds of each runtime per program, for the lines printed at the end.
std::map<std::string, std::vector<double>> gBest;

void BM_Program(benchmark::State& state, const std::string& name) {
    ChildResult first[kRuntimes];
    for (int r = 0; r < kRuntimes; r++) {
        first[r] = runChild(command(static_cast<Runtime>(r), name));
        if (!first[r].ok) {
            state.SkipWithError((std::string(kRuntimeNames[r]) + " failed to run " + name).c_str());
            return;
        }
    }
    for (int r = 1; r < kRuntimes; r++) {
        if (first[r].output != first[kScript].output) {
            state.SkipWithError(("outputs differ: " + first[kScript].output + " / " + kRuntimeNames[r] + ": " +
                                 first[r].output)
                                    .c_str());
            return;
        }
    }
    std::vector<double> times[kRuntimes];
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < kRuntimes; k++) {  // who goes first turns from one round to the next
            auto r = static_cast<Runtime>((k + round) % kRuntimes);
            times[r].push_back(runChild(command(r, name)).seconds);
        }
        round++;
        state.SetIterationTime(times[kScript].back());
    }
    std::vector<double> best;
    for (int r = 0; r < kRuntimes; r++) {
        best.push_back(*std::min_element(times[r].begin(), times[r].end()));
        state.counters[std::string(kRuntimeNames[r]) + "_best_ms"] = best.back() * 1000;
        state.counters[std::string(kRuntimeNames[r]) + "_median_ms"] = median(times[r]) * 1000;
    }
    state.counters["python3_per_script"] = best[kPython] / best[kScript];
    state.counters["script_per_node"] = best[kScript] / best[kNode];
    gBest[name] = best;
}

// The ratio lines: each program against both twins, and the geometric mean over node.
void printProgramRatios() {
    double logSum = 0;
    int n = 0;
    for (const auto& [name, m] : gBest) {
        std::printf("ratio: %s python3 / script (target 1.5 at least) = %.3f\n", name.c_str(), m[kPython] / m[kScript]);
        std::printf("ratio: %s script / node --jitless = %.3f\n", name.c_str(), m[kScript] / m[kNode]);
        logSum += std::log(m[kScript] / m[kNode]);
        n++;
    }
    if (n > 0)
        std::printf("ratio: geometric mean of script / node --jitless over %d programs (target 0.8 at most) = %.3f\n",
                    n, std::exp(logSum / n));
}

// In-process library benchmarks: a state with every library, the snippet compiled once and run per
// iteration.
struct Snippet {
    const char* name;
    const char* setup;  // run once
    const char* body;   // the function run per iteration
};

const Snippet kSnippets[] = {
    {"format", "", "for i = 1, 1000 do local s = string.format('%d:%05.2f %s', i, i / 7, 'x') end"},
    {"xformat", "", "for i = 1, 1000 do local s = string.xformat('%2$s=%1$d', i, 'k') end"},
    {"gsub", "TEXT = string.rep('alpha beta 123 gamma 45; ', 400)",
     "local s, n = TEXT:gsub('%d+', function(d) return #d end)"},
    {"find", "TEXT = string.rep('alpha beta 123 gamma 45; ', 400) .. 'needle'",
     "local a = TEXT:find('needle', 1, true) local b = TEXT:match('(n%a+)$')"},
    {"sort", "math.randomseed(1) BASE = {} for i = 1, 1000 do BASE[i] = math.random(1e6) end",
     "local t = {unpack(BASE)} table.sort(t)"},
    {"sort_cmp", "math.randomseed(1) BASE = {} for i = 1, 1000 do BASE[i] = math.random(1e6) end",
     "local t = {unpack(BASE)} table.sort(t, function(a, b) return a > b end)"},
    {"concat", "PARTS = {} for i = 1, 1000 do PARTS[i] = 'piece' .. i end",
     "local s = table.concat(PARTS, ',')"},
    {"rep_sub_byte", "",
     "local s = ('abc'):rep(1000) local n = 0 for i = 1, 1000 do n = n + s:byte(i) + #s:sub(i, i + 3) end"},
};

void BM_Library(benchmark::State& state, const Snippet& snippet) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, snippet.setup) != 0 || luaL_loadstring(L, snippet.body) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        if (lua_pcall(L, 0, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
    lua_close(L);
}

int collect(lua_State*, const void* p, size_t sz, void* ud) {
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
    return 0;
}

// Reading a precompiled chunk of about a megabyte (many functions, constants and lines).
void BM_LoadPrecompiledChunk(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::string source;
    for (int i = 0; i < 3000; i++)
        source += "function f" + std::to_string(i) + "(a, b) local t = {a, b, 'k" + std::to_string(i) +
                  "', 1.5} if a > b then return t[1] + " + std::to_string(i) + " else return #t end end\n";
    std::string chunk;
    if (luaL_loadbuffer(L, source.data(), source.size(), "=big") != 0 || lua_dump(L, collect, &chunk) != 0) {
        state.SkipWithError("cannot build the chunk");
        lua_close(L);
        return;
    }
    lua_pop(L, 1);
    for (auto _ : state) {
        if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=big") != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        lua_pop(L, 1);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chunk.size()));
    lua_close(L);
}

int registerAll() {
    for (const Snippet& s : kSnippets)
        benchmark::RegisterBenchmark((std::string("Library/") + s.name).c_str(), BM_Library, s)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Chunk/LoadPrecompiled", BM_LoadPrecompiledChunk)
        ->Unit(benchmark::kMillisecond);
    for (const char* name : kPrograms)
        benchmark::RegisterBenchmark((std::string("Program/") + name).c_str(), BM_Program, std::string(name))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(9);
    return 0;
}

const int kRegistered = registerAll();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printProgramRatios();
    benchmark::Shutdown();
    return 0;
}
