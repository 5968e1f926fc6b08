// Script functions of the diagnostics: memory checking and the statistics log.
#include <optional>
#include <string>

#include "engine_script/lua.h"
#include "game/ScriptAPI.h"
#include "game/script_api/ScriptArgs.h"
#include "game/script_api/ScriptFunctions.h"

namespace {

int ClientCheckMemoryOn(lua_State*) {
    scriptApi().ClientCheckMemoryOn();
    return 0;
}

int ClientCheckMemoryOff(lua_State*) {
    scriptApi().ClientCheckMemoryOff();
    return 0;
}

// ClientLogToFileOn([name]): a name that is not a string counts as none.
int ClientLogToFileOn(lua_State* L) {
    std::optional<std::string> name;
    if (lua_type(L, 1) == LUA_TSTRING) name = lua_tostring(L, 1);
    scriptApi().ClientLogToFileOn(name);
    return 0;
}

int ClientLogToFileOff(lua_State*) {
    scriptApi().ClientLogToFileOff();
    return 0;
}

}  // namespace

extern const luaL_Reg kDiagnosticFunctions[] = {
    {"ClientCheckMemoryOn", scriptFunction<ClientCheckMemoryOn>},
    {"ClientCheckMemoryOff", scriptFunction<ClientCheckMemoryOff>},
    {"ClientLogToFileOn", scriptFunction<ClientLogToFileOn>},
    {"ClientLogToFileOff", scriptFunction<ClientLogToFileOff>},
    {nullptr, nullptr},
};
