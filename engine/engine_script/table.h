// Tables with an array part and a hash part (chained scatter with a last-free pointer).
#pragma once

#include "engine_script/object.h"

namespace script {

Table* newTable(lua_State* L, int narray, int lnhash);
void freeTable(lua_State* L, Table* t);
// Raw reads; absent keys give nilObject().
const TValue* tableGet(Table* t, const TValue* key);
const TValue* tableGetInt(Table* t, int key);
inline const TValue* tableGetStr(Table* t, TString* key);
// Slot of key, created (holding nil) when absent; nil and NaN keys raise errors.
TValue* tableSet(lua_State* L, Table* t, const TValue* key);
TValue* tableSetInt(lua_State* L, Table* t, int key);
TValue* tableSetStr(lua_State* L, Table* t, TString* key);
// Traversal: key in key[0]; writes the next key and value into key[0], key[1]. 0 at the end.
int tableNext(lua_State* L, Table* t, TValue* key);
// The same, but -1 (and nothing written) for a key not in t, where tableNext raises an error.
int tableNextOrInvalid(Table* t, TValue* key);
// Border (#t).
int tableLength(Table* t);
void tableResizeArray(lua_State* L, Table* t, int nasize);

// Node access.
inline int sizenode(const Table* t) {
    return 1 << t->lsizenode;
}
inline Node* gnode(const Table* t, int i) {
    return &t->node[i];
}
inline TValue* gval(Node* n) {
    return &n->i_val;
}
inline TKey* gkey(Node* n) {
    return &n->i_key;
}
// A key as a value (the node's key shares the value layout).
inline const TValue* key2tval(const Node* n) {
    return reinterpret_cast<const TValue*>(&n->i_key);
}
inline const TValue* tableGetStr(Table* t, TString* key) {
    Node* n = gnode(t, static_cast<int>(key->hash & static_cast<lu_int32>(sizenode(t) - 1)));
    do {
        if (n->i_key.tt == LUA_TSTRING && n->i_key.value.gc == key) return gval(n);
        n = n->i_key.next;
    } while (n);
    return nilObject();
}

// Starts loading node n for a read or write of its key and value; a node may straddle two cache
// lines, so both ends are fetched.
inline void prefetchNode(const Node* n) {
    __builtin_prefetch(n, 1);
    __builtin_prefetch(reinterpret_cast<const char*>(n + 1) - 1, 1);
}
// Starts loading the main position in t of a string key of hash h.
inline void prefetchStrNode(const Table* t, lu_int32 h) {
    prefetchNode(gnode(t, static_cast<int>(h & static_cast<lu_int32>(sizenode(t) - 1))));
}

// The slot of t[key] for a number key that indexes the array part, else null.
inline TValue* arraySlot(Table* t, lua_Number key) {
    if (!(key >= 1 && key <= static_cast<lua_Number>(t->sizearray))) return nullptr;
    auto k = static_cast<int>(key);
    return static_cast<lua_Number>(k) == key ? &t->array[k - 1] : nullptr;
}

// True when t's node part is the shared dummy.
bool isDummy(const Table* t);
// Main position of a key (exposed for tests of the placement rules).
Node* mainPosition(const Table* t, const TValue* key);

}  // namespace script
