// C++ exceptions that C functions let escape: each reaching a protected call becomes a run-time
// error that says what was thrown, and the state keeps working. A GUI call that throws the
// toolkit's gui::Exception is named by the text function that the host installs.
#include <stdio.h>

#include <string>

#include "engine_script/state.h"
#include "gui/exception.h"
#include "gui/widgets/container.h"
#include "lib_fixture.h"

namespace {

// The host's text for the toolkit's exception: its message, the function and the place.
int guiExceptionText(char* buff, size_t size) {
    try {
        throw;
    } catch (const gui::Exception& e) {
        snprintf(buff, size, "gui::Exception: %s (in %s, %s:%d)", e.getMessage().c_str(), e.getFunction().c_str(),
                 e.getFilename().c_str(), e.getLine());
        return 1;
    } catch (...) {
        return 0;
    }
}

struct NotAStandardError {
    int code;
};

// A real toolkit misuse: removing a widget that is not a child.
int removeStranger(lua_State*) {
    gui::Container parent;
    gui::Container stranger;
    parent.remove(&stranger);
    return 0;
}

int throwOther(lua_State*) {
    throw NotAStandardError{7};
}

int throwInt(lua_State*) {
    throw 42;
}

class CppExceptionTest : public LibTest {
protected:
    void SetUp() override {
        LibTest::SetUp();
        lua_register(L, "removeStranger", removeStranger);
        lua_register(L, "throwOther", throwOther);
        lua_register(L, "throwInt", throwInt);
    }

    // The state after an error: nothing left on the stack, no C calls counted, scripts still run.
    void expectUsable() {
        EXPECT_EQ(lua_gettop(L), 0);
        EXPECT_EQ(L->nCcalls, 0);
        EXPECT_EQ(eval("select('#', pcall(error)), 6 * 7"), "2,42");
    }
};

TEST_F(CppExceptionTest, ForeignTypesAreNamed) {
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"throwOther()", "C++ exception of type '(anonymous namespace)::NotAStandardError'"},
        {"throwInt()", "C++ exception of type 'int'"},
        {"local t = {} for i = 1, 3 do t[i] = i end removeStranger()", "C++ exception of type 'gui::Exception'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.code), c.message) << c.code;
        expectUsable();
    }
}

TEST_F(CppExceptionTest, HostTextNamesTheToolkitException) {
    EXPECT_EQ(lua_setexceptiontext(L, guiExceptionText), nullptr);
    const std::string text =
        "gui::Exception: There is no such widget in this container. (in ?, engine/ui_lib/src/basiccontainer:";
    std::string msg = run("removeStranger()");
    EXPECT_EQ(msg.substr(0, text.size()), text) << msg;
    expectUsable();
    // types the host function does not know keep their own text
    EXPECT_EQ(run("throwOther()"), "C++ exception of type '(anonymous namespace)::NotAStandardError'");
    EXPECT_EQ(lua_setexceptiontext(L, nullptr), guiExceptionText);
}

TEST_F(CppExceptionTest, ScriptProtectedCallsAndCoroutinesCatchThem) {
    lua_setexceptiontext(L, guiExceptionText);
    EXPECT_EQ(eval("pcall(removeStranger)").substr(0, 22), "false,gui::Exception: ");
    // a coroutine that throws ends dead with the message; its resumer goes on
    EXPECT_EQ(eval("coroutine.resume(coroutine.create(function() local x = 1 throwOther() end))"),
              "false,C++ exception of type '(anonymous namespace)::NotAStandardError'");
    EXPECT_EQ(eval("(function() local co = coroutine.create(function() throwInt() end) coroutine.resume(co) "
                   "return coroutine.status(co) end)()"),
              "dead");
    // deep in script frames and in a nested call from C
    EXPECT_EQ(run("local function f(n) if n == 0 then throwInt() end f(n - 1) end f(50)"),
              "C++ exception of type 'int'");
    expectUsable();
}

}  // namespace
