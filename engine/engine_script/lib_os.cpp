// Operating-system library.
#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "engine_script/aux_lib.h"
#include "engine_script/lauxlib.h"
#include "engine_script/lualib.h"

namespace {

// Commands are never run. Without a command the answer is 0 (no shell); with one it is -1, the status
// of a command that could not be started, so that nothing reads as success.
int os_execute(lua_State* L) {
    const char* cmd = luaL_optstring(L, 1, nullptr);
    lua_pushinteger(L, cmd == nullptr ? 0 : -1);
    return 1;
}

int os_remove(lua_State* L) {
    const char* filename = luaL_checkstring(L, 1);
    return script_lib::pushFileResult(L, remove(filename) == 0, filename);
}

int os_rename(lua_State* L) {
    const char* fromname = luaL_checkstring(L, 1);
    const char* toname = luaL_checkstring(L, 2);
    // Only the old name goes into the failure result.
    return script_lib::pushFileResult(L, rename(fromname, toname) == 0, fromname);
}

// mkstemp creates the file, so no other process can take the name between its choice and its use.
int os_tmpname(lua_State* L) {
    // mkstemp overwrites the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char buff[] = "/tmp/lua_XXXXXX";
    int fd = mkstemp(buff);
    if (fd == -1) return luaL_error(L, "unable to generate a unique filename");
    // Only the name is wanted. The empty file stays on disk until someone removes it.
    close(fd);
    lua_pushstring(L, buff);
    return 1;
}

int os_getenv(lua_State* L) {
    lua_pushstring(L, getenv(luaL_checkstring(L, 1)));  // null gives nil
    return 1;
}

int os_clock(lua_State* L) {
    // POSIX fixes the clock at one million ticks a second, so 2500000 ticks give 2.5 seconds of
    // processor time.
    lua_pushnumber(L, static_cast<lua_Number>(clock()) / 1000000);
    return 1;
}

// Expects the table on the top of the stack; pushing the value moves it to -2.
void setField(lua_State* L, const char* key, int value) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

void setBoolField(lua_State* L, const char* key, int value) {
    if (value < 0) return;  // undefined
    lua_pushboolean(L, value);
    lua_setfield(L, -2, key);
}

// Gives -1 for a missing field and otherwise 0 or 1, the three states of tm_isdst. A negative
// value leaves the daylight saving question to mktime.
int getBoolField(lua_State* L, const char* key) {
    lua_getfield(L, -1, key);
    int res = lua_isnil(L, -1) ? -1 : lua_toboolean(L, -1);
    lua_pop(L, 1);
    return res;
}

int getField(lua_State* L, const char* key, int d) {
    int res;
    lua_getfield(L, -1, key);
    // Numeric strings pass this test too, so "7" is accepted as a month.
    if (lua_isnumber(L, -1)) {
        res = script_lib::saturate<int>(lua_tonumber(L, -1));
    } else {
        // A negative default marks the field as required.
        if (d < 0) return luaL_error(L, "field '%s' missing in date table", key);
        res = d;
    }
    lua_pop(L, 1);
    return res;
}

time_t timeArg(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return time(nullptr);
    return script_lib::saturate<time_t>(luaL_checknumber(L, arg));
}

int os_date(lua_State* L) {
    const char* s = luaL_optstring(L, 1, "%c");
    time_t t = timeArg(L, 2);
    struct tm storage;
    struct tm* stm;
    if (*s == '!') {  // UTC
        // The _r variants fill local storage instead of a buffer shared by the whole process.
        stm = gmtime_r(&t, &storage);
        s++;
    } else {
        stm = localtime_r(&t, &storage);
    }
    if (stm == nullptr) {  // the time cannot be converted
        lua_pushnil(L);
    } else if (strcmp(s, "*t") == 0) {
        // "!*t" arrives here as well, since the exclamation mark has been skipped.
        lua_createtable(L, 0, 9);
        setField(L, "sec", stm->tm_sec);
        setField(L, "min", stm->tm_min);
        setField(L, "hour", stm->tm_hour);
        setField(L, "day", stm->tm_mday);
        // struct tm counts months from 0 and years from 1900: tm_mon 0 and tm_year 124 become
        // month 1 of 2024. The two day counts below also start at 0, so Sunday becomes 1.
        setField(L, "month", stm->tm_mon + 1);
        setField(L, "year", stm->tm_year + 1900);
        setField(L, "wday", stm->tm_wday + 1);
        setField(L, "yday", stm->tm_yday + 1);
        setBoolField(L, "isdst", stm->tm_isdst);
    } else {
        char cc[3] = {'%', '\0', '\0'};
        luaL_Buffer b;
        luaL_buffinit(L, &b);
        for (; *s; s++) {
            // A % at the very end has no conversion letter and is copied as it is.
            if (*s != '%' || *(s + 1) == '\0') {
                luaL_addchar(&b, *s);
            } else {
                char buff[200];
                // Conversions go to strftime one at a time, so the buffer has to hold a single
                // field and not the whole text. A result that does not fit gives length 0 and adds
                // nothing.
                cc[1] = *(++s);
                size_t reslen = strftime(buff, sizeof(buff), cc, stm);
                luaL_addlstring(&b, buff, reslen);
            }
        }
        luaL_pushresult(&b);
    }
    return 1;
}

int os_time(lua_State* L) {
    time_t t;
    if (lua_isnoneornil(L, 1)) {
        t = time(nullptr);
    } else {
        struct tm ts;
        memset(&ts, 0, sizeof(ts));
        luaL_checktype(L, 1, LUA_TTABLE);
        // The field readers look at the top of the stack, so extra arguments are dropped to bring
        // the table there.
        lua_settop(L, 1);
        ts.tm_sec = getField(L, "sec", 0);
        ts.tm_min = getField(L, "min", 0);
        // Without an hour the time is noon, while day, month and year have no default and raise
        // when missing.
        ts.tm_hour = getField(L, "hour", 12);
        ts.tm_mday = getField(L, "day", -1);
        ts.tm_mon = getField(L, "month", -1) - 1;
        ts.tm_year = getField(L, "year", -1) - 1900;
        ts.tm_isdst = getBoolField(L, "isdst");
        // The fields are read as local time and normalised: 32 January becomes 1 February.
        t = mktime(&ts);
    }
    if (t == static_cast<time_t>(-1))
        lua_pushnil(L);
    else
        lua_pushnumber(L, static_cast<lua_Number>(t));
    return 1;
}

int os_difftime(lua_State* L) {
    time_t t1 = script_lib::saturate<time_t>(luaL_checknumber(L, 1));
    time_t t2 = script_lib::saturate<time_t>(luaL_optnumber(L, 2, 0));
    lua_pushnumber(L, difftime(t1, t2));
    return 1;
}

int os_setlocale(lua_State* L) {
    // Runs parallel to catnames, so both must keep the same order.
    static const int cat[] = {LC_ALL, LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC, LC_TIME};
    static const char* const catnames[] = {"all", "collate", "ctype", "monetary", "numeric", "time", nullptr};
    const char* l = luaL_optstring(L, 1, nullptr);
    int op = luaL_checkoption(L, 2, "all", catnames);
    // A null locale only queries the current setting. When setlocale refuses a name it returns
    // null, which is pushed as nil.
    lua_pushstring(L, setlocale(cat[op], l));
    return 1;
}

int os_exit(lua_State* L) {
    // Ends the whole host process, not just the script.
    exit(luaL_optint(L, 1, EXIT_SUCCESS));
    return 0;
}

const luaL_Reg kOsFunctions[] = {
    {"clock", os_clock},         {"date", os_date},     {"difftime", os_difftime}, {"execute", os_execute},
    {"exit", os_exit},           {"getenv", os_getenv}, {"remove", os_remove},     {"rename", os_rename},
    {"setlocale", os_setlocale}, {"time", os_time},     {"tmpname", os_tmpname},   {nullptr, nullptr}};

}  // namespace

LUALIB_API int luaopen_os(lua_State* L) {
    luaL_register(L, LUA_OSLIBNAME, kOsFunctions);
    return 1;
}
