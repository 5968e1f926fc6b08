// Script functions of the UI windows and the widget search.
#include <string>

#include "engine_script/lua.h"
#include "game/ScriptAPI.h"
#include "game/script_api/ScriptFunctions.h"

namespace {

int _ReleaseUI(lua_State* L) {
    int32_t id;
    if (!ScriptArgs(L).req(id)) return 0;
    scriptApi()._ReleaseUI(id);
    return 0;
}

// The widget's address (the number the action callback passes), or 0.
int FindWidget(lua_State* L) {
    std::string id;
    if (!ScriptArgs(L).req(id)) return 0;
    lua_pushnumber(L, scriptAddressOf(scriptApi().FindWidget(id)));
    return 1;
}

int WGetCurrentWinId(lua_State* L) {
    lua_pushnumber(L, scriptApi().WGetCurrentWinId());
    return 1;
}

int WFindExistWinId(lua_State* L) {
    int32_t id;
    if (!ScriptArgs(L).req(id)) return 0;
    lua_pushboolean(L, scriptApi().WFindExistWinId(id));
    return 1;
}

}  // namespace

extern const luaL_Reg kWindowFunctions[] = {
    {"_ReleaseUI", scriptFunction<_ReleaseUI>},
    {"ReleaseAllUI", scriptFunction<withoutArguments<&ScriptAPI::ReleaseAllUI>>},
    {"FindWidget", scriptFunction<FindWidget>},
    {"WGetCurrentWinId", scriptFunction<WGetCurrentWinId>},
    {"WFindExistWinId", scriptFunction<WFindExistWinId>},
    {nullptr, nullptr},
};
