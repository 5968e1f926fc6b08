// Base library: the global functions and the coroutine table.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <climits>

#include "engine_script/aux_lib.h"
#include "engine_script/lauxlib.h"
#include "engine_script/lualib.h"
#include "engine_script/vm.h"

namespace {

// The global tostring is looked up once per call, so a script that replaces it also changes print.
// It stays at index n + 1 beneath the temporaries: each round pushes copies and pops its result,
// which is why index -1 is tostring again at the top of the loop.
int luaB_print(lua_State* L) {
    int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; i++) {
        lua_pushvalue(L, -1);  // tostring
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t len;
        const char* s = lua_tolstring(L, -1, &len);
        // A __tostring handler or a replaced tostring may return anything; a value with no string
        // form is an error here.
        if (s == nullptr) return luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1) fputs("\t", stdout);
        // Writing by length keeps strings with embedded zero bytes whole.
        fwrite(s, 1, len, stdout);
        lua_pop(L, 1);
    }
    fputs("\n", stdout);
    return 0;
}

// Base 10 goes through the engine's own number conversion, while other bases read an unsigned
// integer with strtoul. Text that does not convert gives nil, but a bad base or a missing argument
// raises an error. For example, ("ff", 16) gives 255 and ("zz", 36) gives 35 * 36 + 35 = 1295.
int luaB_tonumber(lua_State* L) {
    int base = luaL_optint(L, 2, 10);
    if (base == 10) {
        luaL_checkany(L, 1);
        if (lua_isnumber(L, 1)) {
            lua_pushnumber(L, lua_tonumber(L, 1));
            return 1;
        }
    } else {
        const char* s1 = luaL_checkstring(L, 1);
        luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
        char* s2;
        unsigned long n = strtoul(s1, &s2, base);
        // Equal pointers mean strtoul found no digits. Otherwise what follows the digits may be
        // white space and nothing else, so "12 " converts in base 8 but "12z" falls through to
        // nil.
        if (s1 != s2) {
            while (isspace(static_cast<unsigned char>(*s2))) s2++;
            if (*s2 == '\0') {
                lua_pushnumber(L, static_cast<lua_Number>(n));
                return 1;
            }
        }
    }
    lua_pushnil(L);
    return 1;
}

// Raises argument 1, with a position put in front when it is a string and the level is above 0.
// Level 1 names the place that called error, level 2 the caller of that function. Tables and other
// non-string values pass through unchanged, so a handler receives the same object.
int luaB_error(lua_State* L) {
    int level = luaL_optint(L, 2, 1);
    // Dropping the level leaves the value on top, where lua_error takes it; with no arguments this
    // pads with nil.
    lua_settop(L, 1);
    if (lua_isstring(L, 1) && level > 0) {
        luaL_where(L, level);
        lua_pushvalue(L, 1);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

int luaB_getmetatable(lua_State* L) {
    luaL_checkany(L, 1);
    if (!lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    // This pushes nothing when the field is absent, so the metatable pushed above is then still on
    // top.
    luaL_getmetafield(L, 1, "__metatable");
    return 1;  // either the __metatable field or the metatable itself
}

// Argument 2 must be present: a missing one has type LUA_TNONE and fails the check, so removing a
// metatable takes an explicit nil. The type is read before lua_settop, which would turn a missing
// argument into nil.
int luaB_setmetatable(lua_State* L) {
    int t = lua_type(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
    if (luaL_getmetafield(L, 1, "__metatable")) luaL_error(L, "cannot change a protected metatable");
    // lua_setmetatable takes the metatable from the top, so extra arguments are cut off first.
    // After it pops, the table is on top and becomes the result.
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

// Pushes the function named by argument 1: a function, or a stack level (default 1 when opt).
void getFunction(lua_State* L, bool opt) {
    // A function argument is used directly; anything else is read as a stack level, where 0 is the
    // library function that called this helper and 1 is its caller.
    if (lua_isfunction(L, 1)) {
        lua_pushvalue(L, 1);
        return;
    }
    lua_Debug ar;
    int level = opt ? luaL_optint(L, 1, 1) : luaL_checkint(L, 1);
    luaL_argcheck(L, level >= 0, 1, "level must be non-negative");
    if (lua_getstack(L, level, &ar) == 0) luaL_argerror(L, 1, "invalid level");
    lua_getinfo(L, "f", &ar);
    // A level that stands for a tail call has no function to report, and lua_getinfo pushes nil
    // for it.
    if (lua_isnil(L, -1)) luaL_error(L, "no function environment for tail call at level %d", level);
}

int luaB_getfenv(lua_State* L) {
    getFunction(L, true);
    if (lua_iscfunction(L, -1))
        lua_pushvalue(L, LUA_GLOBALSINDEX);  // C functions show the thread's globals
    else
        lua_getfenv(L, -1);
    return 1;
}

// Sets the environment of a function, given directly or by stack level, and returns that function.
// Level 0 is the exception: it changes the thread and returns nothing.
int luaB_setfenv(lua_State* L) {
    luaL_checktype(L, 2, LUA_TTABLE);
    getFunction(L, false);
    lua_pushvalue(L, 2);
    if (lua_isnumber(L, 1) && lua_tonumber(L, 1) == 0) {
        // level 0 changes the running thread's environment
        lua_pushthread(L);
        // The stack is now function, thread, table, so -2 addresses the thread.
        lua_insert(L, -2);
        lua_setfenv(L, -2);
        return 0;
    }
    // C functions are refused before lua_setfenv is tried. On success lua_setfenv pops the table,
    // which leaves the function on top as the result.
    if (lua_iscfunction(L, -2) || lua_setfenv(L, -2) == 0)
        luaL_error(L, "'setfenv' cannot change environment of given object");
    return 1;
}

int luaB_rawequal(lua_State* L) {
    luaL_checkany(L, 1);
    luaL_checkany(L, 2);
    lua_pushboolean(L, lua_rawequal(L, 1, 2));
    return 1;
}

int luaB_rawget(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    // Extra arguments are dropped so that the key is on top, where lua_rawget expects it.
    lua_settop(L, 2);
    lua_rawget(L, 1);
    return 1;
}

int luaB_rawset(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    luaL_checkany(L, 3);
    // lua_rawset pops the key and value from the top, so exactly three slots must remain; the
    // table left behind is the result.
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 1;
}

int luaB_gcinfo(lua_State* L) {
    lua_pushinteger(L, lua_getgccount(L));
    return 1;
}

// The option's position in opts selects the code at the same position in optsnum, so both arrays
// must change together. Without arguments a full collection runs.
int luaB_collectgarbage(lua_State* L) {
    static const char* const opts[] = {"stop", "restart",  "collect",    "count",
                                       "step", "setpause", "setstepmul", nullptr};
    static const int optsnum[] = {LUA_GCSTOP, LUA_GCRESTART,  LUA_GCCOLLECT,   LUA_GCCOUNT,
                                  LUA_GCSTEP, LUA_GCSETPAUSE, LUA_GCSETSTEPMUL};
    int o = luaL_checkoption(L, 1, "collect", opts);
    int ex = luaL_optint(L, 2, 0);
    int res = lua_gc(L, optsnum[o], ex);
    switch (optsnum[o]) {
        case LUA_GCCOUNT: {
            int b = lua_gc(L, LUA_GCCOUNTB, 0);
            // The count comes in whole kilobytes plus a remainder in bytes: 20 and 512 give 20.5.
            lua_pushnumber(L, res + static_cast<lua_Number>(b) / 1024);
            return 1;
        }
        case LUA_GCSTEP:
            // A step reports whether it finished a collection cycle, hence a boolean rather than a
            // number.
            lua_pushboolean(L, res);
            return 1;
        default:
            lua_pushnumber(L, res);
            return 1;
    }
}

int luaB_type(lua_State* L) {
    // An explicit nil is accepted and gives "nil"; a missing argument is an error.
    luaL_checkany(L, 1);
    lua_pushstring(L, luaL_typename(L, 1));
    return 1;
}

}  // namespace

int script::baseNext(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);  // a missing key is nil
    // lua_next replaces the key with the next key and its value, or pops it and pushes nothing at
    // the end of the table, where nil is returned to stop a for loop.
    if (lua_next(L, 1)) return 2;
    lua_pushnil(L);
    return 1;
}

namespace {

using script::baseNext;

// Returns the triple a generic for needs: iterator, table and starting key nil. The iterator is an
// upvalue set by setIteratorFactory, so reassigning the global next does not affect pairs.
int luaB_pairs(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushvalue(L, lua_upvalueindex(1));  // next
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

// One step of ipairs: takes the table and the previous index and returns the next index with its
// value. The read is raw, and the first nil ends the loop by returning no values, so {1, 2, nil,
// 4} stops after index 2.
int ipairsaux(lua_State* L) {
    int i = luaL_checkint(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    if (i == INT_MAX) return 0;  // no int index follows, and i + 1 would overflow
    i++;
    lua_pushinteger(L, i);
    lua_rawgeti(L, 1, i);
    return lua_isnil(L, -1) ? 0 : 2;
}

int luaB_ipairs(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushvalue(L, lua_upvalueindex(1));  // the array iterator
    lua_pushvalue(L, 1);
    // Starting from 0 makes the first step read index 1, since the iterator increments before it
    // reads.
    lua_pushinteger(L, 0);
    return 3;
}

// Shared ending of the load functions, called with either the compiled function or an error
// message on top. Failure is returned as nil plus message instead of being raised.
int loadResult(lua_State* L, int status) {
    if (status == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);  // nil, then the message
    return 2;
}

int luaB_loadstring(lua_State* L) {
    size_t l;
    const char* s = luaL_checklstring(L, 1, &l);
    // Without a name the source text itself names the chunk in messages.
    const char* chunkname = luaL_optstring(L, 2, s);
    return loadResult(L, luaL_loadbuffer(L, s, l, chunkname));
}

int luaB_loadfile(lua_State* L) {
    // A null name makes luaL_loadfile read standard input.
    const char* fname = luaL_optstring(L, 1, nullptr);
    return loadResult(L, luaL_loadfile(L, fname));
}

// Reader of load: calls the function at index 1 and keeps each piece in slot 3 while it is read.
const char* readFromFunction(lua_State* L, void*, size_t* size) {
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    // Nil from the function marks the end of the source.
    if (lua_isnil(L, -1)) {
        *size = 0;
        return nullptr;
    }
    if (lua_isstring(L, -1)) {
        // Slot 3 keeps the piece referenced; popping it would let the collector free the bytes
        // while they are still being read. lua_isstring also accepts numbers, which lua_tolstring
        // converts in that slot.
        lua_replace(L, 3);
        return lua_tolstring(L, 3, size);
    }
    luaL_error(L, "reader function must return a string");
    return nullptr;
}

int luaB_load(lua_State* L) {
    const char* cname = luaL_optstring(L, 2, "=(load)");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    // cname may point into the string in slot 2, which this call keeps on the stack.
    lua_settop(L, 3);  // slot 3 holds the reader's current piece
    return loadResult(L, lua_load(L, readFromFunction, nullptr, cname));
}

int luaB_dofile(lua_State* L) {
    const char* fname = luaL_optstring(L, 1, nullptr);
    int n = lua_gettop(L);
    // Unlike loadfile, a failed load is raised as an error, with the message already on top.
    if (luaL_loadfile(L, fname) != 0) lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    // lua_call removed the function, so whatever lies above the original top is a result of the
    // chunk.
    return lua_gettop(L) - n;
}

int luaB_assert(lua_State* L) {
    luaL_checkany(L, 1);
    // The message goes through "%s" so that percent signs in it are not taken as format
    // directives.
    if (!lua_toboolean(L, 1)) return luaL_error(L, "%s", luaL_optstring(L, 2, "assertion failed!"));
    return lua_gettop(L);
}

// Pushes t[i] to t[e], by default from 1 to the table's length. Bounds are 64-bit, so a range near
// the int limits can be counted without overflow; an empty range returns nothing.
int luaB_unpack(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    int64_t i = script_lib::optInt64(L, 2, 1);
    int64_t e = lua_isnoneornil(L, 3) ? static_cast<int64_t>(lua_objlen(L, 1)) : script_lib::checkInt64(L, 3);
    if (i > e) return 0;
    // e - i cannot overflow in unsigned arithmetic since e >= i.
    uint64_t span = static_cast<uint64_t>(e) - static_cast<uint64_t>(i);
    // The number of results is span + 1, so a span of INT_MAX would not fit an int. The test comes
    // first so that the cast is reached with a value that fits.
    if (span >= INT_MAX || !lua_checkstack(L, static_cast<int>(span + 1)))
        return luaL_error(L, "too many results to unpack");
    int n = static_cast<int>(e - i + 1);
    for (int64_t k = i; k <= e; k++) {
        // lua_rawgeti takes an int; wider indices are looked up as number keys instead.
        if (k >= INT_MIN && k <= INT_MAX) {
            lua_rawgeti(L, 1, static_cast<int>(k));
        } else {
            lua_pushnumber(L, static_cast<lua_Number>(k));
            lua_rawget(L, 1);
        }
    }
    return n;
}

// Returns the arguments from position i on by reporting how many values at the top of the stack
// are results. With select(2, a, b, c), n is 4 and 4 - 2 = 2 returns b and c.
int luaB_select(lua_State* L) {
    int n = lua_gettop(L);
    // The type is tested first because lua_tostring would convert a number argument in place.
    if (lua_type(L, 1) == LUA_TSTRING && *lua_tostring(L, 1) == '#') {
        lua_pushinteger(L, n - 1);
        return 1;
    }
    int64_t i = script_lib::checkInt64(L, 1);
    // Negative positions count from the end: select(-1, a, b) has n = 3, so i becomes 2 and one
    // value, b, is returned. Positions past the end are clamped to n and return nothing.
    if (i < 0)
        i = n + i;
    else if (i > n)
        i = n;
    luaL_argcheck(L, 1 <= i, 1, "index out of range");
    return n - static_cast<int>(i);
}

// Calls argument 1 with the remaining arguments. Afterwards the stack holds the results or a
// single error value, and the boolean is inserted below them, so the whole stack is the return
// list.
int luaB_pcall(lua_State* L) {
    luaL_checkany(L, 1);
    int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    lua_pushboolean(L, status == 0);
    lua_insert(L, 1);
    return lua_gettop(L);
}

int luaB_xpcall(lua_State* L) {
    luaL_checkany(L, 2);
    // Just the function and the handler are kept, so the function is called without arguments.
    lua_settop(L, 2);
    lua_insert(L, 1);  // the handler goes below the function
    int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    lua_pushboolean(L, status == 0);
    // The handler's slot is reused for the boolean, which puts it in front of the results.
    lua_replace(L, 1);
    return lua_gettop(L);
}

int luaB_tostring(lua_State* L) {
    luaL_checkany(L, 1);
    // The metamethod's result is returned as it is, without checking that it is a string.
    if (luaL_callmeta(L, 1, "__tostring")) return 1;
    switch (lua_type(L, 1)) {
        case LUA_TNUMBER:
            (void)lua_tostring(L, 1);  // the argument becomes the string
            lua_pushvalue(L, 1);
            break;
        case LUA_TSTRING:
            lua_pushvalue(L, 1);
            break;
        case LUA_TBOOLEAN:
            lua_pushstring(L, lua_toboolean(L, 1) ? "true" : "false");
            break;
        case LUA_TNIL:
            lua_pushliteral(L, "nil");
            break;
        default:
            lua_pushfstring(L, "%s: %p", luaL_typename(L, 1), lua_topointer(L, 1));
            break;
    }
    return 1;
}

// Creates an empty userdata. With true it gets a fresh metatable, with another proxy it shares
// that proxy's metatable, and with false or nil it has none. Upvalue 1 is the table that records
// metatables made here, so that foreign userdata can be rejected.
int luaB_newproxy(lua_State* L) {
    // Exactly one argument slot guarantees that the new userdata is at index 2, where
    // lua_setmetatable later expects it.
    lua_settop(L, 1);
    lua_newuserdata(L, 0);
    if (lua_toboolean(L, 1) == 0) return 1;  // no metatable
    if (lua_isboolean(L, 1)) {
        lua_newtable(L);
        // The copy serves as the key and is consumed by lua_rawset; the original stays on top for
        // lua_setmetatable.
        lua_pushvalue(L, -1);
        lua_pushboolean(L, 1);
        lua_rawset(L, lua_upvalueindex(1));  // remember the metatable as one of ours
    } else {
        bool valid = false;
        if (lua_getmetatable(L, 1)) {
            lua_rawget(L, lua_upvalueindex(1));
            valid = lua_toboolean(L, -1);
            lua_pop(L, 1);
        }
        luaL_argcheck(L, valid, 1, "boolean or proxy expected");
        // The lookup above consumed the metatable as its key, so it is fetched again.
        lua_getmetatable(L, 1);
    }
    lua_setmetatable(L, 2);
    return 1;
}

// ipairs, pairs and newproxy are absent because they need upvalues; luaopen_base adds them
// separately.
const luaL_Reg kBaseFunctions[] = {{"assert", luaB_assert},
                                   {"collectgarbage", luaB_collectgarbage},
                                   {"dofile", luaB_dofile},
                                   {"error", luaB_error},
                                   {"gcinfo", luaB_gcinfo},
                                   {"getfenv", luaB_getfenv},
                                   {"getmetatable", luaB_getmetatable},
                                   {"loadfile", luaB_loadfile},
                                   {"load", luaB_load},
                                   {"loadstring", luaB_loadstring},
                                   {"next", baseNext},
                                   {"pcall", luaB_pcall},
                                   {"print", luaB_print},
                                   {"rawequal", luaB_rawequal},
                                   {"rawget", luaB_rawget},
                                   {"rawset", luaB_rawset},
                                   {"select", luaB_select},
                                   {"setfenv", luaB_setfenv},
                                   {"setmetatable", luaB_setmetatable},
                                   {"tonumber", luaB_tonumber},
                                   {"tostring", luaB_tostring},
                                   {"type", luaB_type},
                                   {"unpack", luaB_unpack},
                                   {"xpcall", luaB_xpcall},
                                   {nullptr, nullptr}};

// Coroutines.

enum CoStatus { kRunning, kSuspended, kNormal, kDead };
// Indexed by CoStatus, so the order must match the enum.
const char* const kStatusNames[] = {"running", "suspended", "normal", "dead"};

// Status of co as seen from L, the running thread. A status of 0 covers three cases, told apart by
// the stack: an active call means normal, an empty stack means finished, and a remaining value is
// the function luaB_cocreate placed there.
CoStatus coStatus(lua_State* L, lua_State* co) {
    if (L == co) return kRunning;
    switch (lua_status(co)) {
        case LUA_YIELD:
            return kSuspended;
        case 0: {
            lua_Debug ar;
            if (lua_getstack(co, 0, &ar) > 0) return kNormal;  // it resumed another coroutine
            if (lua_gettop(co) == 0) return kDead;
            return kSuspended;  // not started yet
        }
        default:
            return kDead;  // ended with an error
    }
}

lua_State* getCoroutine(lua_State* L) {
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    return co;
}

int luaB_costatus(lua_State* L) {
    lua_pushstring(L, kStatusNames[coStatus(L, getCoroutine(L))]);
    return 1;
}

// Resumes co with narg arguments from L; returns the number of results moved to L, or -1 with the
// error message on L's top.
int auxResume(lua_State* L, lua_State* co, int narg) {
    CoStatus status = coStatus(L, co);
    if (!lua_checkstack(co, narg)) luaL_error(L, "too many arguments to resume");
    // The refusal is returned as a message, so resume can report it as false plus text while wrap
    // raises it.
    if (status != kSuspended) {
        lua_pushfstring(L, "cannot resume %s coroutine", kStatusNames[status]);
        return -1;
    }
    lua_xmove(L, co, narg);
    // Passes L's C call depth on to co, so that nested resumes count towards the same limit.
    lua_setlevel(L, co);
    int rc = lua_resume(co, narg);
    if (rc == 0 || rc == LUA_YIELD) {
        int nres = lua_gettop(co);
        if (!lua_checkstack(L, nres + 1)) luaL_error(L, "too many results to resume");
        lua_xmove(co, L, nres);
        return nres;
    }
    lua_xmove(co, L, 1);  // the error message
    return -1;
}

int luaB_coresume(lua_State* L) {
    lua_State* co = getCoroutine(L);
    int r = auxResume(L, co, lua_gettop(L) - 1);
    if (r < 0) {
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    lua_pushboolean(L, 1);
    // Moves the boolean below the r results: with r = 2 it goes to index -3, giving true, a, b.
    lua_insert(L, -(r + 1));
    return r + 1;
}

// The function that wrap returns: resumes the thread in upvalue 1 with all its arguments. Results
// come back without a leading boolean, and failures are raised in the caller.
int auxWrap(lua_State* L) {
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    int r = auxResume(L, co, lua_gettop(L));
    if (r < 0) {
        if (lua_isstring(L, -1)) {  // add the caller's position
            luaL_where(L, 1);
            lua_insert(L, -2);
            lua_concat(L, 2);
        }
        lua_error(L);
    }
    return r;
}

// The new thread is pushed first, then a copy of the function is moved onto the thread's own
// stack, so the thread is left on top as the result. luaB_cowrap relies on this when it turns the
// top value into an upvalue.
int luaB_cocreate(lua_State* L) {
    lua_State* NL = lua_newthread(L);
    luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
    lua_pushvalue(L, 1);
    lua_xmove(L, NL, 1);
    return 1;
}

int luaB_cowrap(lua_State* L) {
    luaB_cocreate(L);
    lua_pushcclosure(L, auxWrap, 1);
    return 1;
}

int luaB_yield(lua_State* L) {
    return lua_yield(L, lua_gettop(L));
}

int luaB_corunning(lua_State* L) {
    if (lua_pushthread(L)) lua_pushnil(L);  // the main thread is not a coroutine
    return 1;
}

const luaL_Reg kCoroutineFunctions[] = {{"create", luaB_cocreate},   {"resume", luaB_coresume},
                                        {"running", luaB_corunning}, {"status", luaB_costatus},
                                        {"wrap", luaB_cowrap},       {"yield", luaB_yield},
                                        {nullptr, nullptr}};

// Expects the target table on top of the stack. The iterator becomes upvalue 1 of the factory f,
// which is where luaB_pairs and luaB_ipairs read it.
void setIteratorFactory(lua_State* L, const char* name, lua_CFunction f, lua_CFunction iterator) {
    lua_pushcfunction(L, iterator);
    lua_pushcclosure(L, f, 1);
    lua_setfield(L, -2, name);
}

}  // namespace

LUALIB_API int luaopen_base(lua_State* L) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    // _G must be set before luaL_register, which looks up a table by that name and so fills the
    // globals table instead of creating a new one.
    lua_setglobal(L, "_G");
    luaL_register(L, "_G", kBaseFunctions);
    lua_pushliteral(L, LUA_VERSION);
    lua_setglobal(L, "_VERSION");
    setIteratorFactory(L, "ipairs", luaB_ipairs, ipairsaux);
    setIteratorFactory(L, "pairs", luaB_pairs, baseNext);
    // newproxy keeps a weak table of the metatables it made
    lua_createtable(L, 0, 1);
    lua_pushvalue(L, -1);
    // The table is its own metatable, so the __mode set below makes it weak in keys and values;
    // recording a metatable does not keep it alive.
    lua_setmetatable(L, -2);
    lua_pushliteral(L, "kv");
    lua_setfield(L, -2, "__mode");
    lua_pushcclosure(L, luaB_newproxy, 1);
    lua_setglobal(L, "newproxy");
    luaL_register(L, LUA_COLIBNAME, kCoroutineFunctions);
    // The globals table and the coroutine table are both still on the stack.
    return 2;
}
