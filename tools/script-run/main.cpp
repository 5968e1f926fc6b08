// script-run: the stand-alone runner of the script interpreter, with all standard libraries open.
//   script-run [options] [FILE.lua | -] [ARGS...]
// Before anything else, LUA_INIT runs: "@file" runs that file, any other text runs as code. The
// options then run in order (-e CODE, -l NAME, -v); -i starts the interactive prompt after the
// script, -h or --help shows the usage, -- ends the options and "-" as the script reads it from
// standard input. Without a script, -e or -v, the prompt starts when standard input is a terminal,
// else standard input runs as a script. The script's arguments are passed to it as "..." and, from
// the moment it starts, in the global table arg (arg[0] the script, arg[-1]... what came before).
// Errors go to standard error with a traceback, and the exit status is then 1.
//
// Sections: messages and errors; running chunks; options; the interactive prompt; main.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "engine_script/lauxlib.h"
#include "engine_script/lua.h"
#include "engine_script/lualib.h"

namespace {

constexpr const char* kVersion = "1.0";
const char* gProgramName = "script-run";

// --- Messages and errors ----------------------------------------------------------------------

void printUsage(FILE* out) {
    fprintf(out,
            "usage: %s [options] [script [args]]\n"
            "  -e code    run code\n"
            "  -l name    require library name\n"
            "  -i         start the interactive prompt after the script\n"
            "  -v         show version information\n"
            "  -h, --help show this help\n"
            "  --         stop handling options\n"
            "  -          run standard input and stop handling options\n",
            gProgramName);
    fflush(out);
}

void printVersion() {
    printf("%s %s, interpreter of the %s script dialect\n", gProgramName, kVersion, LUA_VERSION);
    fflush(stdout);
}

void message(const char* msg) {
    fprintf(stderr, "%s: %s\n", gProgramName, msg);
    fflush(stderr);
}

// Reports the error object of a failed status and pops it.
void report(lua_State* L, int status) {
    if (status == 0) return;
    const char* msg;
    if (lua_isnil(L, -1))
        msg = "(error object is a nil value)";
    else if ((msg = lua_tostring(L, -1)) == nullptr)
        msg = "(error object is not a string)";
    message(msg);
    lua_pop(L, 1);
}

// --- Running chunks ---------------------------------------------------------------------------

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
int docall(lua_State* L, int narg, int nresults) {
    int base = lua_gettop(L) - narg;
    lua_pushcfunction(L, traceback);
    lua_insert(L, base);
    int status = lua_pcall(L, narg, nresults, base);
    lua_remove(L, base);
    if (status != 0) lua_gc(L, LUA_GCCOLLECT, 0);
    return status;
}

int dochunk(lua_State* L, int status) {
    if (status == 0) status = docall(L, 0, 0);
    report(L, status);
    return status;
}

int dostring(lua_State* L, const char* code, const char* name) {
    return dochunk(L, luaL_loadbuffer(L, code, strlen(code), name));
}

int dofile(lua_State* L, const char* name) {
    return dochunk(L, luaL_loadfile(L, name));
}

int dolibrary(lua_State* L, const char* name) {
    lua_getglobal(L, "require");
    lua_pushstring(L, name);
    int status = docall(L, 1, 0);
    report(L, status);
    return status;
}

int runInit(lua_State* L) {
    const char* init = getenv(LUA_INIT);
    if (init == nullptr) return 0;
    if (init[0] == '@') return dofile(L, init + 1);
    return dostring(L, init, "=" LUA_INIT);
}

// --- Options ----------------------------------------------------------------------------------

struct Options {
    int script = 0;  // index of the script in argv, 0 for none
    bool interactive = false;
    bool version = false;
    bool code = false;  // an -e option
    bool help = false;
};

// Reads the options; false after a usage error, which it reports.
bool scanOptions(int argc, char** argv, Options* o) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        const char* opt = argv[i];
        if (opt[1] == '\0') {  // "-": standard input is the script
            o->script = i;
            return true;
        }
        if (strcmp(opt, "--") == 0) {
            if (i + 1 < argc) o->script = i + 1;
            return true;
        }
        if (strcmp(opt, "-h") == 0 || strcmp(opt, "--help") == 0) {
            o->help = true;
            return true;
        }
        if (strcmp(opt, "-i") == 0) {
            o->interactive = o->version = true;
        } else if (strcmp(opt, "-v") == 0) {
            o->version = true;
        } else if (opt[1] == 'e' || opt[1] == 'l') {
            if (opt[2] == '\0' && ++i >= argc) {
                std::string msg = std::string("'") + opt + "' needs an argument";
                message(msg.c_str());
                return false;
            }
            if (opt[1] == 'e') o->code = true;
        } else {
            std::string msg = std::string("unrecognized option '") + opt + "'";
            message(msg.c_str());
            return false;
        }
    }
    if (i < argc) o->script = i;
    return true;
}

// Runs the -e and -l options up to the script, in order.
int runOptions(lua_State* L, char** argv, int end) {
    for (int i = 1; i < end; i++) {
        const char* opt = argv[i];
        if (opt[1] != 'e' && opt[1] != 'l') continue;
        const char* operand = opt[2] != '\0' ? opt + 2 : argv[++i];
        int status = opt[1] == 'e' ? dostring(L, operand, "=(command line)") : dolibrary(L, operand);
        if (status != 0) return status;
    }
    return 0;
}

// arg: the script at 0, its arguments from 1, the program and the options before it below 0.
void setArgTable(lua_State* L, char** argv, int argc, int script) {
    lua_createtable(L, argc - script, script + 1);
    for (int i = 0; i < argc; i++) {
        lua_pushstring(L, argv[i]);
        lua_rawseti(L, -2, i - script);
    }
    lua_setglobal(L, "arg");
}

int runScript(lua_State* L, char** argv, int argc, int script) {
    setArgTable(L, argv, argc, script);
    const char* fname = argv[script];
    if (strcmp(fname, "-") == 0 && strcmp(argv[script - 1], "--") != 0) fname = nullptr;  // standard input
    int status = luaL_loadfile(L, fname);
    int narg = argc - script - 1;
    if (status == 0) {
        luaL_checkstack(L, narg, "too many arguments to script");
        for (int i = script + 1; i < argc; i++) lua_pushstring(L, argv[i]);
        status = docall(L, narg, 0);
    }
    report(L, status);
    return status;
}

// --- The interactive prompt -------------------------------------------------------------------

// _PROMPT (or _PROMPT2 within a statement) when it is a string or a number, else the default.
std::string prompt(lua_State* L, bool first) {
    lua_getglobal(L, first ? "_PROMPT" : "_PROMPT2");
    const char* p = lua_tostring(L, -1);
    std::string text = p != nullptr ? p : first ? "> " : ">> ";
    lua_pop(L, 1);
    return text;
}

// Shows the prompt and reads one line without its line break; false at the end of input.
bool readLine(lua_State* L, bool first, std::string* line) {
    fputs(prompt(L, first).c_str(), stdout);
    fflush(stdout);
    line->clear();
    char buff[512];
    while (fgets(buff, sizeof buff, stdin) != nullptr) {
        *line += buff;
        if (!line->empty() && line->back() == '\n') {
            line->pop_back();
            return true;
        }
    }
    return !line->empty();
}

// True when the load failed only because the statement is not finished yet.
bool incomplete(lua_State* L, int status) {
    if (status != LUA_ERRSYNTAX) return false;
    size_t len;
    const char* msg = lua_tolstring(L, -1, &len);
    const char eof[] = "'<eof>'";
    return len >= sizeof eof - 1 && strcmp(msg + len - (sizeof eof - 1), eof) == 0;
}

// Reads and compiles one statement, line by line while it is incomplete; -1 at the end of input.
int loadStatement(lua_State* L) {
    std::string line;
    if (!readLine(L, true, &line)) return -1;
    std::string chunk = !line.empty() && line[0] == '=' ? "return " + line.substr(1) : line;
    for (;;) {
        int status = luaL_loadbuffer(L, chunk.data(), chunk.size(), "=stdin");
        if (!incomplete(L, status)) return status;
        if (!readLine(L, false, &line)) return status;  // the input ended inside the statement
        lua_pop(L, 1);
        chunk += "\n" + line;
    }
}

// Runs statements typed at the prompt; the values a statement returns are printed.
void interactive(lua_State* L) {
    lua_settop(L, 0);
    int status;
    while ((status = loadStatement(L)) != -1) {
        if (status == 0) status = docall(L, 0, LUA_MULTRET);
        report(L, status);
        if (status == 0 && lua_gettop(L) > 0) {
            lua_getglobal(L, "print");
            lua_insert(L, 1);
            if (lua_pcall(L, lua_gettop(L) - 1, 0, 0) != 0) {
                std::string msg = std::string("error calling 'print' (") + lua_tostring(L, -1) + ")";
                message(msg.c_str());
            }
        }
        lua_settop(L, 0);
    }
    fputs("\n", stdout);
    fflush(stdout);
}

// --- main -------------------------------------------------------------------------------------

struct Startup {
    int argc;
    char** argv;
    int status;
};

int protectedMain(lua_State* L) {
    Startup* s = static_cast<Startup*>(lua_touserdata(L, 1));
    char** argv = s->argv;
    int argc = s->argc;
    Options o;
    if (!scanOptions(argc, argv, &o)) {
        printUsage(stderr);
        s->status = 1;
        return 0;
    }
    if (o.help) {
        printUsage(stdout);
        return 0;
    }
    luaL_openlibs(L);
    if ((s->status = runInit(L)) != 0) return 0;
    if (o.version) printVersion();
    if ((s->status = runOptions(L, argv, o.script > 0 ? o.script : argc)) != 0) return 0;
    if (o.script > 0 && (s->status = runScript(L, argv, argc, o.script)) != 0) return 0;
    if (o.interactive) {
        interactive(L);
    } else if (o.script == 0 && !o.code && !o.version) {
        if (isatty(STDIN_FILENO)) {
            printVersion();
            interactive(L);
        } else {
            s->status = dofile(L, nullptr);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 0 && argv[0] && argv[0][0]) {
        const char* slash = strrchr(argv[0], '/');
        gProgramName = slash != nullptr ? slash + 1 : argv[0];
    }
    lua_State* L = luaL_newstate();
    if (L == nullptr) {
        message("cannot create state: not enough memory");
        return 1;
    }
    Startup s{argc, argv, 0};
    int status = lua_cpcall(L, protectedMain, &s);
    report(L, status);
    lua_close(L);
    return (status != 0 || s.status != 0) ? 1 : 0;
}
