// Operating-system library: dates and times, files, environment and the command runner that runs nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>

#include "lib_fixture.h"

namespace {

// Checks the os functions against fixed results, real temporary files and the environment of the
// process. SetUp pins the time zone to UTC, so that local times are the same on each machine, and
// TearDown puts the old setting back. The exit test stands outside the fixture because its script
// ends the process it runs in.
class OsLibTest : public LibTest {
protected:
    void SetUp() override {
        const char* tz = getenv("TZ");
        // The text is copied because the pointer from getenv may no longer be valid once setenv
        // changes the variable.
        if (tz) savedTz_ = tz;
        hadTz_ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // The C library keeps its own copy of the zone settings, and tzset makes it read TZ again.
        // TearDown needs the same call after restoring the variable, since later tests share the
        // process.
        tzset();
        LibTest::SetUp();
    }
    void TearDown() override {
        LibTest::TearDown();
        if (hadTz_)
            setenv("TZ", savedTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string savedTz_;
    // Tells an unset TZ from an empty one, which savedTz_ alone cannot; the two can select
    // different zones.
    bool hadTz_ = false;
};

TEST_F(OsLibTest, RegistersFunctions) {
    const char* names[] = {"clock",  "date",   "difftime",  "execute", "exit",   "getenv",
                           "remove", "rename", "setlocale", "time",    "tmpname"};
    for (const char* name : names) EXPECT_EQ(eval(std::string("type(os.") + name + ")"), "function") << name;
}

TEST_F(OsLibTest, DateAndTime) {
    // 86400 * 365 seconds is the whole of 1970, so the first case lands on New Year 1971. In the
    // table case wday 3 is Tuesday, as Sunday is 1, and yday is 304 days up to October plus 14 =
    // 318. A missing hour means noon: 946684800 + 43200 = 946728000. The day is looked up before
    // the month, so an empty table is blamed for 'day'.
    const EvalCase cases[] = {
        {"os.date('!%Y-%m-%d %H:%M:%S', 86400 * 365)", "1971-01-01 00:00:00"},
        {"os.date('%Y-%m-%d', 0)", "1970-01-01"},
        {"os.date('!%A %B %j %%', 0)", "Thursday January 001 %"},
        {"os.date('!x%', 0)", "x%"},
        {"(function() local t = os.date('!*t', 1700000000) return t.year, t.month, t.day, t.hour, t.min, "
         "t.sec, "
         "t.wday, t.yday, t.isdst end)()",
         "2023,11,14,22,13,20,3,318,false"},
        {"os.time({year = 2023, month = 11, day = 14, hour = 22, min = 13, sec = 20})", "1700000000"},
        {"os.time({year = 2000, month = 1, day = 1})", "946728000"},
        {"os.time(os.date('*t', 1234567890))", "1234567890"},
        {"os.time({year = 2000, month = 1})", "error: test:1: field 'day' missing in date table"},
        {"os.time({year = 2000, day = 1})", "error: test:1: field 'month' missing in date table"},
        {"os.time({})", "error: test:1: field 'day' missing in date table"},
        {"os.time(5)", "error: test:1: bad argument #1 to 'time' (table expected, got number)"},
        {"os.date('!%Y', 1e300)", "nil"},
        {"os.difftime(10, 4), os.difftime(10)", "6,10"},
        {"type(os.time()), type(os.clock()), os.clock() >= 0", "number,number,true"},
        {"type(os.date())", "string"},
    };
    EXPECT_EVAL_CASES(cases);
}

TEST_F(OsLibTest, ExecuteRunsNothing) {
    std::string marker = std::filesystem::temp_directory_path() / "os_execute_marker";
    // A marker left by an earlier run would make the check below fail although nothing was
    // executed.
    std::filesystem::remove(marker);
    // Without a command the call asks whether a command processor exists, and 0 means no. With a
    // command the result is -1, and the argument type is still checked.
    EXPECT_EQ(eval("os.execute()"), "0");
    EXPECT_EQ(eval("os.execute('touch " + marker + "')"), "-1");
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(eval("select('#', os.execute('x', 'y'))"), "1");
    EXPECT_EQ(eval("os.execute({})"),
              "error: test:1: bad argument #1 to 'execute' (string expected, got table)");
}

TEST_F(OsLibTest, FilesAndEnvironment) {
    char tmpl[] = "/tmp/os_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::ofstream(dir + "/a") << "x";
    lua_pushstring(L, dir.c_str());
    lua_setglobal(L, "DIR");
    EXPECT_EQ(eval("os.rename(DIR .. '/a', DIR .. '/b')"), "true");
    EXPECT_TRUE(std::filesystem::exists(dir + "/b"));
    // The first rename already moved the file, so the source is missing now. The message names the
    // source path, not the target.
    EXPECT_EQ(eval("os.rename(DIR .. '/a', DIR .. '/c')"), "nil," + dir + "/a: No such file or directory,2");
    EXPECT_EQ(eval("os.remove(DIR .. '/b')"), "true");
    EXPECT_EQ(eval("os.remove(DIR .. '/b')"), "nil," + dir + "/b: No such file or directory,2");
    std::filesystem::remove_all(dir);

    // tmpname creates the file, so the name cannot be taken by someone else before it is used;
    // the test removes both files whatever happens
    std::string names = eval("os.tmpname(), os.tmpname()");
    // eval joins the two results with a comma, so the first comma separates the names.
    std::string first = names.substr(0, names.find(',')), second = names.substr(names.find(',') + 1);
    EXPECT_NE(first, second);
    for (const std::string& n : {first, second}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(n)) << n;
        EXPECT_EQ(eval("os.remove('" + n + "')"), "true");
        // Does nothing when os.remove worked, and cleans up when it did not.
        std::filesystem::remove(n);
        EXPECT_FALSE(std::filesystem::exists(n)) << n;
    }

    setenv("OS_LIB_TEST_VAR", "value", 1);
    EXPECT_EQ(eval("os.getenv('OS_LIB_TEST_VAR'), os.getenv('OS_LIB_TEST_SURELY_UNSET')"), "value,nil");
    unsetenv("OS_LIB_TEST_VAR");
    // A call without a locale only asks for the current one. A C program starts in the "C" locale,
    // and the one change made here selects it again.
    EXPECT_EQ(eval("os.setlocale(), os.setlocale('C', 'numeric'), os.setlocale(nil, 'ctype')"), "C,C,C");
    EXPECT_EQ(eval("os.setlocale('no_such_locale')"), "nil");
    EXPECT_EQ(eval("os.setlocale(nil, 'colour')"),
              "error: test:1: bad argument #2 to 'setlocale' (invalid option 'colour')");
}

// EXPECT_EXIT runs the block in a child process, so the test program survives. The state is not
// closed there because os.exit does not return.
TEST(OsExitTest, EndsTheProcessWithTheCode) {
    EXPECT_EXIT(
        {
            lua_State* L = luaL_newstate();
            luaL_openlibs(L);
            luaL_dostring(L, "os.exit(3)");
        },
        testing::ExitedWithCode(3), "");
}

}  // namespace
