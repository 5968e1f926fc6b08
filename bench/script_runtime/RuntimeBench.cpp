// Costs of the interpreter's runtime: integer keys in the array part against string keys in the
// node part, interning, script calls that do not recurse in C, and the longest incremental
// collector step against a full collection (one table is traversed in one step), and numbers
// written as text against the C library's formatter.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine_res/RatioReporter.h"
#include "engine_script/lua.h"
#include "engine_script/number_text.h"

namespace {

void* plainAlloc(void*, void* p, size_t, size_t n) {
    if (n == 0) {
        free(p);
        return nullptr;
    }
    return realloc(p, n);
}

struct Reader {
    const char* s;
    size_t n;
    static const char* read(lua_State*, void* ud, size_t* sz) {
        auto* r = static_cast<Reader*>(ud);
        *sz = r->n;
        r->n = 0;
        return *sz ? r->s : nullptr;
    }
};

lua_State* newState() {
    return lua_newstate(plainAlloc, nullptr);
}

void loadOrAbort(lua_State* L, const std::string& code) {
    Reader r{code.data(), code.size()};
    if (lua_load(L, Reader::read, &r, "=bench") != 0) abort();
}

// t[i] = i for i = 1..n through the C API: the array part grows by rehash, no hashing.
void BM_ArrayFill(benchmark::State& state) {
    lua_State* L = newState();
    int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        lua_createtable(L, 0, 0);
        for (int i = 1; i <= n; i++) {
            lua_pushinteger(L, i);
            lua_rawseti(L, -2, i);
        }
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * n);
    lua_close(L);
}
BENCHMARK(BM_ArrayFill)->Arg(1000)->Arg(100000);

// String keys in the node part.
void BM_HashFill(benchmark::State& state) {
    lua_State* L = newState();
    int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; i++)  // intern the keys once
        lua_pushfstring(L, "key%d", i);
    for (auto _ : state) {
        lua_createtable(L, 0, 0);
        for (int i = 1; i <= n; i++) {
            lua_pushvalue(L, i);
            lua_pushinteger(L, i);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * n);
    lua_close(L);
}
BENCHMARK(BM_HashFill)->Arg(1000)->Arg(100000);

// Interning an existing string: the hash samples at most 32 bytes; what grows with the length
// is the byte comparison with the string found.
void BM_InternExisting(benchmark::State& state) {
    lua_State* L = newState();
    std::string s(static_cast<size_t>(state.range(0)), 'x');
    lua_pushlstring(L, s.data(), s.size());  // keep one alive
    for (auto _ : state) {
        lua_pushlstring(L, s.data(), s.size());
        lua_pop(L, 1);
    }
    lua_close(L);
}
BENCHMARK(BM_InternExisting)->Arg(8)->Arg(32)->Arg(4096)->Arg(65536);

// Script-to-script calls and a loop in the dispatch loop.
void BM_ScriptCalls(benchmark::State& state) {
    lua_State* L = newState();
    loadOrAbort(L,
                "local function f(a) return a + 1 end "
                "return function(n) local x = 0 for i = 1, n do x = f(x) end return x end");
    lua_call(L, 0, 1);
    for (auto _ : state) {
        lua_pushvalue(L, 1);
        lua_pushinteger(L, 10000);
        lua_call(L, 1, 1);
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    lua_close(L);
}
BENCHMARK(BM_ScriptCalls);

// The longest single collector step while a script allocates steadily with much live data:
// the incremental collector keeps it far below a full collection.
void BM_CollectorPause(benchmark::State& state) {
    lua_State* L = newState();
    loadOrAbort(L, "live = {} for i = 1, 200000 do live[i] = {i} end");
    lua_call(L, 0, 0);
    double longest = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; i++) {
            lua_createtable(L, 4, 0);
            lua_pop(L, 1);
            auto start = std::chrono::steady_clock::now();
            lua_gc(L, LUA_GCSTEP, 0);
            double us =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            if (us > longest) longest = us;
        }
    }
    auto start = std::chrono::steady_clock::now();
    lua_gc(L, LUA_GCCOLLECT, 0);
    double full = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    state.counters["longest_step_us"] = longest;
    state.counters["full_collection_us"] = full;
    lua_close(L);
}
BENCHMARK(BM_CollectorPause)->Iterations(20);

// Numbers to text: the interpreter's writer against the C library's "%.14g" over the same values
// (integers, fractions of every size, large and tiny numbers).
std::vector<double> numberValues() {
    std::vector<double> v;
    for (int i = 0; i < 1000; i++) {
        v.push_back(i * 37);
        v.push_back(i / 7.0);
        v.push_back((i + 0.5) * 1e-9);
        v.push_back(i * 1.23456789e17);
    }
    return v;
}

void BM_NumberText(benchmark::State& state) {
    std::vector<double> values = numberValues();
    char buff[LUAI_MAXNUMBER2STR];
    size_t total = 0;
    for (auto _ : state) {
        for (double x : values) total += static_cast<size_t>(script::number2str(buff, x));
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_NumberText);

void BM_NumberTextPrintf(benchmark::State& state) {
    std::vector<double> values = numberValues();
    char buff[LUAI_MAXNUMBER2STR];
    size_t total = 0;
    for (auto _ : state) {
        for (double x : values) total += static_cast<size_t>(snprintf(buff, sizeof buff, "%.14g", x));
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_NumberTextPrintf);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_NumberText", "BM_NumberTextPrintf", "number text: writer / C library's %.14g");
    benchmark::Shutdown();
    return 0;
}
