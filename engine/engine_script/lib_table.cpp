// Table library.
#include <string.h>

#include <climits>

#include "engine_script/aux_lib.h"
#include "engine_script/lauxlib.h"
#include "engine_script/lualib.h"

namespace {

int intArg(lua_State* L, int arg) {
    return script_lib::saturate<int>(luaL_checknumber(L, arg));
}

int length(lua_State* L, int t) {
    luaL_checktype(L, t, LUA_TTABLE);
    size_t n = lua_objlen(L, t);
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

int foreachi(lua_State* L) {
    int n = length(L, 1);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    for (int i = 1; i <= n; i++) {
        lua_pushvalue(L, 2);
        lua_pushinteger(L, i);
        lua_rawgeti(L, 1, i);
        lua_call(L, 2, 1);
        if (!lua_isnil(L, -1)) return 1;
        lua_pop(L, 1);
    }
    return 0;
}

int foreach (lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, -3);  // key
        lua_pushvalue(L, -3);  // value
        lua_call(L, 2, 1);
        if (!lua_isnil(L, -1)) return 1;
        lua_pop(L, 2);  // result and value; the key stays for lua_next
    }
    return 0;
}

int maxn(lua_State* L) {
    lua_Number max = 0;
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TNUMBER) {
            lua_Number v = lua_tonumber(L, -1);
            if (v > max) max = v;
        }
    }
    lua_pushnumber(L, max);
    return 1;
}

int getn(lua_State* L) {
    lua_pushinteger(L, length(L, 1));
    return 1;
}

int setn(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    return luaL_error(L, "'setn' is obsolete");
}

int tinsert(lua_State* L) {
    int e = length(L, 1);
    if (e < INT_MAX) e++;  // first empty slot
    int pos;
    switch (lua_gettop(L)) {
        case 2:
            pos = e;
            break;
        case 3:
            pos = intArg(L, 2);
            if (pos > e) e = pos;  // grow the array to hold pos
            for (int i = e; i > pos; i--) {
                lua_rawgeti(L, 1, i - 1);
                lua_rawseti(L, 1, i);  // t[i] = t[i - 1]
            }
            break;
        default:
            return luaL_error(L, "wrong number of arguments to 'insert'");
    }
    lua_rawseti(L, 1, pos);
    return 0;
}

int tremove(lua_State* L) {
    int e = length(L, 1);
    int pos = lua_isnoneornil(L, 2) ? e : intArg(L, 2);
    if (!(1 <= pos && pos <= e)) return 0;  // nothing to remove
    lua_rawgeti(L, 1, pos);
    for (; pos < e; pos++) {
        lua_rawgeti(L, 1, pos + 1);
        lua_rawseti(L, 1, pos);  // t[pos] = t[pos + 1]
    }
    lua_pushnil(L);
    lua_rawseti(L, 1, e);
    return 1;
}

// Pushes t[i] as a string; raises the concat error for other values.
const char* pushField(lua_State* L, int i, size_t* len) {
    lua_rawgeti(L, 1, i);
    if (!lua_isstring(L, -1))
        luaL_error(L, "invalid value (%s) at index %d in table for 'concat'", luaL_typename(L, -1), i);
    return lua_tolstring(L, -1, len);
}

size_t addLength(lua_State* L, size_t total, size_t more) {
    if (more > ~static_cast<size_t>(0) - total) luaL_error(L, "resulting string too large");
    return total + more;
}

struct ConcatRange {
    const char* sep;
    size_t lsep;
    int first, last;
    size_t total;
};

// Copies the values again: a collection step while a number is made a string may run a finalizer
// that changes the table, so every piece is checked against the room that the lengths gave.
void fillConcat(lua_State* L, char* out, void* ud) {
    const auto* r = static_cast<const ConcatRange*>(ud);
    size_t room = r->total;
    for (int i = r->first;; i++) {
        size_t l;
        const char* s = pushField(L, i, &l);
        if (l > room || (i != r->last && r->lsep > room - l)) luaL_error(L, "table changed while 'concat' ran");
        memcpy(out, s, l);
        out += l;
        room -= l;
        lua_pop(L, 1);
        if (i == r->last) break;
        memcpy(out, r->sep, r->lsep);
        out += r->lsep;
        room -= r->lsep;
    }
    if (room != 0) luaL_error(L, "table changed while 'concat' ran");
}

// Checks every value and adds up the lengths first, so that the result is written once, into the
// string's own block.
int tconcat(lua_State* L) {
    ConcatRange r;
    r.sep = luaL_optlstring(L, 2, "", &r.lsep);
    luaL_checktype(L, 1, LUA_TTABLE);
    r.first = lua_isnoneornil(L, 3) ? 1 : intArg(L, 3);
    r.last = lua_isnoneornil(L, 4) ? length(L, 1) : intArg(L, 4);
    if (r.first > r.last) {
        lua_pushliteral(L, "");
        return 1;
    }
    if (script_lib::concatArrayStrings(L, 1, r.first, r.last, r.sep, r.lsep)) return 1;
    size_t total = 0;
    for (int i = r.first;; i++) {
        size_t l;
        pushField(L, i, &l);
        lua_pop(L, 1);
        total = addLength(L, total, l);
        if (i == r.last) break;
        total = addLength(L, total, r.lsep);
    }
    r.total = total;
    script_lib::pushFilledString(L, total, fillConcat, &r);
    return 1;
}

// Quicksort over t[lo..up], with the median of three as pivot. The scans stop with an error when an
// inconsistent order function would lead them past the ends.

void set2(lua_State* L, int i, int j) {
    lua_rawseti(L, 1, i);
    lua_rawseti(L, 1, j);
}

bool sortLess(lua_State* L, int a, int b) {
    if (!lua_isnil(L, 2)) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, a - 1);  // -1 to compensate for the function
        lua_pushvalue(L, b - 2);
        lua_call(L, 2, 1);
        bool res = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return res;
    }
    return lua_lessthan(L, a, b);
}

void auxSort(lua_State* L, int lo, int up) {
    while (lo < up) {
        lua_rawgeti(L, 1, lo);
        lua_rawgeti(L, 1, up);
        if (sortLess(L, -1, -2))
            set2(L, lo, up);  // swap t[lo] and t[up]
        else
            lua_pop(L, 2);
        if (up - lo == 1) break;
        int i = lo + (up - lo) / 2;
        lua_rawgeti(L, 1, i);
        lua_rawgeti(L, 1, lo);
        if (sortLess(L, -2, -1)) {
            set2(L, i, lo);
        } else {
            lua_pop(L, 1);
            lua_rawgeti(L, 1, up);
            if (sortLess(L, -1, -2))
                set2(L, i, up);
            else
                lua_pop(L, 2);
        }
        if (up - lo == 2) break;
        lua_rawgeti(L, 1, i);  // pivot
        lua_pushvalue(L, -1);
        lua_rawgeti(L, 1, up - 1);
        set2(L, i, up - 1);  // t[i] = t[up - 1], t[up - 1] = pivot; a copy of the pivot stays on the stack
        i = lo;
        int j = up - 1;
        for (;;) {
            // invariant: t[lo..i] <= pivot <= t[j..up]
            while (lua_rawgeti(L, 1, ++i), sortLess(L, -1, -2)) {
                if (i >= up) luaL_error(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            while (lua_rawgeti(L, 1, --j), sortLess(L, -3, -1)) {
                if (j <= lo) luaL_error(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            if (j < i) {
                lua_pop(L, 3);  // t[i], t[j] and the pivot
                break;
            }
            set2(L, i, j);
        }
        lua_rawgeti(L, 1, up - 1);
        lua_rawgeti(L, 1, i);
        set2(L, up - 1, i);  // the pivot goes to its place
        // sort the smaller part recursively and loop over the larger one
        int sublo, subup;
        if (i - lo < up - i) {
            sublo = lo;
            subup = i - 1;
            lo = i + 1;
        } else {
            sublo = i + 1;
            subup = up;
            up = i - 1;
        }
        auxSort(L, sublo, subup);
    }
}

int sort(lua_State* L) {
    int n = length(L, 1);
    luaL_checkstack(L, 40, "");
    if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);  // the order function, or nil
    auxSort(L, 1, n);
    return 0;
}

const luaL_Reg kTableFunctions[] = {
    {"concat", tconcat}, {"foreach", foreach}, {"foreachi", foreachi}, {"getn", getn}, {"maxn", maxn},
    {"insert", tinsert}, {"remove", tremove},  {"setn", setn},         {"sort", sort}, {nullptr, nullptr}};

}  // namespace

LUALIB_API int luaopen_table(lua_State* L) {
    luaL_register(L, LUA_TABLIBNAME, kTableFunctions);
    return 1;
}
