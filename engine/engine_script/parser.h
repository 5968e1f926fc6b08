// Parser state shared with the code generator: expression descriptors, blocks and the state of
// each function being compiled.
#pragma once

#include "engine_script/lexer.h"
#include "engine_script/object.h"

namespace script {

enum ExpKind {
    VVOID,  // no value
    VNIL,
    VTRUE,
    VFALSE,
    VK,          // info: constant index
    VKNUM,       // nval: the number
    VLOCAL,      // info: register
    VUPVAL,      // info: upvalue index
    VGLOBAL,     // info: constant index of the name
    VINDEXED,    // info: table register; aux: key as RK
    VJMP,        // info: pc of the test's jump
    VRELOCABLE,  // info: pc of an instruction whose A can still be chosen
    VNONRELOC,   // info: the register
    VCALL,       // info: pc of the OP_CALL
    VVARARG      // info: pc of the OP_VARARG
};

struct ExpDesc {
    ExpKind k;
    union {
        struct {
            int info;
            int aux;
        } s;
        lua_Number nval;
    } u;
    int t;  // jumps taken when true
    int f;  // jumps taken when false
};

struct UpvalDesc {
    lu_byte k;  // VLOCAL or VUPVAL
    lu_byte info;
};

struct BlockCnt;

struct FuncState {
    Proto* f;
    Table* h;  // constant lookup table: constant -> index
    FuncState* prev;
    LexState* ls;
    lua_State* L;
    BlockCnt* bl;
    int pc;  // next instruction
    int lasttarget;
    int jpc;          // pending jumps to pc
    int freereg;      // first free register
    int nk;           // constants
    int np;           // nested prototypes
    short nlocvars;   // local variable records
    lu_byte nactvar;  // active locals
    UpvalDesc upvalues[LUAI_MAXUPVALUES];
    unsigned short actvar[LUAI_MAXVARS];  // record index of each active local
};

}  // namespace script
