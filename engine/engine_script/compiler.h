// Entry of the compiler (lexer, parser and code generator). lua_load calls it for source text;
// parser.cpp defines it.
//
// Facilities the compiler uses from the runtime:
// - prototypes: newProto (closure.h), growVector/reallocVector (memory.h), the fields of Proto
//   (object.h) with the vararg flags, and the instruction encoding and opcode names (opcodes.h);
// - strings: newLString/newString (stringtable.h); a reserved word's TString::reserved is its
//   1-based index in kReservedWords (state.h);
// - tables for constant lookup: newTable, tableSet, tableGet (table.h);
// - anchoring on the stack: incrTop, checkStack (calls.h), L->top and setters (object.h);
// - barriers for prototypes being built: objbarrier (gc.h);
// - errors: pushFString and chunkId (object.h), then throwStatus(L, LUA_ERRSYNTAX) (calls.h);
//   run-time limits use runError (debug.h).
#pragma once

#include "engine_script/object.h"
#include "engine_script/reader.h"

namespace script {

// Compiles the text read from z (buff is a scratch buffer owned by this load) into the main
// function's prototype; errors are raised with throwStatus.
Proto* compileChunk(lua_State* L, Zio* z, Mbuffer* buff, const char* chunkname);

}  // namespace script
