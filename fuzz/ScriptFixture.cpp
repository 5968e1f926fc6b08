/*
 * Ties a Lua state to two limits: an allocator that counts bytes, and a count hook that raises an
 * error. The hook is set after the libraries are opened, and its tally is shared by all states, so
 * runTop resets it before each run.
 */
#include "ScriptFixture.h"

#include <cstdlib>
#include <initializer_list>

#include "engine_script/lauxlib.h"
#include "engine_script/lua.h"
#include "engine_script/lualib.h"

namespace fuzzing {

namespace {

constexpr int kHookInterval = 1000;
int g_hookCalls = 0;

void countHook(lua_State* L, lua_Debug*) {
    // 300,000 / 1000 allows 300 calls; call 301 raises. The tally stays above the limit, so a
    // script that catches the error gets it again at the next hook.
    if (++g_hookCalls > kScriptInstructionBudget / kHookInterval) luaL_error(L, "instruction budget spent");
}

void openSafeLibraries(lua_State* L) {
    const lua_CFunction libraries[] = {luaopen_base, luaopen_table, luaopen_string, luaopen_math};
    for (lua_CFunction open : libraries) {
        lua_pushcfunction(L, open);
        lua_call(L, 0, 0);
    }
    for (const char* name : {"dofile", "loadfile", "print"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
}

}  // namespace

void* ScriptState::allocate(void* ud, void* block, size_t oldSize, size_t newSize) {
    auto* self = static_cast<ScriptState*>(ud);
    if (newSize == 0) {
        std::free(block);
        self->used_ -= oldSize;
        return nullptr;
    }
    // Testing for growth first keeps the unsigned difference from wrapping. A refusal leaves the
    // block and used_ unchanged.
    if (newSize > oldSize && self->used_ + (newSize - oldSize) > kScriptMemoryCap) return nullptr;
    void* moved = std::realloc(block, newSize);
    if (moved) self->used_ = self->used_ - oldSize + newSize;
    return moved;
}

ScriptState::ScriptState() {
    L_ = lua_newstate(&ScriptState::allocate, this);
    if (!L_) return;
    openSafeLibraries(L_);
    // Coroutines made later take the hook with them.
    lua_sethook(L_, countHook, LUA_MASKCOUNT, kHookInterval);
}

ScriptState::~ScriptState() {
    if (L_) lua_close(L_);
}

void ScriptState::runTop() {
    g_hookCalls = 0;
    // The level below the function; returning to it also drops the error value a failed call
    // leaves.
    const int base = lua_gettop(L_) - 1;
    lua_pcall(L_, 0, 0, 0);
    lua_settop(L_, base);
}

}  // namespace fuzzing
