// Fixture of the library tests: a state with every library open, and helpers that run script text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine_script/lauxlib.h"
#include "engine_script/lua.h"
#include "engine_script/lualib.h"
#include "vm_fixture.h"

class LibTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
        luaL_openlibs(L);
    }
    void TearDown() override {
        if (L) lua_close(L);
    }

    // Runs a chunk; "" on success, else the error message.
    std::string run(const std::string& code) {
        int status = luaL_loadbuffer(L, code.data(), code.size(), "=test");
        if (status == 0) status = lua_pcall(L, 0, 0, 0);
        if (status == 0) return "";
        std::string msg = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(non-string error)";
        lua_pop(L, 1);
        return msg;
    }

    // Evaluates "return <exprs>" and joins the results with ","; strings are shown as they are, other
    // values as tostring shows them. An error gives "error: <message>".
    std::string eval(const std::string& exprs) {
        std::string code = "return " + exprs;
        int top = lua_gettop(L);
        int status = luaL_loadbuffer(L, code.data(), code.size(), "=test");
        if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
        if (status != 0) {
            std::string msg = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(non-string error)";
            lua_settop(L, top);
            return "error: " + msg;
        }
        std::string out;
        for (int i = top + 1; i <= lua_gettop(L); i++) {
            if (i > top + 1) out += ",";
            out += show(i);
        }
        lua_settop(L, top);
        return out;
    }

    std::string show(int idx) { return showValue(L, idx); }

    // The bytes of the string in global name (for chunks made by string.dump).
    std::string globalBytes(const char* name) {
        lua_getglobal(L, name);
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        std::string out(s ? s : "", len);
        lua_pop(L, 1);
        return out;
    }

    lua_State* L = nullptr;
};

// One expression and the text that eval gives for it.
struct EvalCase {
    const char* expr;
    const char* expected;
};

inline std::ostream& operator<<(std::ostream& os, const EvalCase& c) {
    return os << c.expr;
}

#define EXPECT_EVAL_CASES(cases) \
    for (const EvalCase& c : cases) EXPECT_EQ(eval(c.expr), std::string(c.expected)) << c.expr
