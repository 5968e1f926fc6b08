// Debug library.
#include <stdio.h>
#include <string.h>

#include "engine_script/aux_lib.h"
#include "engine_script/lauxlib.h"
#include "engine_script/lualib.h"

namespace {

// With more levels than fit, db_traceback prints the first ones, a "..." line and then the last
// ones.
constexpr int kLevelsHead = 12;  // levels shown before "..." in a long traceback
constexpr int kLevelsTail = 10;  // levels shown after it
// Includes the terminating zero, so one read by db_debug takes at most 249 characters.
constexpr size_t kDebugLine = 250;

int db_getregistry(lua_State* L) {
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    return 1;
}

// Returns the real metatable: unlike the base library's getmetatable, it does not consult a
// __metatable field.
int db_getmetatable(lua_State* L) {
    luaL_checkany(L, 1);
    if (!lua_getmetatable(L, 1)) lua_pushnil(L);
    return 1;
}

// Accepts a value of any type as the target and ignores __metatable protection. As in the base
// version, the type is read before lua_settop so that a missing second argument is rejected.
int db_setmetatable(lua_State* L) {
    int t = lua_type(L, 2);
    luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
    lua_settop(L, 2);
    lua_pushboolean(L, lua_setmetatable(L, 1));
    return 1;
}

int db_getfenv(lua_State* L) {
    luaL_checkany(L, 1);
    lua_getfenv(L, 1);
    return 1;
}

int db_setfenv(lua_State* L) {
    luaL_checktype(L, 2, LUA_TTABLE);
    lua_settop(L, 2);
    // On success lua_setfenv pops the table, leaving the object itself on top as the result; 0
    // means that this kind of value has no environment.
    if (lua_setfenv(L, 1) == 0) luaL_error(L, "'setfenv' cannot change environment of given object");
    return 1;
}

// Expects the result table on top. A null v pushes nil, so the field stays absent, as for a
// function without a known name.
void setStringField(lua_State* L, const char* i, const char* v) {
    lua_pushstring(L, v);
    lua_setfield(L, -2, i);
}

void setIntField(lua_State* L, const char* i, int v) {
    lua_pushinteger(L, v);
    lua_setfield(L, -2, i);
}

// An optional thread as the first argument; arg is 1 when it was given.
lua_State* getThread(lua_State* L, int* arg) {
    if (lua_isthread(L, 1)) {
        *arg = 1;
        return lua_tothread(L, 1);
    }
    *arg = 0;
    return L;
}

// Moves the value that lua_getinfo pushed on L1 into the result table as field fname.
void takeInfoValue(lua_State* L, lua_State* L1, const char* fname) {
    // On the same stack the value lies directly below the table, so it is copied up and its old
    // slot removed. On another thread it is on top of L1 and can simply be moved. Either way the
    // next value is then in place for a second call.
    if (L == L1) {
        lua_pushvalue(L, -2);
        lua_remove(L, -3);
    } else {
        lua_xmove(L1, L, 1);
    }
    lua_setfield(L, -2, fname);
}

// Describes a function or an active stack level of L1 as a table, filling in the fields that the
// option letters request. A level out of range gives nil, while a wrong argument type or option
// raises an error.
int db_getinfo(lua_State* L) {
    lua_Debug ar;
    int arg;
    lua_State* L1 = getThread(L, &arg);
    const char* options = luaL_optstring(L, arg + 2, "flnSu");
    // '>' would make lua_getinfo take whatever lies on the stack top as the function
    luaL_argcheck(L, options[0] != '>', arg + 2, "invalid option");
    if (lua_isnumber(L, arg + 1)) {
        if (!lua_getstack(L1, static_cast<int>(lua_tointeger(L, arg + 1)), &ar)) {
            lua_pushnil(L);  // level out of range
            return 1;
        }
    } else if (lua_isfunction(L, arg + 1)) {
        // The '>' form tells lua_getinfo to take the function from the top of L1's stack, so a
        // copy is put there. The prefixed string stays on L's stack, which keeps the options
        // pointer valid.
        lua_pushfstring(L, ">%s", options);
        options = lua_tostring(L, -1);
        lua_pushvalue(L, arg + 1);
        lua_xmove(L, L1, 1);
    } else {
        return luaL_argerror(L, arg + 1, "function or level expected");
    }
    if (!lua_getinfo(L1, options, &ar)) return luaL_argerror(L, arg + 2, "invalid option");
    // The table must be created after lua_getinfo, since takeInfoValue expects the pushed values
    // directly beneath it when both threads are the same.
    lua_createtable(L, 0, 2);
    if (strchr(options, 'S')) {
        setStringField(L, "source", ar.source);
        setStringField(L, "short_src", ar.short_src);
        setIntField(L, "linedefined", ar.linedefined);
        setIntField(L, "lastlinedefined", ar.lastlinedefined);
        setStringField(L, "what", ar.what);
    }
    if (strchr(options, 'l')) setIntField(L, "currentline", ar.currentline);
    if (strchr(options, 'u')) setIntField(L, "nups", ar.nups);
    if (strchr(options, 'n')) {
        setStringField(L, "name", ar.name);
        setStringField(L, "namewhat", ar.namewhat);
    }
    // lua_getinfo pushed the function ('f') before the line table ('L')
    if (strchr(options, 'L')) takeInfoValue(L, L1, "activelines");
    if (strchr(options, 'f')) takeInfoValue(L, L1, "func");
    return 1;
}

// A level out of range is an error, but an index without a variable returns nil, so scripts can
// count upwards until nil.
int db_getlocal(lua_State* L) {
    int arg;
    lua_State* L1 = getThread(L, &arg);
    lua_Debug ar;
    if (!lua_getstack(L1, luaL_checkint(L, arg + 1), &ar))
        return luaL_argerror(L, arg + 1, "level out of range");
    const char* name = lua_getlocal(L1, &ar, luaL_checkint(L, arg + 2));
    if (name) {
        // The value was pushed on L1; once it is on L, the name and a copy of the value are
        // stacked above it to return them in the order name, value.
        lua_xmove(L1, L, 1);
        lua_pushstring(L, name);
        lua_pushvalue(L, -2);
        return 2;
    }
    lua_pushnil(L);
    return 1;
}

int db_setlocal(lua_State* L) {
    int arg;
    lua_State* L1 = getThread(L, &arg);
    lua_Debug ar;
    if (!lua_getstack(L1, luaL_checkint(L, arg + 1), &ar))
        return luaL_argerror(L, arg + 1, "level out of range");
    luaL_checkany(L, arg + 3);
    // The new value must be on top, since it is moved to L1 and lua_setlocal takes it from there.
    lua_settop(L, arg + 3);
    lua_xmove(L, L1, 1);
    // An index without a variable yields a null name, which is pushed as nil.
    lua_pushstring(L, lua_setlocal(L1, &ar, luaL_checkint(L, arg + 2)));
    return 1;
}

// Shared by the getter and the setter; get also serves as a number. The getter has the value on
// the stack, so the name is inserted below it at -2 and two values are returned. The setter has
// just the name, so the insert at -1 changes nothing and one value is returned.
int auxUpvalue(lua_State* L, bool get) {
    int n = luaL_checkint(L, 2);
    luaL_checktype(L, 1, LUA_TFUNCTION);
    if (lua_iscfunction(L, 1)) return 0;  // C functions' upvalues are not shown
    const char* name = get ? lua_getupvalue(L, 1, n) : lua_setupvalue(L, 1, n);
    if (name == nullptr) return 0;
    lua_pushstring(L, name);
    lua_insert(L, -(get + 1));
    return get + 1;
}

int db_getupvalue(lua_State* L) {
    return auxUpvalue(L, true);
}

int db_setupvalue(lua_State* L) {
    luaL_checkany(L, 3);
    return auxUpvalue(L, false);
}

// Hooks set from scripts live in a registry table keyed by thread.
const char kHookKey = 'h';

// Leaves the hook table on top, creating it on first use. The registry key is the address of
// kHookKey, so the character stored there plays no part.
void pushHookTable(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kHookKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 1);
        lua_pushlightuserdata(L, const_cast<char*>(&kHookKey));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
}

// The C hook behind every script hook: finds the function stored for the running thread and calls
// it with the event name and the line, or nil when no line is known. No table check is needed
// because db_sethook creates the table before installing this hook.
void hookFunction(lua_State* L, lua_Debug* ar) {
    // Indexed by the event code, so the order must follow Lua's LUA_HOOK constants.
    static const char* const hooknames[] = {"call", "return", "line", "count", "tail return"};
    lua_pushlightuserdata(L, const_cast<char*>(&kHookKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, L);
    lua_rawget(L, -2);
    if (lua_isfunction(L, -1)) {
        lua_pushstring(L, hooknames[ar->event]);
        if (ar->currentline >= 0)
            lua_pushinteger(L, ar->currentline);
        else
            lua_pushnil(L);
        lua_call(L, 2, 0);
    }
}

int makeMask(const char* smask, int count) {
    int mask = 0;
    if (strchr(smask, 'c')) mask |= LUA_MASKCALL;
    if (strchr(smask, 'r')) mask |= LUA_MASKRET;
    if (strchr(smask, 'l')) mask |= LUA_MASKLINE;
    // The count event has no letter; a positive count is what switches it on.
    if (count > 0) mask |= LUA_MASKCOUNT;
    return mask;
}

// The buffer needs room for three letters and the terminator. A count hook leaves no letter, which
// is why db_gethook returns the count separately.
char* unmakeMask(int mask, char* smask) {
    int i = 0;
    if (mask & LUA_MASKCALL) smask[i++] = 'c';
    if (mask & LUA_MASKRET) smask[i++] = 'r';
    if (mask & LUA_MASKLINE) smask[i++] = 'l';
    smask[i] = '\0';
    return smask;
}

int db_sethook(lua_State* L) {
    int arg, mask, count;
    lua_Hook func;
    lua_State* L1 = getThread(L, &arg);
    if (lua_isnoneornil(L, arg + 1)) {
        // Cuts or pads the stack so that arg + 1 is a real slot holding nil; storing that nil
        // below removes the thread's entry.
        lua_settop(L, arg + 1);
        func = nullptr;
        mask = 0;
        count = 0;  // turn the hook off
    } else {
        const char* smask = luaL_checkstring(L, arg + 2);
        luaL_checktype(L, arg + 1, LUA_TFUNCTION);
        count = luaL_optint(L, arg + 3, 0);
        func = hookFunction;
        mask = makeMask(smask, count);
    }
    pushHookTable(L);
    lua_pushlightuserdata(L, L1);
    lua_pushvalue(L, arg + 1);
    lua_rawset(L, -3);  // hooktable[L1] = the function
    lua_pop(L, 1);
    // The hook is installed after its function has been stored, so the first event already finds
    // it.
    lua_sethook(L1, func, mask, count);
    return 0;
}

int db_gethook(lua_State* L) {
    int arg;
    lua_State* L1 = getThread(L, &arg);
    char buff[5];
    int mask = lua_gethookmask(L1);
    lua_Hook hook = lua_gethook(L1);
    // A hook installed from C has no script function to return, so a fixed text stands in for it.
    if (hook != nullptr && hook != hookFunction) {
        lua_pushliteral(L, "external hook");
    } else {
        pushHookTable(L);
        lua_pushlightuserdata(L, L1);
        lua_rawget(L, -2);
        lua_remove(L, -2);
    }
    lua_pushstring(L, unmakeMask(mask, buff));
    lua_pushinteger(L, lua_gethookcount(L1));
    return 3;
}

// Runs lines from standard input until end of input or a line that is exactly "cont". Errors are
// printed and the loop goes on.
int db_debug(lua_State* L) {
    for (;;) {
        char buffer[kDebugLine];
        fputs("lua_debug> ", stderr);
        if (fgets(buffer, sizeof(buffer), stdin) == nullptr || strcmp(buffer, "cont\n") == 0) return 0;
        // Either failure leaves its error value on top, and the second call is skipped when the
        // line does not compile.
        if (luaL_loadbuffer(L, buffer, strlen(buffer), "=(debug command)") || lua_pcall(L, 0, 0, 0)) {
            const char* msg = lua_tostring(L, -1);
            fputs(msg ? msg : "(error object is not a string)", stderr);
            fputs("\n", stderr);
        }
        // Clears error values, and on the first round the arguments too, so that nothing piles up
        // between commands.
        lua_settop(L, 0);
    }
}

// Builds the text piece by piece on L's stack while walking the levels of L1. Everything above
// index arg belongs to the text, so the optional level must be popped and the message slot filled
// before the loop starts.
int db_traceback(lua_State* L) {
    int level;
    bool firstpart = true;  // still before the "..."
    int arg;
    lua_State* L1 = getThread(L, &arg);
    lua_Debug ar;
    if (lua_isnumber(L, arg + 2)) {
        level = static_cast<int>(lua_tointeger(L, arg + 2));
        lua_pop(L, 1);
    } else {
        level = (L == L1) ? 1 : 0;  // level 0 of the calling thread is traceback itself
    }
    if (lua_gettop(L) == arg) {
        lua_pushliteral(L, "");
    } else if (!lua_isstring(L, arg + 1)) {
        return 1;  // a message that is not a string is returned untouched
    } else {
        lua_pushliteral(L, "\n");
    }
    lua_pushliteral(L, "stack traceback:");
    while (lua_getstack(L1, level++, &ar)) {
        // level has already been advanced past the one just fetched. Starting at 1, levels 1 to 11
        // are printed and fetching 12 makes level 13. If level 23 exists, the middle is skipped:
        // with 30 as the last level, level stops at 21 and the final ten, 21 to 30, follow.
        if (level > kLevelsHead && firstpart) {
            if (!lua_getstack(L1, level + kLevelsTail, &ar)) {
                level--;  // few levels left: show them all
            } else {
                lua_pushliteral(L, "\n\t...");
                while (lua_getstack(L1, level + kLevelsTail, &ar)) level++;  // skip to the last levels
            }
            firstpart = false;
            // Goes back to fetch the chosen level, because ar now holds the outcome of the probes;
            // with firstpart cleared this block runs once.
            continue;
        }
        lua_pushliteral(L, "\n\t");
        lua_getinfo(L1, "Snl", &ar);
        lua_pushfstring(L, "%s:", ar.short_src);
        if (ar.currentline > 0) lua_pushfstring(L, "%d:", ar.currentline);
        // An empty namewhat means no name was found for the call, so the kind of function decides
        // the text, told by the first letter of what.
        if (*ar.namewhat != '\0') {
            lua_pushfstring(L, " in function '%s'", ar.name);
        } else if (*ar.what == 'm') {
            lua_pushliteral(L, " in main chunk");
        } else if (*ar.what == 'C' || *ar.what == 't') {
            lua_pushliteral(L, " ?");
        } else {
            lua_pushfstring(L, " in function <%s:%d>", ar.short_src, ar.linedefined);
        }
        // Folding the pieces into one string after each level keeps the stack from growing with
        // the depth of the traceback.
        lua_concat(L, lua_gettop(L) - arg);
    }
    // Still needed when the loop added no level, as the message and the heading are then separate
    // values.
    lua_concat(L, lua_gettop(L) - arg);
    return 1;
}

const luaL_Reg kDebugFunctions[] = {{"debug", db_debug},
                                    {"getfenv", db_getfenv},
                                    {"gethook", db_gethook},
                                    {"getinfo", db_getinfo},
                                    {"getlocal", db_getlocal},
                                    {"getregistry", db_getregistry},
                                    {"getmetatable", db_getmetatable},
                                    {"getupvalue", db_getupvalue},
                                    {"setfenv", db_setfenv},
                                    {"sethook", db_sethook},
                                    {"setlocal", db_setlocal},
                                    {"setmetatable", db_setmetatable},
                                    {"setupvalue", db_setupvalue},
                                    {"traceback", db_traceback},
                                    {nullptr, nullptr}};

}  // namespace

// luaL_register leaves the library table on the stack, and that is the single result.
LUALIB_API int luaopen_debug(lua_State* L) {
    luaL_register(L, LUA_DBLIBNAME, kDebugFunctions);
    return 1;
}
