// The dispatch loop and the value operations that it shares with the C API: conversions,
// indexing with metamethods, equality, ordering, concatenation and arithmetic.
#pragma once

#include "engine_script/state.h"

namespace script {

// To-number: null when o neither is a number nor converts; n receives a converted value.
const TValue* toNumber(const TValue* o, TValue* n);
// To-string: converts a number in place; false for anything else but a string.
bool toString(lua_State* L, TValue* o);
inline bool tostringInPlace(lua_State* L, TValue* o) {
    return ttisstring(o) || toString(L, o);
}

void getTable(lua_State* L, const TValue* t, TValue* key, TValue* val);
void setTable(lua_State* L, const TValue* t, TValue* key, TValue* val);
bool lessThan(lua_State* L, const TValue* l, const TValue* r);
bool equalVal(lua_State* L, const TValue* t1, const TValue* t2);
inline bool equalObj(lua_State* L, const TValue* a, const TValue* b) {
    return ttype(a) == ttype(b) && equalVal(L, a, b);
}
// keyOf, when not null, is a table that the result indexes next: its slot for the result is
// fetched early, so that the miss overlaps the interning.
void concat(lua_State* L, int total, int last, const Table* keyOf = nullptr);
// The base library's next: a generic for whose iterator it is steps the table without a call.
int baseNext(lua_State* L);
// Runs the current script frame and the script frames it calls until nexeccalls returns.
void execute(lua_State* L, int nexeccalls);

}  // namespace script
