// Precompiled chunks: reader and writer. lua_load calls undumpChunk when the first byte is 27;
// lua_dump calls dumpFunction.
// The reader checks every prototype with checkCode (debug.h) before it may run.
#pragma once

#include "engine_script/object.h"
#include "engine_script/reader.h"

namespace script {

// Reads a precompiled chunk from z (buff: scratch buffer of this load); errors are raised with
// throwStatus(L, LUA_ERRSYNTAX) after pushing the message.
Proto* undumpChunk(lua_State* L, Zio* z, Mbuffer* buff, const char* name);
// Writes f through w; returns the writer's first non-zero status, or 0.
int dumpFunction(lua_State* L, const Proto* f, lua_Writer w, void* data, int strip);

}  // namespace script
