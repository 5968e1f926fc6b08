// Making and closing states and threads.
#include "engine_script/state.h"

#include <new>

#include "engine_script/calls.h"
#include "engine_script/closure.h"
#include "engine_script/debug.h"
#include "engine_script/gc.h"
#include "engine_script/memory.h"
#include "engine_script/stringtable.h"
#include "engine_script/table.h"

namespace script {

// Builds and tears down interpreter states and their threads. lua_newstate takes one block for the
// global state and the main thread, sets the plain fields, then runs the allocating steps under
// protectedRun so that closeState can undo a failure. newThread adds threads that share the global
// state but own their stack and call records. lua_close runs finalizers before closeState releases
// the memory.
const char* const kReservedWords[kNumReserved] = {
    "and",   "break", "do",  "else", "elseif", "end",    "false", "for",  "function", "if",   "in",
    "local", "nil",   "not", "or",   "repeat", "return", "then",  "true", "until",    "while"};

namespace {

// The main thread and the global state, allocated as one block.
struct LG {
    // Must stay the first member: closeState casts the lua_State pointer back to LG to free the
    // whole block.
    lua_State l;
    GlobalState g;
};

void stackInit(lua_State* L1, lua_State* L) {
    // call records
    L1->base_ci = newVector<CallInfo>(L, BASIC_CI_SIZE);
    L1->ci = L1->base_ci;
    // Set before the next allocation, so that if that one fails freeStack still releases the
    // records with their right size.
    L1->size_ci = BASIC_CI_SIZE;
    L1->end_ci = L1->base_ci + L1->size_ci - 1;
    // the value stack
    L1->stack = newVector<TValue>(L, BASIC_STACK_SIZE + EXTRA_STACK);
    L1->stacksize = BASIC_STACK_SIZE + EXTRA_STACK;
    for (int i = 0; i < L1->stacksize; i++) setnilvalue(&L1->stack[i]);
    L1->top = L1->stack;
    // The last EXTRA_STACK (5) slots stay beyond this limit, which equals stack + BASIC_STACK_SIZE
    // - 1.
    L1->stack_last = L1->stack + (L1->stacksize - EXTRA_STACK) - 1;
    // the first call record: a nil function slot, base after it
    L1->ci->func = L1->top;
    setnilvalue(L1->top++);
    L1->base = L1->ci->base = L1->top;
    L1->ci->top = L1->top + LUA_MINSTACK;
    L1->ci->savedpc = nullptr;
    L1->ci->nresults = 0;
    L1->ci->tailcalls = 0;
}

void freeStack(lua_State* L, lua_State* L1) {
    freeVector(L, L1->base_ci, static_cast<size_t>(L1->size_ci));
    freeVector(L, L1->stack, static_cast<size_t>(L1->stacksize));
    L1->base_ci = nullptr;
    L1->stack = nullptr;
    L1->size_ci = 0;
    L1->stacksize = 0;
}

// Allocates nothing. The null pointers and zero sizes let closeState and freeThread work on a
// thread whose stackInit failed or never ran.
void preinitState(lua_State* L, GlobalState* g) {
    L->l_G = g;
    L->stack = nullptr;
    L->stacksize = 0;
    L->errorJmp = nullptr;
    L->hook = nullptr;
    L->hookmask = 0;
    L->basehookcount = 0;
    L->allowhook = 1;
    L->hookcount = 0;
    L->openupval = nullptr;
    L->size_ci = 0;
    L->nCcalls = L->baseCcalls = 0;
    L->status = 0;
    L->base_ci = L->ci = nullptr;
    L->end_ci = nullptr;
    L->savedpc = nullptr;
    L->errfunc = 0;
    L->top = L->base = L->stack_last = nullptr;
    L->gclist = nullptr;
    setnilvalue(gt(L));
    setnilvalue(&L->env);
}

TString* fixedString(lua_State* L, const char* s) {
    TString* ts = newString(L, s);
    fixString(ts);
    return ts;
}

// Runs under protectedRun, with L as both the thread being set up and the one that allocates.
void openState(lua_State* L, void*) {
    GlobalState* g = G(L);
    stackInit(L, L);
    sethvalue(gt(L), newTable(L, 0, 2));
    sethvalue(registry(L), newTable(L, 0, 2));
    // The table needs its slots before the first strings are made below.
    resizeStringTable(L, MINSTRTABSIZE);
    initEventNames(L);
    // The index is the array position plus one, so "and" gets 1 and "while" gets 21; reordering
    // the array changes these values.
    for (int i = 0; i < kNumReserved; i++)
        fixedString(L, kReservedWords[i])->reserved = static_cast<lu_byte>(i + 1);
    g->memerrmsg = fixedString(L, "not enough memory");
    g->errerrmsg = fixedString(L, "error in error handling");
    // The first threshold is four times the setup's own use: 10 KB in use gives 40 KB.
    g->GCthreshold = 4 * g->totalbytes;
}

// Also cleans up after a failed openState, hence the null checks. Open upvalues point into the
// stack, so they are closed while it still exists.
void closeState(lua_State* L) {
    GlobalState* g = G(L);
    if (L->stack != nullptr) closeUpvals(L, L->stack);
    freeAllObjects(L);
    if (g->strt.strings != nullptr) freeBlock(L, g->strt.strings, stringTableBytes(g->strt.size));
    freeBuffer(L, &g->buff);
    freeStack(L, L);
    // Copied out first, because the allocator and its data are stored inside the block about to be
    // freed.
    lua_Alloc f = g->frealloc;
    void* ud = g->ud;
    LG* lg = reinterpret_cast<LG*>(L);
    lg->~LG();
    f(ud, lg, sizeof(LG), 0);
}

// Gives callGCTM the signature that protectedRun expects.
void callAllGCTM(lua_State* L, void*) {
    callGCTM(L);
}

}  // namespace

lua_State* newThread(lua_State* L) {
    void* block = reallocBlock(L, nullptr, 0, sizeof(lua_State));
    lua_State* L1 = new (block) lua_State();
    linkObject(L, L1, LUA_TTHREAD);
    // Comes before stackInit, which may fail: the thread is already linked, so its fields must be
    // valid by then.
    preinitState(L1, G(L));
    stackInit(L1, L);  // a failure leaves a linked thread without a stack, which the collector frees
    setobj(gt(L1), gt(L));
    L1->hookmask = L->hookmask;
    L1->basehookcount = L->basehookcount;
    L1->hook = L->hook;
    // Starts a full count instead of taking over what remains of L's.
    L1->hookcount = L1->basehookcount;
    return L1;
}

void freeThread(lua_State* L, lua_State* L1) {
    if (L1->stack != nullptr) closeUpvals(L1, L1->stack);
    freeStack(L, L1);
    // Pairs with the placement new in newThread, as the memory came from reallocBlock.
    L1->~lua_State();
    freeBlock(L, L1, sizeof(lua_State));
}

}  // namespace script

using namespace script;

LUA_API lua_State* lua_newstate(lua_Alloc f, void* ud) {
    void* block = f(ud, nullptr, 0, sizeof(LG));
    if (block == nullptr) return nullptr;
    LG* lg = new (block) LG();
    lua_State* L = &lg->l;
    GlobalState* g = &lg->g;
    L->next = nullptr;
    L->tt = LUA_TTHREAD;
    g->currentwhite = bitmask(WHITE0BIT) | bitmask(FIXEDBIT);
    L->marked = luaC_white(g) | bitmask(FIXEDBIT) | bitmask(SFIXEDBIT);
    preinitState(L, g);
    g->frealloc = f;
    g->ud = ud;
    g->mainthread = L;
    // A head linked to itself is the empty circular list.
    g->uvhead.u.l.prev = &g->uvhead;
    g->uvhead.u.l.next = &g->uvhead;
    g->GCthreshold = 0;  // no collection while the state is set up
    g->strt.size = 0;
    g->strt.nuse = 0;
    g->strt.strings = nullptr;
    g->strt.ctrl = nullptr;
    g->strt.nremoved = 0;
    setnilvalue(registry(L));
    g->panic = nullptr;
    g->exceptionText = nullptr;
    g->gcstate = GCSpause;
    g->rootgc = L;
    g->strings = nullptr;
    g->sweepstr = &g->strings;
    g->sweepgc = &g->rootgc;
    g->gray = g->grayagain = g->weak = nullptr;
    g->tmudata = nullptr;
    // The block came straight from f, so its size is entered by hand.
    g->totalbytes = sizeof(LG);
    g->estimate = 0;
    g->gcpause = 200;
    g->gcstepmul = 200;
    g->gcdept = 0;
    g->memerrmsg = g->errerrmsg = nullptr;
    g->protectedRuns = 0;
    for (int i = 0; i < kNumTags; i++) g->mt[i] = nullptr;
    for (int i = 0; i < TM_N; i++) g->tmname[i] = nullptr;
    // The fields closeState reads were set above, so it can run however far openState got.
    if (protectedRun(L, openState, nullptr) != 0) {
        closeState(L);
        return nullptr;
    }
    return L;
}

LUA_API void lua_close(lua_State* L) {
    L = G(L)->mainthread;  // only the main thread can be closed
    closeUpvals(L, L->stack);
    separateUdata(L, true);  // every userdata with __gc, reachable or not
    L->errfunc = 0;
    do {  // repeat until no finalizer fails
        // An error can leave the thread deep in calls, so each attempt starts again from the first
        // call record with an empty frame and reset C call counts.
        L->ci = L->base_ci;
        L->base = L->top = L->ci->base;
        L->nCcalls = L->baseCcalls = 0;
    } while (protectedRun(L, callAllGCTM, nullptr) != 0);
    closeState(L);
}
