// Script functions of the UI windows.
#include "engine_script/lua.h"
#include "game/ScriptAPI.h"
#include "game/script_api/ScriptFunctions.h"

namespace {

int WGetCurrentWinId(lua_State* L) {
    lua_pushnumber(L, scriptApi().WGetCurrentWinId());
    return 1;
}

}  // namespace

extern const luaL_Reg kWindowFunctions[] = {
    {"WGetCurrentWinId", scriptFunction<WGetCurrentWinId>},
    {nullptr, nullptr},
};
