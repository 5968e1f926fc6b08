// Closures, upvalues and prototypes.
#pragma once

#include "engine_script/object.h"

namespace script {

Proto* newProto(lua_State* L);
void freeProto(lua_State* L, Proto* f);
Closure* newCClosure(lua_State* L, int nelems, Table* e);
Closure* newLClosure(lua_State* L, int nelems, Table* e);
void freeClosure(lua_State* L, Closure* c);
// New closed upvalue holding nil.
UpVal* newUpval(lua_State* L);
// Open upvalue of a stack slot (found or created).
UpVal* findUpval(lua_State* L, TValue* level);
// Closes every open upvalue at or above level.
void closeUpvals(lua_State* L, TValue* level);
void freeUpval(lua_State* L, UpVal* uv);
// Name of the local_number-th local active at pc, or null.
const char* getLocalName(const Proto* f, int local_number, int pc);

}  // namespace script
