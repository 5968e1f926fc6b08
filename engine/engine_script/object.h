// Object model of the interpreter: tagged values, the header of collectable objects, strings,
// userdata, tables, closures, upvalues and function prototypes, plus the small conversions
// (number text, floating-point bytes, chunk ids, formatted strings) that every part uses.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "engine_script/lua.h"
#include "engine_script/number_text.h"

namespace script {

using lu_byte = uint8_t;
using lu_int32 = uint32_t;
using lu_mem = size_t;
using l_mem = ptrdiff_t;
using Instruction = uint32_t;

// Internal type tags beyond the public ones.
constexpr int LUA_TPROTO = LUA_TTHREAD + 1;
constexpr int LUA_TUPVAL = LUA_TTHREAD + 2;
constexpr int LUA_TDEADKEY = LUA_TTHREAD + 3;
constexpr int kNumTags = LUA_TTHREAD + 1;

// Largest size the interpreter makes (leaves room for the additions that size computations do).
constexpr size_t kMaxSizeT = ~size_t(0) - 2;
// Largest int used as a count (lines, code size, constructor items).
constexpr int kMaxInt = INT_MAX - 2;

struct GCObject;
struct TString;
struct Udata;
struct Table;
struct Node;
struct Closure;
struct CClosure;
struct LClosure;
struct UpVal;
struct Proto;
struct GlobalState;

// Payload of a value: 64 bits.
union Value {
    GCObject* gc;
    void* p;
    lua_Number n;
    int b;
};

// A tagged value.
struct TValue {
    Value value;
    int tt;
};

// Header shared by every collectable object; the other fields follow in the derived record.
struct GCObject {
    GCObject* next;  // next in the collector's list, or in a string bucket
    lu_byte tt;
    lu_byte marked;
};

// Mark bits of the header.
constexpr int WHITE0BIT = 0;
constexpr int WHITE1BIT = 1;
constexpr int BLACKBIT = 2;
constexpr int FINALIZEDBIT = 3;  // userdata
constexpr int KEYWEAKBIT = 3;    // tables
constexpr int VALUEWEAKBIT = 4;  // tables
constexpr int FIXEDBIT = 5;
constexpr int SFIXEDBIT = 6;
constexpr lu_byte WHITEBITS = (1 << WHITE0BIT) | (1 << WHITE1BIT);

// Interned string; the bytes and a terminating zero follow the record. A string has a slot in the
// string table and is in the list of all strings (through older).
struct TString : GCObject {
    lu_byte reserved;  // 1..21 for reserved words, else 0
    lu_int32 hash;
    size_t len;
    TString* older;  // next string in creation order: the collector sweeps in that order
    const char* data() const { return reinterpret_cast<const char*>(this + 1); }
    char* data() { return reinterpret_cast<char*>(this + 1); }
};

// Full userdata; the payload follows the record, aligned for any basic type.
struct alignas(max_align_t) Udata : GCObject {
    Table* metatable;
    Table* env;
    size_t len;
    void* payload() { return static_cast<void*>(this + 1); }
};

// Local variable record of a prototype.
struct LocVar {
    TString* varname;
    int startpc;  // first point where the variable is active
    int endpc;    // first point where it is dead
};

// Vararg flags of a prototype.
constexpr lu_byte VARARG_HASARG = 1;
constexpr lu_byte VARARG_ISVARARG = 2;
constexpr lu_byte VARARG_NEEDSARG = 4;

// Function prototype: code, constants, nested prototypes and debug information.
struct Proto : GCObject {
    TValue* k;  // constants
    Instruction* code;
    Proto** p;      // nested prototypes
    int* lineinfo;  // line of each instruction
    LocVar* locvars;
    TString** upvalues;  // upvalue names
    TString* source;
    int sizeupvalues;
    int sizek;
    int sizecode;
    int sizelineinfo;
    int sizep;
    int sizelocvars;
    int linedefined;
    int lastlinedefined;
    GCObject* gclist;
    lu_byte nups;
    lu_byte numparams;
    lu_byte is_vararg;
    lu_byte maxstacksize;
};

// Upvalue: points at a stack slot while open, at its own cell once closed.
struct UpVal : GCObject {
    TValue* v;
    union {
        TValue value;  // closed
        struct {
            UpVal* prev;  // open: links of the global doubly linked list
            UpVal* next;
        } l;
    } u;
};

// Closure header shared by C and script closures.
struct Closure : GCObject {
    lu_byte isC;
    lu_byte nupvalues;
    GCObject* gclist;
    Table* env;
};

struct CClosure : Closure {
    lua_CFunction f;
    TValue upvalue[1];  // nupvalues entries
};

struct LClosure : Closure {
    Proto* p;
    UpVal* upvals[1];  // nupvalues entries
};

constexpr size_t sizeCClosure(int n) {
    return sizeof(CClosure) + sizeof(TValue) * (n > 0 ? n - 1 : 0);
}
constexpr size_t sizeLClosure(int n) {
    return sizeof(LClosure) + sizeof(UpVal*) * (n > 0 ? n - 1 : 0);
}

// Key of a table node: a value plus the next node of its collision chain. A string key's hash is
// kept beside it (in what would be padding), so that placing keys again never reaches into them.
struct TKey {
    Value value;
    int tt;
    lu_int32 hash;  // string keys only
    Node* next;
};

struct Node {
    TValue i_val;
    TKey i_key;
};

struct Table : GCObject {
    lu_byte flags;      // bit e: metamethod event e known to be absent
    lu_byte lsizenode;  // log2 of the node count
    Table* metatable;
    TValue* array;
    Node* node;
    Node* lastfree;  // nodes below it may be free
    GCObject* gclist;
    int sizearray;
    unsigned int lenhint;   // last border found in the array part (a guess for the next one)
    unsigned int nexthint;  // node of the last key that next gave (where the following call starts)
};

// --- Value access -------------------------------------------------------------------------

inline int ttype(const TValue* o) {
    return o->tt;
}
inline bool ttisnil(const TValue* o) {
    return o->tt == LUA_TNIL;
}
inline bool ttisnumber(const TValue* o) {
    return o->tt == LUA_TNUMBER;
}
inline bool ttisstring(const TValue* o) {
    return o->tt == LUA_TSTRING;
}
inline bool ttistable(const TValue* o) {
    return o->tt == LUA_TTABLE;
}
inline bool ttisfunction(const TValue* o) {
    return o->tt == LUA_TFUNCTION;
}
inline bool ttisboolean(const TValue* o) {
    return o->tt == LUA_TBOOLEAN;
}
inline bool ttisuserdata(const TValue* o) {
    return o->tt == LUA_TUSERDATA;
}
inline bool ttisthread(const TValue* o) {
    return o->tt == LUA_TTHREAD;
}
inline bool ttislightuserdata(const TValue* o) {
    return o->tt == LUA_TLIGHTUSERDATA;
}
inline bool iscollectable(const TValue* o) {
    return o->tt >= LUA_TSTRING;
}

inline GCObject* gcvalue(const TValue* o) {
    return o->value.gc;
}
inline void* pvalue(const TValue* o) {
    return o->value.p;
}
inline lua_Number nvalue(const TValue* o) {
    return o->value.n;
}
inline int bvalue(const TValue* o) {
    return o->value.b;
}
inline TString* rawtsvalue(const TValue* o) {
    return static_cast<TString*>(o->value.gc);
}
inline Udata* rawuvalue(const TValue* o) {
    return static_cast<Udata*>(o->value.gc);
}
inline Closure* clvalue(const TValue* o) {
    return static_cast<Closure*>(o->value.gc);
}
inline Table* hvalue(const TValue* o) {
    return static_cast<Table*>(o->value.gc);
}
inline lua_State* thvalue(const TValue* o) {
    return reinterpret_cast<lua_State*>(o->value.gc);
}
inline const char* svalue(const TValue* o) {
    return rawtsvalue(o)->data();
}

// Truth: nil and false are false.
inline bool l_isfalse(const TValue* o) {
    return ttisnil(o) || (ttisboolean(o) && bvalue(o) == 0);
}

inline void setnilvalue(TValue* o) {
    o->tt = LUA_TNIL;
}
inline void setnvalue(TValue* o, lua_Number x) {
    o->value.n = x;
    o->tt = LUA_TNUMBER;
}
inline void setbvalue(TValue* o, int x) {
    o->value.b = x;
    o->tt = LUA_TBOOLEAN;
}
inline void setpvalue(TValue* o, void* x) {
    o->value.p = x;
    o->tt = LUA_TLIGHTUSERDATA;
}
inline void setgcvalue(TValue* o, GCObject* x, int tt) {
    o->value.gc = x;
    o->tt = tt;
}
inline void setsvalue(TValue* o, TString* x) {
    setgcvalue(o, x, LUA_TSTRING);
}
inline void setuvalue(TValue* o, Udata* x) {
    setgcvalue(o, x, LUA_TUSERDATA);
}
inline void setclvalue(TValue* o, Closure* x) {
    setgcvalue(o, x, LUA_TFUNCTION);
}
inline void sethvalue(TValue* o, Table* x) {
    setgcvalue(o, x, LUA_TTABLE);
}
inline void setthvalue(TValue* o, lua_State* x) {
    setgcvalue(o, reinterpret_cast<GCObject*>(x), LUA_TTHREAD);
}
inline void setptvalue(TValue* o, Proto* x) {
    setgcvalue(o, x, LUA_TPROTO);
}
// Field by field: a value just written by the setters above (two stores) is read back by two
// loads of the same sizes, which the processor forwards from its stores.
inline void setobj(TValue* dst, const TValue* src) {
    dst->value = src->value;
    dst->tt = src->tt;
}

// The shared nil value that lookups return when a key is absent.
extern const TValue luaO_nilobject_;
inline const TValue* nilObject() {
    return &luaO_nilobject_;
}

// Type names by tag 0..10.
extern const char* const kTypeNames[];

// --- Conversions --------------------------------------------------------------------------

// Floating-point byte of the table size hints.
int int2fb(unsigned int x);
int fb2int(int x);
// Ceiling of log2(x) for x >= 1.
int ceilLog2(unsigned int x);
// Raw equality of two values.
bool rawEqualObj(const TValue* t1, const TValue* t2);
// Double to integer without undefined behaviour: NaN gives 0, out-of-range values saturate.
lua_Integer number2integer(lua_Number n);
int number2int(lua_Number n);
// Formatted-string builder (%% %c %d %f %p %s): pushes the result and returns its bytes.
const char* pushVFString(lua_State* L, const char* fmt, va_list argp);
const char* pushFString(lua_State* L, const char* fmt, ...);
// Display form of a chunk name into out (bufflen bytes).
void chunkId(char* out, const char* source, size_t bufflen);

}  // namespace script
