// The string table and userdata creation.
#include "engine_script/stringtable.h"

#include <stdint.h>
#include <string.h>

#include <array>

#include "engine_script/gc.h"
#include "engine_script/memory.h"
#include "engine_script/state.h"

namespace script {

namespace {

// c + (c * c AND 0xFF) for each byte c: the part of a hash step that does not depend on the hash.
constexpr auto kByteTerms = [] {
    std::array<lu_int32, 256> t{};
    for (lu_int32 c = 0; c < 256; c++) t[c] = c + ((c * c) & 0xFF);
    return t;
}();

}  // namespace

lu_int32 stringHash(const char* str, size_t l) {
    const auto* s = reinterpret_cast<const unsigned char*>(str);
    lu_int32 h = static_cast<lu_int32>(l);
    if (l < 32) {  // every byte, from the last, two at a time
        size_t i = l;
        for (; i >= 2; i -= 2) {
            h ^= (h << 5) + (h >> 2) + kByteTerms[s[i - 1]];
            h ^= (h << 5) + (h >> 2) + kByteTerms[s[i - 2]];
        }
        if (i == 1) h ^= (h << 5) + (h >> 2) + kByteTerms[s[0]];
        return h;
    }
    size_t step = (l >> 5) + 1;
    for (size_t l1 = l; l1 >= step; l1 -= step) h ^= (h << 5) + (h >> 2) + kByteTerms[s[l1 - 1]];
    return h;
}

namespace {

constexpr lu_byte kEmpty = 0;
constexpr lu_byte kRemoved = 1;

// Control byte of a slot in use: the top 7 bits of the hash (the slot index takes the low bits).
inline lu_byte tagOf(lu_int32 h) {
    return static_cast<lu_byte>(0x80 | (h >> 25));
}

inline lu_int32 slotMask(const StringTable* tb) {
    return static_cast<lu_int32>(tb->size - 1);
}

// At most this many slots are used or removed.
inline lu_int32 slotLimit(int size) {
    return static_cast<lu_int32>(size) / 4 * 3;
}

// First empty slot from the home of hash h.
inline lu_int32 firstEmpty(const StringTable* tb, lu_int32 h) {
    lu_int32 mask = slotMask(tb);
    lu_int32 i = h & mask;
    while (tb->ctrl[i] != kEmpty) i = (i + 1) & mask;
    return i;
}

// How many strings ahead a walk over the creation list fetches home slots.
constexpr int kPrefetchAhead = 8;

inline void prefetchSlot(const StringTable* tb, lu_int32 i) {
    __builtin_prefetch(&tb->ctrl[i], 1);
    __builtin_prefetch(&tb->strings[i], 1);
}

// Moves every string into newsize slots, dropping the removed marks; with mayFail a failed
// allocation keeps the old table.
void rehash(lua_State* L, int newsize, bool mayFail) {
    StringTable* tb = &G(L)->strt;
    size_t bytes = stringTableBytes(newsize);
    void* block = mayFail ? tryReallocBlock(L, nullptr, 0, bytes) : reallocBlock(L, nullptr, 0, bytes);
    if (block == nullptr) return;
    StringTable old = *tb;
    tb->strings = static_cast<TString**>(block);
    tb->ctrl = reinterpret_cast<lu_byte*>(tb->strings + newsize);
    tb->size = newsize;
    tb->nremoved = 0;
    memset(tb->ctrl, kEmpty, static_cast<size_t>(newsize));
    // the strings in creation order, which mostly follows their addresses, rather than slot by
    // slot; the home slots of the strings a few places ahead are fetched early, so that their
    // cache misses overlap
    TString* ahead = G(L)->strings;
    for (int k = 0; k < kPrefetchAhead && ahead != nullptr; k++) ahead = ahead->older;
    lu_int32 mask = slotMask(tb);
    for (TString* ts = G(L)->strings; ts != nullptr; ts = ts->older) {
        if (ahead != nullptr) {
            prefetchSlot(tb, ahead->hash & mask);
            ahead = ahead->older;
        }
        lu_int32 j = firstEmpty(tb, ts->hash);
        tb->strings[j] = ts;
        tb->ctrl[j] = tagOf(ts->hash);
    }
    if (old.strings != nullptr) freeBlock(L, old.strings, stringTableBytes(old.size));
}

TString* allocBlock(lua_State* L, size_t l) {
    if (l + 1 > (kMaxSizeT - sizeof(TString)) / sizeof(char)) tooBig(L);
    return static_cast<TString*>(reallocBlock(L, nullptr, 0, sizeof(TString) + l + 1));
}

// Free slot for one more string of hash h, given the slot that the failed lookup found. A removed
// slot is taken again; an empty one only while the limit allows, otherwise the table is rebuilt
// first: doubled when a quarter of the slots are in use, so that a rebuild that only drops the
// removed marks leaves room for at least half the size of new strings. A failed rebuild changes
// nothing.
lu_int32 reserveSlot(lua_State* L, lu_int32 h, lu_int32 slot) {
    StringTable* tb = &G(L)->strt;
    if (tb->ctrl[slot] == kRemoved || tb->nuse + tb->nremoved + 1 <= slotLimit(tb->size)) return slot;
    bool grow = tb->nuse + 1 > static_cast<lu_int32>(tb->size) / 4;
    if (grow && tb->size > kMaxInt / 2) tooBig(L);
    rehash(L, grow ? tb->size * 2 : tb->size, false);
    return firstEmpty(tb, h);
}

// Fills the header of ts (bytes already in place) and puts it into the free slot found for it.
TString* linkLStr(lua_State* L, TString* ts, size_t l, lu_int32 h, lu_int32 slot) {
    GlobalState* g = G(L);
    ts->len = l;
    ts->hash = h;
    ts->marked = luaC_white(g);
    ts->tt = LUA_TSTRING;
    ts->reserved = 0;
    ts->next = nullptr;
    ts->data()[l] = '\0';
    StringTable* tb = &g->strt;
    if (tb->ctrl[slot] == kRemoved) tb->nremoved--;
    tb->strings[slot] = ts;
    tb->ctrl[slot] = tagOf(h);
    ts->older = g->strings;
    g->strings = ts;
    tb->nuse++;
    return ts;
}

// Equality of l bytes by two loads of a word from each side, which may overlap (l is between the
// word's size and twice that).
template <class Word>
inline bool sameEnds(const char* a, const char* b, size_t l) {
    Word a0, a1, b0, b1;
    memcpy(&a0, a, sizeof a0);
    memcpy(&b0, b, sizeof b0);
    memcpy(&a1, a + l - sizeof a1, sizeof a1);
    memcpy(&b1, b + l - sizeof b1, sizeof b1);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Byte equality for the short strings that most lookups compare, without a call.
inline bool sameBytes(const char* a, const char* b, size_t l) {
    if (l > 16) return memcmp(a, b, l) == 0;
    if (l >= 8) return sameEnds<uint64_t>(a, b, l);
    if (l >= 4) return sameEnds<uint32_t>(a, b, l);
    for (size_t i = 0; i < l; i++)
        if (a[i] != b[i]) return false;
    return true;
}

// The interned string equal to (str, l), or null with *slot the free slot where it goes (the
// first removed slot on the way, else the empty slot that ends the probe).
TString* findLStr(GlobalState* g, const char* str, size_t l, lu_int32 h, lu_int32* slot) {
    StringTable* tb = &g->strt;
    lu_int32 mask = slotMask(tb);
    lu_byte tag = tagOf(h);
    lu_int32 removed = ~0u;
    for (lu_int32 i = h & mask;; i = (i + 1) & mask) {
        lu_byte c = tb->ctrl[i];
        if (c == tag) {
            TString* ts = tb->strings[i];
            if (ts->hash == h && ts->len == l && sameBytes(str, ts->data(), l)) {
                if (isdead(g, ts))  // dead but not yet collected: bring it back
                    changewhite(ts);
                return ts;
            }
        } else if (c == kEmpty) {
            *slot = removed != ~0u ? removed : i;
            return nullptr;
        } else if (c == kRemoved && removed == ~0u) {
            removed = i;
        }
    }
}

}  // namespace

size_t stringTableBytes(int size) {
    return static_cast<size_t>(size) * (sizeof(TString*) + sizeof(lu_byte));
}

void resizeStringTable(lua_State* L, int newsize) {
    rehash(L, newsize, false);
}

void shrinkStringTable(lua_State* L, int newsize) {
    if (G(L)->strt.nuse > slotLimit(newsize) / 2) return;  // it would be too full
    rehash(L, newsize, true);
}

void prefetchStringSlot(const GlobalState* g, const TString* ts) {
    prefetchStringHash(g, ts->hash);
}

void prefetchStringHash(const GlobalState* g, lu_int32 h) {
    prefetchSlot(&g->strt, h & slotMask(&g->strt));
}

void removeString(GlobalState* g, TString* ts) {
    StringTable* tb = &g->strt;
    lu_int32 mask = slotMask(tb);
    lu_byte tag = tagOf(ts->hash);
    lu_int32 i = ts->hash & mask;
    while (tb->ctrl[i] != tag || tb->strings[i] != ts) i = (i + 1) & mask;
    tb->nuse--;
    if (tb->ctrl[(i + 1) & mask] != kEmpty) {  // probes pass this slot: mark it removed
        tb->ctrl[i] = kRemoved;
        tb->nremoved++;
        return;
    }
    // the end of a run: this slot and the removed ones before it become empty again
    tb->ctrl[i] = kEmpty;
    for (i = (i - 1) & mask; tb->ctrl[i] == kRemoved; i = (i - 1) & mask) {
        tb->ctrl[i] = kEmpty;
        tb->nremoved--;
    }
}

TString* newLString(lua_State* L, const char* str, size_t l) {
    if (l == 0) str = "";  // callers may pass a null pointer with length 0
    return newHashedLString(L, str, l, stringHash(str, l));
}

TString* newHashedLString(lua_State* L, const char* str, size_t l, lu_int32 h) {
    lu_int32 slot;
    if (TString* ts = findLStr(G(L), str, l, h, &slot)) return ts;
    slot = reserveSlot(L, h, slot);
    TString* ts = allocBlock(L, l);
    memcpy(ts->data(), str, l);
    return linkLStr(L, ts, l, h, slot);
}

char* StringBuilder::open(lua_State* L, size_t l) {
    L_ = L;
    len_ = l;
    ts_ = allocBlock(L, l);
    return ts_->data();
}

TString* StringBuilder::finish() {
    lu_int32 h = stringHash(ts_->data(), len_);
    lu_int32 slot;
    if (TString* old = findLStr(G(L_), ts_->data(), len_, h, &slot)) return old;  // the destructor frees ts_
    slot = reserveSlot(L_, h, slot);
    TString* ts = ts_;
    ts_ = nullptr;
    return linkLStr(L_, ts, len_, h, slot);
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
