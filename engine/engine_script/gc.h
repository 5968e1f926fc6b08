// The incremental mark-and-sweep collector: checks, steps, full collections and barriers.
#pragma once

#include "engine_script/state.h"

namespace script {

constexpr lu_byte bitmask(int b) {
    return static_cast<lu_byte>(1 << b);
}
inline bool testbit(lu_byte x, int b) {
    return (x & bitmask(b)) != 0;
}
inline bool iswhite(const GCObject* o) {
    return (o->marked & WHITEBITS) != 0;
}
inline bool isblack(const GCObject* o) {
    return testbit(o->marked, BLACKBIT);
}
inline bool isgray(const GCObject* o) {
    return !isblack(o) && !iswhite(o);
}
inline lu_byte otherwhite(const GlobalState* g) {
    return g->currentwhite ^ WHITEBITS;
}
inline bool isdead(const GlobalState* g, const GCObject* o) {
    return (o->marked & otherwhite(g) & WHITEBITS) != 0;
}
inline void changewhite(GCObject* o) {
    o->marked ^= WHITEBITS;
}
inline lu_byte luaC_white(const GlobalState* g) {
    return g->currentwhite & WHITEBITS;
}

// One step when the allocated total reached the threshold.
void gcStep(lua_State* L);
inline void checkGC(lua_State* L) {
    if (G(L)->totalbytes >= G(L)->GCthreshold) gcStep(L);
}
void fullGC(lua_State* L);
void freeAllObjects(lua_State* L);
void callGCTM(lua_State* L);
size_t separateUdata(lua_State* L, bool all);
// Links a new object at the head of the root list with the current white.
void linkObject(lua_State* L, GCObject* o, lu_byte tt);
void linkUpval(lua_State* L, UpVal* uv);
// Forward barrier: black o now points at white v.
void barrierf(lua_State* L, GCObject* o, GCObject* v);
// Backward barrier for tables.
void barrierback(lua_State* L, Table* t);

// The barriers test the parent first: it is at hand, and it is rarely black, so that the value's
// record is seldom read.
inline void barrier(lua_State* L, GCObject* p, const TValue* v) {
    if (isblack(p) && iscollectable(v) && iswhite(gcvalue(v))) barrierf(L, p, gcvalue(v));
}
inline void barriert(lua_State* L, Table* t, const TValue* v) {
    if (isblack(t) && iscollectable(v) && iswhite(gcvalue(v))) barrierback(L, t);
}
inline void objbarrier(lua_State* L, GCObject* p, GCObject* o) {
    if (isblack(p) && iswhite(o)) barrierf(L, p, o);
}
inline void objbarriert(lua_State* L, Table* t, GCObject* o) {
    if (isblack(t) && iswhite(o)) barrierback(L, t);
}

}  // namespace script
