// Stacks, call records, calls and returns, protected runs, coroutines and the protected parse.
// Errors travel as a ScriptUnwind exception to the nearest protected run, so that the C++
// frames in between are unwound properly.
#include "engine_script/calls.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cxxabi.h>

#include <exception>
#include <new>
#include <typeinfo>

#include "engine_script/chunk.h"
#include "engine_script/closure.h"
#include "engine_script/compiler.h"
#include "engine_script/debug.h"
#include "engine_script/gc.h"
#include "engine_script/memory.h"
#include "engine_script/stringtable.h"
#include "engine_script/table.h"
#include "engine_script/vm.h"

namespace script {

struct LongJmp {
    LongJmp* previous;
    int status;
};

void setErrorObj(lua_State* L, int errcode, TValue* oldtop) {
    switch (errcode) {
        case LUA_ERRMEM:
            setsvalue(oldtop, G(L)->memerrmsg);
            break;
        case LUA_ERRERR:
            setsvalue(oldtop, G(L)->errerrmsg);
            break;
        case LUA_ERRSYNTAX:
        case LUA_ERRRUN:
            setobj(oldtop, L->top - 1);  // error message on the current top
            break;
        default:
            break;
    }
    L->top = oldtop + 1;
}

namespace {

void restoreStackLimit(lua_State* L) {
    if (L->size_ci > LUAI_MAXCALLS) {  // there was an overflow?
        int inuse = static_cast<int>(L->ci - L->base_ci);
        if (inuse + 1 < LUAI_MAXCALLS)  // can undo the overflow?
            tryReallocCI(L, LUAI_MAXCALLS);
    }
}

void resetStack(lua_State* L, int status) {
    L->ci = L->base_ci;
    L->base = L->ci->base;
    closeUpvals(L, L->base);
    setErrorObj(L, status, L->base);
    L->nCcalls = L->baseCcalls;
    L->allowhook = 1;
    restoreStackLimit(L);
    L->errfunc = 0;
    L->errorJmp = nullptr;
}

void correctStack(lua_State* L, uintptr_t oldstack) {
    auto fix = [&](TValue* p) {
        return reinterpret_cast<TValue*>(reinterpret_cast<uintptr_t>(L->stack) +
                                         (reinterpret_cast<uintptr_t>(p) - oldstack));
    };
    L->top = fix(L->top);
    for (GCObject* up = L->openupval; up != nullptr; up = up->next) {
        auto* uv = static_cast<UpVal*>(up);
        uv->v = fix(uv->v);
    }
    for (CallInfo* ci = L->base_ci; ci <= L->ci; ci++) {
        ci->top = fix(ci->top);
        ci->base = fix(ci->base);
        ci->func = fix(ci->func);
    }
    L->base = fix(L->base);
}

void setStack(lua_State* L, TValue* newstack, uintptr_t oldstack, int oldsize, int realsize) {
    L->stack = newstack;
    for (int i = oldsize; i < realsize; i++) setnilvalue(&L->stack[i]);
    L->stacksize = realsize;
    L->stack_last = L->stack + realsize - EXTRA_STACK - 1;
    correctStack(L, oldstack);
}

void setCI(lua_State* L, CallInfo* newci, int newsize) {
    ptrdiff_t cur = L->ci - L->base_ci;
    L->base_ci = newci;
    L->size_ci = newsize;
    L->ci = L->base_ci + cur;
    L->end_ci = L->base_ci + L->size_ci - 1;
}

CallInfo* growCI(lua_State* L) {
    if (L->size_ci > LUAI_MAXCALLS)  // overflow while handling overflow?
        throwStatus(L, LUA_ERRERR);
    reallocCI(L, 2 * L->size_ci);
    if (L->size_ci > LUAI_MAXCALLS) runError(L, "stack overflow");
    return ++L->ci;
}

inline CallInfo* incCI(lua_State* L) {
    return (L->ci == L->end_ci) ? growCI(L) : ++L->ci;
}

TValue* adjustVarargs(lua_State* L, Proto* p, int actual) {
    int nfixargs = p->numparams;
    Table* htab = nullptr;
    for (; actual < nfixargs; ++actual) setnilvalue(L->top++);
    if (p->is_vararg & VARARG_NEEDSARG) {  // compatibility table "arg"
        int nvar = actual - nfixargs;
        checkGC(L);
        checkStack(L, p->maxstacksize);
        htab = newTable(L, nvar, 1);
        for (int i = 0; i < nvar; i++) setobj(tableSetInt(L, htab, i + 1), L->top - nvar + i);
        setnvalue(tableSetStr(L, htab, newString(L, "n")), nvar);
    }
    // move the fixed parameters above the actual arguments
    TValue* fixed = L->top - actual;
    TValue* base = L->top;
    for (int i = 0; i < nfixargs; i++) {
        setobj(L->top++, fixed + i);
        setnilvalue(fixed + i);
    }
    if (htab) {
        sethvalue(L->top++, htab);
    }
    return base;
}

TValue* tryFuncTM(lua_State* L, TValue* func) {
    const TValue* tm = getTMbyObj(L, func, TM_CALL);
    ptrdiff_t funcr = savestack(L, func);
    if (!ttisfunction(tm)) typeError(L, func, "call");
    TValue tmv = *tm;
    checkStack(L, 1);
    func = restorestack(L, funcr);
    // open a hole below the arguments for the metamethod
    for (TValue* p = L->top; p > func; p--) setobj(p, p - 1);
    L->top++;
    setobj(func, &tmv);
    return func;
}

TValue* callRetHooks(lua_State* L, TValue* firstResult) {
    ptrdiff_t fr = savestack(L, firstResult);
    callHook(L, LUA_HOOKRET, -1);
    if (isLua(L->ci)) {  // tail calls of a script function
        while ((L->hookmask & LUA_MASKRET) && L->ci->tailcalls--) callHook(L, LUA_HOOKTAILRET, -1);
    }
    return restorestack(L, fr);
}

}  // namespace

void throwStatus(lua_State* L, int status) {
    if (L->errorJmp) throw ScriptUnwind{status, L};
    if (G(L)->protectedRuns > 0) {
        // raised on a thread without protection (a coroutine used from C) while another
        // thread runs protected: that protected run receives the error
        throw ScriptUnwind{status, L};
    }
    L->status = static_cast<lu_byte>(status);
    if (G(L)->panic) {
        resetStack(L, status);
        G(L)->panic(L);
    }
    exit(EXIT_FAILURE);
}

namespace {

void pushMessage(lua_State* L, void* msg) {
    setsvalue(L->top, newString(L, static_cast<const char*>(msg)));
    incrTop(L);
}

// Pushes msg under protection; when even that fails, the memory error's fixed text.
void pushMessageOrMemoryError(lua_State* L, const char* msg) {
    if (protectedRun(L, pushMessage, const_cast<char*>(msg)) != 0) {
        setsvalue(L->top, G(L)->memerrmsg);
        L->top++;
    }
}

// Message for the C++ exception being handled (called inside a catch block): the host's text for
// the types it knows, the text of a standard exception, else the name of the thrown type.
void describeForeignException(GlobalState* g, char* out, size_t size) {
    if (g->exceptionText != nullptr) {
        try {
            if (g->exceptionText(out, size) != 0 && out[0] != '\0') {
                out[size - 1] = '\0';
                return;
            }
        } catch (...) {  // a host function that throws names nothing
        }
    }
    try {
        throw;
    } catch (const std::exception& e) {
        snprintf(out, size, "C++ exception: %s", e.what());
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        const char* name = type != nullptr ? type->name() : "?";
        int status = -1;
        char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
        snprintf(out, size, "C++ exception of type '%s'",
                 status == 0 && readable != nullptr ? readable : name);
        free(readable);
    }
    out[size - 1] = '\0';
}

}  // namespace

int protectedRun(lua_State* L, ProtectedFn f, void* ud) {
    unsigned short oldnCcalls = L->nCcalls;
    LongJmp lj;
    lj.status = 0;
    lj.previous = L->errorJmp;
    L->errorJmp = &lj;
    G(L)->protectedRuns++;
    char foreign[256] = "";
    try {
        f(L, ud);
    } catch (const ScriptUnwind& e) {
        // the nearest protected run on the C stack receives it, whichever thread raised it
        lj.status = e.status;
        if (e.thread != L && (e.status == LUA_ERRRUN || e.status == LUA_ERRSYNTAX)) {
            setobj(L->top, e.thread->top - 1);  // bring the error value over
            L->top++;
        }
    } catch (const std::bad_alloc&) {
        lj.status = LUA_ERRMEM;
    } catch (...) {
        // a C function let a C++ exception escape: it becomes a run-time error
        describeForeignException(G(L), foreign, sizeof foreign);
        lj.status = LUA_ERRRUN;
    }
    G(L)->protectedRuns--;
    L->errorJmp = lj.previous;
    L->nCcalls = oldnCcalls;
    if (foreign[0] != '\0') pushMessageOrMemoryError(L, foreign);
    return lj.status;
}

void reallocStack(lua_State* L, int newsize) {
    uintptr_t oldstack = reinterpret_cast<uintptr_t>(L->stack);
    int realsize = newsize + 1 + EXTRA_STACK;
    TValue* block = L->stack;
    reallocVector(L, block, static_cast<size_t>(L->stacksize), static_cast<size_t>(realsize));
    setStack(L, block, oldstack, L->stacksize, realsize);
}

void tryReallocStack(lua_State* L, int newsize) {
    uintptr_t oldstack = reinterpret_cast<uintptr_t>(L->stack);
    int realsize = newsize + 1 + EXTRA_STACK;
    void* block = tryReallocBlock(L, L->stack, sizeof(TValue) * static_cast<size_t>(L->stacksize),
                                  sizeof(TValue) * static_cast<size_t>(realsize));
    if (block != nullptr) setStack(L, static_cast<TValue*>(block), oldstack, L->stacksize, realsize);
}

void reallocCI(lua_State* L, int newsize) {
    CallInfo* block = L->base_ci;
    reallocVector(L, block, static_cast<size_t>(L->size_ci), static_cast<size_t>(newsize));
    setCI(L, block, newsize);
}

void tryReallocCI(lua_State* L, int newsize) {
    void* block = tryReallocBlock(L, L->base_ci, sizeof(CallInfo) * static_cast<size_t>(L->size_ci),
                                  sizeof(CallInfo) * static_cast<size_t>(newsize));
    if (block != nullptr) setCI(L, static_cast<CallInfo*>(block), newsize);
}

void growStack(lua_State* L, int n) {
    if (n <= L->stacksize)
        reallocStack(L, 2 * L->stacksize);
    else
        reallocStack(L, L->stacksize + n);
}

void callHook(lua_State* L, int event, int line) {
    lua_Hook hook = L->hook;
    if (hook && L->allowhook) {
        ptrdiff_t top = savestack(L, L->top);
        ptrdiff_t ci_top = savestack(L, L->ci->top);
        lua_Debug ar;
        ar.event = event;
        ar.currentline = line;
        ar.i_ci = (event == LUA_HOOKTAILRET) ? 0 : static_cast<int>(L->ci - L->base_ci);
        checkStack(L, LUA_MINSTACK);
        L->ci->top = L->top + LUA_MINSTACK;
        L->allowhook = 0;  // no hooks inside the hook
        (*hook)(L, &ar);
        L->allowhook = 1;
        L->ci->top = restorestack(L, ci_top);
        L->top = restorestack(L, top);
    }
}

int preCall(lua_State* L, TValue* func, int nresults) {
    if (!ttisfunction(func))  // __call?
        func = tryFuncTM(L, func);
    ptrdiff_t funcr = savestack(L, func);
    Closure* cl = clvalue(func);
    L->ci->savedpc = L->savedpc;
    if (!cl->isC) {
        Proto* p = static_cast<LClosure*>(cl)->p;
        // a vararg call first pushes the missing fixed parameters, then the frame starts above them
        int missing = p->is_vararg ? p->numparams - static_cast<int>(L->top - func - 1) : 0;
        checkStack(L, p->maxstacksize + (missing > 0 ? missing : 0));
        func = restorestack(L, funcr);
        TValue* base;
        if (!p->is_vararg) {
            base = func + 1;
            if (L->top > base + p->numparams) L->top = base + p->numparams;
        } else {
            int nargs = static_cast<int>(L->top - func) - 1;
            base = adjustVarargs(L, p, nargs);
            func = restorestack(L, funcr);  // the table of "arg" may have moved the stack
        }
        openScriptFrame(L, incCI(L), func, base, p, nresults);
        if (L->hookmask & LUA_MASKCALL) {
            L->savedpc++;  // hooks assume that pc is already incremented
            callHook(L, LUA_HOOKCALL, -1);
            L->savedpc--;
        }
        return PCRLUA;
    }
    checkStack(L, LUA_MINSTACK);
    CallInfo* ci = incCI(L);
    ci->func = restorestack(L, funcr);
    L->base = ci->base = ci->func + 1;
    ci->top = L->top + LUA_MINSTACK;
    ci->nresults = nresults;
    ci->tailcalls = 0;
    ci->savedpc = nullptr;
    if (L->hookmask & LUA_MASKCALL) callHook(L, LUA_HOOKCALL, -1);
    int n = (*static_cast<CClosure*>(curr_func(L))->f)(L);
    if (n < 0) return PCRYIELD;
    postCall(L, L->top - n);
    return PCRC;
}

int postCall(lua_State* L, TValue* firstResult) {
    if (L->hookmask & LUA_MASKRET) firstResult = callRetHooks(L, firstResult);
    CallInfo* ci = L->ci--;
    TValue* res = ci->func;
    int wanted = ci->nresults;
    L->base = (ci - 1)->base;
    L->savedpc = (ci - 1)->savedpc;
    int i;
    for (i = wanted; i != 0 && firstResult < L->top; i--) setobj(res++, firstResult++);
    while (i-- > 0) setnilvalue(res++);
    L->top = res;
    return wanted - LUA_MULTRET;
}

void call(lua_State* L, TValue* func, int nResults) {
    if (++L->nCcalls >= LUAI_MAXCCALLS) {
        if (L->nCcalls == LUAI_MAXCCALLS)
            runError(L, "C stack overflow");
        else if (L->nCcalls >= (LUAI_MAXCCALLS + (LUAI_MAXCCALLS >> 3)))
            throwStatus(L, LUA_ERRERR);  // error while handling the stack error
    }
    if (preCall(L, func, nResults) == PCRLUA) execute(L, 1);
    L->nCcalls--;
    checkGC(L);
}

int protectedCall(lua_State* L, ProtectedFn func, void* u, ptrdiff_t old_top, ptrdiff_t ef) {
    unsigned short oldnCcalls = L->nCcalls;
    ptrdiff_t old_ci = saveci(L, L->ci);
    lu_byte old_allowhooks = L->allowhook;
    ptrdiff_t old_errfunc = L->errfunc;
    L->errfunc = ef;
    int status = protectedRun(L, func, u);
    if (status != 0) {
        TValue* oldtop = restorestack(L, old_top);
        closeUpvals(L, oldtop);
        setErrorObj(L, status, oldtop);
        L->nCcalls = oldnCcalls;
        L->ci = restoreci(L, old_ci);
        L->base = L->ci->base;
        L->savedpc = L->ci->savedpc;
        L->allowhook = old_allowhooks;
        restoreStackLimit(L);
    }
    L->errfunc = old_errfunc;
    return status;
}

namespace {

void resumeStep(lua_State* L, void* ud) {
    TValue* firstArg = static_cast<TValue*>(ud);
    CallInfo* ci = L->ci;
    if (L->status == 0) {  // start the coroutine
        if (preCall(L, firstArg - 1, LUA_MULTRET) != PCRLUA) return;
    } else {  // resume from a yield
        L->status = 0;
        if (!isLua(ci)) {  // yielded by a C function: its results are the resume's arguments
            if (postCall(L, firstArg)) L->top = L->ci->top;
        } else {  // yielded inside a hook
            L->base = L->ci->base;
        }
    }
    execute(L, static_cast<int>(L->ci - L->base_ci));
}

// Leaves msg on the thread's stack; the thread runs no protected code here, so a failure to
// make the text leaves the memory error's text instead.
int resumeError(lua_State* L, const char* msg) {
    L->top = L->ci->base;
    pushMessageOrMemoryError(L, msg);
    return LUA_ERRRUN;
}

struct SParser {
    Zio* z;
    Mbuffer buff;
    const char* name;
};

void parseStep(lua_State* L, void* ud) {
    auto* p = static_cast<SParser*>(ud);
    int c = lookaheadZio(p->z);
    checkGC(L);
    Proto* tf = (c == LUA_SIGNATURE[0]) ? undumpChunk(L, p->z, &p->buff, p->name)
                                        : compileChunk(L, p->z, &p->buff, p->name);
    auto* cl = static_cast<LClosure*>(newLClosure(L, tf->nups, hvalue(gt(L))));
    cl->p = tf;
    for (int i = 0; i < tf->nups; i++)  // fresh closed upvalues holding nil
        cl->upvals[i] = newUpval(L);
    setclvalue(L->top, cl);
    incrTop(L);
}

}  // namespace

int protectedParser(lua_State* L, Zio* z, const char* name) {
    SParser p;
    p.z = z;
    p.name = name;
    int status = protectedCall(L, parseStep, &p, savestack(L, L->top), L->errfunc);
    freeBuffer(L, &p.buff);
    return status;
}

}  // namespace script

using namespace script;

LUA_API int lua_resume(lua_State* L, int nargs) {
    if (L->status != LUA_YIELD && (L->status != 0 || L->ci != L->base_ci))
        return resumeError(L, "cannot resume non-suspended coroutine");
    if (L->nCcalls >= LUAI_MAXCCALLS) return resumeError(L, "C stack overflow");
    L->baseCcalls = ++L->nCcalls;
    int status = protectedRun(L, resumeStep, L->top - nargs);
    if (status != 0) {                             // error?
        L->status = static_cast<lu_byte>(status);  // the coroutine is dead
        setErrorObj(L, status, L->top);
        L->ci->top = L->top;
    } else {
        status = L->status;
    }
    --L->nCcalls;
    return status;
}

LUA_API int lua_yield(lua_State* L, int nresults) {
    if (L->nCcalls > L->baseCcalls) runError(L, "attempt to yield across metamethod/C-call boundary");
    L->base = L->top - nresults;  // protect the results
    L->status = LUA_YIELD;
    return -1;
}
