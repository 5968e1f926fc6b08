// Math library.
#include <math.h>
#include <stdlib.h>

#include "engine_script/aux_lib.h"
#include "engine_script/lauxlib.h"
#include "engine_script/lualib.h"

namespace {

// Wraps the C math functions for Lua scripts and adds random numbers. Each wrapper checks its
// arguments on the stack, computes in double and pushes the results. Plain one- and two-argument C
// functions go through two templates, while those with several results or a varying argument count
// have their own code. The random functions share the C library's rand state, and math_minx passes
// three integers on to process-wide storage.
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180.0;

// F is a template argument because a lua_CFunction has no parameter through which to pass it. Its
// type also selects the double overload of functions such as fabs.
template <double (*F)(double)>
int unary(lua_State* L) {
    lua_pushnumber(L, F(luaL_checknumber(L, 1)));
    return 1;
}

template <double (*F)(double, double)>
int binary(lua_State* L) {
    lua_pushnumber(L, F(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
    return 1;
}

// Splits x into a fraction and a power of two: 8 gives 0.5 and 4, since 0.5 * 2^4 = 8. math_ldexp
// is the inverse.
int math_frexp(lua_State* L) {
    int e;
    lua_pushnumber(L, frexp(luaL_checknumber(L, 1), &e));
    lua_pushinteger(L, e);
    return 2;
}

int math_ldexp(lua_State* L) {
    lua_pushnumber(L, ldexp(luaL_checknumber(L, 1), luaL_checkint(L, 2)));
    return 1;
}

// Both parts keep the sign of the argument: -3.75 gives -3 and -0.75.
int math_modf(lua_State* L) {
    double ip;
    double fp = modf(luaL_checknumber(L, 1), &ip);
    lua_pushnumber(L, ip);
    lua_pushnumber(L, fp);
    return 2;
}

int math_deg(lua_State* L) {
    lua_pushnumber(L, luaL_checknumber(L, 1) / kRadiansPerDegree);
    return 1;
}

int math_rad(lua_State* L) {
    lua_pushnumber(L, luaL_checknumber(L, 1) * kRadiansPerDegree);
    return 1;
}

int math_min(lua_State* L) {
    int n = lua_gettop(L);
    // At least one number is required. A NaN here stays the result, because no comparison with it
    // is true; a later NaN is passed over for the same reason.
    lua_Number dmin = luaL_checknumber(L, 1);
    for (int i = 2; i <= n; i++) {
        lua_Number d = luaL_checknumber(L, i);
        if (d < dmin) dmin = d;
    }
    lua_pushnumber(L, dmin);
    return 1;
}

int math_max(lua_State* L) {
    int n = lua_gettop(L);
    lua_Number dmax = luaL_checknumber(L, 1);
    for (int i = 2; i <= n; i++) {
        lua_Number d = luaL_checknumber(L, i);
        // As in math_min, a NaN counts only when it comes first.
        if (d > dmax) dmax = d;
    }
    lua_pushnumber(L, dmax);
    return 1;
}

int math_random(lua_State* L) {
    // The remainder is at most 2147483646, so r is at least 0 and stays below 1. It is drawn
    // before the arguments are checked, so even a call that raises advances the sequence.
    lua_Number r = static_cast<lua_Number>(rand() % 2147483647) / static_cast<lua_Number>(2147483647);
    switch (lua_gettop(L)) {
        case 0:
            lua_pushnumber(L, r);
            break;
        case 1: {
            // The bounds are taken as 64-bit integers, so ranges beyond the int range work.
            lua_Number u = static_cast<lua_Number>(luaL_checkinteger(L, 1));
            luaL_argcheck(L, 1 <= u, 1, "interval is empty");
            // With u = 6 and r = 0.5 this gives floor(3.0) + 1 = 4. As r stays below 1, floor
            // gives 0 to 5 and the result is 1 to 6.
            lua_pushnumber(L, floor(r * u) + 1);
            break;
        }
        case 2: {
            lua_Number l = static_cast<lua_Number>(luaL_checkinteger(L, 1));
            lua_Number u = static_cast<lua_Number>(luaL_checkinteger(L, 2));
            luaL_argcheck(L, l <= u, 2, "interval is empty");
            // Both ends are included: for 3 to 5 and r = 0.5, floor(0.5 * 3) + 3 = 4.
            lua_pushnumber(L, floor(r * (u - l + 1)) + l);
            break;
        }
        default:
            return luaL_error(L, "wrong number of arguments");
    }
    return 1;
}

int math_randomseed(lua_State* L) {
    // The seed belongs to the process, so it also affects other Lua states and C code that calls
    // rand.
    srand(static_cast<unsigned int>(luaL_checkint(L, 1)));
    return 0;
}

int math_minx(lua_State* L) {
    // Three arguments are required and further ones are ignored.
    if (lua_gettop(L) < 3) return luaL_error(L, "wrong number of arguments");
    int32_t a = script_lib::saturate<int32_t>(static_cast<double>(luaL_checkinteger(L, 1)));
    int32_t b = script_lib::saturate<int32_t>(static_cast<double>(luaL_checkinteger(L, 2)));
    int32_t c = script_lib::saturate<int32_t>(static_cast<double>(luaL_checkinteger(L, 3)));
    // The values are stored once for the process, not per Lua state; lua_getminx reads them back.
    lua_setminx(a, b, c);
    return 0;
}

const luaL_Reg kMathFunctions[] = {{"abs", unary<fabs>},
                                   {"acos", unary<acos>},
                                   {"asin", unary<asin>},
                                   {"atan2", binary<atan2>},
                                   {"atan", unary<atan>},
                                   {"ceil", unary<ceil>},
                                   {"cosh", unary<cosh>},
                                   {"cos", unary<cos>},
                                   {"deg", math_deg},
                                   {"exp", unary<exp>},
                                   {"floor", unary<floor>},
                                   {"fmod", binary<fmod>},
                                   {"frexp", math_frexp},
                                   {"ldexp", math_ldexp},
                                   {"log10", unary<log10>},
                                   {"log", unary<log>},
                                   {"max", math_max},
                                   {"min", math_min},
                                   {"modf", math_modf},
                                   {"pow", binary<pow>},
                                   {"rad", math_rad},
                                   {"random", math_random},
                                   {"randomseed", math_randomseed},
                                   {"sinh", unary<sinh>},
                                   {"sin", unary<sin>},
                                   {"sqrt", unary<sqrt>},
                                   {"tanh", unary<tanh>},
                                   {"tan", unary<tan>},
                                   {"minx", math_minx},
                                   {nullptr, nullptr}};

}  // namespace

LUALIB_API int luaopen_math(lua_State* L) {
    luaL_register(L, LUA_MATHLIBNAME, kMathFunctions);
    lua_pushnumber(L, kPi);
    lua_setfield(L, -2, "pi");
    // HUGE_VAL is positive infinity on IEEE platforms, so it compares above every finite number.
    lua_pushnumber(L, HUGE_VAL);
    lua_setfield(L, -2, "huge");
    // mod becomes a second name for the same function object.
    lua_getfield(L, -1, "fmod");
    lua_setfield(L, -2, "mod");
    return 1;
}
