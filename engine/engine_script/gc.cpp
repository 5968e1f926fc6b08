// Incremental mark-and-sweep collector. Phases: pause (mark roots), propagate (traverse gray
// objects; then the atomic step), sweep strings, sweep objects, finalize userdata.
#include "engine_script/gc.h"

#include <string.h>

#include "engine_script/calls.h"
#include "engine_script/closure.h"
#include "engine_script/memory.h"
#include "engine_script/stringtable.h"
#include "engine_script/table.h"

namespace script {

namespace {

// Reclaims interpreter memory in small steps that run between allocations. singlestep drives the
// cycle through gcstate: markroot fills the gray list, propagatemark empties it object by object,
// atomic completes the marking and flips the current white, the two sweeps free what still has the
// old white, and GCTM runs finalizers one at a time. Gray, grayagain and weak are lists threaded
// through one gclist field, so an object can be on only one of them at a time. Between steps the
// script keeps running, and the barriers repair the marks when a black object receives a white
// one. gcStep paces the work by bytes allocated, while fullGC runs a whole cycle at once.
constexpr lu_mem GCSTEPSIZE = 1024;
constexpr lu_mem GCSWEEPMAX = 40;
constexpr lu_mem GCSWEEPCOST = 10;
constexpr lu_mem GCFINALIZECOST = 100;
constexpr lu_mem MAX_LUMEM = ~lu_mem(0) - 2;

// Clears only the colour bits. The finalized and weak bits share the same byte and have to survive
// makewhite.
constexpr lu_byte maskmarks = static_cast<lu_byte>(~(bitmask(BLACKBIT) | WHITEBITS));

// Gives x the white in use now. After the flip in atomic this is the white that the sweep spares,
// so a swept survivor is ready for the next cycle.
inline void makewhite(GlobalState* g, GCObject* x) {
    x->marked = static_cast<lu_byte>((x->marked & maskmarks) | luaC_white(g));
}
inline void white2gray(GCObject* x) {
    x->marked &= static_cast<lu_byte>(~WHITEBITS);
}
inline void gray2black(GCObject* x) {
    x->marked |= bitmask(BLACKBIT);
}
inline void black2gray(GCObject* x) {
    x->marked &= static_cast<lu_byte>(~bitmask(BLACKBIT));
}
// A string refers to no other object, so it needs no list and no black state: losing its white
// bits is enough to survive the sweep.
inline void stringmark(TString* s) {
    s->marked &= static_cast<lu_byte>(~WHITEBITS);
}
inline bool isfinalized(const Udata* u) {
    return testbit(u->marked, FINALIZEDBIT);
}
inline void markfinalized(Udata* u) {
    u->marked |= bitmask(FINALIZEDBIT);
}

inline size_t sizeudata(const Udata* u) {
    return sizeof(Udata) + u->len;
}
// The extra byte is for the zero that ends the text.
inline size_t sizestring(const TString* s) {
    return sizeof(TString) + s->len + 1;
}

void reallymarkobject(GlobalState* g, GCObject* o);

inline void markvalue(GlobalState* g, const TValue* o) {
    if (iscollectable(o) && iswhite(gcvalue(o))) {
        if (ttisstring(o))  // the most common value, and a leaf: marked here without the call
            stringmark(rawtsvalue(o));
        else
            reallymarkobject(g, gcvalue(o));
    }
}
// The white test makes marking idempotent and ends cycles: an object that is already gray or black
// is not queued twice.
inline void markobject(GlobalState* g, GCObject* o) {
    if (iswhite(o)) reallymarkobject(g, o);
}

// Turns a white object gray and sees to its references. Closures, tables, threads and prototypes
// are only linked into the gray list for propagatemark, which keeps the recursion shallow on long
// chains. Userdata and upvalues have few references and are handled on the spot.
void reallymarkobject(GlobalState* g, GCObject* o) {
    // The colour changes before any reference is followed, so an object that reaches itself is
    // found non-white and is not entered again.
    white2gray(o);
    switch (o->tt) {
        case LUA_TSTRING:
            return;
        case LUA_TUSERDATA: {
            auto* u = static_cast<Udata*>(o);
            gray2black(o);  // userdata are never gray
            if (u->metatable) markobject(g, u->metatable);
            if (u->env) markobject(g, u->env);
            return;
        }
        case LUA_TUPVAL: {
            auto* uv = static_cast<UpVal*>(o);
            markvalue(g, uv->v);
            // A closed upvalue holds its own value, so v points into the upvalue itself. An open
            // one points into a thread's stack and stays gray. The barriers test for black, so
            // they ignore it, and remarkupvals reads the slot again in the atomic step.
            if (uv->v == &uv->u.value)  // closed?
                gray2black(o);          // open upvalues are never black
            return;
        }
        case LUA_TFUNCTION:
            static_cast<Closure*>(o)->gclist = g->gray;
            g->gray = o;
            break;
        case LUA_TTABLE:
            static_cast<Table*>(o)->gclist = g->gray;
            g->gray = o;
            break;
        case LUA_TTHREAD:
            reinterpret_cast<lua_State*>(o)->gclist = g->gray;
            g->gray = o;
            break;
        case LUA_TPROTO:
            static_cast<Proto*>(o)->gclist = g->gray;
            g->gray = o;
            break;
        default:
            break;
    }
}

void marktmu(GlobalState* g) {
    GCObject* u = g->tmudata;
    if (u) {
        // tmudata is the last element of a circular list. Stepping to next first starts at the
        // oldest entry and ends after the tail itself.
        do {
            u = u->next;
            makewhite(g, u);  // may be marked, if left from a previous collection
            reallymarkobject(g, u);
        } while (u != g->tmudata);
    }
}

void removeentry(Node* n) {
    if (iscollectable(key2tval(n))) gkey(n)->tt = LUA_TDEADKEY;  // the key may be collected; keep its place
}

// Marks what the table holds strongly and returns true when it is weak in keys or values. The
// caller then leaves it gray, and it waits on the weak list for cleartable.
bool traversetable(GlobalState* g, Table* h) {
    bool weakkey = false, weakvalue = false;
    if (h->metatable) markobject(g, h->metatable);
    const TValue* mode = gfastTM(g, h->metatable, TM_MODE);
    if (mode && ttisstring(mode)) {
        weakkey = strchr(svalue(mode), 'k') != nullptr;
        weakvalue = strchr(svalue(mode), 'v') != nullptr;
        if (weakkey || weakvalue) {
            // The mode may differ from that of an earlier cycle, and makewhite keeps these bits,
            // so both are cleared before the new ones are set.
            h->marked &= static_cast<lu_byte>(~(bitmask(KEYWEAKBIT) | bitmask(VALUEWEAKBIT)));
            h->marked |= static_cast<lu_byte>((weakkey << KEYWEAKBIT) | (weakvalue << VALUEWEAKBIT));
            h->gclist = g->weak;
            g->weak = h;
        }
    }
    // With both sides weak nothing in the table may be marked. Only the metatable has been marked
    // by now.
    if (weakkey && weakvalue) return true;
    // Array slots have no key object, so weak values alone decide whether they are skipped.
    if (!weakvalue) {
        int i = h->sizearray;
        while (i--) markvalue(g, &h->array[i]);
    }
    int i = sizenode(h);
    while (i--) {
        Node* n = gnode(h, i);
        if (ttisnil(gval(n))) {
            removeentry(n);
        } else {
            // With weak keys and strong values the value is marked even when its key is still
            // white. A value that refers to its own key therefore keeps the entry alive.
            if (!weakkey) markvalue(g, key2tval(n));
            if (!weakvalue) markvalue(g, gval(n));
        }
    }
    return weakkey || weakvalue;
}

// Marks the constants, names and nested prototypes. Null entries are skipped, so a prototype whose
// arrays are only partly filled can be traversed too.
void traverseproto(GlobalState* g, Proto* f) {
    if (f->source) stringmark(f->source);
    for (int i = 0; i < f->sizek; i++) markvalue(g, &f->k[i]);
    for (int i = 0; i < f->sizeupvalues; i++)
        if (f->upvalues[i]) stringmark(f->upvalues[i]);
    for (int i = 0; i < f->sizep; i++)
        if (f->p[i]) markobject(g, f->p[i]);
    for (int i = 0; i < f->sizelocvars; i++)
        if (f->locvars[i].varname) stringmark(f->locvars[i].varname);
}

void traverseclosure(GlobalState* g, Closure* cl) {
    if (cl->env) markobject(g, cl->env);
    if (cl->isC) {
        auto* c = static_cast<CClosure*>(cl);
        for (int i = 0; i < c->nupvalues; i++) markvalue(g, &c->upvalue[i]);
    } else {
        auto* l = static_cast<LClosure*>(cl);
        if (l->p) markobject(g, l->p);
        for (int i = 0; i < l->nupvalues; i++)
            if (l->upvals[i]) markobject(g, l->upvals[i]);
    }
}

// Halves a stack that is less than a quarter used, so at least twice the used size remains. For
// example, 10 call records in use out of 64 give 40 < 64 and the array goes to 32, provided 64 is
// more than twice the basic size.
void checkstacksizes(lua_State* L, TValue* max) {
    int ci_used = static_cast<int>(L->ci - L->base_ci);
    int s_used = static_cast<int>(max - L->stack);
    // Above the normal call limit the array is left alone, and the value stack with it.
    if (L->size_ci > LUAI_MAXCALLS)  // handling overflow?
        return;
    if (4 * ci_used < L->size_ci && 2 * BASIC_CI_SIZE < L->size_ci) tryReallocCI(L, L->size_ci / 2);
    if (4 * s_used < L->stacksize && 2 * (BASIC_STACK_SIZE + EXTRA_STACK) < L->stacksize)
        tryReallocStack(L, L->stacksize / 2);
}

void traversestack(GlobalState* g, lua_State* l) {
    markvalue(g, gt(l));
    if (l->stack == nullptr) return;  // a thread whose creation failed
    // lim becomes the highest stack slot that any active call may use, which can lie above the
    // current top.
    TValue* lim = l->top;
    for (CallInfo* ci = l->base_ci; ci <= l->ci; ci++)
        if (lim < ci->top) lim = ci->top;
    TValue* o;
    for (o = l->stack; o < l->top; o++) markvalue(g, o);
    // Slots above the top can hold leftovers of finished calls. They are not marked, so they are
    // set to nil here and cannot later refer to a freed object.
    for (; o <= lim; o++) setnilvalue(o);
    checkstacksizes(l, lim);
}

// Traverses one gray object and returns its size.
l_mem propagatemark(GlobalState* g) {
    GCObject* o = g->gray;
    gray2black(o);
    switch (o->tt) {
        case LUA_TTABLE: {
            auto* h = static_cast<Table*>(o);
            // The next gray object is taken before the traversal, because traversetable may reuse
            // gclist to link the table into the weak list.
            g->gray = h->gclist;
            if (traversetable(g, h))  // weak tables stay gray
                black2gray(o);
            return static_cast<l_mem>(sizeof(Table) + sizeof(TValue) * h->sizearray +
                                      (isDummy(h) ? 0 : sizeof(Node) * sizenode(h)));
        }
        case LUA_TFUNCTION: {
            auto* cl = static_cast<Closure*>(o);
            g->gray = cl->gclist;
            traverseclosure(g, cl);
            return static_cast<l_mem>(cl->isC ? sizeCClosure(cl->nupvalues) : sizeLClosure(cl->nupvalues));
        }
        case LUA_TTHREAD: {
            auto* th = reinterpret_cast<lua_State*>(o);
            // Here too the gray list moves on first, since the next line gives gclist to the
            // grayagain list.
            g->gray = th->gclist;
            th->gclist = g->grayagain;  // threads are traversed again in the atomic step
            g->grayagain = o;
            // A thread's stack changes all the time. Left gray, the thread does not trigger
            // barriers, and the atomic step reads its stack once more.
            black2gray(o);
            traversestack(g, th);
            return static_cast<l_mem>(sizeof(lua_State) + sizeof(TValue) * th->stacksize +
                                      sizeof(CallInfo) * th->size_ci);
        }
        case LUA_TPROTO: {
            auto* p = static_cast<Proto*>(o);
            g->gray = p->gclist;
            traverseproto(g, p);
            return static_cast<l_mem>(sizeof(Proto) + sizeof(Instruction) * p->sizecode +
                                      sizeof(Proto*) * p->sizep + sizeof(TValue) * p->sizek +
                                      sizeof(int) * p->sizelineinfo + sizeof(LocVar) * p->sizelocvars +
                                      sizeof(TString*) * p->sizeupvalues);
        }
        default:
            g->gray = nullptr;
            return 0;
    }
}

// Runs until no gray object is left, including those queued on the way, and returns the summed
// sizes.
size_t propagateall(GlobalState* g) {
    size_t m = 0;
    while (g->gray) m += static_cast<size_t>(propagatemark(g));
    return m;
}

// A value to remove from a weak table. Strings are values, never removed; a finalized
// userdata counts as removed as a value.
bool iscleared(const TValue* o, bool iskey) {
    if (!iscollectable(o)) return false;
    if (ttisstring(o)) {
        // Traversal skips the weak side of a table, so a string there may still be white. It is
        // marked now, or the sweep would free it while the table still refers to it.
        stringmark(rawtsvalue(o));
        return false;
    }
    // marktmu has already marked userdata that await their finalizer, so the colour alone would
    // keep them. The finalized bit removes them as values, while as keys they stay and the
    // finalizer can still look up their entries.
    return iswhite(gcvalue(o)) || (ttisuserdata(o) && (!iskey && isfinalized(rawuvalue(o))));
}

// Runs at the end of the atomic step, when white means unreachable, and before the flip, which
// would change that meaning.
void cleartable(GCObject* l) {
    while (l) {
        auto* h = static_cast<Table*>(l);
        int i = h->sizearray;
        // Without weak values the array part was marked during traversal and has nothing to clear.
        if (testbit(h->marked, VALUEWEAKBIT)) {
            while (i--) {
                TValue* o = &h->array[i];
                if (iscleared(o, false)) setnilvalue(o);
            }
        }
        i = sizenode(h);
        while (i--) {
            Node* n = gnode(h, i);
            // The key is tested first. If it is gone the whole entry goes, and the value need not
            // be examined.
            if (!ttisnil(gval(n)) && (iscleared(key2tval(n), true) || iscleared(gval(n), false))) {
                setnilvalue(gval(n));
                removeentry(n);
            }
        }
        l = h->gclist;
    }
}

void freeobj(lua_State* L, GCObject* o) {
    switch (o->tt) {
        case LUA_TPROTO:
            freeProto(L, static_cast<Proto*>(o));
            break;
        case LUA_TFUNCTION:
            freeClosure(L, static_cast<Closure*>(o));
            break;
        case LUA_TUPVAL:
            freeUpval(L, static_cast<UpVal*>(o));
            break;
        case LUA_TTABLE:
            freeTable(L, static_cast<Table*>(o));
            break;
        case LUA_TTHREAD:
            freeThread(L, reinterpret_cast<lua_State*>(o));
            break;
        case LUA_TSTRING:
            G(L)->strt.nuse--;
            freeBlock(L, o, sizestring(static_cast<TString*>(o)));
            break;
        case LUA_TUSERDATA:
            freeBlock(L, o, sizeudata(static_cast<Udata*>(o)));
            break;
        default:
            break;
    }
}

GCObject** sweeplist(lua_State* L, GCObject** p, lu_mem count);

inline void sweepwholelist(lua_State* L, GCObject** p) {
    sweeplist(L, p, MAX_LUMEM);
}

// Sweeps at most count objects and returns the link where the next call continues. The link, and
// not the object, is kept, so that an erased object can be unhooked without searching for its
// predecessor.
GCObject** sweeplist(lua_State* L, GCObject** p, lu_mem count) {
    GlobalState* g = G(L);
    int deadmask = otherwhite(g);
    GCObject* curr;
    while ((curr = *p) != nullptr && count-- > 0) {
        // Open upvalues hang on their thread and join the root list only when linkUpval closes
        // them, so they have to be swept from here.
        if (curr->tt == LUA_TTHREAD)  // sweep open upvalues of each thread
            sweepwholelist(L, &reinterpret_cast<lua_State*>(curr)->openupval);
        // The exclusive or sets the old white's bit for every object that lacks it. An object with
        // the old white gives zero and is dead; black, gray or the current white gives a nonzero
        // result and lives.
        if ((curr->marked ^ WHITEBITS) & deadmask) {  // not dead?
            makewhite(g, curr);
            p = &curr->next;
        } else {  // must erase curr
            *p = curr->next;
            if (curr == g->rootgc) g->rootgc = curr->next;
            freeobj(L, curr);
        }
    }
    return p;
}

// Leaves the string table alone: freeAllObjects empties that in one pass afterwards.
void freestring(lua_State* L, TString* s) {
    G(L)->strt.nuse--;
    freeBlock(L, s, sizestring(s));
}

// Sweeps up to count strings in creation order, which mostly follows their addresses; a dead
// string also leaves the string table.
void sweepstrings(lua_State* L, lu_mem count) {
    GlobalState* g = G(L);
    int deadmask = otherwhite(g);
    TString** p = g->sweepstr;
    TString* curr;
    // the table slots of dead strings a few places ahead are fetched early, so that the misses
    // of removing them overlap
    TString* ahead = *p;
    // ahead runs four strings in front of curr, so it touches only strings that the loop has not
    // freed yet. In a shorter list it becomes null and the fetching stops.
    for (int k = 0; k < 4 && ahead != nullptr; k++) ahead = ahead->older;
    while ((curr = *p) != nullptr && count-- > 0) {
        if (ahead != nullptr) {
            if (!((ahead->marked ^ WHITEBITS) & deadmask)) prefetchStringSlot(g, ahead);
            ahead = ahead->older;
        }
        if ((curr->marked ^ WHITEBITS) & deadmask) {  // not dead?
            makewhite(g, curr);
            p = &curr->older;
        } else {
            *p = curr->older;
            removeString(g, curr);
            freeBlock(L, curr, sizestring(curr));
        }
    }
    g->sweepstr = p;
}

void checkSizes(lua_State* L) {
    GlobalState* g = G(L);
    // Shrinks by half when less than a quarter is used: with size 1024 and 200 strings, 200 < 256
    // gives 512 if the minimum allows it. The table is then still under half full, so it does not
    // have to grow back at once.
    if (g->strt.nuse < static_cast<lu_int32>(g->strt.size / 4) && g->strt.size > MINSTRTABSIZE * 2)
        shrinkStringTable(L, g->strt.size / 2);
    if (g->buff.buffsize > LUA_MINBUFFER * 2) {
        size_t newsize = g->buff.buffsize / 2;
        void* b = tryReallocBlock(L, g->buff.buffer, g->buff.buffsize, newsize);
        // When the reallocation fails, the old buffer and its size stay in force.
        if (b != nullptr) {
            g->buff.buffer = static_cast<char*>(b);
            g->buff.buffsize = newsize;
        }
    }
}

// Restores the hook flag and the threshold after a finalizer, also when it fails.
struct FinalizerScope {
    lua_State* L;
    lu_byte allowhook;
    lu_mem threshold;
    ~FinalizerScope() {
        L->allowhook = allowhook;
        G(L)->GCthreshold = threshold;
    }
};

// Takes the oldest entry off the finalization list and calls its finalizer. The userdata is
// relinked before the call, so an error in the finalizer neither loses it nor runs it again.
void GCTM(lua_State* L) {
    GlobalState* g = G(L);
    GCObject* o = g->tmudata->next;  // the first element
    auto* udata = static_cast<Udata*>(o);
    // remove it from the finalization list and put it back among the userdata
    if (o == g->tmudata)
        g->tmudata = nullptr;
    else
        g->tmudata->next = udata->next;
    // Userdata live behind the main thread in the root list, which is where separateUdata looks
    // for them.
    udata->next = g->mainthread->next;
    g->mainthread->next = o;
    // The finalized bit survives makewhite. In a later cycle separateUdata passes this userdata
    // by, and the sweep frees it if nothing refers to it.
    makewhite(g, o);
    // Looked up again, because the metatable may have changed since separateUdata queued the
    // object.
    const TValue* tm = fastTM(L, udata->metatable, TM_GC);
    if (tm != nullptr) {
        FinalizerScope scope{L, L->allowhook, g->GCthreshold};
        L->allowhook = 0;                    // no hooks during finalizers
        g->GCthreshold = 2 * g->totalbytes;  // avoid collections inside the finalizer
        setobj(L->top, tm);
        setuvalue(L->top + 1, udata);
        L->top += 2;
        call(L, L->top - 2, 0);
    }
}

void markmt(GlobalState* g) {
    for (int i = 0; i < kNumTags; i++)
        if (g->mt[i]) markobject(g, g->mt[i]);
}

// Starts a cycle with empty lists. Whatever the last cycle left on grayagain or weak is dropped,
// since its gclist links are stale.
void markroot(lua_State* L) {
    GlobalState* g = G(L);
    g->gray = nullptr;
    g->grayagain = nullptr;
    g->weak = nullptr;
    markobject(g, g->mainthread);
    markvalue(g, gt(g->mainthread));
    markvalue(g, registry(L));
    markmt(g);
    g->gcstate = GCSpropagate;
}

// Visits every open upvalue, whichever thread owns it. A gray one was reached, but its stack slot
// may have received a new value since, or its thread may not be marked at all.
void remarkupvals(GlobalState* g) {
    for (UpVal* uv = g->uvhead.u.l.next; uv != &g->uvhead; uv = uv->u.l.next)
        if (isgray(uv)) markvalue(g, uv->v);
}

// Completes the marking in one uninterrupted step. The order matters: first everything reachable
// is marked, then unreachable userdata are separated and revived, and only then are weak tables
// cleared and the whites swapped.
void atomic(lua_State* L) {
    GlobalState* g = G(L);
    remarkupvals(g);
    propagateall(g);
    // Weak tables are traversed again, because their strong sides or their mode may have changed.
    // They put themselves back on the weak list.
    g->gray = g->weak;  // weak tables again
    g->weak = nullptr;
    markobject(g, L);  // the running thread
    markmt(g);
    propagateall(g);
    g->gray = g->grayagain;
    g->grayagain = nullptr;
    propagateall(g);
    // Must follow the propagation above, since an unreachable userdata is recognised by still
    // being white.
    size_t udsize = separateUdata(L, false);
    marktmu(g);  // finalizable userdata and all that they reach stay alive
    udsize += propagateall(g);
    cleartable(g->weak);
    // From here on, unmarked objects have the other white and are dead, while new objects get the
    // current white and outlast the sweep.
    g->currentwhite = otherwhite(g);  // flip
    g->sweepstr = &g->strings;
    g->sweepgc = &g->rootgc;
    g->gcstate = GCSsweepstring;
    // Userdata that await finalizers, and what only they reach, are left out of the estimate of
    // live memory.
    g->estimate = g->totalbytes - udsize;
}

// Does one unit of work and returns its cost, which gcStep takes from its budget.
l_mem singlestep(lua_State* L) {
    GlobalState* g = G(L);
    switch (g->gcstate) {
        case GCSpause:
            markroot(L);
            return 0;
        case GCSpropagate:
            // The atomic step starts only once the gray list is empty.
            if (g->gray) return propagatemark(g);
            atomic(L);
            return 0;
        case GCSsweepstring: {
            lu_mem old = g->totalbytes;
            sweepstrings(L, GCSWEEPMAX);
            if (*g->sweepstr == nullptr) g->gcstate = GCSsweep;
            g->estimate -= old - g->totalbytes;
            // A flat cost of 40 * 10 = 400, however many strings were left to sweep.
            return GCSWEEPMAX * GCSWEEPCOST;
        }
        case GCSsweep: {
            lu_mem old = g->totalbytes;
            g->sweepgc = sweeplist(L, g->sweepgc, GCSWEEPMAX);
            if (*g->sweepgc == nullptr) {
                checkSizes(L);
                g->gcstate = GCSfinalize;
            }
            g->estimate -= old - g->totalbytes;
            return GCSWEEPMAX * GCSWEEPCOST;
        }
        case GCSfinalize:
            if (g->tmudata) {
                GCTM(L);
                // The test keeps the estimate from dropping below zero.
                if (g->estimate > GCFINALIZECOST) g->estimate -= GCFINALIZECOST;
                return GCFINALIZECOST;
            }
            g->gcstate = GCSpause;
            g->gcdept = 0;
            return 0;
        default:
            return 0;
    }
}

// The next cycle starts at gcpause percent of the estimate: 50000 bytes with a pause of 200 give
// (50000 / 100) * 200 = 100000.
inline void setthreshold(GlobalState* g) {
    g->GCthreshold = (g->estimate / 100) * static_cast<lu_mem>(g->gcpause);
}

}  // namespace

// Moves unreached userdata with a finalizer, or with all set every one not yet handled, to the
// finalization list and returns their total size. It starts behind the main thread and relies on
// only userdata being linked there.
size_t separateUdata(lua_State* L, bool all) {
    GlobalState* g = G(L);
    size_t deadmem = 0;
    GCObject** p = &g->mainthread->next;
    GCObject* curr;
    while ((curr = *p) != nullptr) {
        auto* u = static_cast<Udata*>(curr);
        if (!(iswhite(curr) || all) || isfinalized(u)) {
            p = &curr->next;  // reached or already handled
        } else if (fastTM(L, u->metatable, TM_GC) == nullptr) {
            // The bit also spares later cycles the lookup. A finalizer put into the metatable
            // after this is not called for this object.
            markfinalized(u);  // nothing to call
            p = &curr->next;
        } else {  // move to the end of the finalization list
            deadmem += sizeudata(u);
            markfinalized(u);
            *p = curr->next;
            if (g->tmudata == nullptr) {
                // A single entry points to itself, which closes the circle.
                g->tmudata = curr->next = curr;
            } else {
                // The new entry goes behind the tail and becomes the tail. After A and then B,
                // tmudata is B and B's next is A, so GCTM takes A first.
                curr->next = g->tmudata->next;
                g->tmudata->next = curr;
                g->tmudata = curr;
            }
        }
    }
    return deadmem;
}

void callGCTM(lua_State* L) {
    while (G(L)->tmudata) GCTM(L);
}

void freeAllObjects(lua_State* L) {
    GlobalState* g = G(L);
    // With this value otherwhite is just the SFIXEDBIT mask, so the sweep spares only objects that
    // carry that bit.
    g->currentwhite = WHITEBITS | bitmask(SFIXEDBIT);  // everything but the main thread is dead
    sweepwholelist(L, &g->rootgc);
    // every string goes: free them in creation order and empty the buckets in one pass
    while (TString* ts = g->strings) {
        g->strings = ts->older;
        freestring(L, ts);
    }
    // The sweep position may have pointed into a string that is now freed.
    g->sweepstr = &g->strings;
    if (g->strt.ctrl != nullptr) memset(g->strt.ctrl, 0, static_cast<size_t>(g->strt.size));
    g->strt.nremoved = 0;
}

// Works off a budget and then sets the threshold for the next step. A gcstepmul of 200 gives 10 *
// 200 = 2000, which five sweep steps of 400 use up.
void gcStep(lua_State* L) {
    GlobalState* g = G(L);
    l_mem lim = static_cast<l_mem>((GCSTEPSIZE / 100) * static_cast<lu_mem>(g->gcstepmul));
    if (lim == 0) lim = static_cast<l_mem>((MAX_LUMEM - 1) / 2);  // no limit
    // Adds the bytes by which allocation has run past the threshold.
    g->gcdept += g->totalbytes - g->GCthreshold;
    do {
        lim -= singlestep(L);
        if (g->gcstate == GCSpause) break;
    } while (lim > 0);
    if (g->gcstate != GCSpause) {
        // With a small debt the script may allocate another 1024 bytes first. A debt of 3000 drops
        // to 1976 and the threshold equals the total, so the next checkGC steps again at once.
        if (g->gcdept < GCSTEPSIZE) {
            g->GCthreshold = g->totalbytes + GCSTEPSIZE;
        } else {
            g->gcdept -= GCSTEPSIZE;
            g->GCthreshold = g->totalbytes;
        }
    } else {
        setthreshold(g);
    }
}

void fullGC(lua_State* L) {
    GlobalState* g = G(L);
    // An unfinished marking is thrown away. The whites have not been flipped yet, so this sweep
    // finds no dead object and only resets colours; the real collection follows with markroot.
    if (g->gcstate <= GCSpropagate) {
        // restart the sweep so that every object turns back to the current white
        g->sweepstr = &g->strings;
        g->sweepgc = &g->rootgc;
        g->gray = nullptr;
        g->grayagain = nullptr;
        g->weak = nullptr;
        g->gcstate = GCSsweepstring;
    }
    while (g->gcstate != GCSfinalize) singlestep(L);
    markroot(L);
    while (g->gcstate != GCSpause) singlestep(L);
    setthreshold(g);
}

// During marking v is marked at once, so that no black object refers to a white one. In the other
// phases o turns white instead, and further stores into it pass the barrier without work.
void barrierf(lua_State* L, GCObject* o, GCObject* v) {
    GlobalState* g = G(L);
    if (g->gcstate == GCSpropagate)
        reallymarkobject(g, v);  // keep the invariant
    else
        makewhite(g, o);  // do not trace o again as black
}

// Queues the table for another look in the atomic step instead of marking each new value. Once
// gray, it takes further stores without a barrier. A black table is on no list, so its gclist is
// free for use.
void barrierback(lua_State* L, Table* t) {
    GlobalState* g = G(L);
    black2gray(t);
    t->gclist = g->grayagain;
    g->grayagain = t;
}

void linkObject(lua_State* L, GCObject* o, lu_byte tt) {
    GlobalState* g = G(L);
    o->next = g->rootgc;
    g->rootgc = o;
    // During a sweep the current white protects a new object. During marking it must still be
    // reached before the atomic step, or it is freed.
    o->marked = luaC_white(g);
    o->tt = tt;
}

// Takes over an upvalue that has just been closed. Its gray state was only right while it was
// open, so it becomes black with its value checked, or white when no marking is under way.
void linkUpval(lua_State* L, UpVal* uv) {
    GlobalState* g = G(L);
    uv->next = g->rootgc;
    g->rootgc = uv;
    if (isgray(uv)) {
        if (g->gcstate == GCSpropagate) {
            gray2black(uv);  // closed upvalues need no barrier
            barrier(L, uv, uv->v);
        } else {
            makewhite(g, uv);
        }
    }
}

}  // namespace script
