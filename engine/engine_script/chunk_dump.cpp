// Chunk writer: writes a prototype and its nested prototypes as a precompiled chunk.
#include <string.h>

#include "engine_script/chunk.h"
#include "engine_script/chunk_format.h"

namespace script {

namespace {

// Serializes a prototype tree into the precompiled chunk form through a caller's writer callback.
// The public dumpFunction emits the header and hands over to its file-local namesake, which writes
// one prototype and recurses into nested ones from dumpConstants. Output passes through dumpBlock,
// and the first non-zero status sticks in DumpState, so the rest of the walk makes no more writer
// calls. The field order must match loadFunction in chunk_load.cpp, because the format has no tags
// or offsets to resynchronize on.
constexpr int kStringTooLong = 1;  // status of a string that the length field cannot hold

struct DumpState {
    lua_State* L;
    lua_Writer writer;
    void* data;
    bool strip;
    int status;
};

void dumpBlock(DumpState* D, const void* b, size_t size) {
    if (D->status == 0) D->status = D->writer(D->L, b, size, D->data);
}

void dumpByte(DumpState* D, int y) {
    char x = static_cast<char>(y);
    dumpBlock(D, &x, 1);
}

void dumpWord(DumpState* D, uint32_t x) {
    // Low byte first whatever the host order: 0x01020304 goes out as 04 03 02 01.
    unsigned char b[4] = {static_cast<unsigned char>(x), static_cast<unsigned char>(x >> 8),
                          static_cast<unsigned char>(x >> 16), static_cast<unsigned char>(x >> 24)};
    dumpBlock(D, b, sizeof(b));
}

void dumpInt(DumpState* D, int x) {
    dumpWord(D, static_cast<uint32_t>(x));
}

void dumpNumber(DumpState* D, lua_Number x) {
    uint64_t bits;
    memcpy(&bits, &x, sizeof(bits));
    unsigned char b[8];
    for (int i = 0; i < 8; i++) b[i] = static_cast<unsigned char>(bits >> (8 * i));
    dumpBlock(D, b, sizeof(b));
}

void dumpString(DumpState* D, const TString* s) {
    if (s == nullptr) {
        // A zero length stands for a null string; an empty string is written as length 1 plus its
        // zero byte, so the reader can tell them apart.
        dumpWord(D, 0);
        return;
    }
    // The stored length is len + 1, so the longest string accepted here yields exactly
    // kMaxChunkString, which the reader still takes.
    if (s->len >= kMaxChunkString) {  // the length field would not hold it: refuse rather than cut
        if (D->status == 0) D->status = kStringTooLong;
        return;
    }
    dumpWord(D, static_cast<uint32_t>(s->len + 1));
    dumpBlock(D, s->data(), s->len + 1);  // with the terminating zero
}

void dumpFunction(DumpState* D, const Proto* f, const TString* parentSource);

void dumpConstants(DumpState* D, const Proto* f) {
    dumpInt(D, f->sizek);
    for (int i = 0; i < f->sizek; i++) {
        const TValue* o = &f->k[i];
        dumpByte(D, ttype(o));
        switch (ttype(o)) {
            case LUA_TBOOLEAN:
                dumpByte(D, bvalue(o) != 0);
                break;
            case LUA_TNUMBER:
                dumpNumber(D, nvalue(o));
                break;
            case LUA_TSTRING:
                dumpString(D, rawtsvalue(o));
                break;
            default:  // nil
                break;
        }
    }
    dumpInt(D, f->sizep);
    // Passing f->source lets a nested prototype with the same source pointer write a null string
    // instead of repeating it.
    for (int i = 0; i < f->sizep; i++) dumpFunction(D, f->p[i], f->source);
}

void dumpDebug(DumpState* D, const Proto* f) {
    // Stripping writes zero counts rather than leaving the arrays out, since the reader expects
    // all three.
    int n = D->strip ? 0 : f->sizelineinfo;
    dumpInt(D, n);
    for (int i = 0; i < n; i++) dumpInt(D, f->lineinfo[i]);
    n = D->strip ? 0 : f->sizelocvars;
    dumpInt(D, n);
    for (int i = 0; i < n; i++) {
        dumpString(D, f->locvars[i].varname);
        dumpInt(D, f->locvars[i].startpc);
        dumpInt(D, f->locvars[i].endpc);
    }
    n = D->strip ? 0 : f->sizeupvalues;
    dumpInt(D, n);
    for (int i = 0; i < n; i++) dumpString(D, f->upvalues[i]);
}

void dumpFunction(DumpState* D, const Proto* f, const TString* parentSource) {
    dumpString(D, (f->source == parentSource || D->strip) ? nullptr : f->source);
    dumpInt(D, f->linedefined);
    dumpInt(D, f->lastlinedefined);
    dumpByte(D, f->nups);
    dumpByte(D, f->numparams);
    dumpByte(D, f->is_vararg);
    dumpByte(D, f->maxstacksize);
    dumpInt(D, f->sizecode);
    for (int i = 0; i < f->sizecode && D->status == 0; i++) dumpWord(D, f->code[i]);
    dumpConstants(D, f);
    dumpDebug(D, f);
}

}  // namespace

int dumpFunction(lua_State* L, const Proto* f, lua_Writer w, void* data, int strip) {
    DumpState D{L, w, data, strip != 0, 0};
    char h[kChunkHeaderSize];
    makeChunkHeader(h);
    dumpBlock(&D, h, kChunkHeaderSize);
    dumpFunction(&D, f, nullptr);
    return D.status;
}

}  // namespace script
