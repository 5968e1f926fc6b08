// Precompiled chunks: a chunk that loads dumps to bytes that load again and dump the same, and runs
// under the instruction budget and the memory cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ScriptFixture.h"
#include "engine_script/lauxlib.h"
#include "engine_script/lua.h"

namespace {

int appendTo(lua_State*, const void* bytes, size_t size, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
    return 0;
}

// The dump of the function on top of the stack.
std::string dumpTop(lua_State* L) {
    std::string out;
    lua_dump(L, appendTo, &out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || data[0] != LUA_SIGNATURE[0]) return 0;
    fuzzing::ScriptState state;
    lua_State* L = state.get();
    if (!L) return 0;
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(data), size, "=fuzz") != 0) return 0;
    const std::string first = dumpTop(L);
    // A failed allocation under the cap is no fault of the chunk code.
    if (first.empty()) return 0;
    const int reloaded = luaL_loadbuffer(L, first.data(), first.size(), "=fuzz");
    if (reloaded == LUA_ERRMEM) return 0;
    if (reloaded != 0 || dumpTop(L) != first) std::abort();
    lua_pop(L, 1);
    state.runTop();
    return 0;
}
