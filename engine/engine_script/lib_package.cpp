// Package library (require, module, the loaders), the host data handler and the library opener.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine_script/aux_lib.h"
#include "engine_script/lauxlib.h"
#include "engine_script/lualib.h"

namespace {

// Implements module loading for Lua scripts and opens the standard libraries. require looks in the
// registry table _LOADED and, for a new name, tries the entries of package.loaders in turn: the
// preload table, the host's data handler, script files, then two searches for C libraries, which
// raise when they find a file because none can be loaded. The loaders take their settings from the
// package table, which luaopen_package makes its environment before creating them. The data
// handler and gMinx are shared by all Lua states of the process.
constexpr char kNoDynamicLibraries[] = "dynamic libraries not enabled; check your Lua installation";
constexpr char kLibPrefix[] = "LOADLIB: ";
constexpr char kPackageConfig[] =
    LUA_DIRSEP "\n" LUA_PATHSEP "\n" LUA_PATH_MARK "\n" LUA_EXECDIR "\n" LUA_IGMARK;

// While this is null, loaderData finds nothing and the search moves on.
lua_DataHandler gDataHandler = nullptr;
lua_MinxValues gMinx = {0, 0, 0};

// Marks a module whose loading has started; scripts cannot make this light userdata.
const char kLoadingMarker = 'l';
// Only the address counts, as a value no other object shares; the character is never read.
void* loadingMarker() {
    return const_cast<char*>(&kLoadingMarker);
}

// Library handles: a userdata per path in the registry. Nothing is ever loaded into them.
void** registerLibrary(lua_State* L, const char* path) {
    lua_pushfstring(L, "%s%s", kLibPrefix, path);
    lua_gettable(L, LUA_REGISTRYINDEX);
    // The handle found stays on the stack, just as a new one does below, so callers get one extra
    // value either way.
    if (!lua_isnil(L, -1)) return static_cast<void**>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    void** plib = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
    *plib = nullptr;
    luaL_getmetatable(L, "_LOADLIB");
    lua_setmetatable(L, -2);
    // The key is built again because lua_gettable replaced the first copy with the lookup result.
    lua_pushfstring(L, "%s%s", kLibPrefix, path);
    lua_pushvalue(L, -2);
    lua_settable(L, LUA_REGISTRYINDEX);
    return plib;
}

int libraryGc(lua_State* L) {
    void** lib = static_cast<void**>(luaL_checkudata(L, 1, "_LOADLIB"));
    *lib = nullptr;  // nothing to unload
    return 0;
}

// Loading a C function always fails: pushes the message and returns the failing step.
const char* loadCFunction(lua_State* L, const char* path) {
    registerLibrary(L, path);
    lua_pushstring(L, kNoDynamicLibraries);
    return "absent";
}

int ll_loadlib(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    const char* step = loadCFunction(L, path);
    lua_pushnil(L);
    // loadCFunction left its message on the top, so nil is moved beneath it to come first.
    lua_insert(L, -2);
    lua_pushstring(L, step);
    return 3;  // nil, message, where it failed
}

int loadError(lua_State* L, const char* filename) {
    // Takes the module name from index 1 and the reason from the top of the stack, so callers must
    // leave their message there. It does not return.
    return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), filename,
                      lua_tostring(L, -1));
}

bool readable(const char* filename) {
    // Opening the file is the test, so a file that exists but may not be read counts as absent.
    FILE* f = fopen(filename, "r");
    if (f == nullptr) return false;
    fclose(f);
    return true;
}

const char* pushNextTemplate(lua_State* L, const char* path) {
    while (*path == *LUA_PATHSEP) path++;  // skip empty templates
    if (*path == '\0') return nullptr;
    // The result points at the separator or the closing zero, and the caller passes it back to get
    // the next template.
    const char* l = strchr(path, *LUA_PATHSEP);
    if (l == nullptr) l = path + strlen(path);
    lua_pushlstring(L, path, static_cast<size_t>(l - path));
    return l;
}

// Searches package[pname] for name; returns the readable file, or null with the message on the top.
const char* findFile(lua_State* L, const char* name, const char* pname) {
    // Where the directory separator is a slash, "a.b" becomes "a/b" before it replaces the mark in
    // each template.
    name = luaL_gsub(L, name, ".", LUA_DIRSEP);
    lua_getfield(L, LUA_ENVIRONINDEX, pname);
    const char* path = lua_tostring(L, -1);
    if (path == nullptr) luaL_error(L, "'package.%s' must be a string", pname);
    lua_pushliteral(L, "");  // the message
    // For "a.b" and the path "./?.lua;lib/?.lua" this tries ./a/b.lua and then lib/a/b.lua, and
    // each miss adds a line to the message.
    while ((path = pushNextTemplate(L, path)) != nullptr) {
        const char* filename = luaL_gsub(L, lua_tostring(L, -1), LUA_PATH_MARK, name);
        lua_remove(L, -2);  // the template
        // The name stays on the top of the stack, which keeps the returned pointer valid.
        if (readable(filename)) return filename;
        lua_pushfstring(L, "\n\tno file '%s'", filename);
        lua_remove(L, -2);  // the file name
        lua_concat(L, 2);
    }
    return nullptr;
}

int loaderPreload(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    lua_getfield(L, LUA_ENVIRONINDEX, "preload");
    if (!lua_istable(L, -1)) luaL_error(L, "'package.preload' must be a table");
    lua_getfield(L, -1, name);
    // A string instead of a function tells require that nothing was found, and it adds the text to
    // its error.
    if (lua_isnil(L, -1)) lua_pushfstring(L, "\n\tno field package.preload['%s']", name);
    return 1;
}

// Asks the host for the module's bytes; finds nothing and adds nothing to the message otherwise.
int loaderData(lua_State* L) {
    if (gDataHandler == nullptr) return 0;
    const char* name = luaL_checkstring(L, 1);
    char* block = nullptr;
    size_t size = 0;
    // The handler gives up ownership of the block, which is released here with free and so must
    // come from malloc. A null block or a zero size means the module was not found.
    gDataHandler(&block, name, &size);
    if (block == nullptr) return 0;
    if (size == 0) {
        free(block);
        return 0;
    }
    int status = luaL_loadbuffer(L, block, size, name);
    // The chunk is already compiled, and loadError would jump out without returning, so the block
    // has to be released first.
    free(block);
    if (status != 0) loadError(L, name);
    return 1;
}

int loaderScript(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* filename = findFile(L, name, "path");
    // The message from findFile is on the top and becomes the result.
    if (filename == nullptr) return 1;
    if (luaL_loadfile(L, filename) != 0) loadError(L, filename);
    return 1;
}

const char* pushFunctionName(lua_State* L, const char* modname) {
    // Text up to the first ignore mark is dropped, then dots become underscores: "a.b" gives
    // "luaopen_a_b".
    const char* mark = strchr(modname, *LUA_IGMARK);
    if (mark) modname = mark + 1;
    const char* funcname = luaL_gsub(L, modname, ".", "_");
    funcname = lua_pushfstring(L, "luaopen_%s", funcname);
    lua_remove(L, -2);
    return funcname;
}

int loaderC(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* filename = findFile(L, name, "cpath");
    if (filename == nullptr) return 1;
    pushFunctionName(L, name);
    loadCFunction(L, filename);
    // A library file that was found ends the whole require with an error, where a file not found
    // lets the next loader try.
    return loadError(L, filename);
}

int loaderCRoot(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* p = strchr(name, '.');
    if (p == nullptr) return 0;  // a root name is looked up by loaderC
    // Searches by the first part alone: for "a.b.c" it looks for a library named "a".
    lua_pushlstring(L, name, static_cast<size_t>(p - name));
    const char* filename = findFile(L, lua_tostring(L, -1), "cpath");
    if (filename == nullptr) return 1;
    pushFunctionName(L, name);
    loadCFunction(L, filename);
    return loadError(L, filename);
}

int ll_require(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    // Extra arguments are dropped so that _LOADED lands at index 2, which the code below uses by
    // number.
    lua_settop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");  // index 2
    lua_getfield(L, 2, name);
    if (lua_toboolean(L, -1)) {
        // The marker is still there when modules require each other in a circle, or when an
        // earlier run of this one raised.
        if (lua_touserdata(L, -1) == loadingMarker())
            luaL_error(L, "loop or previous error loading module '%s'", name);
        return 1;  // already loaded
    }
    lua_getfield(L, LUA_ENVIRONINDEX, "loaders");
    if (!lua_istable(L, -1)) luaL_error(L, "'package.loaders' must be a table");
    lua_pushliteral(L, "");  // message of the loaders that found nothing
    // Each round has the loaders table, the message and the loader's answer on the stack. A
    // function ends the search, a string joins the message and other answers are popped. The first
    // nil slot in the table raises, which is the only other way out.
    for (int i = 1;; i++) {
        lua_rawgeti(L, -2, i);
        if (lua_isnil(L, -1)) luaL_error(L, "module '%s' not found:%s", name, lua_tostring(L, -2));
        lua_pushstring(L, name);
        lua_call(L, 1, 1);
        if (lua_isfunction(L, -1)) break;
        if (lua_isstring(L, -1))
            lua_concat(L, 2);
        else
            lua_pop(L, 1);
    }
    // Set before the chunk runs, so that a nested require of the same name is caught instead of
    // recursing.
    lua_pushlightuserdata(L, loadingMarker());
    lua_setfield(L, 2, name);
    lua_pushstring(L, name);
    lua_call(L, 1, 1);
    // A value returned by the module replaces what it may have stored itself while running, for
    // example through module.
    if (!lua_isnil(L, -1)) lua_setfield(L, 2, name);
    lua_getfield(L, 2, name);
    if (lua_touserdata(L, -1) == loadingMarker()) {  // the module set no value
        // true is stored so that the next require returns at once instead of running the module
        // again.
        lua_pushboolean(L, 1);
        lua_pushvalue(L, -1);
        lua_setfield(L, 2, name);
    }
    return 1;
}

void setCallerEnvironment(lua_State* L) {
    lua_Debug ar;
    // Level 1 is the function that called module. Its environment is about to change, so a C
    // function there is refused.
    if (lua_getstack(L, 1, &ar) == 0 || lua_getinfo(L, "f", &ar) == 0 || lua_iscfunction(L, -1))
        luaL_error(L, "'module' not called from a Lua function");
    // The module table sits just below the function that lua_getinfo pushed. Both extra values are
    // gone on return, which leaves the table on the top for ll_module.
    lua_pushvalue(L, -2);
    lua_setfenv(L, -2);
    lua_pop(L, 1);
}

void initModule(lua_State* L, const char* modname) {
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "_M");
    lua_pushstring(L, modname);
    lua_setfield(L, -2, "_NAME");
    const char* dot = strrchr(modname, '.');
    dot = dot == nullptr ? modname : dot + 1;
    // The final dot is kept: "a.b.c" gives "a.b.", and a name without dots gives an empty string.
    lua_pushlstring(L, modname, static_cast<size_t>(dot - modname));
    lua_setfield(L, -2, "_PACKAGE");
}

int ll_module(lua_State* L) {
    const char* modname = luaL_checkstring(L, 1);
    // Taken before anything is pushed, so it also marks the end of the options, which lie from 2
    // to loaded - 1.
    int loaded = lua_gettop(L) + 1;  // index of _LOADED
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, loaded, modname);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        // A dotted name creates nested tables, "a.b" being field b of global a. The result is
        // non-null when part of the name already holds something other than a table.
        if (luaL_findtable(L, LUA_GLOBALSINDEX, modname, 1) != nullptr)
            return luaL_error(L, "name conflict for module '%s'", modname);
        lua_pushvalue(L, -1);
        lua_setfield(L, loaded, modname);
    }
    lua_getfield(L, -1, "_NAME");
    // A table that already has _NAME keeps its fields, so calling module again for the same name
    // extends it.
    if (!lua_isnil(L, -1)) {
        lua_pop(L, 1);  // already initialised
    } else {
        lua_pop(L, 1);
        initModule(L, modname);
    }
    lua_pushvalue(L, -1);
    setCallerEnvironment(L);
    for (int i = 2; i < loaded; i++) {  // the options
        // Each option is called with the module table as its argument; package.seeall is made for
        // this use.
        lua_pushvalue(L, i);
        lua_pushvalue(L, -2);
        lua_call(L, 1, 0);
    }
    return 0;
}

int ll_seeall(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    // An existing metatable is kept, and only its __index changes.
    if (!lua_getmetatable(L, 1)) {
        lua_createtable(L, 0, 1);
        lua_pushvalue(L, -1);
        lua_setmetatable(L, 1);
    }
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_setfield(L, -2, "__index");
    return 0;
}

// package[fieldname] from the environment variable envname, where ";;" stands for the default.
void setPath(lua_State* L, const char* fieldname, const char* envname, const char* def) {
    const char* path = getenv(envname);
    if (path == nullptr) {
        lua_pushstring(L, def);
    } else {
        // "x;;" becomes "x;", a placeholder byte and ";", and then the default takes the place of
        // that byte. The separators around it survive, and pushNextTemplate skips a spare one at
        // the end.
        path = luaL_gsub(L, path, LUA_PATHSEP LUA_PATHSEP, LUA_PATHSEP "\1" LUA_PATHSEP);
        luaL_gsub(L, path, "\1", def);
        lua_remove(L, -2);
    }
    lua_setfield(L, -2, fieldname);
}

const luaL_Reg kPackageFunctions[] = {{"loadlib", ll_loadlib}, {"seeall", ll_seeall}, {nullptr, nullptr}};
const luaL_Reg kGlobalFunctions[] = {{"module", ll_module}, {"require", ll_require}, {nullptr, nullptr}};
// This is the order of the search, with C libraries last. The null entry ends the count in
// luaopen_package.
const lua_CFunction kLoaders[] = {loaderPreload, loaderData, loaderScript, loaderC, loaderCRoot, nullptr};

}  // namespace

// Replaces the handler for the whole process; null switches loaderData off.
LUALIB_API void lua_setdatahandler(lua_DataHandler handler) {
    gDataHandler = handler;
}

LUALIB_API lua_MinxValues lua_getminx(void) {
    return gMinx;
}

LUALIB_API void lua_setminx(int32_t a, int32_t b, int32_t c) {
    gMinx = {a, b, c};
}

LUALIB_API int luaopen_package(lua_State* L) {
    luaL_newmetatable(L, "_LOADLIB");
    lua_pushcfunction(L, libraryGc);
    lua_setfield(L, -2, "__gc");
    luaL_register(L, LUA_LOADLIBNAME, kPackageFunctions);
    lua_pushvalue(L, -1);
    lua_replace(L, LUA_ENVIRONINDEX);  // the package table is the environment of the loaders
    int n = 0;
    while (kLoaders[n]) n++;
    lua_createtable(L, n, 0);
    for (int i = 0; i < n; i++) {
        // Created after the environment was replaced, so each loader inherits the package table
        // and finds path, cpath and preload there.
        lua_pushcfunction(L, kLoaders[i]);
        lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, -2, "loaders");
    setPath(L, "path", LUA_PATH, LUA_PATH_DEFAULT);
    setPath(L, "cpath", LUA_CPATH, LUA_CPATH_DEFAULT);
    lua_pushstring(L, kPackageConfig);
    lua_setfield(L, -2, "config");
    // package.loaded is the very table that require consults, so a script that clears an entry
    // makes the next require load the module again.
    luaL_findtable(L, LUA_REGISTRYINDEX, "_LOADED", 2);
    lua_setfield(L, -2, "loaded");
    lua_newtable(L);
    lua_setfield(L, -2, "preload");
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    // With a null name the functions go into the table on the top, here the globals. They inherit
    // the package table too, where require reads loaders.
    luaL_register(L, nullptr, kGlobalFunctions);
    lua_pop(L, 1);
    return 1;
}

LUALIB_API void luaL_openlibs(lua_State* L) {
    static const luaL_Reg libs[] = {{"", luaopen_base},
                                    {LUA_LOADLIBNAME, luaopen_package},
                                    {LUA_TABLIBNAME, luaopen_table},
                                    {LUA_IOLIBNAME, luaopen_io},
                                    {LUA_OSLIBNAME, luaopen_os},
                                    {LUA_STRLIBNAME, luaopen_string},
                                    {LUA_MATHLIBNAME, luaopen_math},
                                    {LUA_DBLIBNAME, luaopen_debug},
                                    {nullptr, nullptr}};
    for (const luaL_Reg* lib = libs; lib->func; lib++) {
        lua_pushcfunction(L, lib->func);
        lua_pushstring(L, lib->name);
        // The openers run through lua_call because LUA_ENVIRONINDEX, which luaopen_io and
        // luaopen_package replace, exists only inside a running C function. The environment they
        // set therefore ends with the call and does not reach the next library.
        lua_call(L, 1, 0);
    }
}
