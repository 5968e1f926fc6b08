// Script source: compiled and run under the instruction budget and the memory cap. Input that starts
// like a precompiled chunk is left to the chunk harness.
#include <cstddef>
#include <cstdint>

#include "ScriptFixture.h"
#include "engine_script/lauxlib.h"
#include "engine_script/lua.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == LUA_SIGNATURE[0]) return 0;
    fuzzing::ScriptState state;
    lua_State* L = state.get();
    if (!L) return 0;
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(data), size, "=fuzz") == 0) state.runTop();
    return 0;
}
