#include "game/DrawCommands.h"

#include <array>
#include <cstdint>

#include "engine_script/lua.h"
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

// A handle from an entry: the number as a 64-bit integer, saturating.
int64_t handleOf(double value) {
    if (value != value) return 0;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    if (value >= 9223372036854775808.0) return INT64_MAX;
    return static_cast<int64_t>(value);
}

// Values of excerpt entries from the scale on keep two decimals, cut toward zero.
double twoDecimals(double value) {
    return static_cast<double>(handleOf(value * 100)) / 100;
}

float f(double value) {
    return static_cast<float>(value);
}

using Handler = void (*)(lua_State* L, int entry, ScriptAPI& api);

void shape(lua_State* L, int entry, ScriptAPI& api, void (ScriptAPI::*draw)(float, float, float, float)) {
    std::array<double, 4> v;
    if (takeNumbers(L, entry, v) == 4) (api.*draw)(f(v[0]), f(v[1]), f(v[2]), f(v[3]));
}

// Opcode 0: exactly six values, every one counted and taken as an integer (0 for a non-number):
// handle, mode, x, y, viewX, viewY.
void mapEntry(lua_State* L, int entry, ScriptAPI& api) {
    if (!lua_istable(L, entry)) return;
    std::array<int64_t, 6> v{};
    size_t count = 0;
    lua_pushnil(L);
    while (lua_next(L, entry) != 0) {
        if (count < v.size()) v[count] = lua_tointeger(L, -1);
        lua_pop(L, 1);
        if (++count > v.size()) {
            lua_pop(L, 1);  // the key the walk stopped at
            return;
        }
    }
    if (count != v.size()) return;
    MapDraw draw;
    draw.mode = static_cast<int>(v[1]);
    draw.x = static_cast<int>(v[2]);
    draw.y = static_cast<int>(v[3]);
    draw.viewX = static_cast<int>(v[4]);
    draw.viewY = static_cast<int>(v[5]);
    api.DrawMap(v[0], draw);
}

// The factors of a full excerpt entry, from index first on.
template <size_t N>
std::array<float, 4> factorsFrom(const std::array<double, N>& v, size_t first) {
    return {f(twoDecimals(v[first])), f(twoDecimals(v[first + 1])), f(twoDecimals(v[first + 2])),
            f(twoDecimals(v[first + 3]))};
}

// Opcode 1: handle, x, y, sx, sy, blend, angle, c1..c4; with fewer than eleven numbers handle, x, y.
void excerptEntry(lua_State* L, int entry, ScriptAPI& api) {
    std::array<double, 11> v;
    const int count = takeNumbers(L, entry, v);
    if (count < 3) return;
    ExcerptDraw draw;
    draw.x = static_cast<float>(intOf(v[1]));
    draw.y = static_cast<float>(intOf(v[2]));
    if (count == 11) {
        draw.scaleX = f(twoDecimals(v[3]));
        draw.scaleY = f(twoDecimals(v[4]));
        draw.blend = intOf(twoDecimals(v[5]));
        draw.angle = intOf(twoDecimals(v[6]));
        draw.factors = factorsFrom(v, 7);
    }
    api.DrawResExcerpt(handleOf(v[0]), draw);
}

// Opcode 2: handle, x, y, sub-image, flip, blend, sx, sy, angle, c1..c4; with fewer than thirteen numbers
// handle, x, y, sub-image.
void imageEntry(lua_State* L, int entry, ScriptAPI& api) {
    std::array<double, 13> v;
    const int count = takeNumbers(L, entry, v);
    if (count < 4) return;
    ExcerptDraw draw;
    draw.x = static_cast<float>(intOf(v[1]));
    draw.y = static_cast<float>(intOf(v[2]));
    draw.subImage = intOf(v[3]);
    draw.flip = 0;
    if (count == 13) {
        draw.flip = intOf(v[4]);
        draw.blend = intOf(v[5]);
        draw.scaleX = f(twoDecimals(v[6]));
        draw.scaleY = f(twoDecimals(v[7]));
        draw.angle = intOf(twoDecimals(v[8]));
        draw.factors = factorsFrom(v, 9);
    }
    api.DrawImageExcerpt(handleOf(v[0]), draw);
}

// Opcode 3: handle, x, y, colour, mode; drawn at its size.
void textObjectEntry(lua_State* L, int entry, ScriptAPI& api) {
    std::array<double, 5> v;
    if (takeNumbers(L, entry, v) != 5) return;
    TextDraw draw;
    draw.x = f(v[1]);
    draw.y = f(v[2]);
    draw.color = toUnsigned32(v[3]);
    draw.anchor = intOf(v[4]);
    draw.size = 0;
    draw.style = 0;
    api.DrawStringObject(handleOf(v[0]), draw);
}

const Handler kHandlers[kDrawOpcodeCount] = {
    mapEntry,
    excerptEntry,
    imageEntry,
    textObjectEntry,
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
