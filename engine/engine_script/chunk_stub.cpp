// Stand-in until chunk support is built: precompiled chunks are refused.
#include "engine_script/calls.h"
#include "engine_script/chunk.h"

namespace script {

Proto* undumpChunk(lua_State* L, Zio*, Mbuffer*, const char* name) {
    pushFString(L, "%s: precompiled chunks not supported", name);
    throwStatus(L, LUA_ERRSYNTAX);
}

int dumpFunction(lua_State*, const Proto*, lua_Writer, void*, int) {
    return 1;
}

}  // namespace script
