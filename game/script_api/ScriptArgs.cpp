/*
 * Turns one Lua stack slot into a C++ value, testing its type before writing, so a refused slot
 * leaves the output untouched; narrower number kinds go through the double or int64_t reader
 * first.
 */
#include "game/script_api/ScriptArgs.h"

#include <cmath>

#include "engine_script/lua.h"

ScriptArgs::ScriptArgs(lua_State* L, Mismatch mismatch) : L_(L), mismatch_(mismatch) {}

// An explicit nil counts as present, so opt treats it as a mismatch, not as a missing argument.
bool ScriptArgs::present(int index) const {
    return index <= lua_gettop(L_);
}

bool ScriptArgs::fetch(int index, bool& out) const {
    if (lua_type(L_, index) != LUA_TBOOLEAN) return false;
    out = lua_toboolean(L_, index) != 0;
    return true;
}

bool ScriptArgs::fetch(int index, double& out) const {
    if (!lua_isnumber(L_, index)) return false;
    out = lua_tonumber(L_, index);
    return true;
}

bool ScriptArgs::fetch(int index, float& out) const {
    double value;
    if (!fetch(index, value)) return false;
    out = static_cast<float>(value);
    return true;
}

bool ScriptArgs::fetch(int index, int64_t& out) const {
    if (!lua_isnumber(L_, index)) return false;
    out = static_cast<int64_t>(lua_tointeger(L_, index));
    return true;
}

bool ScriptArgs::fetch(int index, int32_t& out) const {
    int64_t value;
    if (!fetch(index, value)) return false;
    // Wraps instead of saturating: 4294967297 gives 1.
    out = static_cast<int32_t>(value);
    return true;
}

bool ScriptArgs::fetch(int index, int16_t& out) const {
    int64_t value;
    if (!fetch(index, value)) return false;
    out = static_cast<int16_t>(value);
    return true;
}

bool ScriptArgs::fetch(int index, uint32_t& out) const {
    double value;
    if (!fetch(index, value)) return false;
    out = toUnsigned32(value);
    return true;
}

bool ScriptArgs::fetch(int index, std::string& out) const {
    if (!lua_isstring(L_, index)) return false;
    size_t length = 0;
    // The explicit length keeps embedded zero bytes; a number in the slot becomes a string in
    // place.
    const char* text = lua_tolstring(L_, index, &length);
    out.assign(text, length);
    return true;
}

uint32_t toUnsigned32(double value) {
    // The negated test also catches NaN, which fails every ordered comparison.
    if (!(value > 0)) return 0;
    // Checked before the cast, because converting an out-of-range double is undefined in C++.
    if (value >= 4294967296.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(value);
}
