// Chunk reader: chunks built byte by byte from the format, damaged chunks refused by the header, the
// size checks or the verifier, and a bounded mutation fuzz of the reader.
#include <gtest/gtest.h>
#include <string.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine_script/opcodes.h"
#include "lib_fixture.h"

namespace {

using script::CREATE_ABC;
using script::CREATE_AsBx;
using script::OP_JMP;
using script::OP_LOADK;
using script::OP_LOADNIL;
using script::OP_NEWTABLE;
using script::OP_RETURN;
using script::OP_SETLIST;

// Writes chunks field by field in the documented layout.
struct ChunkBuilder {
    std::string b;

    void header() { b.append("\x1bLua\x51\x00\x01\x04\x04\x04\x08\x00", 12); }
    void byte(int v) { b.push_back(static_cast<char>(v)); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; i++) byte(static_cast<int>((v >> (8 * i)) & 0xFF));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void number(double d) {
        uint64_t bits;
        memcpy(&bits, &d, sizeof(bits));
        for (int i = 0; i < 8; i++) byte(static_cast<int>((bits >> (8 * i)) & 0xFF));
    }
    void string(const char* s) {
        if (s == nullptr) {
            u32(0);
            return;
        }
        u32(static_cast<uint32_t>(strlen(s) + 1));
        b.append(s, strlen(s) + 1);
    }
};

// A function: code, constants (numbers and strings), nested functions, and no debug information.
struct FunctionSpec {
    const char* source = nullptr;
    int maxstack = 2;
    int vararg = 2;
    std::vector<uint32_t> code = {CREATE_ABC(OP_RETURN, 0, 1, 0)};
    std::vector<double> numbers;
    std::vector<const char*> strings;
    std::vector<FunctionSpec> nested;
};

void writeFunction(ChunkBuilder& c, const FunctionSpec& f) {
    c.string(f.source);
    c.i32(0);   // line defined
    c.i32(0);   // last line defined
    c.byte(0);  // upvalues
    c.byte(0);  // parameters
    c.byte(f.vararg);
    c.byte(f.maxstack);
    c.i32(static_cast<int32_t>(f.code.size()));
    for (uint32_t i : f.code) c.u32(i);
    c.i32(static_cast<int32_t>(f.numbers.size() + f.strings.size()));
    for (double d : f.numbers) {
        c.byte(LUA_TNUMBER);
        c.number(d);
    }
    for (const char* s : f.strings) {
        c.byte(LUA_TSTRING);
        c.string(s);
    }
    c.i32(static_cast<int32_t>(f.nested.size()));
    for (const FunctionSpec& n : f.nested) writeFunction(c, n);
    c.i32(0);  // line information
    c.i32(0);  // local variables
    c.i32(0);  // upvalue names
}

std::string chunkOf(const FunctionSpec& f) {
    ChunkBuilder c;
    c.header();
    writeFunction(c, f);
    return c.b;
}

class ChunkLoadTest : public LibTest {
protected:
    // Loads bytes under the name "=chunk": "" on success, else the message.
    std::string load(const std::string& bytes, const char* name = "=chunk") {
        int status = luaL_loadbuffer(L, bytes.data(), bytes.size(), name);
        std::string msg = status == 0 ? "" : lua_tostring(L, -1);
        if (status != 0) {
            EXPECT_EQ(status, LUA_ERRSYNTAX) << msg;
        }
        lua_pop(L, 1);
        return msg;
    }
    std::string loadAndRun(const std::string& bytes) {
        if (luaL_loadbuffer(L, bytes.data(), bytes.size(), "=chunk") != 0) return lua_tostring(L, -1);
        if (lua_pcall(L, 0, 1, 0) != 0) return lua_tostring(L, -1);
        std::string r = show(-1);
        lua_pop(L, 1);
        return r;
    }
};

FunctionSpec returningConstant() {
    FunctionSpec f;
    f.source = "=built";
    f.code = {CREATE_ABx(OP_LOADK, 0, 0), CREATE_ABC(OP_RETURN, 0, 2, 0)};
    f.strings = {"built by hand"};
    return f;
}

TEST_F(ChunkLoadTest, HandBuiltChunksLoadAndRun) {
    EXPECT_EQ(loadAndRun(chunkOf(returningConstant())), "built by hand");
    FunctionSpec n = returningConstant();
    n.strings.clear();
    n.numbers = {2.5};
    EXPECT_EQ(loadAndRun(chunkOf(n)), "2.5");
    // without a source string the main function's source is "=?"
    FunctionSpec anon;
    ASSERT_EQ(luaL_loadbuffer(L, chunkOf(anon).data(), chunkOf(anon).size(), "=x"), 0);
    lua_setglobal(L, "anon");
    EXPECT_EQ(eval("debug.getinfo(anon, 'S').source, debug.getinfo(anon, 'S').short_src"), "=?,?");
    // a precompiled chunk from a text-reading entry point is still read as one
    lua_pushlstring(L, chunkOf(returningConstant()).data(), chunkOf(returningConstant()).size());
    lua_setglobal(L, "BYTES");
    EXPECT_EQ(eval("loadstring(BYTES)()"), "built by hand");
}

TEST_F(ChunkLoadTest, DamagedChunksAreRefused) {
    std::string good = chunkOf(returningConstant());
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    std::vector<Case> cases;
    for (size_t i = 1; i < 12; i++) {  // byte 0 decides that the input is a chunk at all
        std::string bad = good;
        bad[i] = static_cast<char>(bad[i] ^ 0x40);
        cases.push_back({"header byte changed", bad, "chunk: bad header in precompiled chunk"});
    }
    {
        std::string wide = good;
        wide[8] = 8;  // 64-bit string lengths
        cases.push_back({"8-byte lengths", wide, "chunk: bad header in precompiled chunk"});
        cases.push_back({"header only", good.substr(0, 12), "chunk: unexpected end in precompiled chunk"});
        cases.push_back({"short header", good.substr(0, 5), "chunk: unexpected end in precompiled chunk"});
    }
    {
        ChunkBuilder c;
        c.header();
        c.string(nullptr);
        c.i32(-1);  // line defined
        cases.push_back({"negative line", c.b, "chunk: bad integer in precompiled chunk"});
    }
    {
        FunctionSpec f = returningConstant();
        std::string bad = chunkOf(f);
        // the code count follows source (4 + 7), two lines and four bytes
        size_t codeCount = 12 + 4 + 7 + 8 + 4;
        bad[codeCount + 3] = static_cast<char>(0x80);  // negative count
        cases.push_back({"negative code count", bad, "chunk: bad integer in precompiled chunk"});
        std::string huge = chunkOf(f);
        huge[codeCount + 3] = 0x7F;  // 2^31 - 1 instructions announced, two present
        cases.push_back({"huge code count", huge, "chunk: unexpected end in precompiled chunk"});
    }
    {
        ChunkBuilder c;
        c.header();
        c.string(nullptr);
        c.i32(0);
        c.i32(0);
        c.byte(0);
        c.byte(0);
        c.byte(2);
        c.byte(2);
        c.i32(1);
        c.u32(CREATE_ABC(OP_RETURN, 0, 1, 0));
        c.i32(1);
        c.byte(2);  // light userdata: not a constant type
        cases.push_back({"constant type 2", c.b, "chunk: bad constant in precompiled chunk"});
    }
    {
        ChunkBuilder c;
        c.header();
        c.u32(0x80000000u);  // source length of 2^31
        c.b.append("abc");
        cases.push_back({"string of 2^31 bytes", c.b, "chunk: bad integer in precompiled chunk"});
        ChunkBuilder d;
        d.header();
        d.u32(0x7FFFFFFFu);  // announced, not there
        d.b.append("abc");
        cases.push_back({"string cut short", d.b, "chunk: unexpected end in precompiled chunk"});
    }
    {
        FunctionSpec f;
        f.code = {CREATE_ABC(OP_LOADNIL, 0, 0, 0)};
        cases.push_back({"no final return", chunkOf(f), "chunk: bad code in precompiled chunk"});
        FunctionSpec j;
        j.code = {CREATE_AsBx(OP_JMP, 0, 5), CREATE_ABC(OP_RETURN, 0, 1, 0)};
        cases.push_back({"jump out of the code", chunkOf(j), "chunk: bad code in precompiled chunk"});
        FunctionSpec k;
        k.code = {CREATE_ABx(OP_LOADK, 0, 3), CREATE_ABC(OP_RETURN, 0, 1, 0)};
        cases.push_back({"constant index out of range", chunkOf(k), "chunk: bad code in precompiled chunk"});
        FunctionSpec r;
        r.maxstack = 1;
        r.code = {CREATE_ABC(OP_LOADNIL, 5, 5, 0), CREATE_ABC(OP_RETURN, 0, 1, 0)};
        cases.push_back({"register beyond the stack", chunkOf(r), "chunk: bad code in precompiled chunk"});
    }
    {
        // a SETLIST whose block number sits in the next word; a jump must not land on that word
        FunctionSpec setlist;
        setlist.maxstack = 3;
        setlist.code = {CREATE_ABC(OP_NEWTABLE, 0, 0, 0), CREATE_ABC(OP_SETLIST, 0, 1, 0), 1,
                        CREATE_ABC(OP_RETURN, 0, 1, 0)};
        cases.push_back({"SETLIST with its extra word", chunkOf(setlist), ""});
        FunctionSpec into = setlist;
        into.code = {CREATE_AsBx(OP_JMP, 0, 1), CREATE_ABC(OP_SETLIST, 0, 1, 0), 1,
                     CREATE_ABC(OP_RETURN, 0, 1, 0)};
        cases.push_back({"jump into the extra word", chunkOf(into), "chunk: bad code in precompiled chunk"});
    }
    for (const Case& c : cases) EXPECT_EQ(load(c.bytes), c.message) << c.what;
    // the display name follows the chunk name
    std::string header = good;
    header[4] = 0x50;  // version 5.0
    EXPECT_EQ(load(header, "@file.luac"), "file.luac: bad header in precompiled chunk");
    EXPECT_EQ(load(header, "\x1bLua"), "binary string: bad header in precompiled chunk");
    EXPECT_EQ(load(header, "plain"), "plain: bad header in precompiled chunk");
    // the state is still usable
    EXPECT_EQ(eval("1 + 1"), "2");
}

TEST_F(ChunkLoadTest, EveryTruncationIsAnUnexpectedEnd) {
    ASSERT_EQ(run("BYTES = string.dump(function(a) local t = {a, 'str', 1.5, true} "
                  "return function() return t end end)"),
              "");
    std::string good = globalBytes("BYTES");
    EXPECT_EQ(load(good), "");
    for (size_t cut = 12; cut < good.size(); cut++)
        EXPECT_EQ(load(good.substr(0, cut)), "chunk: unexpected end in precompiled chunk")
            << "cut at " << cut;
}

TEST_F(ChunkLoadTest, NestingDepthIsBounded) {
    auto nestedChunk = [](int depth) {
        FunctionSpec root;
        FunctionSpec* f = &root;
        for (int i = 0; i < depth; i++) {
            f->nested.emplace_back();
            f = &f->nested.back();
        }
        return chunkOf(root);
    };
    EXPECT_EQ(load(nestedChunk(100)), "");
    EXPECT_EQ(load(nestedChunk(250)), "chunk: code too deep in precompiled chunk");
    EXPECT_EQ(load(nestedChunk(5000)), "chunk: code too deep in precompiled chunk");
}

// Random damage to valid chunks: every load ends in success or a syntax error status, never a crash,
// and no announced size makes the reader allocate beyond the input.
// Runs loaded mutants in a state of their own, without libraries, with at most 64 MB and an
// instruction budget enforced by a count hook, so that loops and huge allocations end in errors.
struct MutantRunner {
    static constexpr size_t kMemoryCap = 64u << 20;
    static constexpr int kBudgetHooks = 200;  // times 1000 instructions
    struct Memory {
        size_t bytes = 0;
    } memory;
    lua_State* L;
    int calls = 0;
    static inline int hooksLeft = 0;

    static void* alloc(void* ud, void* p, size_t osize, size_t nsize) {
        auto* m = static_cast<Memory*>(ud);
        size_t old = p != nullptr ? osize : 0;
        if (nsize == 0) {
            free(p);
            m->bytes -= old;
            return nullptr;
        }
        if (nsize > old && m->bytes - old + nsize > kMemoryCap) return nullptr;
        void* r = realloc(p, nsize);
        if (r != nullptr) m->bytes = m->bytes - old + nsize;
        return r;
    }
    static void budgetHook(lua_State* L, lua_Debug*) {
        if (--hooksLeft < 0) luaL_error(L, "instruction budget spent");
    }

    MutantRunner() : L(lua_newstate(alloc, &memory)) { lua_sethook(L, budgetHook, LUA_MASKCOUNT, 1000); }
    ~MutantRunner() { lua_close(L); }

    // Loads the chunk, calls it with three arguments and then calls every function among its
    // results the same way; the first failing status, or 0.
    int run(const std::string& bytes) {
        lua_settop(L, 0);
        hooksLeft = kBudgetHooks;
        int status = luaL_loadbuffer(L, bytes.data(), bytes.size(), "=mutant");
        if (status != 0) return status;
        for (int level = 0; level < 2 && status == 0; level++) {
            int first = lua_gettop(L);  // the function to call, then what it returned
            lua_pushinteger(L, 3);
            lua_pushliteral(L, "text");
            lua_pushboolean(L, 1);
            calls++;
            status = lua_pcall(L, 3, LUA_MULTRET, 0);
            if (status != 0) break;
            int top = lua_gettop(L);
            int next = 0;
            for (int i = first; i <= top; i++)
                if (lua_isfunction(L, i)) next = i;
            if (next == 0) break;
            lua_pushvalue(L, next);
            lua_replace(L, 1);
            lua_settop(L, 1);
        }
        lua_settop(L, 0);
        return status;
    }
};

TEST_F(ChunkLoadTest, MutationFuzzNeverCrashes) {
    const char* sources[] = {
        "return function(a, b, ...) local t = {a, b, ...} for i = 1, #t do t[i] = t[i] * 2 end return t end",
        "local s = 'text' .. 1.25 local function f(x) if x then return s else return nil, false end end "
        "return f",
        "local up = {} return function() up[#up + 1] = #up return up end",
    };
    std::vector<std::string> seeds;
    for (const char* src : sources) {
        ASSERT_EQ(luaL_loadstring(L, src), 0);
        std::string out;
        lua_dump(
            L,
            [](lua_State*, const void* p, size_t sz, void* ud) {
                static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
                return 0;
            },
            &out);
        lua_pop(L, 1);
        seeds.push_back(out);
    }
    MutantRunner mutants;
    std::mt19937 rng(12345);
    int loaded = 0, refused = 0;
    for (int iter = 0; iter < 6000; iter++) {
        std::string bytes = seeds[iter % seeds.size()];
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; e++) {
            size_t pos = 12 + rng() % (bytes.size() - 12);
            switch (rng() % 5) {
                case 0:
                    bytes[pos] = static_cast<char>(rng());
                    break;
                case 1:
                    bytes[pos] = static_cast<char>(bytes[pos] ^ (1 << (rng() % 8)));
                    break;
                case 2:  // a length or count made huge or negative
                    for (size_t i = pos; i < pos + 4 && i < bytes.size(); i++)
                        bytes[i] = static_cast<char>(0xFF - (rng() % 2) * 0x80);
                    break;
                case 3:
                    bytes.resize(pos);
                    break;
                default:
                    bytes.insert(pos, 1, static_cast<char>(rng()));
                    break;
            }
            if (bytes.size() <= 12) break;
        }
        int status = luaL_loadbuffer(L, bytes.data(), bytes.size(), "=fuzz");
        ASSERT_TRUE(status == 0 || status == LUA_ERRSYNTAX) << "status " << status << " at " << iter;
        if (status == 0)
            loaded++;
        else
            refused++;
        lua_pop(L, 1);
        if (status == 0) {
            // What the verifier accepts must also run safely: any outcome but a crash is fine.
            status = mutants.run(bytes);
            ASSERT_TRUE(status == 0 || status == LUA_ERRRUN || status == LUA_ERRMEM)
                << "status " << status << " at " << iter;
        }
        if (iter % 500 == 0) lua_gc(L, LUA_GCCOLLECT, 0);
    }
    EXPECT_GT(refused, 1000);
    EXPECT_GT(loaded, 0);
    EXPECT_GT(mutants.calls, loaded);  // the functions the mutants return were run as well
    EXPECT_EQ(eval("1 + 1"), "2");
    RecordProperty("loaded", loaded);
}

}  // namespace
