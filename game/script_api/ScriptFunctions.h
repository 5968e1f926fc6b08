// The script API's global functions: one table of rows per group of functions (one file each), and the
// registration of all of them in the host's order.
// Game thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine_script/lauxlib.h"
#include "game/script_api/ScriptArgs.h"

class ScriptAPI;

// Rows of the groups, each ended by {nullptr, nullptr}.
extern const luaL_Reg kHostFunctions[];         // scripts and error reports
extern const luaL_Reg kDrawingFunctions[];      // drawing, excerpt frames, draw-command arrays
extern const luaL_Reg kResourceFunctions[];     // resources, handles, loader, map blocks
extern const luaL_Reg kNetworkFunctions[];      // packets and the connection
extern const luaL_Reg kDiagnosticFunctions[];   // switches, statistics log, bit operations
extern const luaL_Reg kWindowFunctions[];       // UI windows
extern const luaL_Reg kWidgetFunctions[];       // widget geometry, colours, listeners, captions, text
extern const luaL_Reg kWidgetTreeFunctions[];   // widget images, lists, tabs, scroll areas, tree edits
extern const luaL_Reg kAudioStoreFunctions[];   // audio, video and the key/value store
extern const luaL_Reg kSystemFunctions[];       // native views, logs, clocks and other system functions

// Every group, in the order above.
std::span<const luaL_Reg* const> scriptFunctionGroups();
// The names of all script functions in registration order.
std::span<const std::string_view> scriptFunctionNames();

// Sets every name of scriptFunctionNames as a global of the state: the group row of that name.
void registerScriptFunctions(lua_State* L);

// The game object the functions act on; set by the script host while it runs.
ScriptAPI& scriptApi();
void setScriptApi(ScriptAPI* api);

// Wraps a binding so that a gui::Exception raised by the toolkit inside it makes the function behave as
// one given bad arguments: it is logged, nothing is returned.
int guardScriptFunction(lua_State* L, lua_CFunction body);
template <lua_CFunction Body>
int scriptFunction(lua_State* L) {
    return guardScriptFunction(L, Body);
}

// A binding of an operation that takes no arguments and answers nothing.
template <void (ScriptAPI::*Operation)()>
int withoutArguments(lua_State*) {
    (scriptApi().*Operation)();
    return 0;
}

// A binding of an operation that takes one handle and answers nothing; no handle, no call.
template <void (ScriptAPI::*Operation)(int64_t)>
int withHandle(lua_State* L) {
    int64_t handle;
    if (!ScriptArgs(L).req(handle)) return 0;
    (scriptApi().*Operation)(handle);
    return 0;
}
