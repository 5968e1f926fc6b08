#include "game/DrawCommands.h"

#include <array>
#include <cstdint>

#include "engine_script/lua.h"
#include "engine_util/PlatformServices.h"
#include "game/ScriptAPI.h"
#include "game/ScriptHost.h"
#include "game/script_api/ScriptArgs.h"

namespace {

// The first `wanted` numbers of an entry table (other values do not count).
template <size_t N>
int takeNumbers(lua_State* L, int entry, std::array<double, N>& out) {
    if (!lua_istable(L, entry)) return 0;
    int count = 0;
    lua_pushnil(L);
    while (count < static_cast<int>(N) && lua_next(L, entry) != 0) {
        if (lua_type(L, -1) == LUA_TNUMBER) out[count++] = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    if (count == static_cast<int>(N)) lua_pop(L, 1);  // the key the walk stopped at
    return count;
}

// (int)value, saturating; NaN gives 0.
int intOf(double value) {
    if (value != value) return 0;
    if (value <= -2147483648.0) return INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int>(value);
}

float f(double value) {
    return static_cast<float>(value);
}

using Handler = void (*)(lua_State* L, int entry, ScriptAPI& api);

void shape(lua_State* L, int entry, ScriptAPI& api, void (ScriptAPI::*draw)(float, float, float, float)) {
    std::array<double, 4> v;
    if (takeNumbers(L, entry, v) == 4) (api.*draw)(f(v[0]), f(v[1]), f(v[2]), f(v[3]));
}

void notYet(lua_State*, int, ScriptAPI&) {
    static bool logged = false;
    if (!logged) platformLog("draw commands: map, excerpt and text object entries are not drawn yet");
    logged = true;
}

const Handler kHandlers[kDrawOpcodeCount] = {
    notYet,
    notYet,
    notYet,
    notYet,
    [](lua_State* L, int entry, ScriptAPI& api) { shape(L, entry, api, &ScriptAPI::DrawRect); },
    [](lua_State* L, int entry, ScriptAPI& api) { shape(L, entry, api, &ScriptAPI::FillRect); },
    [](lua_State* L, int entry, ScriptAPI& api) { shape(L, entry, api, &ScriptAPI::DrawLine); },
    [](lua_State* L, int entry, ScriptAPI& api) {
        if (lua_type(L, entry) == LUA_TNUMBER) api.SetColor(toUnsigned32(lua_tonumber(L, entry)));
    },
    [](lua_State* L, int entry, ScriptAPI& api) {
        std::array<double, 5> v;
        if (takeNumbers(L, entry, v) == 5) {
            api.ClipRegion(f(v[0]), f(v[1]), f(v[2]), f(v[3]), intOf(v[4]));
        }
    },
    [](lua_State* L, int entry, ScriptAPI& api) { shape(L, entry, api, &ScriptAPI::SetClipRegion); },
    [](lua_State*, int, ScriptAPI& api) { api.SaveCanvas(); },
    [](lua_State*, int, ScriptAPI& api) { api.RestoreCanvas(); },
};

// (int)value, saturating, so that an opcode position holding a huge number ends the walk.
int opcodeOf(double value) {
    if (!(value > -2147483648.0)) return -1;
    if (!(value < 2147483648.0)) return kDrawOpcodeCount;
    return static_cast<int>(value);
}

}  // namespace

void runDrawCommands(ScriptHost& host, ScriptAPI& api, DrawLayer layer) {
    lua_State* L = host.state();
    if (!L) return;
    const int top = lua_gettop(L);
    if (!host.pushBound(layer == DrawLayer::Background ? ScriptCallback::DrawCmdArrays
                                                       : ScriptCallback::DrawTopCmdArrays) ||
        !lua_istable(L, -1) || !lua_checkstack(L, 4)) {
        lua_settop(L, top);
        return;
    }
    const int table = lua_gettop(L);
    int opcode = -1;
    bool opcodePosition = true;
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        if (opcodePosition) {
            if (lua_type(L, -1) == LUA_TNUMBER) opcode = opcodeOf(lua_tonumber(L, -1));
            if (opcode < 0 || opcode >= kDrawOpcodeCount) break;
        } else {
            kHandlers[opcode](L, lua_gettop(L), api);
        }
        opcodePosition = !opcodePosition;
        lua_pop(L, 1);
    }
    lua_settop(L, top);
}
