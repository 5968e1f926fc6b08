// Every drawing, resource, packet, diagnostic, sound, store and system function called many times with
// arguments drawn from the awkward ends of what a script can pass: not-a-number, infinities, numbers past
// every integer range, numeric and other texts, tables, stale and live handles, too few and too many.
// Each call must come back to the script (a value or a script error), leave the stack as it was, and
// the frames after it must run; the sanitizer builds catch undefined conversions on the way.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ApiFixture.h"
#include "engine_script/lua.h"
#include "game/script_api/ScriptFunctions.h"

namespace {

// Functions that reach outside the test (hosts, native views, quitting, files outside Documents).
const std::set<std::string> kLeftOut = {
    "ConnectToHost", "C_GetHostIPInUrl", "QuitGame", "C_ShowAsyncView", "C_CloseAsyncView",
    "PlayVideo", "ClientLogToFileOn",
};

const char kSweep[] = R"(
function sweep(names, rounds, seed)
  local values = {0/0, 1/0, -1/0, 1e300, -1e300, 2^63, -2^63, 2^53, 2^32, 2^31, -2^31 - 1, 65536, 32768,
                  -32769, 255, 256, -1, 0, 1, 0.5, -0.5, 'x', '12', '1e400', '', {}, {1, 2}, true, false,
                  img, anim, field, text}
  math.randomseed(seed)
  local calls, failures = 0, 0
  for r = 1, rounds do
    for _, name in ipairs(names) do
      local f = _G[name]
      local n = math.random(0, 9)
      local args = {}
      for i = 1, n do args[i] = values[math.random(#values)] end
      local ok = pcall(f, unpack(args, 1, n))
      calls = calls + 1
      if not ok then failures = failures + 1 end
    end
  end
  return calls .. ' ' .. failures
end
)";


class ScriptApiSweepTest : public ApiTest {};

TEST_F(ScriptApiSweepTest, AwkwardArgumentsComeBackAndLeaveTheGameRunning) {
    MainGameV2& g = startApi(apitest::kHandles, kSweep);
    lua_State* L = g.scripts().state();
    ASSERT_NE(L, nullptr);

    std::string names = "{";
    int count = 0;
    for (const luaL_Reg* group : {kHostFunctions, kDrawingFunctions, kResourceFunctions, kNetworkFunctions,
                                  kDiagnosticFunctions, kAudioStoreFunctions, kSystemFunctions}) {
        for (const luaL_Reg* row = group; row->name; ++row) {
            if (kLeftOut.count(row->name)) continue;
            names += std::string("'") + row->name + "',";
            ++count;
        }
    }
    names += "}";
    ASSERT_GT(count, 80);

    for (int batch = 0; batch < 4; ++batch) {
        const int top = lua_gettop(L);
        const std::string outcome = run("return sweep(" + names + ", 30, " + std::to_string(batch + 1) + ")");
        ASSERT_EQ(lua_gettop(L), top);
        ASSERT_EQ(outcome.rfind("error:", 0), std::string::npos) << outcome;
        for (int i = 0; i < 3; ++i) frame();
        flushRenderCommands();
        EXPECT_EQ(run("return 1 + 1"), "2") << "the script state still runs after batch " << batch;
    }
}

// The debug figures are placed by the UI size factor, which a script can make as large as a float goes.
TEST_F(ScriptApiSweepTest, DebugFiguresDrawUnderAHugeUiSizeFactor) {
    startApi(apitest::kHandles);
    for (const char* factor : {"2^63", "1e300", "1/0", "3e38"}) {
        EXPECT_EQ(run(std::string("SetUiSizeFactor(") + factor + ") setDebugClient(true)"), "nil");
        frame();
        flushRenderCommands();
        EXPECT_EQ(run("return 1 + 1"), "2") << factor;
    }
}

}  // namespace
