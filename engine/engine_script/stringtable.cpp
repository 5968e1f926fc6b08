// The string table and userdata creation.
#include "engine_script/stringtable.h"

#include "engine_script/gc.h"
#include "engine_script/memory.h"
#include "engine_script/state.h"

namespace script {

lu_int32 stringHash(const char* str, size_t l) {
    lu_int32 h = static_cast<lu_int32>(l);
    size_t step = (l >> 5) + 1;
    for (size_t l1 = l; l1 >= step; l1 -= step) {
        lu_int32 c = static_cast<unsigned char>(str[l1 - 1]);
        h = h ^ ((h << 5) + (h >> 2) + c + ((c * c) & 0xFF));
    }
    return h;
}

namespace {

// Rehashes into newsize buckets; with mayFail a failed allocation keeps the old table.
void rehash(lua_State* L, int newsize, bool mayFail) {
    GlobalState* g = G(L);
    if (g->gcstate == GCSsweepstring) return;  // cannot resize while the collector walks the buckets
    size_t bytes = static_cast<size_t>(newsize) * sizeof(GCObject*);
    GCObject** newhash;
    if (mayFail) {
        newhash = static_cast<GCObject**>(tryReallocBlock(L, nullptr, 0, bytes));
        if (newhash == nullptr) return;
    } else {
        newhash = newVector<GCObject*>(L, static_cast<size_t>(newsize));
    }
    StringTable* tb = &g->strt;
    for (int i = 0; i < newsize; i++) newhash[i] = nullptr;
    for (int i = 0; i < tb->size; i++) {
        GCObject* p = tb->hash[i];
        while (p) {
            GCObject* next = p->next;
            lu_int32 h = static_cast<TString*>(p)->hash;
            int h1 = static_cast<int>(h & static_cast<lu_int32>(newsize - 1));
            p->next = newhash[h1];
            newhash[h1] = p;
            p = next;
        }
    }
    freeVector(L, tb->hash, static_cast<size_t>(tb->size));
    tb->size = newsize;
    tb->hash = newhash;
}

TString* newLStr(lua_State* L, const char* str, size_t l, lu_int32 h) {
    if (l + 1 > (kMaxSizeT - sizeof(TString)) / sizeof(char)) tooBig(L);
    GlobalState* g = G(L);
    auto* ts = static_cast<TString*>(reallocBlock(L, nullptr, 0, sizeof(TString) + l + 1));
    ts->len = l;
    ts->hash = h;
    ts->marked = luaC_white(g);
    ts->tt = LUA_TSTRING;
    ts->reserved = 0;
    memcpy(ts->data(), str, l);
    ts->data()[l] = '\0';
    StringTable* tb = &g->strt;
    int bucket = static_cast<int>(h & static_cast<lu_int32>(tb->size - 1));
    ts->next = tb->hash[bucket];
    tb->hash[bucket] = ts;
    tb->nuse++;
    if (tb->nuse > static_cast<lu_int32>(tb->size) && tb->size <= kMaxInt / 2) rehash(L, tb->size * 2, false);
    return ts;
}

}  // namespace

void resizeStringTable(lua_State* L, int newsize) {
    rehash(L, newsize, false);
}

void shrinkStringTable(lua_State* L, int newsize) {
    rehash(L, newsize, true);
}

TString* newLString(lua_State* L, const char* str, size_t l) {
    GlobalState* g = G(L);
    lu_int32 h = stringHash(str, l);
    for (GCObject* o = g->strt.hash[h & static_cast<lu_int32>(g->strt.size - 1)]; o != nullptr; o = o->next) {
        auto* ts = static_cast<TString*>(o);
        if (ts->len == l && memcmp(str, ts->data(), l) == 0) {
            if (isdead(g, o))  // dead but not yet collected: bring it back
                changewhite(o);
            return ts;
        }
    }
    return newLStr(L, str, l, h);
}

Udata* newUdata(lua_State* L, size_t s, Table* e) {
    if (s > kMaxSizeT - sizeof(Udata)) tooBig(L);
    GlobalState* g = G(L);
    auto* u = static_cast<Udata*>(reallocBlock(L, nullptr, 0, s + sizeof(Udata)));
    u->marked = luaC_white(g);
    u->tt = LUA_TUSERDATA;
    u->len = s;
    u->metatable = nullptr;
    u->env = e;
    // userdata live right after the main thread in the root list
    u->next = g->mainthread->next;
    g->mainthread->next = u;
    return u;
}

void fixString(TString* s) {
    s->marked |= bitmask(FIXEDBIT);
}

}  // namespace script
