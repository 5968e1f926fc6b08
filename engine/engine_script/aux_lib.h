// Helpers shared by the standard libraries (not part of the public API).
#pragma once

#include <stddef.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine_script/lauxlib.h"

namespace script_lib {

// Converts a double to an integer type: NaN gives 0, values outside the range saturate, others truncate
// toward zero. Plain casts of out-of-range doubles are undefined behaviour.
template <typename T>
inline T saturate(double d) {
    if (std::isnan(d)) return 0;
    if (d <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    // The maximum of a 64-bit type is not exactly representable; compare against 2^(bits).
    constexpr double kUpper = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    if (d >= kUpper) return std::numeric_limits<T>::max();
    return static_cast<T>(d);
}

// A numeric argument as a saturated 64-bit integer (argument errors as luaL_checknumber).
inline int64_t checkInt64(lua_State* L, int arg) {
    return saturate<int64_t>(luaL_checknumber(L, arg));
}
inline int64_t optInt64(lua_State* L, int arg, int64_t def) {
    return lua_isnoneornil(L, arg) ? def : checkInt64(L, arg);
}

// A string position as given to string.sub and friends: negative counts from the end.
inline int64_t relativePosition(int64_t pos, size_t len) {
    if (pos < 0) pos += static_cast<int64_t>(len) + 1;
    return pos >= 0 ? pos : 0;
}

// Pushes the n strings (s[i], l[i]) in order, as lua_pushlstring does one by one: all are
// hashed first and their string table slots fetched, so that the cache misses of the lookups
// overlap instead of following one another.
void pushStrings(lua_State* L, int n, const char* const* s, const size_t* l);

// Pushes a string of l bytes that fill writes at out, in the block the string keeps: the bytes are
// not copied again. fill may call the API and raise errors (the block is then freed); the
// string is interned when fill returns.
using StringFill = void (*)(lua_State* L, char* out, void* ud);
void pushFilledString(lua_State* L, size_t l, StringFill fill, void* ud);

// table.concat over the array part: when t[first..last] (first <= last) of the table at idx are all
// strings held in its array part, pushes their concatenation with sep between them and returns
// true; otherwise pushes nothing and returns false. Nothing runs between reading the strings and
// copying them, so a finalizer cannot change them in between.
bool concatArrayStrings(lua_State* L, int idx, int first, int last, const char* sep, size_t lsep);

// Result of a file operation: true, or nil, "name: error text" (or the text alone without a name) and
// the error number.
int pushFileResult(lua_State* L, bool ok, const char* filename);

}  // namespace script_lib
