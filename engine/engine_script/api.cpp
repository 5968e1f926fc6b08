// The C API: stack access, pushes, tables, calls, loading, collection control.
#include <string.h>

#include "engine_script/aux_lib.h"
#include "engine_script/calls.h"
#include "engine_script/chunk.h"
#include "engine_script/closure.h"
#include "engine_script/debug.h"
#include "engine_script/gc.h"
#include "engine_script/memory.h"
#include "engine_script/stringtable.h"
#include "engine_script/table.h"
#include "engine_script/vm.h"

using namespace script;

namespace {

// Lets C code work on interpreter values through the stack of a lua_State. Functions here resolve
// an index with index2adr, read or write the slots around L->top, and then move the top to match
// what they popped or pushed. A slot that does not exist resolves to the shared nil object, and
// its address is what separates "none" from a real nil. Where an object is created, a collection
// step usually runs first, because the new object is unreachable until it is on the stack. Stores
// into heap objects are paired with a barrier for the incremental collector, and protected calls
// keep stack positions as offsets because the stack can move.
constexpr lu_mem MAX_LUMEM = ~lu_mem(0) - 2;

// Stands for "no such slot". The cast only drops const so that the resolvers can return one
// pointer type; lua_replace compares against this address before it stores.
TValue* noValue() {
    return const_cast<TValue*>(nilObject());
}

// One more slot used; the stack grows before the spare slots run out, so a C function that
// pushes more than its guaranteed slots cannot write past the stack.
inline void apiIncrTop(lua_State* L) {
    // Growing may move the stack, so a pointer to a slot taken before a push must be recomputed
    // after it.
    L->top++;
    if (L->top >= L->stack_last) growStack(L, LUA_MINSTACK);
}

// At the base call level there is no function, so curr_func must not be used unless this holds.
bool hasRunningFunction(lua_State* L) {
    return L->ci != L->base_ci && ttisfunction(L->ci->func);
}

// The pseudo-indices: registry, environment, globals and upvalues.
__attribute__((noinline)) TValue* pseudoAdr(lua_State* L, int idx) {
    switch (idx) {
        case LUA_REGISTRYINDEX:
            return registry(L);
        case LUA_ENVIRONINDEX: {
            if (!hasRunningFunction(L)) return noValue();
            // A closure keeps its environment as a bare table pointer, so it is wrapped in the
            // thread's scratch slot. The next environment lookup overwrites that slot, and writing
            // to it does not change the closure.
            sethvalue(&L->env, curr_func(L)->env);
            return &L->env;
        }
        case LUA_GLOBALSINDEX:
            return gt(L);
        default: {
            // Repeats the upvalue test of index2adr, so this function also gives the right answer
            // when that fast path falls through.
            if (!hasRunningFunction(L)) return noValue();
            Closure* func = curr_func(L);
            // Upvalue indices count down from LUA_GLOBALSINDEX: one below it is upvalue 1, which
            // sits in upvalue[0].
            idx = LUA_GLOBALSINDEX - idx;
            if (func->isC && idx <= func->nupvalues) return &static_cast<CClosure*>(func)->upvalue[idx - 1];
            return noValue();
        }
    }
}

// Stack indices and the upvalues of a running C function are resolved inline: every library call
// goes through here for each argument, and iterators such as gmatch's keep their state in upvalues.
inline TValue* index2adr(lua_State* L, int idx) {
    // Index 1 is L->base itself. Anything at or past the top is reported as missing rather than
    // read.
    if (idx > 0) {
        TValue* o = L->base + (idx - 1);
        return (o >= L->top) ? noValue() : o;
    }
    // Counts back from the top, so -1 is the last value. There is no lower bound check: the caller
    // must stay inside its own frame.
    if (idx > LUA_REGISTRYINDEX) return L->top + idx;
    if (idx < LUA_GLOBALSINDEX && hasRunningFunction(L)) {
        Closure* func = curr_func(L);
        int n = LUA_GLOBALSINDEX - idx;
        if (func->isC && n <= func->nupvalues) return &static_cast<CClosure*>(func)->upvalue[n - 1];
    }
    return pseudoAdr(L, idx);
}

// Gives new C closures and userdata their environment: they inherit that of the function that
// creates them.
Table* getCurrEnv(lua_State* L) {
    if (!hasRunningFunction(L)) return hvalue(gt(L));  // no function running: the globals
    return curr_func(L)->env;
}

// With LUA_MULTRET the number of results is not known beforehand and may reach past the frame's
// limit, so the limit is raised to cover them.
void adjustResults(lua_State* L, int nres) {
    if (nres == LUA_MULTRET && L->top >= L->ci->top) L->ci->top = L->top;
}

// Packs the arguments of a call, since protectedCall hands its callback a single pointer.
struct CallS {
    TValue* func;
    int nresults;
};

// Runs inside protectedCall, so an error raised by the called function unwinds to there.
void fCall(lua_State* L, void* ud) {
    auto* c = static_cast<CallS*>(ud);
    call(L, c->func, c->nresults);
}

struct CCallS {
    lua_CFunction func;
    void* ud;
};

// Builds the closure inside the protected call, so that running out of memory here is caught like
// an error in the function itself.
void fCCall(lua_State* L, void* ud) {
    auto* c = static_cast<CCallS*>(ud);
    auto* cl = static_cast<CClosure*>(newCClosure(L, 0, getCurrEnv(L)));
    cl->f = c->func;
    setclvalue(L->top, cl);
    apiIncrTop(L);
    setpvalue(L->top, c->ud);
    apiIncrTop(L);
    // The closure is two below the top with ud as its only argument. The address is worked out
    // after both pushes because either may move the stack. Results are discarded.
    call(L, L->top - 2, 0);
}

// Finds upvalue n, counted from 1, and points *val at its storage. Null means there is no such
// upvalue and *val is left unset.
const char* auxUpvalue(TValue* fi, int n, TValue** val) {
    if (!ttisfunction(fi)) return nullptr;
    Closure* f = clvalue(fi);
    if (f->isC) {
        if (!(1 <= n && n <= f->nupvalues)) return nullptr;
        *val = &static_cast<CClosure*>(f)->upvalue[n - 1];
        // C upvalues have no names. The empty string still tells the caller that the upvalue
        // exists.
        return "";
    }
    auto* l = static_cast<LClosure*>(f);
    Proto* p = l->p;
    // A slot within range can still be empty in the closure, so it is tested before it is
    // followed.
    if (!(1 <= n && n <= p->sizeupvalues) || l->upvals[n - 1] == nullptr) return nullptr;
    *val = l->upvals[n - 1]->v;
    return p->upvalues[n - 1] ? p->upvalues[n - 1]->data() : "";
}

}  // namespace

// Hands back the previous handler, so a caller can chain to it or restore it.
LUA_API lua_CFunction lua_atpanic(lua_State* L, lua_CFunction panicf) {
    lua_CFunction old = G(L)->panic;
    G(L)->panic = panicf;
    return old;
}

LUA_API lua_ExceptionText lua_setexceptiontext(lua_State* L, lua_ExceptionText f) {
    lua_ExceptionText old = G(L)->exceptionText;
    G(L)->exceptionText = f;
    return old;
}

LUA_API lua_State* lua_newthread(lua_State* L) {
    // Must precede newThread: the new thread is not reachable until it is stored in a stack slot.
    checkGC(L);
    lua_State* L1 = newThread(L);
    setthvalue(L->top, L1);
    apiIncrTop(L);
    // The stack slot is what keeps the thread alive. Once it is popped, the caller needs another
    // reference to it.
    return L1;
}

// --- Basic stack manipulation -----------------------------------------------------------------

LUA_API int lua_gettop(lua_State* L) {
    return static_cast<int>(L->top - L->base);
}

LUA_API void lua_settop(lua_State* L, int idx) {
    // Growing fills the new slots with nil, since they may hold leftovers from earlier use.
    // Shrinking just lowers the top.
    if (idx >= 0) {
        while (L->top < L->base + idx) setnilvalue(L->top++);
        L->top = L->base + idx;
    } else {
        // -1 leaves the top where it is and -2 pops one value.
        L->top += idx + 1;  // idx is negative
    }
}

// Closes the gap by moving the later values down one: a b c with index 1 becomes b c. The index
// must be a real stack slot, not a pseudo-index.
LUA_API void lua_remove(lua_State* L, int idx) {
    TValue* p = index2adr(L, idx);
    while (++p < L->top) setobj(p - 1, p);
    L->top--;
}

LUA_API void lua_insert(lua_State* L, int idx) {
    TValue* p = index2adr(L, idx);
    // Shifts upward starting from the top, using the free slot at L->top as scratch. For a b c and
    // index 1, c goes to the scratch slot, b and a move up, and the last copy puts c first: c a b.
    for (TValue* q = L->top; q > p; q--) setobj(q, q - 1);
    setobj(p, L->top);
}

LUA_API void lua_replace(lua_State* L, int idx) {
    // Has to come before the lookup result is used: with no running function there is no closure
    // whose environment could be set.
    if (idx == LUA_ENVIRONINDEX && !hasRunningFunction(L)) runError(L, "no calling environment");
    TValue* o = index2adr(L, idx);
    if (idx == LUA_ENVIRONINDEX) {
        Closure* func = curr_func(L);
        // Written to the closure directly, because the slot index2adr returned is only a copy of
        // the environment.
        func->env = hvalue(L->top - 1);
        barrier(L, func, L->top - 1);
    } else if (o != nilObject()) {
        // Reached only for a slot that exists, so a store to a missing index is dropped and never
        // overwrites the shared nil.
        setobj(o, L->top - 1);
        // An upvalue lives in a closure, which the collector may already have scanned, so the
        // store has to be reported to it.
        if (idx < LUA_GLOBALSINDEX)  // an upvalue
            barrier(L, curr_func(L), L->top - 1);
    }
    L->top--;
}

LUA_API void lua_pushvalue(lua_State* L, int idx) {
    setobj(L->top, index2adr(L, idx));
    apiIncrTop(L);
}

LUA_API int lua_checkstack(lua_State* L, int size) {
    // Refuses with 0 instead of raising an error when the frame would exceed LUAI_MAXCSTACK slots.
    if (size > LUAI_MAXCSTACK || (L->top - L->base + size) > LUAI_MAXCSTACK) return 0;
    if (size > 0) {
        checkStack(L, size);
        // Read again from L->top because checkStack may have moved the stack. The frame limit is
        // only ever raised here.
        if (L->ci->top < L->top + size) L->ci->top = L->top + size;
    }
    return 1;
}

// Moves n values between threads of the same global state and keeps their order.
LUA_API void lua_xmove(lua_State* from, lua_State* to, int n) {
    if (from == to) return;
    checkStack(to, n);
    // Lowering the top first makes from->top + i address the values bottom up. They stay intact
    // above the new top while they are copied.
    from->top -= n;
    for (int i = 0; i < n; i++) setobj(to->top++, from->top + i);
}

LUA_API void lua_setlevel(lua_State* from, lua_State* to) {
    // Carries the C call depth over, so that nesting through a coroutine counts toward the same
    // limit.
    to->nCcalls = from->nCcalls;
}

// --- Access functions ---------------------------------------------------------------------------

LUA_API int lua_type(lua_State* L, int idx) {
    TValue* o = index2adr(L, idx);
    // Compares addresses, not types: a slot that holds nil gives LUA_TNIL, a missing one
    // LUA_TNONE.
    return (o == nilObject()) ? LUA_TNONE : ttype(o);
}

LUA_API const char* lua_typename(lua_State*, int t) {
    // LUA_TNONE is negative and cannot index the name table.
    return (t == LUA_TNONE) ? "no value" : kTypeNames[t];
}

LUA_API int lua_iscfunction(lua_State* L, int idx) {
    TValue* o = index2adr(L, idx);
    return ttisfunction(o) && clvalue(o)->isC;
}

// Strings that convert, such as "10", count as numbers. The converted value goes into a local, so
// the stack slot keeps its string.
LUA_API int lua_isnumber(lua_State* L, int idx) {
    TValue n;
    return toNumber(index2adr(L, idx), &n) != nullptr;
}

LUA_API int lua_isstring(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    // Numbers qualify because lua_tolstring can convert them.
    return t == LUA_TSTRING || t == LUA_TNUMBER;
}

LUA_API int lua_isuserdata(lua_State* L, int idx) {
    TValue* o = index2adr(L, idx);
    return ttisuserdata(o) || ttislightuserdata(o);
}

LUA_API int lua_rawequal(lua_State* L, int index1, int index2) {
    TValue* o1 = index2adr(L, index1);
    TValue* o2 = index2adr(L, index2);
    // A missing operand makes the result 0, even when both are missing.
    return (o1 == nilObject() || o2 == nilObject()) ? 0 : rawEqualObj(o1, o2);
}

// Unlike lua_rawequal this may run an __eq metamethod, so it can call script code and raise
// errors.
LUA_API int lua_equal(lua_State* L, int index1, int index2) {
    TValue* o1 = index2adr(L, index1);
    TValue* o2 = index2adr(L, index2);
    return (o1 == nilObject() || o2 == nilObject()) ? 0 : equalObj(L, o1, o2);
}

LUA_API int lua_lessthan(lua_State* L, int index1, int index2) {
    TValue* o1 = index2adr(L, index1);
    TValue* o2 = index2adr(L, index2);
    return (o1 == nilObject() || o2 == nilObject()) ? 0 : lessThan(L, o1, o2);
}

LUA_API lua_Number lua_tonumber(lua_State* L, int idx) {
    TValue n;
    const TValue* o = toNumber(index2adr(L, idx), &n);
    // 0 is returned both for a real zero and for a value that does not convert. Callers that care
    // ask lua_isnumber as well.
    return o ? nvalue(o) : 0;
}

LUA_API lua_Integer lua_tointeger(lua_State* L, int idx) {
    TValue n;
    const TValue* o = toNumber(index2adr(L, idx), &n);
    return o ? number2integer(nvalue(o)) : 0;
}

LUA_API int lua_toboolean(lua_State* L, int idx) {
    // Only nil and false are false; 0 and the empty string are true. A missing slot reads as nil
    // and so gives 0.
    return !l_isfalse(index2adr(L, idx));
}

LUA_API const char* lua_tolstring(lua_State* L, int idx, size_t* len) {
    TValue* o = index2adr(L, idx);
    if (!ttisstring(o)) {
        // Conversion happens in place: a number in the slot becomes a string. Doing this to a key
        // during a lua_next traversal would confuse the next step.
        if (!toString(L, o)) {  // not convertible
            if (len != nullptr) *len = 0;
            return nullptr;
        }
        // Safe for the new string only at this point, since it now sits in its stack slot.
        checkGC(L);
        o = index2adr(L, idx);  // the collector may have moved the stack
    }
    if (len != nullptr) *len = rawtsvalue(o)->len;
    // Points into the string object, so it is valid only while that string stays reachable.
    return svalue(o);
}

LUA_API size_t lua_objlen(lua_State* L, int idx) {
    TValue* o = index2adr(L, idx);
    switch (ttype(o)) {
        case LUA_TSTRING:
            return rawtsvalue(o)->len;
        case LUA_TUSERDATA:
            return rawuvalue(o)->len;
        case LUA_TTABLE:
            // No __len metamethod is consulted. For an array with holes the result may be any
            // border.
            return static_cast<size_t>(tableLength(hvalue(o)));
        case LUA_TNUMBER:
            // Like lua_tolstring, this turns the number in the slot into a string in order to
            // measure it.
            return toString(L, o) ? rawtsvalue(o)->len : 0;
        default:
            return 0;
    }
}

LUA_API lua_CFunction lua_tocfunction(lua_State* L, int idx) {
    TValue* o = index2adr(L, idx);
    return (ttisfunction(o) && clvalue(o)->isC) ? static_cast<CClosure*>(clvalue(o))->f : nullptr;
}

LUA_API void* lua_touserdata(lua_State* L, int idx) {
    TValue* o = index2adr(L, idx);
    switch (ttype(o)) {
        case LUA_TUSERDATA:
            // Full userdata gives the address of its block, light userdata the pointer it holds.
            return rawuvalue(o)->payload();
        case LUA_TLIGHTUSERDATA:
            return pvalue(o);
        default:
            return nullptr;
    }
}

LUA_API lua_State* lua_tothread(lua_State* L, int idx) {
    TValue* o = index2adr(L, idx);
    return ttisthread(o) ? thvalue(o) : nullptr;
}

// Meant for identity and printing. Strings, numbers and other types without a case here give null.
LUA_API const void* lua_topointer(lua_State* L, int idx) {
    TValue* o = index2adr(L, idx);
    switch (ttype(o)) {
        case LUA_TTABLE:
        case LUA_TFUNCTION:
        case LUA_TTHREAD:
            return gcvalue(o);
        case LUA_TUSERDATA:
        case LUA_TLIGHTUSERDATA:
            return lua_touserdata(L, idx);
        default:
            return nullptr;
    }
}

// --- Push functions -----------------------------------------------------------------------------

LUA_API void lua_pushnil(lua_State* L) {
    setnilvalue(L->top);
    apiIncrTop(L);
}

LUA_API void lua_pushnumber(lua_State* L, lua_Number n) {
    setnvalue(L->top, n);
    apiIncrTop(L);
}

LUA_API void lua_pushinteger(lua_State* L, lua_Integer n) {
    // The language has one number type, so the integer is stored as lua_Number.
    setnvalue(L->top, static_cast<lua_Number>(n));
    apiIncrTop(L);
}

LUA_API void lua_pushlstring(lua_State* L, const char* s, size_t len) {
    // Before the string is made, because a string not yet on the stack could be collected.
    checkGC(L);
    setsvalue(L->top, newLString(L, s, len));
    apiIncrTop(L);
}

// Pushes n strings in two passes per batch: hash and prefetch first, then intern, so that the
// waits for string table memory overlap. The source bytes must stay valid through the collection
// steps in between.
void script_lib::pushStrings(lua_State* L, int n, const char* const* s, const size_t* l) {
    constexpr int kBatch = 8;
    for (int first = 0; first < n; first += kBatch) {
        // For n = 19 the batches are 8, 8 and 3.
        int m = n - first < kBatch ? n - first : kBatch;
        lu_int32 h[kBatch];
        for (int i = 0; i < m; i++) {
            // An entry of length zero may have a null pointer, so the literal stands in for it.
            h[i] = stringHash(l[first + i] == 0 ? "" : s[first + i], l[first + i]);
            prefetchStringHash(G(L), h[i]);
        }
        for (int i = 0; i < m; i++) {
            checkGC(L);  // as each push would
            const char* str = l[first + i] == 0 ? "" : s[first + i];
            // The hash depends on the bytes and length alone, so it still holds after the
            // collection step above.
            setsvalue(L->top, newHashedLString(L, str, l[first + i], h[i]));
            apiIncrTop(L);
        }
    }
}

void script_lib::pushFilledString(lua_State* L, size_t l, StringFill fill, void* ud) {
    checkGC(L);
    StringBuilder sb;
    // The callback writes the l bytes straight into the builder's storage, and the string is taken
    // only once it has returned.
    fill(L, sb.open(L, l), ud);
    setsvalue(L->top, sb.finish());
    apiIncrTop(L);
}

// Fast path for joining elements first to last when all are strings in the array part. False means
// nothing was pushed, so the caller can fall back to the general path. Expects first <= last.
bool script_lib::concatArrayStrings(lua_State* L, int idx, int first, int last, const char* sep, size_t lsep) {
    checkGC(L);  // first: no collection step, and so no finalizer, may run from here on
    Table* t = hvalue(index2adr(L, idx));
    if (first < 1 || last > t->sizearray) return false;
    // Element numbers start at 1: for first 3 and last 5, a points at array[2] and n is 3.
    const TValue* a = t->array + (first - 1);
    size_t n = static_cast<size_t>(last - first) + 1;
    constexpr size_t kAhead = 8;  // strings are fetched this far ahead, so that their misses overlap
    size_t total = 0;
    for (size_t i = 0; i < n; i++) {
        // The type test is needed because this element has not been checked yet; a non-string has
        // no string pointer to fetch.
        if (i + kAhead < n && ttisstring(&a[i + kAhead])) __builtin_prefetch(rawtsvalue(&a[i + kAhead]));
        // Numbers are refused too, as they would need converting.
        if (!ttisstring(&a[i])) return false;
        size_t l = rawtsvalue(&a[i])->len;
        // Compares by subtraction, since total + l could wrap around.
        if (l > kMaxSizeT - total) return false;  // the general path raises the length error
        total += l;
    }
    // There are n - 1 separators. Dividing the remaining room avoids overflow in the product.
    if (lsep != 0 && n - 1 > (kMaxSizeT - total) / lsep) return false;
    total += lsep * (n - 1);
    StringBuilder sb;
    char* out = sb.open(L, total);
    for (size_t i = 0; i < n; i++) {
        // No type test here: the first loop returned unless each element was a string.
        if (i + kAhead < n) __builtin_prefetch(rawtsvalue(&a[i + kAhead]));
        const TString* ts = rawtsvalue(&a[i]);
        memcpy(out, ts->data(), ts->len);
        out += ts->len;
        // The separator goes between elements, not after the last one.
        if (i + 1 < n) {
            memcpy(out, sep, lsep);
            out += lsep;
        }
    }
    setsvalue(L->top, sb.finish());
    apiIncrTop(L);
    return true;
}

LUA_API void lua_pushstring(lua_State* L, const char* s) {
    // A null pointer becomes nil instead of reaching strlen.
    if (s == nullptr)
        lua_pushnil(L);
    else
        lua_pushlstring(L, s, strlen(s));
}

LUA_API const char* lua_pushvfstring(lua_State* L, const char* fmt, va_list argp) {
    // The string is created inside pushVFString, so the collection step has to be taken here.
    checkGC(L);
    return pushVFString(L, fmt, argp);
}

LUA_API const char* lua_pushfstring(lua_State* L, const char* fmt, ...) {
    checkGC(L);
    va_list argp;
    va_start(argp, fmt);
    const char* ret = pushVFString(L, fmt, argp);
    va_end(argp);
    return ret;
}

LUA_API void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n) {
    checkGC(L);
    // The upvalues are still counted on the stack while the closure is allocated, which keeps them
    // reachable.
    auto* cl = static_cast<CClosure*>(newCClosure(L, n, getCurrEnv(L)));
    cl->f = fn;
    // The values stay in place above the lowered top. With n = 2 the loop copies upvalue[1], then
    // upvalue[0], and the closure takes the slot of the first.
    L->top -= n;
    while (n--) setobj(&cl->upvalue[n], L->top + n);
    setclvalue(L->top, cl);
    apiIncrTop(L);
}

LUA_API void lua_pushboolean(lua_State* L, int b) {
    setbvalue(L->top, (b != 0));  // ensure that true is 1
    apiIncrTop(L);
}

LUA_API void lua_pushlightuserdata(lua_State* L, void* p) {
    setpvalue(L->top, p);
    apiIncrTop(L);
}

LUA_API int lua_pushthread(lua_State* L) {
    setthvalue(L->top, L);
    apiIncrTop(L);
    // Tells whether L is the main thread.
    return (G(L)->mainthread == L);
}

// --- Get functions ------------------------------------------------------------------------------

LUA_API void lua_gettable(lua_State* L, int idx) {
    TValue* t = index2adr(L, idx);
    // The result overwrites the key in its slot, so the stack height does not change. An __index
    // metamethod may run.
    getTable(L, t, L->top - 1, L->top - 1);
}

LUA_API void lua_getfield(lua_State* L, int idx, const char* k) {
    TValue* t = index2adr(L, idx);
    TValue key;
    setsvalue(&key, newString(L, k));
    // The result goes to the free slot at the top and is counted only afterwards.
    getTable(L, t, &key, L->top);
    apiIncrTop(L);
}

LUA_API void lua_rawget(lua_State* L, int idx) {
    TValue* t = index2adr(L, idx);
    // The index must refer to a table: hvalue is used without a check, and metamethods are
    // bypassed.
    setobj(L->top - 1, tableGet(hvalue(t), L->top - 1));
}

LUA_API void lua_rawgeti(lua_State* L, int idx, int n) {
    TValue* o = index2adr(L, idx);
    setobj(L->top, tableGetInt(hvalue(o), n));
    apiIncrTop(L);
}

LUA_API void lua_createtable(lua_State* L, int narray, int nrec) {
    checkGC(L);
    sethvalue(L->top, newTable(L, narray, nrec));
    apiIncrTop(L);
}

LUA_API int lua_getmetatable(lua_State* L, int objindex) {
    const TValue* obj = index2adr(L, objindex);
    Table* mt;
    switch (ttype(obj)) {
        case LUA_TTABLE:
            mt = hvalue(obj)->metatable;
            break;
        case LUA_TUSERDATA:
            mt = rawuvalue(obj)->metatable;
            break;
        default:
            // Types other than tables and full userdata share one metatable per type.
            mt = G(L)->mt[ttype(obj)];
            break;
    }
    // Nothing is pushed in this case, so callers must not pop after a 0.
    if (mt == nullptr) return 0;
    sethvalue(L->top, mt);
    apiIncrTop(L);
    return 1;
}

LUA_API void lua_getfenv(lua_State* L, int idx) {
    TValue* o = index2adr(L, idx);
    switch (ttype(o)) {
        case LUA_TFUNCTION:
            sethvalue(L->top, clvalue(o)->env);
            break;
        case LUA_TUSERDATA:
            sethvalue(L->top, rawuvalue(o)->env);
            break;
        case LUA_TTHREAD:
            // A thread's environment is its table of globals.
            setobj(L->top, gt(thvalue(o)));
            break;
        default:
            // One value is pushed whatever the type, so the caller can pop without checking.
            setnilvalue(L->top);
            break;
    }
    apiIncrTop(L);
}

// --- Set functions ------------------------------------------------------------------------------

LUA_API void lua_settable(lua_State* L, int idx) {
    TValue* t = index2adr(L, idx);
    // Key and value stay on the stack during the store, because a __newindex metamethod may run.
    setTable(L, t, L->top - 2, L->top - 1);
    L->top -= 2;  // pop key and value
}

LUA_API void lua_setfield(lua_State* L, int idx, const char* k) {
    TValue* t = index2adr(L, idx);
    TValue key;
    setsvalue(&key, newString(L, k));
    setTable(L, t, &key, L->top - 1);
    L->top--;  // pop the value
}

LUA_API void lua_rawset(lua_State* L, int idx) {
    TValue* t = index2adr(L, idx);
    // tableSet finds or creates the slot for the key, and the value is then copied into it.
    setobj(tableSet(L, hvalue(t), L->top - 2), L->top - 1);
    // The collector may already have finished with this table, so it has to learn of the new
    // reference. The value is read from the stack, hence before the pop.
    barriert(L, hvalue(t), L->top - 1);
    L->top -= 2;
}

LUA_API void lua_rawseti(lua_State* L, int idx, int n) {
    TValue* o = index2adr(L, idx);
    setobj(tableSetInt(L, hvalue(o), n), L->top - 1);
    barriert(L, hvalue(o), L->top - 1);
    L->top--;
}

LUA_API int lua_setmetatable(lua_State* L, int objindex) {
    TValue* obj = index2adr(L, objindex);
    // nil on the top removes the metatable. There is then no new reference and no barrier is
    // needed.
    Table* mt = ttisnil(L->top - 1) ? nullptr : hvalue(L->top - 1);
    switch (ttype(obj)) {
        case LUA_TTABLE:
            hvalue(obj)->metatable = mt;
            if (mt) objbarriert(L, hvalue(obj), mt);
            break;
        case LUA_TUSERDATA:
            rawuvalue(obj)->metatable = mt;
            if (mt) objbarrier(L, rawuvalue(obj), mt);
            break;
        default:
            // Affects all values of that type, not only this one.
            G(L)->mt[ttype(obj)] = mt;
            break;
    }
    L->top--;
    return 1;
}

LUA_API int lua_setfenv(lua_State* L, int idx) {
    TValue* o = index2adr(L, idx);
    int res = 1;
    switch (ttype(o)) {
        case LUA_TFUNCTION:
            clvalue(o)->env = hvalue(L->top - 1);
            break;
        case LUA_TUSERDATA:
            rawuvalue(o)->env = hvalue(L->top - 1);
            break;
        case LUA_TTHREAD:
            sethvalue(gt(thvalue(o)), hvalue(L->top - 1));
            break;
        default:
            res = 0;
            break;
    }
    // Only when something was stored: for other types gcvalue would not apply.
    if (res) objbarrier(L, gcvalue(o), hvalue(L->top - 1));
    // The table is popped even when the result is 0.
    L->top--;
    return res;
}

// --- Load and call ------------------------------------------------------------------------------

LUA_API void lua_call(lua_State* L, int nargs, int nresults) {
    // The function lies below its arguments: with two arguments it is three below the top. An
    // error is not caught here and passes to the enclosing protected call.
    TValue* func = L->top - (nargs + 1);
    call(L, func, nresults);
    adjustResults(L, nresults);
}

LUA_API int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc) {
    ptrdiff_t func = 0;
    // Saved as an offset because the stack may be reallocated during the call. 0 means no handler.
    if (errfunc != 0) func = savestack(L, index2adr(L, errfunc));
    CallS c;
    c.func = L->top - (nargs + 1);  // the function to be called
    c.nresults = nresults;
    // The saved position of the function is where the stack is cut back after an error.
    int status = protectedCall(L, fCall, &c, savestack(L, c.func), func);
    adjustResults(L, nresults);
    return status;
}

LUA_API int lua_cpcall(lua_State* L, lua_CFunction func, void* ud) {
    CCallS c;
    c.func = func;
    c.ud = ud;
    // Nothing has been pushed yet, so the current top is the level to return to on failure.
    return protectedCall(L, fCCall, &c, savestack(L, L->top), 0);
}

LUA_API int lua_load(lua_State* L, lua_Reader reader, void* data, const char* chunkname) {
    if (!chunkname) chunkname = "?";
    Zio z;
    initZio(L, &z, reader, data);
    // Compiles without running. The function, or the error message on failure, is left on the
    // stack.
    return protectedParser(L, &z, chunkname);
}

LUA_API int lua_dump(lua_State* L, lua_Writer writer, void* data) {
    TValue* o = L->top - 1;
    // Only Lua functions have a prototype to write; for a C function or another value the result
    // is 1.
    if (ttisfunction(o) && !clvalue(o)->isC)
        return dumpFunction(L, static_cast<LClosure*>(clvalue(o))->p, writer, data, 0);
    return 1;
}

LUA_API int lua_status(lua_State* L) {
    return L->status;
}

// --- Garbage collection -------------------------------------------------------------------------

LUA_API int lua_gc(lua_State* L, int what, int data) {
    int res = 0;
    GlobalState* g = G(L);
    switch (what) {
        case LUA_GCSTOP:
            // A threshold this high is not reached by normal allocation, so automatic steps stop.
            g->GCthreshold = MAX_LUMEM;
            break;
        case LUA_GCRESTART:
            // The threshold equals current use, so collection becomes due again at once.
            g->GCthreshold = g->totalbytes;
            break;
        case LUA_GCCOLLECT:
            fullGC(L);
            break;
        case LUA_GCCOUNT:
            // Whole kilobytes; LUA_GCCOUNTB gives the rest. 5000 bytes read as 4 and 904.
            res = static_cast<int>(g->totalbytes >> 10);
            break;
        case LUA_GCCOUNTB:
            res = static_cast<int>(g->totalbytes & 0x3ff);
            break;
        case LUA_GCSTEP: {
            lu_mem a = static_cast<lu_mem>(data) << 10;
            // data is in kilobytes. Lowering the threshold by that much sets the amount of work,
            // and the clamp keeps the unsigned subtraction from wrapping.
            if (a <= g->totalbytes)
                g->GCthreshold = g->totalbytes - a;
            else
                g->GCthreshold = 0;
            // Steps until the threshold is above the bytes in use, or until a cycle ends, which is
            // reported as 1.
            while (g->GCthreshold <= g->totalbytes) {
                gcStep(L);
                if (g->gcstate == GCSpause) {  // end of cycle?
                    res = 1;
                    break;
                }
            }
            break;
        }
        case LUA_GCSETPAUSE:
            // The old setting is returned so that the caller can restore it.
            res = g->gcpause;
            g->gcpause = data;
            break;
        case LUA_GCSETSTEPMUL:
            res = g->gcstepmul;
            g->gcstepmul = data;
            break;
        default:
            res = -1;  // invalid option
    }
    return res;
}

// --- Miscellaneous ------------------------------------------------------------------------------

LUA_API int lua_error(lua_State* L) {
    // Does not return. The int result only lets a C function write "return lua_error(L)".
    errorMsg(L);
}

LUA_API int lua_next(lua_State* L, int idx) {
    TValue* t = index2adr(L, idx);
    // Starts from nil and replaces the key with the next one, its value just above. At the end the
    // key is popped, leaving the stack without either.
    int more = tableNext(L, hvalue(t), L->top - 1);
    if (more)
        apiIncrTop(L);
    else
        L->top -= 1;  // remove the key
    return more;
}

LUA_API void lua_concat(lua_State* L, int n) {
    if (n >= 2) {
        checkGC(L);
        // Passes the last operand as an offset from base. The result lands in the first operand's
        // slot: with five slots and n = 3 it is in slot 2, counted from 0, and the top drops by
        // two. For n = 1 the value stays as it is.
        concat(L, n, static_cast<int>(L->top - L->base) - 1);
        L->top -= (n - 1);
    } else if (n == 0) {  // push the empty string
        setsvalue(L->top, newLString(L, "", 0));
        apiIncrTop(L);
    }
}

LUA_API lua_Alloc lua_getallocf(lua_State* L, void** ud) {
    if (ud) *ud = G(L)->ud;
    return G(L)->frealloc;
}

// The new function will also have to resize and free blocks that the old one handed out.
LUA_API void lua_setallocf(lua_State* L, lua_Alloc f, void* ud) {
    G(L)->ud = ud;
    G(L)->frealloc = f;
}

LUA_API void* lua_newuserdata(lua_State* L, size_t size) {
    checkGC(L);
    // The block belongs to the userdata, so its address is good only while the userdata is
    // reachable.
    Udata* u = newUdata(L, size, getCurrEnv(L));
    setuvalue(L->top, u);
    apiIncrTop(L);
    return u->payload();
}

LUA_API const char* lua_getupvalue(lua_State* L, int funcindex, int n) {
    TValue* val;
    const char* name = auxUpvalue(index2adr(L, funcindex), n, &val);
    // Test the pointer, not the text: C upvalues report an empty name.
    if (name) {
        setobj(L->top, val);
        apiIncrTop(L);
    }
    return name;
}

LUA_API const char* lua_setupvalue(lua_State* L, int funcindex, int n) {
    TValue* val;
    TValue* fi = index2adr(L, funcindex);
    const char* name = auxUpvalue(fi, n, &val);
    if (name) {
        // The value is still readable just above the lowered top. If the upvalue does not exist,
        // nothing is popped.
        L->top--;
        setobj(val, L->top);
        barrier(L, clvalue(fi), L->top);
    }
    return name;
}
