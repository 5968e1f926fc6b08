// Closures, upvalues and prototypes.
#include "engine_script/closure.h"

#include "engine_script/gc.h"
#include "engine_script/memory.h"
#include "engine_script/state.h"

namespace script {

namespace {

// Allocates and links a closure of size bytes with the common fields set.
template <class T>
T* makeClosure(lua_State* L, size_t size, bool isC, int nelems, Table* e) {
    // Leaves the upvalue slots as raw memory although the object is already linked, so the callers
    // fill them before anything else can allocate.
    auto* c = static_cast<T*>(reallocBlock(L, nullptr, 0, size));
    linkObject(L, c, LUA_TFUNCTION);
    c->isC = isC ? 1 : 0;
    c->env = e;
    c->nupvalues = static_cast<lu_byte>(nelems);
    c->gclist = nullptr;
    return c;
}

}  // namespace

Closure* newCClosure(lua_State* L, int nelems, Table* e) {
    auto* c = makeClosure<CClosure>(L, sizeCClosure(nelems), true, nelems, e);
    c->f = nullptr;
    for (int i = 0; i < nelems; i++) setnilvalue(&c->upvalue[i]);
    return c;
}

Closure* newLClosure(lua_State* L, int nelems, Table* e) {
    auto* c = makeClosure<LClosure>(L, sizeLClosure(nelems), false, nelems, e);
    c->p = nullptr;  // the caller sets the prototype; the collector accepts it unset
    for (int i = 0; i < nelems; i++) c->upvals[i] = nullptr;
    return c;
}

void freeClosure(lua_State* L, Closure* c) {
    // The size is worked out again from nupvalues and must equal the one allocated, so that field
    // must not change during the closure's life.
    size_t size = c->isC ? sizeCClosure(c->nupvalues) : sizeLClosure(c->nupvalues);
    freeBlock(L, c, size);
}

UpVal* newUpval(lua_State* L) {
    auto* uv = static_cast<UpVal*>(reallocBlock(L, nullptr, 0, sizeof(UpVal)));
    linkObject(L, uv, LUA_TUPVAL);
    // A closed upvalue points v at its own storage; freeUpval tells open from closed by this.
    uv->v = &uv->u.value;
    setnilvalue(uv->v);
    return uv;
}

UpVal* findUpval(lua_State* L, TValue* level) {
    GlobalState* g = G(L);
    // The thread's list runs from the highest slot down, and pp tracks the link to change. With
    // slots 9, 5 and 2 open, asking for 6 passes 9, stops at 5 and inserts between them.
    GCObject** pp = &L->openupval;
    UpVal* p;
    while (*pp != nullptr && (p = static_cast<UpVal*>(*pp))->v >= level) {
        if (p->v == level) {
            if (isdead(g, p))  // dead but not yet collected: bring it back
                changewhite(p);
            return p;
        }
        pp = &p->next;
    }
    auto* uv = static_cast<UpVal*>(reallocBlock(L, nullptr, 0, sizeof(UpVal)));
    // linkObject is not used, because next chains an open upvalue into the thread's list until
    // closeUpvals hands it to linkUpval.
    uv->tt = LUA_TUPVAL;
    uv->marked = luaC_white(g);
    uv->v = level;
    uv->next = *pp;  // in the thread's list, sorted by slot
    *pp = uv;
    uv->u.l.prev = &g->uvhead;  // and at the head of the global list
    uv->u.l.next = g->uvhead.u.l.next;
    uv->u.l.next->u.l.prev = uv;
    g->uvhead.u.l.next = uv;
    return uv;
}

namespace {

void unlinkUpval(UpVal* uv) {
    // The list is circular through g->uvhead, so both neighbours exist and no end case is needed.
    uv->u.l.next->u.l.prev = uv->u.l.prev;
    uv->u.l.prev->u.l.next = uv->u.l.next;
}

}  // namespace

void freeUpval(lua_State* L, UpVal* uv) {
    if (uv->v != &uv->u.value)  // still open
        unlinkUpval(uv);
    freeBlock(L, uv, sizeof(UpVal));
}

void closeUpvals(lua_State* L, TValue* level) {
    GlobalState* g = G(L);
    UpVal* uv;
    // The descending order lets the loop stop at the first slot below level.
    while (L->openupval != nullptr && (uv = static_cast<UpVal*>(L->openupval))->v >= level) {
        L->openupval = uv->next;
        if (isdead(g, uv)) {
            // freeUpval takes it off the global list itself, since v still points into the stack.
            freeUpval(L, uv);
        } else {
            // Must come before the copy: the list links and the closed value share the storage of
            // u.
            unlinkUpval(uv);
            setobj(&uv->u.value, uv->v);
            uv->v = &uv->u.value;
            linkUpval(L, uv);
        }
    }
}

Proto* newProto(lua_State* L) {
    auto* f = static_cast<Proto*>(reallocBlock(L, nullptr, 0, sizeof(Proto)));
    linkObject(L, f, LUA_TPROTO);
    // Null arrays with zero sizes let a partly filled prototype be traversed or freed at any
    // moment.
    f->k = nullptr;
    f->sizek = 0;
    f->p = nullptr;
    f->sizep = 0;
    f->code = nullptr;
    f->sizecode = 0;
    f->sizelineinfo = 0;
    f->sizeupvalues = 0;
    f->nups = 0;
    f->upvalues = nullptr;
    f->numparams = 0;
    f->is_vararg = 0;
    f->maxstacksize = 0;
    f->lineinfo = nullptr;
    f->sizelocvars = 0;
    f->locvars = nullptr;
    f->linedefined = 0;
    f->lastlinedefined = 0;
    f->source = nullptr;
    f->gclist = nullptr;
    return f;
}

void freeProto(lua_State* L, Proto* f) {
    // Frees the arrays only; the nested prototypes and strings they refer to are collector objects
    // of their own. Each size must be the allocated capacity.
    freeVector(L, f->code, static_cast<size_t>(f->sizecode));
    freeVector(L, f->p, static_cast<size_t>(f->sizep));
    freeVector(L, f->k, static_cast<size_t>(f->sizek));
    freeVector(L, f->lineinfo, static_cast<size_t>(f->sizelineinfo));
    freeVector(L, f->locvars, static_cast<size_t>(f->sizelocvars));
    freeVector(L, f->upvalues, static_cast<size_t>(f->sizeupvalues));
    freeBlock(L, f, sizeof(Proto));
}

const char* getLocalName(const Proto* f, int local_number, int pc) {
    // Relies on locvars being ordered by startpc. With a live in [0,10), b in [2,5) and c in
    // [6,9), local 2 at pc 7 is c: a counts down to 1, b has ended, c reaches 0.
    for (int i = 0; i < f->sizelocvars && f->locvars[i].startpc <= pc; i++) {
        if (pc < f->locvars[i].endpc) {  // is variable active?
            local_number--;
            if (local_number == 0) return f->locvars[i].varname ? f->locvars[i].varname->data() : nullptr;
        }
    }
    return nullptr;
}

}  // namespace script
