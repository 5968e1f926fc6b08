// Interpreter state: the global state shared by all threads and the per-thread lua_State with
// its value stack and call records.
#pragma once

#include "engine_script/metamethods.h"
#include "engine_script/object.h"
#include "engine_script/reader.h"

namespace script {

constexpr int EXTRA_STACK = 5;    // slots that metamethod calls and hooks use without a check
constexpr int BASIC_CI_SIZE = 8;  // first call-record array
constexpr int BASIC_STACK_SIZE = 2 * LUA_MINSTACK;
constexpr int MINSTRTABSIZE = 32;
constexpr int LUA_MINBUFFER = 32;

// One active call.
struct CallInfo {
    TValue* base;  // first register
    TValue* func;  // function slot
    TValue* top;   // top limit of the frame
    const Instruction* savedpc;
    int nresults;   // wanted results, LUA_MULTRET for all
    int tailcalls;  // lost tail calls
};

// The string table: open addressing with linear probing over two arrays in one block, the strings
// and a control byte per slot (empty, removed, or in use with 7 bits of the string's hash). A probe
// reads the small control bytes and reaches into a string only when its 7 bits match, so that
// making a new string touches no other string. Used and removed slots stay below 3/4 of the size.
struct StringTable {
    TString** strings = nullptr;
    lu_byte* ctrl = nullptr;  // right after strings, in the same block
    lu_int32 nuse = 0;        // strings in the table
    lu_int32 nremoved = 0;    // slots marked removed
    int size = 0;             // a power of two
};

// Collector phases.
enum GCPhase : lu_byte { GCSpause, GCSpropagate, GCSsweepstring, GCSsweep, GCSfinalize };

struct GlobalState {
    StringTable strt;
    lua_Alloc frealloc;
    void* ud;
    lu_byte currentwhite;
    lu_byte gcstate;
    GCObject* rootgc;    // all collectable objects but strings
    GCObject** sweepgc;  // sweep position in rootgc
    GCObject* gray;
    GCObject* grayagain;
    GCObject* weak;
    GCObject* tmudata;  // last userdata waiting for finalization (circular list)
    Mbuffer buff;       // scratch buffer of concatenation
    lu_mem GCthreshold;
    lu_mem totalbytes;
    lu_mem estimate;
    lu_mem gcdept;
    int gcpause;
    int gcstepmul;
    lua_CFunction panic;
    lua_ExceptionText exceptionText;  // names foreign C++ exceptions, or null
    TValue l_registry;
    lua_State* mainthread;
    UpVal uvhead;           // head of the list of all open upvalues
    Table* mt[kNumTags];    // metatables of the basic types
    TString* tmname[TM_N];  // event names
    TString* memerrmsg;     // "not enough memory", fixed
    TString* errerrmsg;     // "error in error handling", fixed
    int protectedRuns;      // protected runs active on the C stack, of any thread
    TString* strings;       // all strings, newest first
    TString** sweepstr;     // sweep position in strings
};

// Error-recovery record of a protected run (lives on the C stack).
struct LongJmp;

}  // namespace script

// A thread.
struct lua_State : script::GCObject {
    script::lu_byte status;
    script::TValue* top;   // first free slot
    script::TValue* base;  // base of the running function
    script::GlobalState* l_G;
    script::CallInfo* ci;  // current call record
    const script::Instruction* savedpc;
    script::TValue* stack_last;  // last usable slot
    script::TValue* stack;
    script::CallInfo* end_ci;
    script::CallInfo* base_ci;
    int stacksize;
    int size_ci;
    unsigned short nCcalls;
    unsigned short baseCcalls;
    script::lu_byte hookmask;
    script::lu_byte allowhook;
    int basehookcount;
    int hookcount;
    lua_Hook hook;
    script::TValue l_gt;  // global table
    script::TValue env;   // temporary slot for LUA_ENVIRONINDEX
    script::GCObject* openupval;
    script::GCObject* gclist;
    script::LongJmp* errorJmp;
    ptrdiff_t errfunc;  // stack offset of the error handler, 0 for none
};

namespace script {

inline GlobalState* G(lua_State* L) {
    return L->l_G;
}
inline TValue* registry(lua_State* L) {
    return &G(L)->l_registry;
}
inline TValue* gt(lua_State* L) {
    return &L->l_gt;
}
inline Closure* curr_func(lua_State* L) {
    return clvalue(L->ci->func);
}
inline Closure* ci_func(CallInfo* ci) {
    return clvalue(ci->func);
}
inline bool isLua(CallInfo* ci) {
    return ttisfunction(ci->func) && !ci_func(ci)->isC;
}
inline TString* tmName(lua_State* L, TMS e) {
    return G(L)->tmname[e];
}

// Stack offsets survive reallocation; pointers do not.
inline ptrdiff_t savestack(lua_State* L, const TValue* p) {
    return reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(L->stack);
}
inline TValue* restorestack(lua_State* L, ptrdiff_t n) {
    return reinterpret_cast<TValue*>(reinterpret_cast<char*>(L->stack) + n);
}
inline ptrdiff_t saveci(lua_State* L, const CallInfo* p) {
    return reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(L->base_ci);
}
inline CallInfo* restoreci(lua_State* L, ptrdiff_t n) {
    return reinterpret_cast<CallInfo*>(reinterpret_cast<char*>(L->base_ci) + n);
}

// Reserved words in the order of their reserved indices (1..21).
constexpr int kNumReserved = 21;
extern const char* const kReservedWords[kNumReserved];

// New thread sharing L's global state; freeing a thread.
lua_State* newThread(lua_State* L);
void freeThread(lua_State* L, lua_State* L1);

}  // namespace script
