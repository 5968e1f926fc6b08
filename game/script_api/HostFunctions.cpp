// Script functions of the script host: loading further modules and the error-report settings.
#include "engine_script/lua.h"
#include "game/ScriptHost.h"
#include "game/script_api/ScriptArgs.h"
#include "game/script_api/ScriptFunctions.h"

namespace {

// LoadScriptAndCall(module): runs the archive's module in the global environment; neither a failed load
// nor an error of the run is reported.
int LoadScriptAndCall(lua_State* L) {
    std::string module;
    if (!ScriptArgs(L).req(module)) return 0;
    ScriptHost* host = ScriptHost::current();
    if (!host) return 0;
    const int top = lua_gettop(L);
    if (host->LoadScriptFromZip(module.c_str()) == 0) lua_pcall(L, 0, 0, 0);
    lua_settop(L, top);
    return 0;
}

// SetClientValue(text, kind): kind 1 the report URL, kind 2 the first part of every report.
int SetClientValue(lua_State* L) {
    std::string text;
    int32_t kind = 0;
    if (!ScriptArgs(L).req(text).req(kind)) return 0;
    ScriptHost* host = ScriptHost::current();
    if (!host) return 0;
    if (kind == 1) host->setErrorUrl(text);
    if (kind == 2) host->setErrorDir(text);
    return 0;
}

}  // namespace

extern const luaL_Reg kHostFunctions[] = {
    {"LoadScriptAndCall", scriptFunction<LoadScriptAndCall>},
    {"SetClientValue", scriptFunction<SetClientValue>},
    {nullptr, nullptr},
};
