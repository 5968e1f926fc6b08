// Metamethod events and their lookup.
#pragma once

#include "engine_script/object.h"

namespace script {

// Event order: indexes the event-name array and the absent flags of tables.
enum TMS {
    TM_INDEX,
    TM_NEWINDEX,
    TM_GC,
    TM_MODE,
    TM_EQ,  // last event with a fast (flag-cached) lookup
    TM_ADD,
    TM_SUB,
    TM_MUL,
    TM_DIV,
    TM_MOD,
    TM_POW,
    TM_UNM,
    TM_LEN,
    TM_LT,
    TM_LE,
    TM_CONCAT,
    TM_CALL,
    TM_N
};

extern const char* const kEventNames[TM_N];

// Interns and fixes the event names (at state creation).
void initEventNames(lua_State* L);
// Lookup in a metatable with the flag cache (events TM_INDEX..TM_EQ); null when absent.
const TValue* fastTM(lua_State* L, Table* mt, TMS event);
// Raw lookup of an event of events' names; sets the absent flag when missing.
const TValue* getTM(Table* events, TMS event, TString* ename);
// The same with the global state (for the collector).
const TValue* gfastTM(GlobalState* g, Table* mt, TMS event);
// Metamethod of a value (tables and userdata use their own metatable, others their type's);
// the nil value when absent.
const TValue* getTMbyObj(lua_State* L, const TValue* o, TMS event);

}  // namespace script
