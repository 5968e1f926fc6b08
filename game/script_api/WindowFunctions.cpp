// Script functions of the UI windows and the widget search.
#include <string>

#include "engine_script/lua.h"
#include "game/ScriptAPI.h"
#include "game/script_api/ScriptFunctions.h"

namespace {

// The window id when the layout built something, else 0.
int _LoadUI(lua_State* L) {
    std::string layout;
    int32_t id, x, y;
    // The position may be left out, but y can only be given together with x.
    if (!ScriptArgs(L).req(layout).req(id).opt(x, 0).opt(y, 0)) return 0;
    lua_pushnumber(L, scriptApi()._LoadUI(layout, id, x, y));
    return 1;
}

// Always 0.
int LoadSubUI(lua_State* L) {
    std::string layout, containerId;
    int32_t x, y;
    if (!ScriptArgs(L).req(layout).req(containerId).opt(x, 0).opt(y, 0)) return 0;
    scriptApi().LoadSubUI(layout, containerId, x, y);
    // The 0 says nothing about success, unlike the result of _LoadUI. If the arguments cannot be
    // read, not even this 0 is returned.
    lua_pushnumber(L, 0);
    return 1;
}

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
    // The number does not keep the widget alive: once the widget is deleted, a stored copy still
    // holds the old address.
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

// A const array at namespace scope is private to its file unless declared extern, which lets other
// files refer to this table. The null pair marks its end, so new rows belong before it.
extern const luaL_Reg kWindowFunctions[] = {
    {"_LoadUI", scriptFunction<_LoadUI>},
    {"LoadSubUI", scriptFunction<LoadSubUI>},
    {"_ReleaseUI", scriptFunction<_ReleaseUI>},
    {"ReleaseAllUI", scriptFunction<withoutArguments<&ScriptAPI::ReleaseAllUI>>},
    {"FindWidget", scriptFunction<FindWidget>},
    {"WGetCurrentWinId", scriptFunction<WGetCurrentWinId>},
    {"WFindExistWinId", scriptFunction<WFindExistWinId>},
    {nullptr, nullptr},
};
