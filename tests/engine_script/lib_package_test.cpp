// Package library: require through the host data handler, the file loaders, package.loaded and module.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "lib_fixture.h"

namespace {

// Modules the stub handler serves, the names it was asked for and the blocks it handed out.
std::map<std::string, std::string> gModules;
// Names are added in the order of the requests, also those the stub cannot serve, so tests can
// prove both that the host was asked and that it was not.
std::vector<std::string> gRequests;
int gBlocksOut = 0;
// When set, each request gets a block of size 0, whatever gModules holds.
bool gEmptyBlock = false;

// The handler has no parameter for user data, so its state lives in the globals above. Blocks come
// from malloc because the receiver takes them over and releases them. For an unknown name both
// outputs stay untouched, which the receiver takes as no module.
void stubHandler(char** block, const char* name, size_t* size) {
    gRequests.push_back(name);
    if (gEmptyBlock) {
        *block = static_cast<char*>(malloc(1));
        *size = 0;
        // An empty block still counts, because it was allocated and has to be released like a full
        // one.
        gBlocksOut++;
        return;
    }
    auto it = gModules.find(name);
    if (it == gModules.end()) return;
    *block = static_cast<char*>(malloc(it->second.size()));
    // Copied by length, since precompiled modules may contain zero bytes. No terminator is added;
    // only the size marks the end.
    memcpy(*block, it->second.data(), it->second.size());
    *size = it->second.size();
    gBlocksOut++;
}

// Gives each test an empty stub host and a directory of its own, so a module can come from memory,
// from a file or from both, and the test can tell which one won.
class PackageLibTest : public LibTest {
protected:
    void SetUp() override {
        gModules.clear();
        gRequests.clear();
        gBlocksOut = 0;
        gEmptyBlock = false;
        // The handler belongs to no single state, so it stays installed until it is replaced.
        // TearDown therefore sets it to null, or the stub would go on answering for states made by
        // other tests.
        lua_setdatahandler(stubHandler);
        char tmpl[] = "/tmp/pkg_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // Creates L, which the path settings after it need. They must follow the opening of the
        // libraries, because that sets the default paths.
        LibTest::SetUp();
        // the file loaders look only in the test directory
        run("package.path = '" + dir_ + "/?.lua' package.cpath = '" + dir_ + "/?.so'");
    }
    void TearDown() override {
        LibTest::TearDown();
        lua_setdatahandler(nullptr);
        std::filesystem::remove_all(dir_);
    }
    void writeFile(const std::string& name, const std::string& content) {
        // A name such as "ui/main.lua" needs its directory first; directories that already exist
        // are left alone.
        std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + name).parent_path());
        std::ofstream(dir_ + "/" + name, std::ios::binary) << content;
    }
    std::string dir_;
};

TEST_F(PackageLibTest, PackageTableAndLoaders) {
    // The fifth loader is the one that asks the host; stock Lua 5.1 has four. loadlib is found
    // only inside package and not as a global, and it answers with nil, a message and 'absent'
    // instead of raising an error.
    const EvalCase cases[] = {
        {"#package.loaders, type(package.preload), package.loaded == debug.getregistry()._LOADED",
         "5,table,true"},
        {"package.config", "/\n;\n?\n!\n-"},
        {"type(package.loadlib), type(package.seeall), loadlib", "function,function,nil"},
        {"package.loaded.math == math, package.loaded.package == package", "true,true"},
        {"package.loadlib('/x/lib.so', 'luaopen_x')",
         "nil,dynamic libraries not enabled; check your Lua installation,absent"},
        {"require()", "error: test:1: bad argument #1 to 'require' (string expected, got no value)"},
    };
    EXPECT_EVAL_CASES(cases);
}

TEST_F(PackageLibTest, RequireAsksTheHostWithTheDottedNameOnce) {
    gModules["ui.main"] = "local name = ... return {name = name, n = 42}";
    // The file has the same module name as the host entry and must lose, so fromFile is nil in the
    // result.
    writeFile("ui/main.lua", "return {fromFile = true}");
    // Three calls lead to a single request, because the first stores its result in package.loaded.
    EXPECT_EQ(eval("require('ui.main').name, require('ui.main').n, require('ui.main').fromFile"),
              "ui.main,42,nil");
    ASSERT_EQ(gRequests.size(), 1u);
    // The host gets the name with its dot, while the file loaders turn the dot into a directory
    // separator.
    EXPECT_EQ(gRequests[0], "ui.main");
    EXPECT_EQ(eval("package.loaded['ui.main'].n"), "42");
    // after the host, the file loader still works for what the host lacks
    writeFile("other.lua", "return 'from file'");
    EXPECT_EQ(eval("require('other')"), "from file");
    // chunk name is the module name
    gModules["bad.runtime"] = "\nerror('oops')";
    EXPECT_EQ(eval("pcall(require, 'bad.runtime')"), "false,[string \"bad.runtime\"]:2: oops");
}

TEST_F(PackageLibTest, HandlerBlocksAreAlwaysReleased) {
    // The text does not compile, so the block has to be released on the error path as well.
    gModules["broken"] = "return +";
    EXPECT_EQ(
        eval("pcall(require, 'broken')"),
        "false,error loading module 'broken' from file 'broken':\n\t[string \"broken\"]:1: unexpected symbol "
        "near '+'");
    gEmptyBlock = true;  // a block with size 0 counts as nothing
    std::string msg = eval("select(2, pcall(require, 'empty'))");
    // Only the start is compared, as the rest of the message lists paths in the temporary
    // directory.
    EXPECT_EQ(msg.find("module 'empty' not found:"), 0u) << msg;
    EXPECT_EQ(gBlocksOut, 2);  // both were freed: the leak checker of the sanitizer build watches them
}

TEST_F(PackageLibTest, PrecompiledModulesFromTheHost) {
    // A module runs with its own name as argument, so the dumped function can append it to its
    // text. globalBytes fetches the dump with its length, as it may contain zero bytes.
    ASSERT_EQ(run("BYTES = string.dump(function(...) return 'compiled ' .. ... end)"), "");
    gModules["pre.compiled"] = globalBytes("BYTES");
    EXPECT_EQ(eval("require('pre.compiled')"), "compiled pre.compiled");
}

TEST_F(PackageLibTest, NotFoundMessageListsEveryLoader) {
    std::string msg = eval("select(2, pcall(require, 'no.such'))");
    // Each line comes from one loader: preload, the Lua file, the C library under the full name,
    // and the C library of the root name 'no'. The host loader adds no line, though the check
    // after this one shows it was asked.
    std::string expected = "module 'no.such' not found:\n\tno field package.preload['no.such']\n\tno file '" +
                           dir_ + "/no/such.lua'\n\tno file '" + dir_ + "/no/such.so'\n\tno file '" + dir_ +
                           "/no.so'";
    EXPECT_EQ(msg, expected);
    EXPECT_EQ(gRequests, std::vector<std::string>{"no.such"});
}

TEST_F(PackageLibTest, PreloadComesFirstAndLoadedIsCached) {
    gModules["mod"] = "return 'host'";
    EXPECT_EQ(eval("(function() package.preload.mod = function(n) return 'preloaded ' .. n end "
                   "return require('mod') end)()"),
              "preloaded mod");
    // The host has a module of this name too, yet it is not asked, since the preload entry ends
    // the search.
    EXPECT_TRUE(gRequests.empty());
    EXPECT_EQ(eval("(function() package.loaded.cached = 'x' return require('cached') end)()"), "x");
    // a module that returns nothing is stored as true
    gModules["silent"] = "x_loaded = (x_loaded or 0) + 1";
    // The counter x_loaded stays at 1, so the second require did not run the chunk again.
    EXPECT_EQ(eval("require('silent'), require('silent'), x_loaded"), "true,true,1");
    // a module that sets package.loaded itself keeps that value
    gModules["self"] = "package.loaded[...] = 'self set'";
    EXPECT_EQ(eval("require('self')"), "self set");
}

TEST_F(PackageLibTest, LoaderErrorsAndTheLoadingMarker) {
    gModules["fails"] = "error('first try')";
    EXPECT_EQ(eval("pcall(require, 'fails')"), "false,[string \"fails\"]:1: first try");
    // The failed attempt leaves a marker in package.loaded, so the chunk is not run again. A
    // script that wants another try has to clear that entry first.
    EXPECT_EQ(eval("pcall(require, 'fails')"), "false,loop or previous error loading module 'fails'");
    // The module requires itself while it is still loading and meets the same marker. This message
    // has a position because the caller is Lua code; called directly by pcall, as above, require
    // has no line to report.
    gModules["loop"] = "require('loop')";
    EXPECT_EQ(eval("pcall(require, 'loop')"),
              "false,[string \"loop\"]:1: loop or previous error loading module 'loop'");
    const EvalCase cases[] = {
        {"(function() package.loaders = 1 return pcall(require, 'x') end)()",
         "false,'package.loaders' must be a table"},
    };
    EXPECT_EVAL_CASES(cases);
}

TEST_F(PackageLibTest, BadPackageFields) {
    EXPECT_EQ(eval("(function() package.preload = 1 return pcall(require, 'x') end)()"),
              "false,'package.preload' must be a table");
    // The state still has the broken preload from the check before, and that loader runs first, so
    // it must be repaired for the search to get as far as package.path.
    EXPECT_EQ(eval("(function() package.preload = {} package.path = nil return pcall(require, 'x') end)()"),
              "false,'package.path' must be a string");
}

TEST_F(PackageLibTest, FileLoadersAndCLibraries) {
    writeFile("fm.lua", "return ...");
    writeFile("syn.lua", "x = = 1");
    // The two library files only have to exist. The search finds them by name, and then loading
    // fails because dynamic libraries are not enabled, so the content does not matter.
    writeFile("clib.so", "not really a library");
    writeFile("croot.so", "neither");
    EXPECT_EQ(eval("require('fm')"), "fm");
    // The path appears twice: first as the file that was found, then as the chunk name in the
    // syntax error.
    EXPECT_EQ(eval("select(2, pcall(require, 'syn'))"), "error loading module 'syn' from file '" + dir_ +
                                                            "/syn.lua':\n\t" + dir_ +
                                                            "/syn.lua:1: unexpected symbol near '='");
    EXPECT_EQ(eval("select(2, pcall(require, 'clib'))"),
              "error loading module 'clib' from file '" + dir_ +
                  "/clib.so':\n\tdynamic libraries not enabled; check your Lua installation");
    // There is no croot/sub.so, so the last loader tries the library of the root name and finds
    // croot.so. A file that is found but cannot be loaded ends the search with an error instead of
    // adding a "no file" line.
    EXPECT_EQ(eval("select(2, pcall(require, 'croot.sub'))"),
              "error loading module 'croot.sub' from file '" + dir_ +
                  "/croot.so':\n\tdynamic libraries not enabled; check your Lua installation");
}

TEST_F(PackageLibTest, ModuleAndSeeall) {
    // module makes a table for the name, stores it as the global shapes.circle and makes it the
    // environment of the chunk, so area becomes a field of it. Without package.seeall the function
    // could not reach math.
    gModules["shapes.circle"] =
        "module(..., package.seeall)\n"
        "function area(r) return math.floor(math.pi * r * r) end\n";
    // The arguments are evaluated from left to right, so require has created the global shapes
    // before the second one uses it. The areas 12.57 and 3.14 are rounded down to 12 and 3.
    EXPECT_EQ(eval("require('shapes.circle').area(2), shapes.circle.area(1)"), "12,3");
    // _PACKAGE is the module name up to and including its last dot.
    EXPECT_EQ(eval("shapes.circle._NAME, shapes.circle._PACKAGE, shapes.circle._M == shapes.circle"),
              "shapes.circle,shapes.,true");
    EXPECT_EQ(eval("package.loaded['shapes.circle'] == shapes.circle"), "true");
    // without seeall the module does not see the globals
    gModules["closed"] = "module('closed') function probe() return print end";
    EXPECT_EQ(eval("require('closed').probe()"), "nil");
    EXPECT_EQ(eval("closed._PACKAGE"), "");
    // module changes the environment of the function that called it, which has to be a Lua
    // function; here the caller is pcall, a C function.
    EXPECT_EQ(eval("pcall(module, 'fromc')"), "false,'module' not called from a Lua function");
    // The global conflict is a number, so no field 'sub' can be made in it.
    EXPECT_EQ(eval("(function() conflict = 1 return pcall(loadstring('module(\"conflict.sub\")')) end)()"),
              "false,[string \"module(\"conflict.sub\")\"]:1: name conflict for module 'conflict.sub'");
    EXPECT_EQ(eval("(function() local t = {} package.seeall(t) return t.print == print end)()"), "true");
    EXPECT_EQ(eval("package.seeall(1)"),
              "error: test:1: bad argument #1 to 'seeall' (table expected, got number)");
}

TEST(PackagePathTest, EnvironmentVariablesAndDefaults) {
    // The variables are read when the package library opens, so they must be gone before the state
    // is set up. This test works without the fixture, which would overwrite both paths.
    unsetenv("LUA_PATH");
    unsetenv("LUA_CPATH");
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, "return package.path, package.cpath");
    // The chunk left its two results on the stack, the path below the cpath. The strings belong to
    // the state, so they are compared before lua_close.
    EXPECT_STREQ(lua_tostring(L, -2),
                 "./?.lua;/usr/local/share/lua/5.1/?.lua;/usr/local/share/lua/5.1/?/init.lua;"
                 "/usr/local/lib/lua/5.1/?.lua;/usr/local/lib/lua/5.1/?/init.lua");
    EXPECT_STREQ(lua_tostring(L, -1), "./?.so;/usr/local/lib/lua/5.1/?.so;/usr/local/lib/lua/5.1/loadall.so");
    lua_close(L);

    // The double separator stands for the default path, so the result is /a, the five defaults,
    // then /b. LUA_CPATH has none and replaces its default completely.
    setenv("LUA_PATH", "/a/?.lua;;/b/?.lua", 1);
    setenv("LUA_CPATH", "/c/?.so", 1);
    L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, "return package.path, package.cpath");
    EXPECT_STREQ(lua_tostring(L, -2),
                 "/a/?.lua;./?.lua;/usr/local/share/lua/5.1/?.lua;/usr/local/share/lua/5.1/?/init.lua;"
                 "/usr/local/lib/lua/5.1/?.lua;/usr/local/lib/lua/5.1/?/init.lua;/b/?.lua");
    EXPECT_STREQ(lua_tostring(L, -1), "/c/?.so");
    lua_close(L);
    unsetenv("LUA_PATH");
    unsetenv("LUA_CPATH");
}

TEST(PackageOpenTest, NoHandlerMeansNothingFromTheHost) {
    lua_setdatahandler(nullptr);
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, "package.path = '' package.cpath = '' return select(2, pcall(require, 'zz'))");
    // Without a handler the host loader finds nothing and adds no line of its own to the message.
    EXPECT_STREQ(lua_tostring(L, -1), "module 'zz' not found:\n\tno field package.preload['zz']");
    lua_close(L);
}

// The game host opens some libraries a second time, partly outside any running function.
int openIo(lua_State* L) {
    // The returned count has no effect in the test below, because lua_cpcall discards the results.
    return luaopen_io(L);
}
int openPackage(lua_State* L) {
    return luaopen_package(L);
}

TEST(PackageOpenTest, OpenersCanRunAgainAndOutsideFunctions) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // These four openers are called straight from C++ with no Lua or C function running, and what
    // they leave on the stack is dropped by the lua_settop after them.
    luaopen_base(L);
    luaopen_table(L);
    luaopen_string(L);
    luaopen_math(L);
    lua_settop(L, 0);
    // The io and package openers set the environment of the running C function, so they need one,
    // and lua_cpcall provides it.
    ASSERT_EQ(lua_cpcall(L, openIo, nullptr), 0);
    ASSERT_EQ(lua_cpcall(L, openPackage, nullptr), 0);
    // The chunk uses the reopened libraries together: the file must hold three x and a 1, require
    // must still find a new preload entry, and package.loaded must still refer to the global
    // string table. On failure the error message is on top of the stack and is added to the test
    // output.
    ASSERT_EQ(luaL_dostring(L,
                            "package.preload.again = function() return 'again' end\n"
                            "local f = io.tmpfile() f:write(('x'):rep(3), 1) f:seek('set')\n"
                            "assert(f:read('*a') == 'xxx1') f:close()\n"
                            "assert(require('again') == 'again' and package.loaded.string == string)\n"
                            "assert(table.concat({1, 2}, ',') == '1,2' and math.max(1, 2) == 2)\n"
                            "assert(select('#', ipairs({})) == 3 and io.type(io.stdout) == 'file')\n"
                            "return 'ok'"),
              0)
        << lua_tostring(L, -1);
    EXPECT_STREQ(lua_tostring(L, -1), "ok");
    lua_close(L);
}

}  // namespace
