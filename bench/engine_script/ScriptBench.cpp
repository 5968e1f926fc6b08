// Runs each benchmark program twice per iteration, as child processes: the script with script-run and
// its Python 3 twin with the machine's python3. The reported time is the script's; the counters give
// both times and the ratio python3 / script (above 1: the script is faster). Before timing, the two
// outputs are compared, so that both really do the same work.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "engine_script/lauxlib.h"
#include "engine_script/lua.h"
#include "engine_script/lualib.h"

extern char** environ;

namespace {

const char* const kPrograms[] = {"fib", "loops", "tables", "strings", "patterns", "closures", "methods"};

struct ChildResult {
    bool ok = false;
    std::string output;
    double seconds = 0;
};

// Runs argv with its standard output captured; true when it exits with status 0.
ChildResult runChild(const std::vector<std::string>& args) {
    ChildResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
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

std::vector<std::string> scriptCommand(const std::string& name) {
    return {SCRIPT_RUN_PATH, std::string(PROGRAM_DIR) + "/" + name + ".lua"};
}

std::vector<std::string> pythonCommand(const std::string& name) {
    return {"python3", std::string(PROGRAM_DIR) + "/" + name + ".py"};
}

void BM_ScriptAgainstPython(benchmark::State& state, const std::string& name) {
    ChildResult s = runChild(scriptCommand(name));
    ChildResult p = runChild(pythonCommand(name));
    if (!s.ok || !p.ok) {
        state.SkipWithError("a program failed to run");
        return;
    }
    if (s.output != p.output) {
        state.SkipWithError(("outputs differ: " + s.output + " / " + p.output).c_str());
        return;
    }
    double scriptTotal = 0, pythonTotal = 0;
    for (auto _ : state) {
        ChildResult a = runChild(scriptCommand(name));
        ChildResult b = runChild(pythonCommand(name));
        state.SetIterationTime(a.seconds);
        scriptTotal += a.seconds;
        pythonTotal += b.seconds;
    }
    double iters = static_cast<double>(state.iterations());
    state.counters["script_ms"] = scriptTotal / iters * 1000;
    state.counters["python3_ms"] = pythonTotal / iters * 1000;
    state.counters["python3_per_script"] = pythonTotal / scriptTotal;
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
        benchmark::RegisterBenchmark((std::string("ScriptVsPython3/") + name).c_str(), BM_ScriptAgainstPython,
                                     std::string(name))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    return 0;
}

const int kRegistered = registerAll();

}  // namespace

BENCHMARK_MAIN();
