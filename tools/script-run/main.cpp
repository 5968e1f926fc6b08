// script-run: runs a script with all standard libraries open.
//   script-run [options] [FILE.lua | -] [ARGS...]
// Options: -e CODE runs CODE, -l NAME requires NAME, -v shows the version, -- ends the options,
// and "-" as the script reads it from standard input. Without a script or -e, standard input is run.
// The script's arguments are in the global table arg (arg[0] is the script, arg[-1]... the options
// before it) and are also passed to the script as "...". Errors go to standard error with a
// traceback, and the exit status is then 1.
#include <stdio.h>
#include <string.h>

#include "engine_script/lauxlib.h"
#include "engine_script/lua.h"
#include "engine_script/lualib.h"

namespace {

const char* gProgramName = "script-run";

void printUsage() {
    fprintf(stderr,
            "usage: %s [options] [script [args]]\n"
            "  -e code  run code\n"
            "  -l name  require library name\n"
            "  -v       show version information\n"
            "  --       stop handling options\n"
            "  -        run standard input\n",
            gProgramName);
}

void report(lua_State* L, int status) {
    if (status == 0 || lua_isnil(L, -1)) return;
    const char* msg = lua_tostring(L, -1);
    if (msg == nullptr) msg = "(error object is not a string)";
    fprintf(stderr, "%s: %s\n", gProgramName, msg);
    fflush(stderr);
    lua_pop(L, 1);
}

// Error handler: adds a traceback to string messages.
int traceback(lua_State* L) {
    if (!lua_isstring(L, 1)) return 1;
    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 1;
    }
    lua_getfield(L, -1, "traceback");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 2);
        return 1;
    }
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 2);  // skip this handler
    lua_call(L, 2, 1);
    return 1;
}

// Calls the function below its narg arguments under the traceback handler.
int docall(lua_State* L, int narg) {
    int base = lua_gettop(L) - narg;
    lua_pushcfunction(L, traceback);
    lua_insert(L, base);
    int status = lua_pcall(L, narg, 0, base);
    lua_remove(L, base);
    if (status != 0) lua_gc(L, LUA_GCCOLLECT, 0);
    return status;
}

int dostring(lua_State* L, const char* code, const char* name) {
    int status = luaL_loadbuffer(L, code, strlen(code), name);
    if (status == 0) status = docall(L, 0);
    report(L, status);
    return status;
}

int dolibrary(lua_State* L, const char* name) {
    lua_getglobal(L, "require");
    lua_pushstring(L, name);
    int status = docall(L, 1);
    report(L, status);
    return status;
}

struct Startup {
    int argc;
    char** argv;
    int status;
};

// Index of the script in argv (argc when there is none), or -1 after a usage error.
int scanOptions(char** argv, int argc, bool* runsCode) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        const char* opt = argv[i];
        if (opt[1] == '\0') return i;  // "-": standard input
        if (strcmp(opt, "--") == 0) return i + 1;
        if (opt[1] == 'e' || opt[1] == 'l') {
            if (opt[2] == '\0' && ++i >= argc) return -1;  // missing operand
            if (opt[1] == 'e') *runsCode = true;
            continue;
        }
        if (strcmp(opt, "-v") == 0) continue;
        return -1;
    }
    return i;
}

int runOptions(lua_State* L, char** argv, int script) {
    for (int i = 1; i < script; i++) {
        const char* opt = argv[i];
        if (strcmp(opt, "--") == 0) break;
        if (opt[1] == 'v') {
            printf("%s\n", LUA_RELEASE);
            continue;
        }
        const char* operand = opt[2] != '\0' ? opt + 2 : argv[++i];
        int status = opt[1] == 'e' ? dostring(L, operand, "=(command line)") : dolibrary(L, operand);
        if (status != 0) return status;
    }
    return 0;
}

void setArgTable(lua_State* L, char** argv, int argc, int script) {
    lua_createtable(L, argc - script, script + 1);
    for (int i = 0; i < argc; i++) {
        lua_pushstring(L, argv[i]);
        lua_rawseti(L, -2, i - script);
    }
    lua_setglobal(L, "arg");
}

int runScript(lua_State* L, char** argv, int argc, int script) {
    const char* fname = argv[script];
    if (strcmp(fname, "-") == 0 && strcmp(argv[script - 1], "--") != 0) fname = nullptr;  // standard input
    int status = luaL_loadfile(L, fname);
    int narg = argc - script - 1;
    if (status == 0) {
        luaL_checkstack(L, narg, "too many arguments to script");
        for (int i = script + 1; i < argc; i++) lua_pushstring(L, argv[i]);
        status = docall(L, narg);
    }
    report(L, status);
    return status;
}

int protectedMain(lua_State* L) {
    Startup* s = static_cast<Startup*>(lua_touserdata(L, 1));
    char** argv = s->argv;
    int argc = s->argc;
    luaL_openlibs(L);
    bool runsCode = false;
    int script = scanOptions(argv, argc, &runsCode);
    if (script < 0) {
        printUsage();
        s->status = 1;
        return 0;
    }
    setArgTable(L, argv, argc, script);
    s->status = runOptions(L, argv, script);
    if (s->status != 0) return 0;
    if (script < argc) {
        s->status = runScript(L, argv, argc, script);
    } else if (!runsCode) {
        s->status = luaL_loadfile(L, nullptr);
        if (s->status == 0) s->status = docall(L, 0);
        report(L, s->status);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 0 && argv[0] && argv[0][0]) gProgramName = argv[0];
    lua_State* L = luaL_newstate();
    if (L == nullptr) {
        fprintf(stderr, "%s: cannot create state: not enough memory\n", gProgramName);
        return 1;
    }
    Startup s{argc, argv, 0};
    int status = lua_cpcall(L, protectedMain, &s);
    report(L, status);
    lua_close(L);
    return (status != 0 || s.status != 0) ? 1 : 0;
}
