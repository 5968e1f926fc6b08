// Script functions of resources and handles: text objects, release, collection, the current map and the
// texture and UI size settings.
#include "engine_script/lua.h"
#include "game/ScriptAPI.h"
#include "game/script_api/ScriptArgs.h"
#include "game/script_api/ScriptFunctions.h"

namespace {

int ReleaseCObject(lua_State* L) {
    int64_t handle;
    if (!ScriptArgs(L).req(handle)) return 0;
    scriptApi().ReleaseCObject(handle);
    return 0;
}

// CreateCStringObject(text): the handle of a new text object.
int CreateCStringObject(lua_State* L) {
    std::string text;
    if (!ScriptArgs(L).req(text)) return 0;
    lua_pushnumber(L, static_cast<lua_Number>(scriptApi().CreateCStringObject(text)));
    return 1;
}

int GameGC(lua_State*) {
    scriptApi().GameGC();
    return 0;
}

int InitClientMapData(lua_State* L) {
    int64_t handle;
    if (!ScriptArgs(L).req(handle)) return 0;
    scriptApi().InitClientMapData(handle);
    return 0;
}

int SetResTextureLevel(lua_State* L) {
    uint32_t level;
    if (!ScriptArgs(L).req(level)) return 0;
    scriptApi().SetResTextureLevel(level);
    return 0;
}

int SetUiSizeFactor(lua_State* L) {
    float factor;
    ScriptArgs(L).opt(factor, 1.0f);
    scriptApi().SetUiSizeFactor(factor);
    return 0;
}

}  // namespace

extern const luaL_Reg kResourceFunctions[] = {
    {"InitClientMapData", scriptFunction<InitClientMapData>},
    {"SetResTextureLevel", scriptFunction<SetResTextureLevel>},
    {"ReleaseCObject", scriptFunction<ReleaseCObject>},
    {"CreateCStringObject", scriptFunction<CreateCStringObject>},
    {"SetUiSizeFactor", scriptFunction<SetUiSizeFactor>},
    {"GameGC", scriptFunction<GameGC>},
    {nullptr, nullptr},
};
