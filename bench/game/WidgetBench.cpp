// The widget functions' search by id in the real game on the headless GL surface, over 10 windows of
// 100 widgets each (1,000 widgets; a window holds 3 panels of 3 sub-panels of 9 labels, and 6 labels of
// its own, so labels lie 1 to 3 levels below their window):
// - one script call of WGetWidth by id, in us per call, for a label 1 level down in the newest window,
//   3 levels down in the middle window and in the oldest window (searched last), and for an id that
//   names nothing, each next to a call of a bound function that searches nothing; once with the answer
//   kept from the call before, once after a change of the tree, so that the call searches;
// - a frame's worth of 500 such calls over ids spread through the tree, without and with a change of
//   the tree every 50 calls, next to 500 calls of that function;
// - WGetCurrentWinId over 20 windows of which the 5 newest are hidden.
// Prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "BenchSurface.h"
#include "engine_res/RatioReporter.h"
#include "engine_script/lauxlib.h"
#include "engine_script/lua.h"
#include "engine_video/opengl/EGLWindow.h"
#include "game/MainGameV2.h"
#include "game/ScriptFiles.h"
#include "gui/widgets/container.h"
#include "gui/widgets/label.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr int kWindows = 10;

// A bound function of one text argument that searches nothing: the cost of a call without the search.
int benchNoop(lua_State* L) {
    lua_pushnumber(L, static_cast<double>(lua_objlen(L, 1)));
    return 1;
}

const char kGame[] = R"(
    function callOnce(id) return WGetWidth(id) end
    function noopOnce(id) return BenchNoop(id) end
    ids = {}
    function calls(n)
      local sum = 0
      for i = 1, n do sum = sum + WGetWidth(ids[(i % #ids) + 1]) end
      return sum
    end
    function noops(n)
      local sum = 0
      for i = 1, n do sum = sum + BenchNoop(ids[(i % #ids) + 1]) end
      return sum
    end
)";

gui::Widget* label(gui::Container& parent, const std::string& id) {
    auto* w = new gui::Label("x");
    w->setId(id);
    w->setDimension(gui::Rectangle(0, 0, 20, 10));
    parent.add(w, true);
    return w;
}

gui::Container* container(gui::Container& parent, const std::string& id) {
    auto* c = new gui::Container();
    c->setId(id);
    c->setDimension(gui::Rectangle(0, 0, 100, 100));
    parent.add(c, true);
    return c;
}

// Window n: 100 widgets with the ids w<n>_p<i>, w<n>_p<i>_s<j>, w<n>_p<i>_s<j>_l<k> and w<n>_l<k>.
void buildWindow(MainGameV2& game, int n) {
    gui::Container* window = container(*game.topContainer(), std::to_string(n));
    const std::string w = "w" + std::to_string(n);
    for (int i = 0; i < 3; ++i) {
        gui::Container* panel = container(*window, w + "_p" + std::to_string(i));
        for (int j = 0; j < 3; ++j) {
            gui::Container* sub = container(*panel, w + "_p" + std::to_string(i) + "_s" + std::to_string(j));
            for (int k = 0; k < 9; ++k) {
                label(*sub, w + "_p" + std::to_string(i) + "_s" + std::to_string(j) + "_l" + std::to_string(k));
            }
        }
    }
    for (int k = 0; k < 6; ++k) label(*window, w + "_l" + std::to_string(k));
    game.windowIds().push_back(n);
}

testgame::ScriptArchive benchArchive() {
    testgame::ScriptArchive archive;
    archive.module("config", "LOADIN_OLD_VERSION = false").module("game", kGame);
    return archive;
}

struct Fixture : BenchGame {
    Fixture() : BenchGame(kWidth, kHeight, benchArchive()) {
        lua_register(game->scripts().state(), "BenchNoop", benchNoop);
        for (int n = 1; n <= kWindows; ++n) buildWindow(*game, n);
        // Ids spread over the windows and the depths.
        luaL_dostring(game->scripts().state(),
                      "for n = 1, 10 do for _, s in ipairs({'_l2', '_p1', '_p0_s2', '_p2_s1_l4', '_p1_s0_l8'}) do "
                      "ids[#ids + 1] = 'w' .. n .. s end end");
    }
};

Fixture& fixture() {
    static Fixture* f = new Fixture();
    return *f;
}

// Calls the global function with the text and drops its result.
void call(lua_State* L, const char* function, const char* argument) {
    lua_getglobal(L, function);
    lua_pushstring(L, argument);
    lua_call(L, 1, 1);
    lua_pop(L, 1);
}

void callCounted(lua_State* L, const char* function, int count) {
    lua_getglobal(L, function);
    lua_pushnumber(L, count);
    lua_call(L, 1, 1);
    lua_pop(L, 1);
}

const char* const kTargets[] = {"w10_l3", "w5_p2_s2_l8", "w1_p2_s2_l8", "missing"};

void BM_NoSearchCall(benchmark::State& state) {
    lua_State* L = fixture().game->scripts().state();
    for (auto _ : state) call(L, "noopOnce", "w1_p2_s2_l8");
}

// Argument: index into kTargets. The answer is kept from the previous call.
void BM_WidgetCallById(benchmark::State& state) {
    lua_State* L = fixture().game->scripts().state();
    const char* target = kTargets[state.range(0)];
    for (auto _ : state) call(L, "callOnce", target);
    state.SetLabel(target);
}

// The same after a change of the tree before each call, so that every call searches.
void BM_WidgetCallByIdAfterChange(benchmark::State& state) {
    lua_State* L = fixture().game->scripts().state();
    const char* target = kTargets[state.range(0)];
    for (auto _ : state) {
        gui::Widget::noteTreeChange();
        call(L, "callOnce", target);
    }
    state.SetLabel(target);
}

void BM_FiveHundredNoSearchCalls(benchmark::State& state) {
    lua_State* L = fixture().game->scripts().state();
    for (auto _ : state) callCounted(L, "noops", 500);
}

void BM_FiveHundredWidgetCalls(benchmark::State& state) {
    lua_State* L = fixture().game->scripts().state();
    for (auto _ : state) callCounted(L, "calls", 500);
}

// 500 calls in ten runs of 50, each run after a change of the tree (a script moving or renaming widgets).
void BM_FiveHundredWidgetCallsWithChanges(benchmark::State& state) {
    lua_State* L = fixture().game->scripts().state();
    for (auto _ : state) {
        for (int run = 0; run < 10; ++run) {
            gui::Widget::noteTreeChange();
            callCounted(L, "calls", 50);
        }
    }
}

// 20 windows, the 5 newest hidden: each call looks at those 5, moves them to the front, then finds one.
void BM_CurrentWindowOfTwenty(benchmark::State& state) {
    Fixture& f = fixture();
    static bool built = false;
    if (!built) {
        for (int n = kWindows + 1; n <= 20; ++n) {
            auto* window = new gui::Container();
            window->setId(std::to_string(n));
            window->setDimension(gui::Rectangle(0, 0, 100, 100));
            window->setVisible(n <= 15);
            f.game->topContainer()->add(window, true);
            f.game->windowIds().push_back(n);
        }
        built = true;
    }
    for (auto _ : state) benchmark::DoNotOptimize(f.game->WGetCurrentWinId());
}

BENCHMARK(BM_NoSearchCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WidgetCallById)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WidgetCallByIdAfterChange)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FiveHundredNoSearchCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FiveHundredWidgetCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FiveHundredWidgetCallsWithChanges)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurrentWindowOfTwenty)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* labels[] = {"newest window, 1 level down", "middle window, 3 levels down",
                            "oldest window, 3 levels down", "an id that names nothing"};
    for (int i = 0; i < 4; ++i) {
        const std::string kept = std::string("WGetWidth by id, kept answer, ") + labels[i] + " / call without a search";
        reporter.printRatio("BM_WidgetCallById/" + std::to_string(i), "BM_NoSearchCall", kept.c_str());
        const std::string searched = std::string("WGetWidth by id, searched, ") + labels[i] + " / call without a search";
        reporter.printRatio("BM_WidgetCallByIdAfterChange/" + std::to_string(i), "BM_NoSearchCall", searched.c_str());
    }
    reporter.printRatio("BM_FiveHundredWidgetCalls", "BM_FiveHundredNoSearchCalls",
                        "500 widget calls / 500 calls without a search");
    reporter.printRatio("BM_FiveHundredWidgetCallsWithChanges", "BM_FiveHundredNoSearchCalls",
                        "500 widget calls with a tree change every 50 / 500 calls without a search");
    reporter.printRatio("BM_CurrentWindowOfTwenty", "BM_NoSearchCall",
                        "WGetCurrentWinId over 20 windows / call without a search");
    MainGameV2::destroyInstance();
    benchmark::Shutdown();
    return 0;
}
