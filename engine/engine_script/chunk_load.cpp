// Chunk reader: builds prototypes from a precompiled chunk and has the verifier check each one.
// Sizes read from the chunk never size an allocation beyond what the input has really delivered:
// arrays and strings grow in bounded steps as their elements arrive.
#include <string.h>

#include <algorithm>

#include "engine_script/calls.h"
#include "engine_script/chunk.h"
#include "engine_script/chunk_format.h"
#include "engine_script/closure.h"
#include "engine_script/debug.h"
#include "engine_script/gc.h"
#include "engine_script/memory.h"
#include "engine_script/state.h"
#include "engine_script/stringtable.h"

namespace script {

namespace {

// Rebuilds a prototype tree from the bytes of a Zio, in the field order used by chunk_dump.cpp.
// undumpChunk chooses the name shown in messages, checks the header and starts loadFunction, which
// recurses through loadConstants for nested prototypes. Every failure leaves through loadError as
// a thrown syntax error, so the helpers return only good values and callers test nothing. The
// prototype being filled stays on the thread's stack so the collector can reach it, and each
// reference stored into it is followed by a barrier.
constexpr int kFirstCapacity = 64;         // elements allocated before any has been read
constexpr size_t kStringStep = 64 * 1024;  // bytes of a string buffer added at a time

struct LoadState {
    lua_State* L;
    Zio* Z;
    Mbuffer* b;
    const char* name;
};

[[noreturn]] void loadError(LoadState* S, const char* why) {
    // The message must be on the top of the stack before the throw, as that is where the error
    // value is taken from.
    pushFString(S->L, "%s: %s in precompiled chunk", S->name, why);
    throwStatus(S->L, LUA_ERRSYNTAX);
}

void loadBlock(LoadState* S, void* b, size_t size) {
    if (readZio(S->Z, b, size) != 0) loadError(S, "unexpected end");
}

int loadByte(LoadState* S) {
    int c = zgetc(S->Z);
    if (c == EOZ) loadError(S, "unexpected end");
    return c;
}

uint32_t loadWord(LoadState* S) {
    unsigned char b[4];
    loadBlock(S, b, sizeof(b));
    // Each byte is widened to unsigned before shifting, since a top byte of 128 or more shifted by
    // 24 would overflow int.
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// A count, a line or a pc: never negative.
int loadInt(LoadState* S) {
    // Words from 0x80000000 up become negative and are refused, so loadVector can rely on a count
    // of zero or more.
    int32_t x = static_cast<int32_t>(loadWord(S));
    if (x < 0) loadError(S, "bad integer");
    return x;
}

lua_Number loadNumber(LoadState* S) {
    unsigned char b[8];
    loadBlock(S, b, sizeof(b));
    uint64_t bits = 0;
    // Starts at the highest byte, undoing the low-byte-first order of dumpNumber.
    for (int i = 7; i >= 0; i--) bits = (bits << 8) | b[i];
    lua_Number x;
    memcpy(&x, &bits, sizeof(x));
    return x;
}

TString* loadString(LoadState* S) {
    uint32_t size = loadWord(S);
    if (size == 0) return nullptr;
    if (size > kMaxChunkString) loadError(S, "bad integer");
    lua_State* L = S->L;
    size_t got = 0;
    while (got < size) {
        // Reads at least one step and otherwise doubles: a size of 200000 arrives as 65536, 65536
        // and 68928 bytes. A false length thus fails at the end of input before the buffer has
        // grown far past the bytes received.
        size_t want = std::min<size_t>(size - got, std::max(got, kStringStep));
        // The pointer is fetched again on each pass because growing the buffer may move it.
        char* s = openSpace(L, S->b, got + want);
        loadBlock(S, s + got, want);
        got += want;
    }
    return newLString(L, S->b->buffer, size - 1);  // the stored zero byte is not part of the string
}

// Reads n elements into v (capacity size, kept exact for the collector), growing as they arrive.
template <class T, class Init, class Read>
void loadVector(LoadState* S, T*& v, int& size, int n, Init init, Read read) {
    lua_State* L = S->L;
    auto grow = [&](int capacity) {
        reallocVector(L, v, static_cast<size_t>(size), static_cast<size_t>(capacity));
        // New elements are initialized before size covers them, so a collector visiting the
        // half-read prototype finds no raw memory.
        for (int i = size; i < capacity; i++) init(v[i]);
        size = capacity;
    };
    // For n = 100 the capacity goes 64 and then 100; for n = 1000 it goes 64, 128, 256, 512, 1000.
    // The last step is capped at n, so size ends up equal to the element count.
    grow(std::min(n, kFirstCapacity));
    for (int i = 0; i < n; i++) {
        // Doubling in 64 bits keeps a large count from overflowing int before min applies.
        if (i == size) grow(static_cast<int>(std::min<int64_t>(n, static_cast<int64_t>(size) * 2)));
        read(v[i]);
    }
}

Proto* loadFunction(LoadState* S, TString* parentSource);

void loadConstants(LoadState* S, Proto* f) {
    lua_State* L = S->L;
    loadVector(
        S, f->k, f->sizek, loadInt(S), [](TValue& o) { setnilvalue(&o); },
        [&](TValue& o) {
            switch (loadByte(S)) {
                case LUA_TNIL:
                    setnilvalue(&o);
                    break;
                case LUA_TBOOLEAN:
                    setbvalue(&o, loadByte(S) != 0);
                    break;
                case LUA_TNUMBER:
                    setnvalue(&o, loadNumber(S));
                    break;
                case LUA_TSTRING: {
                    TString* s = loadString(S);
                    // A null string is legal for names and sources but has no meaning as a
                    // constant.
                    if (s == nullptr) loadError(S, "bad constant");
                    setsvalue(&o, s);
                    // The collector may already have visited f during this long fill; the barrier
                    // keeps it from missing the new string.
                    objbarrier(L, f, s);
                    break;
                }
                default:
                    loadError(S, "bad constant");
            }
        });
    loadVector(
        S, f->p, f->sizep, loadInt(S), [](Proto*& p) { p = nullptr; },
        [&](Proto*& p) {
            // loadFunction has popped the nested prototype from the stack by now, so it must be
            // stored in f before anything else allocates.
            p = loadFunction(S, f->source);
            objbarrier(L, f, p);
        });
}

void loadDebug(LoadState* S, Proto* f) {
    lua_State* L = S->L;
    loadVector(
        S, f->lineinfo, f->sizelineinfo, loadInt(S), [](int& l) { l = 0; }, [&](int& l) { l = loadInt(S); });
    loadVector(
        S, f->locvars, f->sizelocvars, loadInt(S),
        [](LocVar& v) {
            v.varname = nullptr;
            v.startpc = v.endpc = 0;
        },
        [&](LocVar& v) {
            v.varname = loadString(S);
            // Names can be null here, so the barrier applies only to real strings.
            if (v.varname) objbarrier(L, f, v.varname);
            v.startpc = loadInt(S);
            v.endpc = loadInt(S);
        });
    loadVector(
        S, f->upvalues, f->sizeupvalues, loadInt(S), [](TString*& s) { s = nullptr; },
        [&](TString*& s) {
            s = loadString(S);
            if (s) objbarrier(L, f, s);
        });
}

// Counts one level of prototype nesting in nCcalls. The destructor also runs while an error
// unwinds through loadFunction, so the count is restored on both ways out.
struct NestingGuard {
    lua_State* L;
    explicit NestingGuard(lua_State* l) : L(l) { L->nCcalls++; }
    ~NestingGuard() { L->nCcalls--; }
};

Proto* loadFunction(LoadState* S, TString* parentSource) {
    lua_State* L = S->L;
    NestingGuard nesting(L);
    if (L->nCcalls > LUAI_MAXCCALLS) loadError(S, "code too deep");
    Proto* f = newProto(L);
    setptvalue(L->top, f);  // anchored while it is filled
    incrTop(L);
    f->source = loadString(S);
    // The writer leaves out a source equal to the parent's. The outermost call passes "=?", so
    // source is non-null from here on and the barrier below needs no test.
    if (f->source == nullptr) f->source = parentSource;
    objbarrier(L, f, f->source);
    f->linedefined = loadInt(S);
    f->lastlinedefined = loadInt(S);
    f->nups = static_cast<lu_byte>(loadByte(S));
    f->numparams = static_cast<lu_byte>(loadByte(S));
    f->is_vararg = static_cast<lu_byte>(loadByte(S));
    f->maxstacksize = static_cast<lu_byte>(loadByte(S));
    loadVector(
        S, f->code, f->sizecode, loadInt(S), [](Instruction& i) { i = 0; },
        [&](Instruction& i) { i = loadWord(S); });
    loadConstants(S, f);
    loadDebug(S, f);
    // Runs once all of f is loaded; the nested prototypes have passed the same check in their own
    // loadFunction calls.
    if (!checkCode(f)) loadError(S, "bad code");
    // From here f is no longer anchored, so the caller has to store it at once.
    L->top--;
    return f;
}

void loadHeader(LoadState* S) {
    char h[kChunkHeaderSize], s[kChunkHeaderSize];
    makeChunkHeader(h);
    loadBlock(S, s, kChunkHeaderSize);
    // Comparing all 12 bytes refuses a chunk whose version, byte order or type sizes differ from
    // those written here.
    if (memcmp(h, s, kChunkHeaderSize) != 0) loadError(S, "bad header");
}

}  // namespace

Proto* undumpChunk(lua_State* L, Zio* z, Mbuffer* buff, const char* name) {
    LoadState S;
    // A leading '@' or '=' only marks the kind of name and is dropped from messages; a name that
    // starts with the signature byte is replaced by a fixed text.
    if (*name == '@' || *name == '=')
        S.name = name + 1;
    else if (*name == LUA_SIGNATURE[0])
        S.name = "binary string";
    else
        S.name = name;
    S.L = L;
    S.Z = z;
    S.b = buff;
    loadHeader(&S);
    return loadFunction(&S, newString(L, "=?"));
}

}  // namespace script
