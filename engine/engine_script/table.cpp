// Tables: an array part for the keys 1..n and a node part with chained scatter. A key lives in
// the node part at its main position, or in a free node linked into the chain of that position;
// the last-free pointer only moves down, and a full node part triggers a rehash that resizes
// both parts.
#include "engine_script/table.h"

#include <math.h>
#include <string.h>

#include "engine_script/debug.h"
#include "engine_script/gc.h"
#include "engine_script/memory.h"
#include "engine_script/state.h"

namespace script {

namespace {

constexpr int MAXBITS = 26;
constexpr int MAXASIZE = 1 << MAXBITS;

// The shared empty node part; never written.
Node dummynode_ = {{{nullptr}, LUA_TNIL}, {{nullptr}, LUA_TNIL, 0, nullptr}};
Node* const dummynode = &dummynode_;

inline Node*& gnext(Node* n) {
    return n->i_key.next;
}

inline Node* hashpow2(const Table* t, lu_int32 n) {
    return gnode(t, static_cast<int>(n & static_cast<lu_int32>(sizenode(t) - 1)));
}
inline Node* hashmod(const Table* t, lu_int32 n) {
    return gnode(t, static_cast<int>(n % static_cast<lu_int32>((sizenode(t) - 1) | 1)));
}

Node* hashnum(const Table* t, lua_Number n) {
    if (n == 0)  // +0 and -0
        return gnode(t, 0);
    lu_int32 a[2];
    memcpy(a, &n, sizeof a);
    return hashmod(t, a[0] + a[1]);
}

inline Node* hashpointer(const Table* t, const void* p) {
    return hashmod(t, static_cast<lu_int32>(reinterpret_cast<uintptr_t>(p) & 0xffffffffu));
}

// The integer value of a number key, or false when it is not integral or not an int.
inline bool integralKey(lua_Number n, int* k) {
    if (!(n >= static_cast<lua_Number>(INT_MIN) && n <= static_cast<lua_Number>(INT_MAX))) return false;
    int i = static_cast<int>(n);
    if (static_cast<lua_Number>(i) != n) return false;
    *k = i;
    return true;
}

// Index of key in the array part (1-based), or -1.
int arrayindex(const TValue* key) {
    int k;
    if (ttisnumber(key) && integralKey(nvalue(key), &k)) return k;
    return -1;
}

// findindex's answer for a key that the table does not hold.
constexpr int kInvalidKey = -2;

// Position of key for traversal: array index, then node index after the array; kInvalidKey when
// t does not hold key.
int findindex(Table* t, const TValue* key) {
    if (ttisnil(key)) return -1;
    int i = arrayindex(key);
    if (0 < i && i <= t->sizearray) return i - 1;
    // a dead key still names the object that it was
    auto holdsKey = [key](Node* n) {
        return rawEqualObj(key2tval(n), key) ||
               (gkey(n)->tt == LUA_TDEADKEY && iscollectable(key) && gkey(n)->value.gc == gcvalue(key));
    };
    // a traversal asks for the key that the last call gave: no need to reach into the key
    if (t->nexthint < static_cast<unsigned>(sizenode(t)) && holdsKey(gnode(t, static_cast<int>(t->nexthint))))
        return static_cast<int>(t->nexthint) + t->sizearray;
    Node* n = mainPosition(t, key);
    do {
        if (holdsKey(n)) return static_cast<int>(n - gnode(t, 0)) + t->sizearray;
        n = gnext(n);
    } while (n);
    return kInvalidKey;
}

int computesizes(int nums[], int* narray) {
    int a = 0;   // integer keys below 2^i
    int na = 0;  // integer keys that go to the array part
    int n = 0;   // optimal array size
    for (int i = 0, twotoi = 1; twotoi / 2 < *narray; i++, twotoi *= 2) {
        if (nums[i] > 0) {
            a += nums[i];
            if (a > twotoi / 2) {
                n = twotoi;
                na = a;
            }
        }
        if (a == *narray) break;
    }
    *narray = n;
    return na;
}

int countint(const TValue* key, int* nums) {
    int k = arrayindex(key);
    if (0 < k && k <= MAXASIZE) {
        nums[ceilLog2(static_cast<unsigned>(k))]++;
        return 1;
    }
    return 0;
}

int numusearray(const Table* t, int* nums) {
    int ause = 0;
    int i = 1;
    for (int lg = 0, ttlg = 1; lg <= MAXBITS; lg++, ttlg *= 2) {
        int lc = 0;
        int lim = ttlg;
        if (lim > t->sizearray) {
            lim = t->sizearray;
            if (i > lim) break;
        }
        for (; i <= lim; i++)
            if (!ttisnil(&t->array[i - 1])) lc++;
        nums[lg] += lc;
        ause += lc;
    }
    return ause;
}

int numusehash(const Table* t, int* nums, int* pnasize) {
    int totaluse = 0;
    int ause = 0;
    int i = sizenode(t);
    while (i--) {
        Node* n = &t->node[i];
        if (!ttisnil(gval(n))) {
            ause += countint(key2tval(n), nums);
            totaluse++;
        }
    }
    *pnasize += ause;
    return totaluse;
}

// Node vector of at least size nodes (0 gives the dummy); nothing changes when it fails.
Node* makeNodes(lua_State* L, int size, int* lsize) {
    if (size == 0) {
        *lsize = 0;
        return dummynode;
    }
    int l = ceilLog2(static_cast<unsigned>(size));
    if (l > MAXBITS) runError(L, "table overflow");
    int n = 1 << l;
    Node* nodes = newVector<Node>(L, static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        gnext(&nodes[i]) = nullptr;
        nodes[i].i_key.tt = LUA_TNIL;
        setnilvalue(gval(&nodes[i]));
    }
    *lsize = l;
    return nodes;
}

// Frees a node vector unless released (so that a failed allocation after it leaks nothing).
struct NodeGuard {
    lua_State* L;
    Node* nodes;
    int lsize;
    ~NodeGuard() {
        if (nodes != nullptr && nodes != dummynode) freeVector(L, nodes, static_cast<size_t>(1) << lsize);
    }
};

void reinsert(lua_State* L, Table* t, Node* old);

void resize(lua_State* L, Table* t, int nasize, int nhsize) {
    if (nasize < 0 || nasize > MAXASIZE) runError(L, "table overflow");
    int oldasize = t->sizearray;
    int oldlsize = t->lsizenode;
    Node* nold = t->node;
    TValue* oldarray = t->array;
    // all allocations first: a failure leaves the table as it was
    NodeGuard guard{L, nullptr, 0};
    guard.nodes = makeNodes(L, nhsize, &guard.lsize);
    TValue* narray = oldarray;
    if (nasize != oldasize) {
        narray = newVector<TValue>(L, static_cast<size_t>(nasize));
        int keep = nasize < oldasize ? nasize : oldasize;
        for (int i = 0; i < keep; i++) narray[i] = oldarray[i];
        for (int i = keep; i < nasize; i++) setnilvalue(&narray[i]);
    }
    t->array = narray;
    t->sizearray = nasize;
    t->node = guard.nodes;
    t->lsizenode = static_cast<lu_byte>(guard.lsize);
    t->lastfree = guard.nodes == dummynode ? dummynode : gnode(t, sizenode(t));
    guard.nodes = nullptr;
    // values beyond a shrunk array go to the node part
    for (int i = nasize; i < oldasize; i++)
        if (!ttisnil(&oldarray[i])) setobj(tableSetInt(L, t, i + 1), &oldarray[i]);
    if (narray != oldarray) freeVector(L, oldarray, static_cast<size_t>(oldasize));
    // re-insert the old nodes, from the last down; the new main positions of string keys some
    // nodes ahead are fetched early, so that their misses overlap
    constexpr int kAhead = 8;
    for (int i = (1 << oldlsize) - 1; i >= 0; i--) {
        if (i >= kAhead && nold[i - kAhead].i_key.tt == LUA_TSTRING) prefetchStrNode(t, nold[i - kAhead].i_key.hash);
        Node* old = nold + i;
        if (!ttisnil(gval(old))) reinsert(L, t, old);
    }
    if (nold != dummynode) freeVector(L, nold, static_cast<size_t>(1) << oldlsize);
}

void rehash(lua_State* L, Table* t, const TValue* ek) {
    int nums[MAXBITS + 1] = {};
    int nasize = numusearray(t, nums);
    int totaluse = nasize;
    totaluse += numusehash(t, nums, &nasize);
    nasize += countint(ek, nums);
    totaluse++;
    int na = computesizes(nums, &nasize);
    resize(L, t, nasize, totaluse - na);
}

Node* getfreepos(Table* t) {
    while (t->lastfree > t->node) {
        t->lastfree--;
        if (t->lastfree->i_key.tt == LUA_TNIL) return t->lastfree;
    }
    return nullptr;
}

// Main position of the key that node n holds; a string key's hash comes from the node.
Node* keyMainPosition(const Table* t, const Node* n) {
    if (n->i_key.tt == LUA_TSTRING) return hashpow2(t, n->i_key.hash);
    return mainPosition(t, key2tval(n));
}

// Puts absent key (main position mp) into the node part and returns its value slot.
TValue* newkeyAt(lua_State* L, Table* t, const TValue* key, Node* mp, lu_int32 khash) {
    if (!ttisnil(gval(mp)) || mp == dummynode) {
        Node* n = getfreepos(t);
        if (n == nullptr) {
            rehash(L, t, key);
            return tableSet(L, t, key);
        }
        Node* othern = keyMainPosition(t, mp);
        if (othern != mp) {
            // the occupant is out of its main position: move it to the free node
            while (gnext(othern) != mp) othern = gnext(othern);
            gnext(othern) = n;
            *n = *mp;
            gnext(mp) = nullptr;
            setnilvalue(gval(mp));
        } else {
            // the occupant is in its main position: the new key takes the free node
            gnext(n) = gnext(mp);
            gnext(mp) = n;
            mp = n;
        }
    }
    gkey(mp)->value = key->value;
    gkey(mp)->tt = key->tt;
    gkey(mp)->hash = khash;
    barriert(L, t, key);
    return gval(mp);
}

TValue* newkey(lua_State* L, Table* t, const TValue* key) {
    lu_int32 khash = ttisstring(key) ? rawtsvalue(key)->hash : 0;
    return newkeyAt(L, t, key, mainPosition(t, key), khash);
}

// Puts the key and value of a node of the old node part into t, which does not hold the key.
void reinsert(lua_State* L, Table* t, Node* old) {
    if (old->i_key.tt == LUA_TSTRING) {  // never in the array part; the hash is in the node
        setobj(newkeyAt(L, t, key2tval(old), hashpow2(t, old->i_key.hash), old->i_key.hash), gval(old));
        return;
    }
    setobj(tableSet(L, t, key2tval(old)), gval(old));
}

}  // namespace

bool isDummy(const Table* t) {
    return t->node == dummynode;
}

Node* mainPosition(const Table* t, const TValue* key) {
    switch (ttype(key)) {
        case LUA_TNUMBER:
            return hashnum(t, nvalue(key));
        case LUA_TSTRING:
            return hashpow2(t, rawtsvalue(key)->hash);
        case LUA_TBOOLEAN:
            return hashpow2(t, static_cast<lu_int32>(bvalue(key)));
        case LUA_TLIGHTUSERDATA:
            return hashpointer(t, pvalue(key));
        default:
            return hashpointer(t, gcvalue(key));
    }
}

Table* newTable(lua_State* L, int narray, int nhash) {
    auto* t = static_cast<Table*>(reallocBlock(L, nullptr, 0, sizeof(Table)));
    linkObject(L, t, LUA_TTABLE);
    t->metatable = nullptr;
    t->flags = static_cast<lu_byte>(~0);
    t->array = nullptr;
    t->sizearray = 0;
    t->lenhint = 0;
    t->nexthint = 0;
    t->lsizenode = 0;
    t->node = dummynode;
    t->lastfree = dummynode;
    t->gclist = nullptr;
    if (narray > 0 || nhash > 0) resize(L, t, narray > 0 ? narray : 0, nhash > 0 ? nhash : 0);
    return t;
}

void freeTable(lua_State* L, Table* t) {
    if (t->node != dummynode) freeVector(L, t->node, static_cast<size_t>(sizenode(t)));
    freeVector(L, t->array, static_cast<size_t>(t->sizearray));
    freeBlock(L, t, sizeof(Table));
}

const TValue* tableGetInt(Table* t, int key) {
    if (static_cast<unsigned>(key) - 1u < static_cast<unsigned>(t->sizearray)) return &t->array[key - 1];
    lua_Number nk = key;
    Node* n = hashnum(t, nk);
    do {
        if (n->i_key.tt == LUA_TNUMBER && n->i_key.value.n == nk) return gval(n);
        n = gnext(n);
    } while (n);
    return nilObject();
}

const TValue* tableGet(Table* t, const TValue* key) {
    switch (ttype(key)) {
        case LUA_TNIL:
            return nilObject();
        case LUA_TSTRING:
            return tableGetStr(t, rawtsvalue(key));
        case LUA_TNUMBER: {
            int k;
            if (integralKey(nvalue(key), &k)) return tableGetInt(t, k);
            [[fallthrough]];
        }
        default: {
            Node* n = mainPosition(t, key);
            do {
                if (rawEqualObj(key2tval(n), key)) return gval(n);
                n = gnext(n);
            } while (n);
            return nilObject();
        }
    }
}

TValue* tableSet(lua_State* L, Table* t, const TValue* key) {
    const TValue* p = tableGet(t, key);
    t->flags = 0;
    if (p != nilObject()) return const_cast<TValue*>(p);
    if (ttisnil(key)) runError(L, "table index is nil");
    if (ttisnumber(key) && isnan(nvalue(key))) runError(L, "table index is NaN");
    return newkey(L, t, key);
}

TValue* tableSetInt(lua_State* L, Table* t, int key) {
    const TValue* p = tableGetInt(t, key);
    t->flags = 0;
    if (p != nilObject()) return const_cast<TValue*>(p);
    TValue k;
    setnvalue(&k, key);
    return newkey(L, t, &k);
}

TValue* tableSetStr(lua_State* L, Table* t, TString* key) {
    const TValue* p = tableGetStr(t, key);
    t->flags = 0;
    if (p != nilObject()) return const_cast<TValue*>(p);
    TValue k;
    setsvalue(&k, key);
    return newkeyAt(L, t, &k, hashpow2(t, key->hash), key->hash);
}

int tableNext(lua_State* L, Table* t, TValue* key) {
    int more = tableNextOrInvalid(t, key);
    if (more < 0) runError(L, "invalid key to 'next'");
    return more;
}

int tableNextOrInvalid(Table* t, TValue* key) {
    int i = findindex(t, key);
    if (i == kInvalidKey) return -1;
    for (i++; i < t->sizearray; i++) {
        if (!ttisnil(&t->array[i])) {
            setnvalue(key, i + 1);
            setobj(key + 1, &t->array[i]);
            return 1;
        }
    }
    for (i -= t->sizearray; i < sizenode(t); i++) {
        Node* n = gnode(t, i);
        if (!ttisnil(gval(n))) {
            setobj(key, key2tval(n));
            setobj(key + 1, gval(n));
            t->nexthint = static_cast<unsigned>(i);
            return 1;
        }
    }
    return 0;
}

void tableResizeArray(lua_State* L, Table* t, int nasize) {
    int nsize = isDummy(t) ? 0 : sizenode(t);
    resize(L, t, nasize, nsize);
}

namespace {

int unboundSearch(Table* t, unsigned int j) {
    unsigned int i = j;
    j++;
    while (!ttisnil(tableGetInt(t, static_cast<int>(j)))) {
        i = j;
        if (j > static_cast<unsigned>(kMaxInt) / 2) {
            // overflow: linear search for the first absent key
            i = 1;
            while (!ttisnil(tableGetInt(t, static_cast<int>(i)))) i++;
            return static_cast<int>(i - 1);
        }
        j *= 2;
    }
    while (j - i > 1) {
        unsigned int m = (i + j) / 2;
        if (ttisnil(tableGetInt(t, static_cast<int>(m))))
            j = m;
        else
            i = m;
    }
    return static_cast<int>(i);
}

// True when the binary search over array[0..n) (whose last entry is nil) ends at border b < n.
// The search goes right at probe m exactly when m <= b, so the probes are known in advance and
// their loads do not wait on one another, unlike those of the search itself.
bool searchEndsAt(const Table* t, unsigned int n, unsigned int b) {
    bool ok = true;
    unsigned int i = 0, j = n;
    while (j - i > 1) {
        unsigned int m = (i + j) / 2;
        bool right = m <= b;
        ok &= ttisnil(&t->array[m - 1]) != right;
        i = right ? m : i;
        j = right ? j : m;
    }
    return ok;
}

}  // namespace

int tableLength(Table* t) {
    unsigned int j = static_cast<unsigned>(t->sizearray);
    if (j > 0 && ttisnil(&t->array[j - 1])) {
        // the last border, moved by one for an append or a removal at the end, usually is the
        // one the search finds
        unsigned int b = t->lenhint;
        if (b < j) {
            if (!ttisnil(&t->array[b]))
                b++;
            else if (b > 0 && ttisnil(&t->array[b - 1]))
                b--;
            if (b < j && searchEndsAt(t, j, b)) {
                t->lenhint = b;
                return static_cast<int>(b);
            }
        }
        unsigned int i = 0;
        while (j - i > 1) {
            unsigned int m = (i + j) / 2;
            if (ttisnil(&t->array[m - 1]))
                j = m;
            else
                i = m;
        }
        t->lenhint = i;
        return static_cast<int>(i);
    }
    if (isDummy(t)) return static_cast<int>(j);
    return unboundSearch(t, j);
}

}  // namespace script
