// Standard libraries of the scripts and the library opener.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine_script/lua.h"

#define LUA_FILEHANDLE "FILE*"

#define LUA_COLIBNAME "coroutine"
#define LUA_TABLIBNAME "table"
#define LUA_IOLIBNAME "io"
#define LUA_OSLIBNAME "os"
#define LUA_STRLIBNAME "string"
#define LUA_MATHLIBNAME "math"
#define LUA_DBLIBNAME "debug"
#define LUA_LOADLIBNAME "package"

LUALIB_API int luaopen_base(lua_State* L);
LUALIB_API int luaopen_table(lua_State* L);
LUALIB_API int luaopen_io(lua_State* L);
LUALIB_API int luaopen_os(lua_State* L);
LUALIB_API int luaopen_string(lua_State* L);
LUALIB_API int luaopen_math(lua_State* L);
LUALIB_API int luaopen_debug(lua_State* L);
LUALIB_API int luaopen_package(lua_State* L);

// Opens every library above, base first.
LUALIB_API void luaL_openlibs(lua_State* L);

// Host data handler of require: given a module name, stores a block allocated with malloc (released by
// the loader with free) and its size, or leaves the block null and the size 0.
typedef void (*lua_DataHandler)(char** block, const char* name, size_t* size);

// Installs the handler for every interpreter state of the process (null removes it).
LUALIB_API void lua_setdatahandler(lua_DataHandler handler);

// The three integers that math.minx stores.
struct lua_MinxValues {
    int32_t a, b, c;
};
LUALIB_API lua_MinxValues lua_getminx(void);
LUALIB_API void lua_setminx(int32_t a, int32_t b, int32_t c);
