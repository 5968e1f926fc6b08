// Script functions of resources and handles: one resource of the asset archive, text objects, release,
// collection, the current map, the texture and UI size settings, the background loader's requests and
// the block tests of maps.
#include "engine_script/lua.h"
#include "game/ScriptAPI.h"
#include "game/script_api/ScriptArgs.h"
#include "game/script_api/ScriptFunctions.h"

namespace {

// ReadResExFromZip(name, path [, oldFormat]): 0 when nothing loaded; else the handle and, by kind, the
// image's left, top, width, height and sub-image, the animation's six sizes and frame count, or the
// map's pixel size, tile size, block columns and rows (the map also becomes current).
int ReadResExFromZip(lua_State* L) {
    std::string name, path;
    ScriptArgs args(L);
    if (!args.req(name).req(path)) return 0;
    bool old = false;
    const std::optional<bool> oldFormat = args.fetch(3, old) ? std::optional<bool>(old) : std::nullopt;
    ScriptAPI& api = scriptApi();
    const LoadedHandle loaded = api.ReadResExFromZip(name, path, oldFormat);
    if (loaded.handle == 0) {
        lua_pushnumber(L, 0);
        return 1;
    }
    lua_pushnumber(L, static_cast<lua_Number>(loaded.handle));
    const HandleValues values = api.loaderEventValues(loaded.handle);
    for (int32_t value : values) lua_pushnumber(L, value);
    return 1 + values.count;
}

// CreateCStringObject(text): the handle of a new text object.
int CreateCStringObject(lua_State* L) {
    std::string text;
    if (!ScriptArgs(L).req(text)) return 0;
    lua_pushnumber(L, static_cast<lua_Number>(scriptApi().CreateCStringObject(text)));
    return 1;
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

// LoaderAddRequest(text): one file or archive folder per line.
int LoaderAddRequest(lua_State* L) {
    std::string text;
    if (!ScriptArgs(L).req(text)) return 0;
    scriptApi().LoaderAddRequest(text);
    return 0;
}

// LoaderSendRequest(id, keepResults): sent only when the second argument is a boolean.
int LoaderSendRequest(lua_State* L) {
    int64_t id;
    bool keepResults;
    if (!ScriptArgs(L).req(id).req(keepResults)) return 0;
    scriptApi().LoaderSendRequest(id, keepResults);
    return 0;
}

// IsBlock(map, x, y): whether the point is blocked; false for a handle that is not a map.
int IsBlock(lua_State* L) {
    int64_t map;
    int32_t x, y;
    if (!ScriptArgs(L).req(map).req(x).req(y)) return 0;
    lua_pushboolean(L, scriptApi().IsBlock(map, x, y));
    return 1;
}

// CheckBlockPosition(map, fromX, fromY, toX, toY, step [, yFirst]): x, y and the order of the walk.
int CheckBlockPosition(lua_State* L) {
    int64_t map;
    BlockWalk walk;
    int32_t yFirst;
    if (!ScriptArgs(L).req(map).req(walk.fromX).req(walk.fromY).req(walk.toX).req(walk.toY).req(walk.step).opt(
            yFirst, 0)) {
        return 0;
    }
    walk.yFirst = yFirst != 0;
    const BlockPosition end = scriptApi().CheckBlockPosition(map, walk);
    lua_pushnumber(L, end.x);
    lua_pushnumber(L, end.y);
    lua_pushnumber(L, end.order);
    return 3;
}

}  // namespace

extern const luaL_Reg kResourceFunctions[] = {
    {"ReadResExFromZip", scriptFunction<ReadResExFromZip>},
    {"InitClientMapData", scriptFunction<withHandle<&ScriptAPI::InitClientMapData>>},
    {"SetResTextureLevel", scriptFunction<SetResTextureLevel>},
    {"LoaderSendRequest", scriptFunction<LoaderSendRequest>},
    {"LoaderPrepare", scriptFunction<withoutArguments<&ScriptAPI::LoaderPrepare>>},
    {"LoaderAddRequest", scriptFunction<LoaderAddRequest>},
    {"ReleaseCObject", scriptFunction<withHandle<&ScriptAPI::ReleaseCObject>>},
    {"CreateCStringObject", scriptFunction<CreateCStringObject>},
    {"SetUiSizeFactor", scriptFunction<SetUiSizeFactor>},
    {"IsBlock", scriptFunction<IsBlock>},
    {"CheckBlockPosition", scriptFunction<CheckBlockPosition>},
    {"GameGC", scriptFunction<withoutArguments<&ScriptAPI::GameGC>>},
    {nullptr, nullptr},
};
