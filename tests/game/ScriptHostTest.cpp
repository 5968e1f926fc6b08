// The script host: start-up of "config" and "game", modules from the archive, switches, start-up tables,
// the callbacks' calling convention and the reports of failing callbacks.
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "log/LogCapture.h"
#include "engine_net/GameFrame.h"
#include "engine_res/GameLoader.h"
#include "engine_video/opengl/gles_graphics.h"
#include "gui/exception.h"
#include "net/TestHttpServer.h"

using ::testing::_;
using ::testing::Return;

// The text "config,game" can only arise when config ran first and both scripts share one state,
// since game appends to the global that config set. Start-up must also leave the stack empty.
TEST_F(HostTest, RunsConfigThenGameAndBindsTheirCallbacks) {
    ASSERT_EQ(start("order = 'config'", "order = order .. ',game'\nfunction C_InitGame() end"), 1);
    EXPECT_EQ(run("return order"), "config,game");
    EXPECT_EQ(run("return tostring(C_IS_ENCRYPT)"), "true");
    EXPECT_TRUE(host->isBound(ScriptCallback::InitGame));
    EXPECT_FALSE(host->isBound(ScriptCallback::MainLoop));
    EXPECT_EQ(lua_gettop(L()), 0);
}

// The host keeps the function it found after game had run, so replacing the global later does not
// change what call runs. A script that wants to switch behaviour must do so inside the bound
// function.
TEST_F(HostTest, CallbacksAreBoundAsTheyWereWhenGameHadRun) {
    ASSERT_EQ(start("", "C_DrawCmdArrays = {1}\nfunction C_MainLoop() record('main', 'first') end"), 1);
    run("function C_MainLoop() record('main', 'second') end");
    host->call(ScriptCallback::MainLoop, 0, 0);
    EXPECT_EQ(seen("main"), "first");
}

// Both search paths are empty, so require has no files to fall back on, and a missing module fails
// with a message that names it.
TEST_F(HostTest, RequireLoadsModulesFromTheArchiveOnly) {
    archive.module("ui.login", "return {name = 'login', source = debug.getinfo(1, 'S').source}");
    ASSERT_EQ(start("", "login = require 'ui.login'"), 1);
    EXPECT_EQ(run("return login.name"), "login");
    EXPECT_EQ(run("return login.source"), "ui.login") << "the chunk is named after the module";
    EXPECT_EQ(run("return package.path .. '|' .. package.cpath"), "|");
    EXPECT_NE(run("return (select(2, pcall(require, 'missing.module')))").find("missing.module"), std::string::npos);
}

// The three names still hold functions, which raise an error naming themselves. Were they nil,
// pcall would report an attempt to call a nil value instead.
TEST_F(HostTest, CommandAndNativeCodeFunctionsAreWithheld) {
    ASSERT_EQ(start("", "-- game"), 1);
    for (const char* name : {"os.execute", "io.popen", "package.loadlib"}) {
        const std::string message = run(std::string("return select(2, pcall(") + name + ", 'true'))");
        EXPECT_NE(message.find(std::string(name) + " is not available"), std::string::npos) << message;
    }
    EXPECT_EQ(run("return type(os.time())"), "number") << "the rest of the libraries stay";
}

// An unset switch and one of another type give the same defaults: debug off, async loading on, old
// version on, C game log off. In the second case 0 and 'no' would count as true in a Lua
// condition, yet they are ignored. The third case moves all four away from their defaults.
TEST_F(HostTest, SwitchesTakeOnlyBooleans) {
    const struct {
        const char* game;
        bool debug, async, oldVersion, cGameLog;
    } cases[] = {
        {"-- nothing set", false, true, true, false},
        {"IS_DEBUG_CLIENT = 1 ENTITY_AYNSCLOAD_FLAG = 0 LOADIN_OLD_VERSION = 'no'", false, true, true, false},
        {"IS_DEBUG_CLIENT = true ENTITY_AYNSCLOAD_FLAG = false LOADIN_OLD_VERSION = false USE_C_GAMELOG = true",
         true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        // Each round needs an empty archive before start and its own TearDown after the checks,
        // because the fixture sets up and cleans up just once per test. The framework calls
        // TearDown again after the last round.
        archive = {};
        ASSERT_EQ(start("", c.game), 1);
        EXPECT_EQ(isDebugClient(), c.debug);
        EXPECT_EQ(rendererDebugClient(), c.debug);
        EXPECT_EQ(host->notifyFlag(), c.debug);
        EXPECT_EQ(host->asyncLoad(), c.async);
        EXPECT_EQ(isLoadOldVersion(), c.oldVersion);
        EXPECT_EQ(host->useCGameLog(), c.cGameLog);
        TearDown();
    }
}

// The switch acts in both directions: true calls ClientCheckMemoryOn during start-up, and false
// calls ClientCheckMemoryOff rather than doing nothing.
TEST_F(HostTest, MemoryCheckSwitchTurnsCheckingOnOrOff) {
    EXPECT_CALL(api, ClientCheckMemoryOn()).Times(1);
    ASSERT_EQ(start("", "IS_CKECING_MEMORY = true"), 1);
    EXPECT_CALL(api, ClientCheckMemoryOff()).Times(1);
    archive = {};
    ASSERT_EQ(start("", "IS_CKECING_MEMORY = false"), 1);
}

// Keys outside 0 to 255 are dropped one by one without rejecting the table, 7.9 is cut to 7, and a
// value that is no number leaves its entry at 0, as for key 10.
TEST_F(HostTest, PacketPrioritiesTakeNumericKeysFrom0To255) {
    ASSERT_EQ(start("", "C_PacketPriority = {[0] = 5, [255] = 7.9, [256] = 9, [-1] = 3, [10] = 'x', [20] = '4'}"),
              1);
    const auto table = host->readPacketPriority();
    ASSERT_TRUE(table.has_value());
    PacketPriorityTable expected{};
    expected[0] = 5;
    expected[255] = 7;
    expected[20] = 4;  // a numeric string counts as a number
    EXPECT_EQ(*table, expected);
}

// Covers globals of the wrong type and globals that are not set at all (C_ClientImages,
// C_ConnectMemoryPool). The memory pool has no "absent" answer: it reads as four zeros.
TEST_F(HostTest, StartUpTablesThatAreNotTablesChangeNothing) {
    ASSERT_EQ(start("", "C_PacketPriority = 3 C_ClientColors = 'red'"), 1);
    EXPECT_FALSE(host->readPacketPriority().has_value());
    EXPECT_FALSE(host->readClientColors().apply);
    EXPECT_FALSE(host->readClientImages().apply);
    EXPECT_EQ(host->readConnectMemoryPool(), (std::array<uint32_t, 4>{0, 0, 0, 0}));
}

// Script key k lands at index k - 1. The two unkeyed values have keys 1 and 2, key 3 is missing
// and gives 0, and keys 0 and 5 are ignored.
TEST_F(HostTest, MemoryPoolTakesKeys1To4) {
    ASSERT_EQ(start("", "C_ConnectMemoryPool = {10, 20, [4] = 40, [5] = 50, [0] = 1}"), 1);
    EXPECT_EQ(host->readConnectMemoryPool(), (std::array<uint32_t, 4>{10, 20, 0, 40}));
}

// The range from first to last is cut to the 100 entries, 0 to 99, and gaps inside it become 0, so
// applying an update also clears colours the table did not name. Colours saturate like other
// unsigned values: -1 gives 0 and 2^32 + 5 gives 0xFFFFFFFF.
TEST_F(HostTest, PaletteReplacesTheEntriesBetweenItsLowestAndHighestKey) {
    const struct {
        const char* table;
        bool apply;
        int first, last;
        std::vector<std::pair<int, uint32_t>> entries;
    } cases[] = {
        {"{[3] = 0xFF112233, [5] = 0x445566}", true, 3, 5, {{3, 0xFF112233u}, {4, 0}, {5, 0x445566u}}},
        {"{[2] = -1, [120] = 2^40}", true, 2, 99, {{2, 0}, {99, 0}}},
        {"{[0] = 2^32 + 5}", true, 0, 0, {{0, 0xFFFFFFFFu}}},
        {"{[-5] = 1}", false, -5, -5, {}},
        {"{[100] = 1}", false, 100, 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        archive = {};
        ASSERT_EQ(start("", std::string("C_ClientColors = ") + c.table), 1);
        const TextTableUpdate<uint32_t> update = host->readClientColors();
        EXPECT_EQ(update.apply, c.apply);
        // When all keys lie outside the range nothing is to be applied, and first and last are not
        // checked. The values still have their full size of 100.
        if (c.apply) {
            EXPECT_EQ(update.first, c.first);
            EXPECT_EQ(update.last, c.last);
        }
        ASSERT_EQ(update.values.size(), 100u);
        for (auto [index, value] : c.entries) EXPECT_EQ(update.values[index], value) << index;
        TearDown();
    }
}

// Unlike the palette, a gap inside the range is an empty optional, so the receiver can tell "not
// given" from a text. A table as value counts as not given, the number 7 becomes "7", and key 2000
// lies past the last index, 1036, and is dropped.
TEST_F(HostTest, TextTableKeepsEntriesTheTableDidNotGive) {
    ASSERT_EQ(start("", "C_ClientImages = {[0] = 'a.png', [2] = 7, [3] = {}, [1036] = 'last', [2000] = 'x'}"), 1);
    const auto update = host->readClientImages();
    EXPECT_TRUE(update.apply);
    EXPECT_EQ(update.first, 0);
    EXPECT_EQ(update.last, 1036);
    ASSERT_EQ(update.values.size(), 1037u);
    EXPECT_EQ(update.values[0], "a.png");
    EXPECT_FALSE(update.values[1].has_value());
    EXPECT_EQ(update.values[2], "7");
    EXPECT_FALSE(update.values[3].has_value());
    EXPECT_EQ(update.values[1036], "last");
}

// The callbacks take varargs and record joins them, so a missing, extra or misplaced argument
// changes the text. IS_DEBUG_CLIENT is set because NotifyString is not delivered without it.
TEST_F(HostTest, EveryCallbackGetsItsArguments) {
    const char* game = R"(
        function C_InitGame(...) record('InitGame', ...) end
        function C_InitClientCanvas(...) record('InitClientCanvas', ...) end
        function C_OnNetCommand(...) record('OnNetCommand', ...) end
        function C_MainLoop(...) record('MainLoop', ...) end
        function C_TouchEvent(...) record('TouchEvent', ...) end
        function C_KeyEvent(...) record('KeyEvent', ...) end
        function C_WidgetAnimEvent(...) record('WidgetAnimEvent', ...) end
        function C_WidgetTouchEvent(...) record('WidgetTouchEvent', ...) end
        function C_WidgetActionEvent(...) record('WidgetActionEvent', ...) end
        function C_WidgetMouseEvent(...) record('WidgetMouseEvent', ...) end
        function C_UpdateSDKInfo(...) record('UpdateSDKInfo', ...) end
        function C_ConnectState(...) record('ConnectState', ...) end
        function C_NotifyString(...) record('NotifyString', ...) end
        function C_OnLoaderEvent(...) record('OnLoaderEvent', ...) end
        IS_DEBUG_CLIENT = true
    )";
    ASSERT_EQ(start("", game), 1);
    host->call(ScriptCallback::InitGame);
    host->call(ScriptCallback::InitClientCanvas, 854, 640, 1.5f);
    host->call(ScriptCallback::OnNetCommand, 7);
    host->call(ScriptCallback::MainLoop, 3, 60);
    host->call(ScriptCallback::TouchEvent, 4, int16_t(-80), 40, 1);
    host->call(ScriptCallback::KeyEvent, 2, 13);
    host->call(ScriptCallback::WidgetAnimEvent, 5, std::string("btn"), 4, 1, 2, 3, 4);
    host->call(ScriptCallback::WidgetTouchEvent, 5, 12, 15, -3, int64_t(40));
    // A number this large must reach the script whole; with twelve digits it also prints without
    // an exponent.
    host->call(ScriptCallback::WidgetActionEvent, 5, 140000000000.0, std::string("ok"));
    host->call(ScriptCallback::WidgetMouseEvent, 5, "w", 3, 6, 7, int64_t(1000));
    // These four callbacks go through host methods of their own instead of call.
    host->callUpdateSDKInfo("{\"cmd\":102}");
    host->notifyConnectState(2);
    // The null text adds no argument: had it been passed as nil, record would have kept "1,nil".
    host->notifyScriptString("1", nullptr);
    // The event is built as kind, then id, but the script receives the id first: "9,3". This kind
    // brings no table as third argument.
    LoaderEvent event(kLoaderFileLoaded, 9);
    host->callLoaderEvent(event);
    const struct {
        const char* name;
        const char* args;
    } expected[] = {
        {"InitGame", ""},
        {"InitClientCanvas", "854,640,1.5"},
        {"OnNetCommand", "7"},
        {"MainLoop", "3,60"},
        {"TouchEvent", "4,-80,40,1"},
        {"KeyEvent", "2,13"},
        {"WidgetAnimEvent", "5,btn,4,1,2,3,4"},
        {"WidgetTouchEvent", "5,12,15,-3,40"},
        {"WidgetActionEvent", "5,140000000000,ok"},
        {"WidgetMouseEvent", "5,w,3,6,7,1000"},
        {"UpdateSDKInfo", "{\"cmd\":102}"},
        {"ConnectState", "2"},
        {"NotifyString", "1"},
        {"OnLoaderEvent", "9,3"},
    };
    for (const auto& e : expected) EXPECT_EQ(seen(e.name), e.args) << e.name;
    EXPECT_EQ(lua_gettop(L()), 0);
}

// The callback is defined and would record its arguments, so "nil" shows that the host did not
// call it.
TEST_F(HostTest, NotifyStringNeedsTheDebugFlag) {
    ASSERT_EQ(start("", "function C_NotifyString(...) record('NotifyString', ...) end"), 1);
    host->notifyScriptString("1", "UnpackString error!");
    EXPECT_EQ(seen("NotifyString"), "nil");
}

// The three ids give a list of three zeros: an id that is not loaded keeps its place as 0. A nil
// there would shorten the list or make table.concat fail.
TEST_F(HostTest, LoaderDoneEventListsHandlesAndTheirValues) {
    ASSERT_EQ(start("", "function C_OnLoaderEvent(id, kind, t) record('ev', id, kind, t and table.concat(t, ' ')) end"),
              1);
    LoaderEvent done(kLoaderGroupDone, 4);
    done.ids = {0, -1, 12345};  // 12345 is not loaded
    host->callLoaderEvent(done);
    EXPECT_EQ(seen("ev"), "4,2,0 0 0");
}

// A C function that runs a callback and then answers its own arguments.
int callbackInside(lua_State* L) {
    // Both calls run on the state whose stack holds this function's arguments. Indexes 1 and 2
    // must still mean those arguments afterwards, whether the callback succeeded or failed.
    ScriptHost::current()->call(ScriptCallback::InitClientCanvas, 1, 2, 3);
    ScriptHost::current()->call(ScriptCallback::MainLoop, 0, 0);  // unbound: fails and is reported
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    return 2;
}

// The callback makes a new string and forces a full garbage collection, so an argument that had
// lost its stack slot could be freed or overwritten. The first argument is joined at run time, so
// it is not a constant that the function keeps alive.
TEST_F(HostTest, ACallbackRunFromInsideAScriptFunctionLeavesItsArgumentsAlone) {
    ASSERT_EQ(start("", "function C_InitClientCanvas(w) local s = string.rep('x', 100) collectgarbage() end"), 1);
    lua_register(L(), "callbackInside", callbackInside);
    EXPECT_EQ(run("local a, b = callbackInside('kept ' .. 'text', 5) return a .. b"), "kept text5");
}

// A C function that lets a GUI exception through.
int throwGuiException(lua_State*) {
    throw gui::Exception("No such widget.", "findWidget", "widget.cpp", 12);
}

// A C++ exception must not unwind through the interpreter, so it is turned into an ordinary script
// error that pcall can catch. The text is the message followed by the function, file and line
// given to the exception.
TEST_F(HostTest, AGuiExceptionLetThroughBecomesAScriptErrorWithItsMessageAndPlace) {
    ASSERT_EQ(start("", "-- game"), 1);
    lua_register(L(), "throwGuiException", throwGuiException);
    EXPECT_EQ(run("return select(2, pcall(throwGuiException))"), "No such widget. (in findWidget, widget.cpp:12)");
    EXPECT_EQ(run("return 1 + 1"), "2") << "the state stays usable";
}

// A new text is dropped when one already reported contains it. The three unbound MainLoop calls
// therefore leave one entry, and the second and third key errors leave none. The touch failure
// does not appear in the list either.
TEST_F(HostTest, AFailingCallbackIsReportedOncePerText) {
    ASSERT_EQ(start("", "n = 0 function C_KeyEvent(kind, k) n = n + 1 error('bad key ' .. k, 0) end\n"
                        "function C_TouchEvent() error('touch failed', 0) end"),
              1);
    for (int frame = 0; frame < 3; ++frame) host->call(ScriptCallback::MainLoop, 0, 0);
    host->call(ScriptCallback::KeyEvent, 2, 12);
    host->call(ScriptCallback::KeyEvent, 2, 1);  // "bad key 1" is part of "bad key 12"
    host->call(ScriptCallback::KeyEvent, 2, 12);
    host->call(ScriptCallback::TouchEvent, 4, 0, 0, 1);
    const auto& texts = host->reporter().reportedTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("attempt to call a nil value"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], "bad key 12");
    // Reporting once does not unbind the callback: it ran on all three key events.
    EXPECT_EQ(run("return n"), "3");
}

// The containment test works one way: "bad key 1" does not contain "bad key 12", so the longer
// text is new. The order of failures thus decides how many reports there are.
TEST_F(HostTest, AShorterTextFirstLetsTheLongerOneBeReportedToo) {
    ASSERT_EQ(start("", "function C_KeyEvent(kind, k) error('bad key ' .. k, 0) end"), 1);
    host->call(ScriptCallback::KeyEvent, 2, 1);
    host->call(ScriptCallback::KeyEvent, 2, 12);
    EXPECT_EQ(host->reporter().reportedTexts(), (std::vector<std::string>{"bad key 1", "bad key 12"}));
}

// Each failure must make start answer 0, bind nothing and post exactly one report. A config that
// does not compile has its own context, while a game script that does not compile shares the
// "pcall" context with scripts that fail while running.
TEST_F(HostTest, FailedStartScriptsAreReportedWithTheirContexts) {
    support_net::TestHttpServer server;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/lua";
    const struct {
        const char* name;
        const char* config;
        const char* game;
        const char* context;
        const char* error;
    } cases[] = {
        {"config does not compile", "x = = 1", "", ",msg:loadScript,error=", "unexpected symbol"},
        {"config fails", "error('config broke', 0)", "", ",msg:loadScript pcall,error=", "config broke"},
        {"game does not compile", "", "function (", ",msg:loadScript pcall,error=", "expected"},
        {"game fails", "", "error('game broke', 0)", ",msg:loadScript pcall,error=", "game broke"},
    };
    // The server outlives the cases and keeps all requests, so each case expects one more than the
    // count so far.
    size_t posted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Installed before start, since the failure happens during loading and the report needs
        // its address, directory and device text by then.
        installGameHostServices(std::make_unique<ReportSettings>(url, "lualog/1/2/3/lua.log", "dev,OS:12"));
        archive = {};
        EXPECT_EQ(start(c.config, c.game), 0);
        EXPECT_FALSE(host->isBound(ScriptCallback::InitGame));
        // Reports are posted in the background; without this wait the request list could still be
        // short.
        ASSERT_TRUE(host->reporter().waitIdle(std::chrono::seconds(10)));
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), posted + 1);
        const std::string& body = requests.back().body;
        EXPECT_EQ(body.rfind("lualog/1/2/3/lua.log||uuid:dev,OS:12", 0), 0u) << body;
        EXPECT_NE(body.find(c.context), std::string::npos) << body;
        EXPECT_NE(body.find(c.error), std::string::npos) << body;
        EXPECT_EQ(requests.back().method, "POST");
        EXPECT_EQ(requests.back().uri, "/lua");
        EXPECT_EQ(requests.back().headers.at("Content-Type"), "application/x-www-form-urlencoded");
        posted = requests.size();
        TearDown();
    }
}

// Sets up the host by hand instead of through start, so that the archive holds no config at all. A
// missing script is only logged, unlike one that does not compile or fails, which is reported.
TEST_F(HostTest, AMissingStartScriptLeavesTheCallbacksUnboundAndIsNotReported) {
    env.install(archive);
    host = std::make_unique<ScriptHost>();
    LogCapture log;
    EXPECT_EQ(host->loadScript(&api), 0);
    EXPECT_TRUE(host->reporter().reportedTexts().empty());
    EXPECT_TRUE(log.contains("loadScript: the start script \"config\" is missing, empty or cannot be unpacked"));
    host->call(ScriptCallback::MainLoop, 0, 0);
    ASSERT_EQ(host->reporter().reportedTexts().size(), 1u) << "each unbound callback is reported when called";
}

// The text before the error has 39 bytes. Ten letters give a body of 49 bytes, sent whole; 2000
// letters would give 2039, so the body is cut to 1023 and keeps 984 of them. The limit counts the
// whole body, not the error alone. The longer error is still new, as the shorter one does not
// contain it.
TEST_F(HostTest, ReportsAreCutTo1023BytesAndCarryTheWholeBody) {
    support_net::TestHttpServer server;
    installGameHostServices(std::make_unique<ReportSettings>(
        "http://127.0.0.1:" + std::to_string(server.port()) + "/r", "dir", "device-1"));
    ASSERT_EQ(start("", "function C_KeyEvent(kind, k) error(string.rep('e', k), 0) end"), 1);
    host->call(ScriptCallback::KeyEvent, 2, 10);
    host->call(ScriptCallback::KeyEvent, 2, 2000);
    ASSERT_TRUE(host->reporter().waitIdle(std::chrono::seconds(10)));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, "dir||uuid:device-1,msg:CKeyEvent,error=eeeeeeeeee");
    EXPECT_EQ(requests[1].body.size(), 1023u);
    EXPECT_EQ(requests[1].body.rfind("dir||uuid:device-1,msg:CKeyEvent,error=eee", 0), 0u);
}

// The second argument selects what is set: 1 the address, 2 the directory that opens the body.
TEST_F(HostTest, SetClientValueChangesWhereAndWhatIsReported) {
    support_net::TestHttpServer server;
    ASSERT_EQ(start("", "function C_KeyEvent() error('x', 0) end"), 1);
    EXPECT_EQ(host->errorDir(), "lualog/lua.log");
    run("SetClientValue('http://127.0.0.1:" + std::to_string(server.port()) + "/set', 1)");
    // Only the first of these calls has an effect: 3 selects nothing, 'x' is no number and the
    // last call has no selector. No device text was installed, so the uuid in the body stays
    // empty.
    run("SetClientValue('mine', 2) SetClientValue('ignored', 3) SetClientValue(4, 'x') SetClientValue('y')");
    EXPECT_EQ(host->errorDir(), "mine");
    host->call(ScriptCallback::KeyEvent, 2, 1);
    ASSERT_TRUE(host->reporter().waitIdle(std::chrono::seconds(10)));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].uri, "/set");
    EXPECT_EQ(requests[0].body, "mine||uuid:,msg:CKeyEvent,error=x");
}

// The module runs anew on each call, where require would run it once and keep its result. Run-time
// errors, syntax errors, a missing module and a missing name all let the calling script go on, and
// none reaches the reporter.
TEST_F(HostTest, LoadScriptAndCallRunsAModuleAndSwallowsItsErrors) {
    archive.module("extra", "extra_ran = (extra_ran or 0) + 1")
        .module("broken", "error('broken module', 0)")
        .module("bad.syntax", "x = = 2");
    ASSERT_EQ(start("", "-- game"), 1);
    EXPECT_EQ(run("LoadScriptAndCall('extra') LoadScriptAndCall('extra') return extra_ran"), "2");
    EXPECT_EQ(run("LoadScriptAndCall('broken') LoadScriptAndCall('bad.syntax') LoadScriptAndCall('none') "
                  "LoadScriptAndCall() return 'went on'"),
              "went on");
    EXPECT_TRUE(host->reporter().reportedTexts().empty());
}
