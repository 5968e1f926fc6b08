// Fixture of the interpreter tests: a state made over a counting allocator, with helpers that
// load and run script text through the C API only (no libraries). In the stress mode the
// collector runs a whole cycle at every collector check, so that any object the runtime fails
// to keep reachable is freed at once (and caught by the address sanitizer).
// The checks, not the allocator, are the collection points: between two checks the runtime holds
// objects it has not anchored yet (a table being filled by a rehash, a closure before its slot,
// a string before it is interned), and an allocator call may come in the middle of such a step,
// so a collection forced from the allocator would free live objects and walk half-built ones.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <unordered_map>

#include "engine_script/lua.h"
#include "engine_script/state.h"
#include "engine_script/stringtable.h"

// Counts the bytes in use and checks that every free or resize gives the block's true size, which
// allocators without block headers (the block pool of luaL_newstate) rely on.
struct CountingAllocator {
    size_t bytes = 0;   // bytes currently allocated
    long requests = 0;  // allocation and growth requests so far
    long failAt = -1;   // the request with this number fails (-1: none)
    bool failed = false;
    std::unordered_map<void*, size_t> sizes;  // size of each block in use

    static void* alloc(void* ud, void* p, size_t osize, size_t nsize) {
        auto* a = static_cast<CountingAllocator*>(ud);
        if (p != nullptr) {
            auto it = a->sizes.find(p);
            EXPECT_TRUE(it != a->sizes.end() && it->second == osize)
                << "block given back with size " << osize << ", made with "
                << (it != a->sizes.end() ? std::to_string(it->second) : std::string("no size"));
        }
        if (nsize == 0) {
            a->bytes -= (p != nullptr) ? osize : 0;
            a->sizes.erase(p);
            free(p);
            return nullptr;
        }
        if (nsize > osize || p == nullptr) {
            a->requests++;
            if (a->requests == a->failAt) {
                a->failed = true;
                return nullptr;
            }
        }
        void* r = realloc(p, nsize);
        if (r != nullptr) {
            a->bytes = a->bytes - (p != nullptr ? osize : 0) + nsize;
            a->sizes.erase(p);
            a->sizes[r] = nsize;
        }
        return r;
    }
};

// A counting allocator that notes whether its failed request was the collector's shrink of the
// string table. That shrink asks for a new, smaller bucket array and keeps the old one when it
// fails, so the failure is absorbed: the only one outside a protected call that need not surface.
struct FailureTrackingAllocator : CountingAllocator {
    lua_State* L = nullptr;  // set once the state exists, cleared before lua_close
    bool absorbedShrink = false;

    static void* alloc(void* ud, void* p, size_t osize, size_t nsize) {
        auto* a = static_cast<FailureTrackingAllocator*>(ud);
        bool failedBefore = a->failed;
        void* r = CountingAllocator::alloc(ud, p, osize, nsize);
        if (a->failed && !failedBefore && a->L != nullptr && p == nullptr) {
            int half = script::G(a->L)->strt.size / 2;
            a->absorbedShrink = nsize == script::stringTableBytes(half);
        }
        return r;
    }
};

enum class GcMode { Normal, Stress };

inline std::string gcModeName(const testing::TestParamInfo<GcMode>& info) {
    return info.param == GcMode::Normal ? "Normal" : "Stress";
}

struct StringReader {
    const char* s;
    size_t size;
    static const char* read(lua_State*, void* ud, size_t* sz) {
        auto* r = static_cast<StringReader*>(ud);
        *sz = r->size;
        r->size = 0;
        return *sz ? r->s : nullptr;
    }
};

// Loads a chunk from text; returns the load status with the function or message on the top.
inline int loadText(lua_State* L, const std::string& code, const char* name = "=test") {
    StringReader r{code.data(), code.size()};
    return lua_load(L, StringReader::read, &r, name);
}

// Text of the value at idx for comparisons: strings and numbers as text, else the type name.
inline std::string showValue(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
        case LUA_TNIL:
            return "nil";
        case LUA_TBOOLEAN:
            return lua_toboolean(L, idx) ? "true" : "false";
        case LUA_TNUMBER:
        case LUA_TSTRING: {
            lua_pushvalue(L, idx);  // convert a copy, not the slot
            size_t len;
            const char* s = lua_tolstring(L, -1, &len);
            std::string out(s, len);
            lua_pop(L, 1);
            return out;
        }
        default:
            return lua_typename(L, lua_type(L, idx));
    }
}

class VmTest : public ::testing::TestWithParam<GcMode> {
protected:
    void SetUp() override {
        L = lua_newstate(CountingAllocator::alloc, &mem);
        ASSERT_NE(L, nullptr);
        if (GetParam() == GcMode::Stress) {
            lua_gc(L, LUA_GCSETPAUSE, 0);
            lua_gc(L, LUA_GCSETSTEPMUL, 0);
            lua_gc(L, LUA_GCRESTART, 0);
        }
        lua_pushcfunction(L, yieldAll);
        lua_setglobal(L, "yield");
        lua_pushcfunction(L, raise);
        lua_setglobal(L, "raise");
        lua_pushcfunction(L, setMetatable);
        lua_setglobal(L, "setmetatable");
        lua_pushcfunction(L, collect);
        lua_setglobal(L, "collect");
    }
    void TearDown() override {
        if (L != nullptr) lua_close(L);
        EXPECT_EQ(mem.bytes, 0u) << "memory left after lua_close";
    }

    // yield(...): yields all its arguments.
    static int yieldAll(lua_State* L) { return lua_yield(L, lua_gettop(L)); }
    // raise(v): raises v as an error.
    static int raise(lua_State* L) {
        lua_settop(L, 1);
        return lua_error(L);
    }

    // setmetatable(t, mt): returns t.
    static int setMetatable(lua_State* L) {
        lua_settop(L, 2);
        lua_setmetatable(L, 1);
        return 1;
    }
    // collect(): a full collection.
    static int collect(lua_State* L) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        return 0;
    }

    // Runs a chunk under lua_pcall; "" on success, else the error message.
    std::string run(const std::string& code, const char* name = "=test") {
        int top = lua_gettop(L);
        int status = loadText(L, code, name);
        if (status == 0) status = lua_pcall(L, 0, 0, 0);
        std::string msg = status == 0 ? "" : showValue(L, -1);
        lua_settop(L, top);
        return msg;
    }

    // Runs "return <exprs>" and joins the results with ","; an error gives "error: <message>".
    std::string eval(const std::string& exprs) {
        int top = lua_gettop(L);
        int status = loadText(L, "return " + exprs);
        if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
        std::string out;
        if (status != 0) {
            out = "error: " + showValue(L, -1);
        } else {
            for (int i = top + 1; i <= lua_gettop(L); i++) out += (i > top + 1 ? "," : "") + showValue(L, i);
        }
        lua_settop(L, top);
        return out;
    }

    CountingAllocator mem;
    lua_State* L = nullptr;
};
