// Debug support inside the interpreter: run-time errors with positions and variable names,
// error raising through the handler, and the code verifier of prototypes.
#pragma once

#include "engine_script/state.h"

namespace script {

inline int pcRel(const Instruction* pc, const Proto* p) {
    return static_cast<int>(pc - p->code) - 1;
}
inline int getLine(const Proto* f, int pc) {
    return f->lineinfo ? f->lineinfo[pc] : 0;
}
void resetHookCount(lua_State* L);

// Message with the position of the running script function in front, then raised.
[[noreturn]] void runError(lua_State* L, const char* fmt, ...);
// Raises the value on the top (through the error handler when one is set).
[[noreturn]] void errorMsg(lua_State* L);
[[noreturn]] void typeError(lua_State* L, const TValue* o, const char* opname);
[[noreturn]] void concatError(lua_State* L, TValue* p1, TValue* p2);
[[noreturn]] void arithError(lua_State* L, const TValue* p1, const TValue* p2);
[[noreturn]] void orderError(lua_State* L, const TValue* p1, const TValue* p2);

// Verifier: true when the prototype's header and code are sound.
bool checkCode(const Proto* pt);
// Instruction index that last set reg before lastpc (NO_REG: the final instruction); -1 when
// the code is rejected.
int symbolicExecute(const Proto* pt, int lastpc, int reg);

}  // namespace script
