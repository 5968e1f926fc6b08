// Calls, value stacks and error handling: stack growth, call records, calls and returns,
// protected runs, coroutines, hooks and the protected parse.
#pragma once

#include "engine_script/state.h"

namespace script {

// The exception that carries an error to the nearest protected run. Only protectedRun catches it.
struct ScriptUnwind {
    int status;
    lua_State* thread;  // the thread that raised it (its error value is on its top)
};

// Result of preCall.
constexpr int PCRLUA = 0;    // a script function: frame ready, the caller runs it
constexpr int PCRC = 1;      // a C function that ran and finished
constexpr int PCRYIELD = 2;  // a C function that yielded

// Raises status: unwinds to the nearest protected run, or panics and ends the process.
[[noreturn]] void throwStatus(lua_State* L, int status);

using ProtectedFn = void (*)(lua_State* L, void* ud);
// Runs f(L, ud) under protection; returns 0 or the status thrown.
int protectedRun(lua_State* L, ProtectedFn f, void* ud);
// Protected call that restores the state after an error (error object at oldtop).
int protectedCall(lua_State* L, ProtectedFn f, void* u, ptrdiff_t oldtop, ptrdiff_t ef);

int preCall(lua_State* L, TValue* func, int nresults);
// Fills the new call record ci of a script function p whose frame starts at base (the stack has
// room): the frame's registers above the arguments are nil and p's first instruction is next.
inline void openScriptFrame(lua_State* L, CallInfo* ci, TValue* func, TValue* base, const Proto* p,
                            int nresults) {
    ci->func = func;
    L->base = ci->base = base;
    ci->top = base + p->maxstacksize;
    L->savedpc = p->code;
    ci->tailcalls = 0;
    ci->nresults = nresults;
    for (TValue* st = L->top; st < ci->top; st++) setnilvalue(st);
    L->top = ci->top;
}
int postCall(lua_State* L, TValue* firstResult);
void call(lua_State* L, TValue* func, int nresults);

void reallocStack(lua_State* L, int newsize);
void reallocCI(lua_State* L, int newsize);
void growStack(lua_State* L, int n);
// Shrinking for the collector: a failed allocation keeps the arrays.
void tryReallocStack(lua_State* L, int newsize);
void tryReallocCI(lua_State* L, int newsize);
inline void checkStack(lua_State* L, int n) {
    if (reinterpret_cast<char*>(L->stack_last) - reinterpret_cast<char*>(L->top) <=
        static_cast<ptrdiff_t>(n * sizeof(TValue)))
        growStack(L, n);
}
// Pushes one slot after a stack check.
inline void incrTop(lua_State* L) {
    checkStack(L, 1);
    L->top++;
}

void callHook(lua_State* L, int event, int line);
// Places the error object of status at oldtop and sets the top after it.
void setErrorObj(lua_State* L, int status, TValue* oldtop);

// Protected parse of z: on success a new script closure is on the top.
int protectedParser(lua_State* L, Zio* z, const char* name);

}  // namespace script
