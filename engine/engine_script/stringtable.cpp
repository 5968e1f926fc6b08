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
    // walk the strings in creation order (close to address order), not bucket by bucket
    for (TString* ts = g->strings; ts != nullptr; ts = ts->older) {
        int h1 = static_cast<int>(ts->hash & static_cast<lu_int32>(newsize - 1));
        ts->next = newhash[h1];
        newhash[h1] = ts;
    }
    freeVector(L, tb->hash, static_cast<size_t>(tb->size));
    tb->size = newsize;
    tb->hash = newhash;
}

TString* allocBlock(lua_State* L, size_t l) {
    if (l + 1 > (kMaxSizeT - sizeof(TString)) / sizeof(char)) tooBig(L);
    return static_cast<TString*>(reallocBlock(L, nullptr, 0, sizeof(TString) + l + 1));
}

// Fills the header of ts (bytes already in place) and links it into its bucket.
TString* linkLStr(lua_State* L, TString* ts, size_t l, lu_int32 h) {
    GlobalState* g = G(L);
    ts->len = l;
    ts->hash = h;
    ts->marked = luaC_white(g);
    ts->tt = LUA_TSTRING;
    ts->reserved = 0;
    ts->data()[l] = '\0';
    StringTable* tb = &g->strt;
    int bucket = static_cast<int>(h & static_cast<lu_int32>(tb->size - 1));
    ts->next = tb->hash[bucket];
    tb->hash[bucket] = ts;
    ts->older = g->strings;
    g->strings = ts;
    tb->nuse++;
    if (tb->nuse > static_cast<lu_int32>(tb->size) && tb->size <= kMaxInt / 2) rehash(L, tb->size * 2, false);
    return ts;
}

// The interned string equal to (str, l), or null.
TString* findLStr(GlobalState* g, const char* str, size_t l, lu_int32 h) {
    for (GCObject* o = g->strt.hash[h & static_cast<lu_int32>(g->strt.size - 1)]; o != nullptr; o = o->next) {
        auto* ts = static_cast<TString*>(o);
        if (ts->len == l && ts->hash == h && memcmp(str, ts->data(), l) == 0) {
            if (isdead(g, o))  // dead but not yet collected: bring it back
                changewhite(o);
            return ts;
        }
    }
    return nullptr;
}

}  // namespace

void resizeStringTable(lua_State* L, int newsize) {
    rehash(L, newsize, false);
}

void shrinkStringTable(lua_State* L, int newsize) {
    rehash(L, newsize, true);
}

TString* newLString(lua_State* L, const char* str, size_t l) {
    if (l == 0) str = "";  // callers may pass a null pointer with length 0
    lu_int32 h = stringHash(str, l);
    if (TString* ts = findLStr(G(L), str, l, h)) return ts;
    TString* ts = allocBlock(L, l);
    memcpy(ts->data(), str, l);
    return linkLStr(L, ts, l, h);
}

char* StringBuilder::open(lua_State* L, size_t l) {
    L_ = L;
    len_ = l;
    ts_ = allocBlock(L, l);
    return ts_->data();
}

TString* StringBuilder::finish() {
    TString* ts = ts_;
    ts_ = nullptr;
    lu_int32 h = stringHash(ts->data(), len_);
    if (TString* old = findLStr(G(L_), ts->data(), len_, h)) {
        freeBlock(L_, ts, sizeof(TString) + len_ + 1);
        return old;
    }
    return linkLStr(L_, ts, len_, h);
}

StringBuilder::~StringBuilder() {
    if (ts_ != nullptr) freeBlock(L_, ts_, sizeof(TString) + len_ + 1);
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
