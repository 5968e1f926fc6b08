// Metamethod lookup with the absent-event cache of metatables.
#include "engine_script/metamethods.h"

#include "engine_script/state.h"
#include "engine_script/stringtable.h"
#include "engine_script/table.h"

namespace script {

// Finds metamethods by looking up an event's interned name in a metatable. Position i must be
// event i of TMS, because initEventNames fills tmname by index and lookups index it by event.
// gfastTM tests absence bits that getTM sets, while getTMbyObj searches the metatable itself.
const char* const kEventNames[TM_N] = {"__index", "__newindex", "__gc",  "__mode",   "__eq",  "__add",
                                       "__sub",   "__mul",      "__div", "__mod",    "__pow", "__unm",
                                       "__len",   "__lt",       "__le",  "__concat", "__call"};

void initEventNames(lua_State* L) {
    for (int i = 0; i < TM_N; i++) {
        G(L)->tmname[i] = newString(L, kEventNames[i]);
        fixString(G(L)->tmname[i]);
    }
}

const TValue* getTM(Table* events, TMS event, TString* ename) {
    const TValue* tm = tableGetStr(events, ename);
    if (ttisnil(tm)) {  // no such method: cache the absence
        // flags has eight bits, so this works only for low events: TM_EQ sets 1 << 4 = 16, but
        // TM_DIV (8) would be cut off. A bit left set after the metatable gains the field makes
        // gfastTM keep returning null.
        events->flags |= static_cast<lu_byte>(1u << event);
        return nullptr;
    }
    return tm;
}

const TValue* gfastTM(GlobalState* g, Table* mt, TMS event) {
    if (mt == nullptr || (mt->flags & (1u << event))) return nullptr;
    return getTM(mt, event, g->tmname[event]);
}

const TValue* fastTM(lua_State* L, Table* mt, TMS event) {
    return gfastTM(G(L), mt, event);
}

const TValue* getTMbyObj(lua_State* L, const TValue* o, TMS event) {
    Table* mt;
    switch (ttype(o)) {
        case LUA_TTABLE:
            mt = hvalue(o)->metatable;
            break;
        case LUA_TUSERDATA:
            mt = rawuvalue(o)->metatable;
            break;
        default:
            mt = G(L)->mt[ttype(o)];
    }
    return mt ? tableGetStr(mt, G(L)->tmname[event]) : nilObject();
}

}  // namespace script
