// Stand-in until the compiler is built: loading source text fails with a syntax error.
#include "engine_script/calls.h"
#include "engine_script/compiler.h"

namespace script {

Proto* compileChunk(lua_State* L, Zio*, Mbuffer*, const char* chunkname) {
    pushFString(L, "%s: no compiler built in", chunkname);
    throwStatus(L, LUA_ERRSYNTAX);
}

}  // namespace script
