// Build settings of the interpreter: number types, limits and sizes that the C API, the
// collector and the compiler share.
#pragma once

#include <limits.h>
#include <stddef.h>

#define LUA_API
#define LUALIB_API

// Numbers are doubles; integers crossing the API are pointer-sized.
#define LUA_NUMBER double
#define LUA_NUMBER_SCAN "%lf"
#define LUA_NUMBER_FMT "%.14g"
#define LUAI_MAXNUMBER2STR 32
#define LUA_INTEGER ptrdiff_t

// Width of chunk ids shown in messages (debug records).
#define LUA_IDSIZE 60

// Call records per thread, nested C calls, free slots of a C function, lua_checkstack ceiling.
#define LUAI_MAXCALLS 20000
#define LUAI_MAXCCALLS 200
#define LUAI_MAXCSTACK 8000

// Compiler limits.
#define LUAI_MAXVARS 200
#define LUAI_MAXUPVALUES 60

// Inline size of the auxiliary string buffer (also the file reader's block size).
#define LUAL_BUFFERSIZE 1024

// Path settings of the package library.
#define LUA_DIRSEP "/"
#define LUA_PATHSEP ";"
#define LUA_PATH_MARK "?"
#define LUA_EXECDIR "!"
#define LUA_IGMARK "-"
#define LUA_PATH "LUA_PATH"
#define LUA_CPATH "LUA_CPATH"
#define LUA_INIT "LUA_INIT"
#define LUA_LDIR "/usr/local/share/lua/5.1/"
#define LUA_CDIR "/usr/local/lib/lua/5.1/"
#define LUA_PATH_DEFAULT \
    "./?.lua;" LUA_LDIR "?.lua;" LUA_LDIR "?/init.lua;" LUA_CDIR "?.lua;" LUA_CDIR "?/init.lua"
#define LUA_CPATH_DEFAULT "./?.so;" LUA_CDIR "?.so;" LUA_CDIR "loadall.so"

// Compatibility features that the dialect keeps.
#define LUA_COMPAT_VARARG
#define LUA_COMPAT_MOD
#define LUA_COMPAT_LSTR 1
#define LUA_COMPAT_GFIND
#define LUA_COMPAT_GETN
#define LUA_COMPAT_OPENLIB
