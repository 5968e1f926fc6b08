// Script functions that draw: shapes in the current colour, the colour and the clip rectangle, and the
// excerpt queries.
#include "engine_script/lua.h"
#include "game/ScriptAPI.h"
#include "game/script_api/ScriptArgs.h"
#include "game/script_api/ScriptFunctions.h"

namespace {

template <void (ScriptAPI::*Draw)(float, float, float, float)>
int shape(lua_State* L) {
    float x, y, width, height;
    if (!ScriptArgs(L).req(x).req(y).req(width).req(height)) return 0;
    (scriptApi().*Draw)(x, y, width, height);
    return 0;
}

int SetColor(lua_State* L) {
    uint32_t argb;
    if (!ScriptArgs(L).req(argb)) return 0;
    scriptApi().SetColor(argb);
    return 0;
}

// ClipRegion(x, y, width, height): back to the saved clip, then intersected with the canvas rectangle.
int ClipRegion(lua_State* L) {
    float x, y, width, height;
    if (!ScriptArgs(L).req(x).req(y).req(width).req(height)) return 0;
    scriptApi().ClipRegion(x, y, width, height, 2);
    return 0;
}

int SaveCanvas(lua_State*) {
    scriptApi().SaveCanvas();
    return 0;
}

int RestoreCanvas(lua_State*) {
    scriptApi().RestoreCanvas();
    return 0;
}

// GetExcerptInfo(handle): values 1 to 6 of the excerpt's record.
int GetExcerptInfo(lua_State* L) {
    int64_t handle;
    if (!ScriptArgs(L).req(handle)) return 0;
    const ExcerptRecord record = scriptApi().GetExcerptInfo(handle);
    for (int i = 0; i < 6; ++i) lua_pushnumber(L, record[i]);
    return 6;
}

}  // namespace

extern const luaL_Reg kDrawingFunctions[] = {
    {"GetExcerptInfo", scriptFunction<GetExcerptInfo>},
    {"DrawRect", scriptFunction<shape<&ScriptAPI::DrawRect>>},
    {"FillRect", scriptFunction<shape<&ScriptAPI::FillRect>>},
    {"DrawLine", scriptFunction<shape<&ScriptAPI::DrawLine>>},
    {"SetColor", scriptFunction<SetColor>},
    {"ClipRegion", scriptFunction<ClipRegion>},
    {"SetClipRegion", scriptFunction<shape<&ScriptAPI::SetClipRegion>>},
    {"SaveCanvas", scriptFunction<SaveCanvas>},
    {"RestoreCanvas", scriptFunction<RestoreCanvas>},
    {nullptr, nullptr},
};
