// Input and output library on real temporary files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lib_fixture.h"

namespace {

// Runs Lua snippets that use the io functions and file methods, and checks the joined results, the
// error text or the bytes that land on disk. SetUp makes a new directory for each test and
// publishes its path as the Lua global DIR, so the scripts and the C++ helpers writeFile and
// readFile meet in the same place. Each test also has its own Lua state, so a default file or
// environment replaced in one test does not reach the next. TearDown closes the state before it
// deletes the directory.
class IoLibTest : public LibTest {
protected:
    void SetUp() override {
        LibTest::SetUp();
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/io_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        lua_pushstring(L, dir_.c_str());
        lua_setglobal(L, "DIR");
    }
    void TearDown() override {
        // Closing the state first collects the files a script left open, so they are flushed and
        // closed before their directory goes away.
        LibTest::TearDown();
        std::filesystem::remove_all(dir_);
    }
    void writeFile(const std::string& name, const std::string& content) {
        // The unnamed stream is destroyed at the end of this statement, which closes the file, so
        // a script run next sees the whole content.
        std::ofstream(dir_ + "/" + name, std::ios::binary) << content;
    }
    std::string readFile(const std::string& name) {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        // Stream buffer iterators keep white space and zero bytes, which formatted reading would
        // not. A file that cannot be opened gives an empty string, not a failure.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string dir_;
};

TEST_F(IoLibTest, RegistersFunctionsAndFileMethods) {
    const char* names[] = {"close", "flush", "input",   "lines", "open", "output",
                           "popen", "read",  "tmpfile", "type",  "write"};
    for (const char* name : names) EXPECT_EQ(eval(std::string("type(io.") + name + ")"), "function") << name;
    const char* methods[] = {"close",   "flush", "lines", "read",      "seek",
                             "setvbuf", "write", "__gc",  "__tostring"};
    for (const char* m : methods)
        EXPECT_EQ(eval(std::string("type(getmetatable(io.stdout).") + m + ")"), "function") << m;
    EXPECT_EQ(eval("io.type(io.stdin), io.type(io.stdout), io.type(io.stderr), io.type(42), io.type({})"),
              "file,file,file,nil,nil");
    // The metatable is its own __index, which is how f:read and the other methods are found on a
    // file userdata.
    EXPECT_EQ(eval("getmetatable(io.stdout).__index == getmetatable(io.stdout)"), "true");
    EXPECT_EQ(eval("getmetatable(io.stdout) == debug.getregistry()['FILE*']"), "true");
}

TEST_F(IoLibTest, WriteThenReadEveryFormat) {
    // write takes strings and numbers alike. The file gets 9 + 7 + 4 = 20 bytes, and the cases
    // below count on exactly this content.
    EXPECT_EQ(run("local f = assert(io.open(DIR .. '/a.txt', 'w'))\n"
                  "assert(f:write('line one\\n', 42, ' ', 1.5, '\\n', 'tail') == true)\n"
                  "assert(f:close() == true)\n"),
              "");
    EXPECT_EQ(readFile("a.txt"), "line one\n42 1.5\ntail");
    // In the first case '*n' stops right after 1.5, so the next '*l' returns only the empty rest
    // of that line. In the second, 4 of 20 bytes are read and '*a' returns the other 16; at the
    // end of the file '*a' still gives an empty string, while read(0) gives nil. The lines hold 8
    // + 6 + 4 = 18 characters without their line ends.
    const EvalCase cases[] = {
        {"(function() local f = io.open(DIR .. '/a.txt') local r = {f:read('*l', '*n', '*n', '*l', '*a')} "
         "f:close() return unpack(r) end)()",
         "line one,42,1.5,,tail"},
        {"(function() local f = io.open(DIR .. '/a.txt') local a, b = f:read(4, 0) local c = f:read('*a') "
         "local d, e = f:read('*a'), f:read(0) f:close() return a, b, #c, d, e end)()",
         "line,,16,,nil"},
        {"(function() local f = io.open(DIR .. '/a.txt') local x = f:read('*n') f:close() return x end)()",
         "nil"},
        {"(function() local f = io.open(DIR .. '/a.txt') f:read('*a') local x = f:read() f:close() return x "
         "end)()",
         "nil"},
        {"(function() local f = io.open(DIR .. '/a.txt') local n = 0 for l in f:lines() do n = n + #l end "
         "f:close() return n end)()",
         "18"},
        {"(function() local t = {} for l in io.lines(DIR .. '/a.txt') do t[#t + 1] = l end "
         "return table.concat(t, '|') end)()",
         "line one|42 1.5|tail"},
        {"(function() local f = io.open(DIR .. '/a.txt') local r = f:read('x') end)()",
         "error: test:1: bad argument #1 to 'read' (invalid option)"},
        {"(function() local f = io.open(DIR .. '/a.txt') local r = f:read('*z') end)()",
         "error: test:1: bad argument #1 to 'read' (invalid format)"},
    };
    EXPECT_EVAL_CASES(cases);
}

TEST_F(IoLibTest, LongLinesAndBinaryData) {
    std::string longLine(5000, 'x');
    // The length 3 is needed because a string built from the bare literal would stop at the zero
    // byte. The script then finds that byte at position 2 of the rest.
    writeFile("long.txt", longLine + "\n" + std::string("a\0b", 3));
    EXPECT_EQ(eval("(function() local f = io.open(DIR .. '/long.txt', 'rb') local a = f:read() local b = "
                   "f:read('*a') "
                   "f:close() return #a, #b, b:byte(2) end)()"),
              "5000,3,0");
}

TEST_F(IoLibTest, SeekSetvbufAndAppend) {
    writeFile("s.txt", "0123456789");
    // The first case moves through ten digits: to 3, reading "34" leaves 5, the end is 10, four
    // back is 6, and "6789" remains. A seek the system refuses returns nil, a message and the
    // error number, whereas an unknown option name raises an error.
    const EvalCase cases[] = {
        {"(function() local f = io.open(DIR .. '/s.txt') local a = f:seek('set', 3) local b = f:read(2) "
         "local c = f:seek() local d = f:seek('end') local e = f:seek('cur', -4) local g = f:read('*a') "
         "f:close() "
         "return a, b, c, d, e, g end)()",
         "3,34,5,10,6,6789"},
        {"(function() local f = io.open(DIR .. '/s.txt') local r = f:seek('bad') end)()",
         "error: test:1: bad argument #1 to 'seek' (invalid option 'bad')"},
        {"(function() local f = io.open(DIR .. '/s.txt') local a, b, c = f:seek('set', -5) f:close() "
         "return a, b, c end)()",
         "nil,Invalid argument,22"},
        {"(function() local f = io.open(DIR .. '/s.txt') local r = {f:setvbuf('no'), f:setvbuf('full', "
         "4096), "
         "f:setvbuf('line')} f:close() return unpack(r) end)()",
         "true,true,true"},
        {"(function() local f = io.open(DIR .. '/s.txt') f:setvbuf('sometimes') end)()",
         "error: test:1: bad argument #1 to 'setvbuf' (invalid option 'sometimes')"},
    };
    EXPECT_EVAL_CASES(cases);
    // Mode 'a' keeps the ten digits and adds after them. The close writes out the buffer before
    // readFile looks.
    EXPECT_EQ(run("local f = io.open(DIR .. '/s.txt', 'a') f:write('AB') f:close()"), "");
    EXPECT_EQ(readFile("s.txt"), "0123456789AB");
}

TEST_F(IoLibTest, FailuresAndClosedFiles) {
    std::string missing = dir_ + "/missing.txt";
    EXPECT_EQ(eval("io.open(DIR .. '/missing.txt')"), "nil," + missing + ": No such file or directory,2");
    EXPECT_EQ(eval("io.open(DIR)"), "userdata");  // directories open for reading on Linux
    EXPECT_EQ(eval("select(2, io.open(DIR .. '/no/such/dir/x', 'w'))"),
              dir_ + "/no/such/dir/x: No such file or directory,2");
    // The entries own their text as std::string because some expectations contain the directory
    // name known only at run time. Their order matters: the lines case opens c.txt for reading and
    // needs an earlier case to have created it, and the case that replaces the environment of
    // io.stdout must come after those that expect its normal close behaviour.
    const std::pair<std::string, std::string> closed[] = {
        {"(function() local f = io.open(DIR .. '/c.txt', 'w') f:close() return io.type(f), tostring(f) "
         "end)()",
         "closed file,file (closed)"},
        {"(function() local f = io.open(DIR .. '/c.txt', 'w') f:close() return f:write('x') end)()",
         "error: test:1: attempt to use a closed file"},
        {"(function() local f = io.open(DIR .. '/c.txt', 'w') f:close() return f:close() end)()",
         "error: test:1: attempt to use a closed file"},
        {"(function() local f = io.open(DIR .. '/c.txt') local it = f:lines() f:close() return it() end)()",
         "error: test:1: file is already closed"},
        {"string.match(tostring(io.stdout), '^file %(0x%x+%)$') ~= nil", "true"},
        {"io.stdout:close()", "nil,cannot close standard file"},
        {"io.type(io.stdout)", "file"},
        {"(function() local f = io.open(DIR .. '/c.txt', 'w') debug.setfenv(f, {}) return f:close() end)()",
         "nil,cannot close file"},
        {"(function() debug.setfenv(io.stdout, {__close = 'x'}) return io.stdout:close() end)()",
         "nil,cannot close file"},
        {"io.popen('ls')", "error: test:1: 'popen' not supported"},
        {"io.popen()", "error: test:1: bad argument #1 to 'popen' (string expected, got no value)"},
        {"io.lines(DIR .. '/missing.txt')",
         "error: test:1: bad argument #1 to 'lines' (" + missing + ": No such file or directory)"},
        {"io.stdout.write(1)", "error: test:1: bad argument #1 to 'write' (FILE* expected, got number)"},
    };
    for (const auto& [expr, expected] : closed) EXPECT_EQ(eval(expr), expected) << expr;
}

TEST_F(IoLibTest, DefaultInputAndOutput) {
    writeFile("in.txt", "first\nsecond\n");
    // io.close without an argument closes the current default output, so out.txt is complete
    // before it is read back, and io.stdout is put back as the default. io.lines without a name
    // continues on the default input, so after 'first' only 'second' is left.
    EXPECT_EQ(run("io.output(DIR .. '/out.txt') io.write('x', 1, '\\n') assert(io.output() ~= io.stdout) "
                  "io.close() io.output(io.stdout)\n"
                  "io.input(DIR .. '/in.txt') assert(io.read() == 'first') local t = {} "
                  "for l in io.lines() do t[#t + 1] = l end assert(#t == 1 and t[1] == 'second')\n"),
              "");
    EXPECT_EQ(readFile("out.txt"), "x1\n");
    // A closed file stays the default output, so the next io.write raises an error and does not
    // fall back to io.stdout.
    EXPECT_EQ(
        eval("(function() local f = io.output(DIR .. '/o2.txt') io.close() return io.write('x') end)()"),
        "error: test:1: standard output file is closed");
    EXPECT_EQ(eval("(function() io.input(DIR .. '/in.txt') io.input():close() return io.read() end)()"),
              "error: test:1: standard input file is closed");
    // Unlike io.open, which returns nil and a message, io.input raises an error when the file
    // cannot be opened.
    EXPECT_EQ(eval("io.input(DIR .. '/missing.txt')"), "error: test:1: bad argument #1 to 'input' (" + dir_ +
                                                           "/missing.txt: No such file or directory)");
    EXPECT_EQ(eval("io.output({})"),
              "error: test:1: bad argument #1 to 'output' (FILE* expected, got table)");
    // a replaced environment holds no files
    EXPECT_EQ(
        eval("(function() debug.setfenv(io.write, {newproxy(), newproxy()}) return io.write('x') end)()"),
        "error: test:1: standard output file is closed");
    // The default files are looked up in the environment of the io functions, so an empty table
    // there is reported the same way as a closed file.
    EXPECT_EQ(eval("(function() debug.setfenv(io.read, {}) return io.read() end)()"),
              "error: test:1: standard input file is closed");
}

TEST_F(IoLibTest, TmpfileAndGarbageCollectedFiles) {
    // Reading and writing share one position, so without the seek back to the start the read would
    // begin after 'abc'.
    EXPECT_EQ(eval("(function() local f = io.tmpfile() f:write('abc') f:seek('set') local s = f:read('*a') "
                   "f:close() return s end)()"),
              "abc");
    // an unreferenced open file is closed by the collector and its data flushed
    EXPECT_EQ(run("do local f = io.open(DIR .. '/gc.txt', 'w') f:write('flushed') end collectgarbage()"), "");
    // The state is still open here, so the text can only have reached the disk through the
    // collection that the script forced.
    EXPECT_EQ(readFile("gc.txt"), "flushed");
    // also when a script took its close function away
    EXPECT_EQ(
        run("do local f = io.open(DIR .. '/gc2.txt', 'w') f:write('closed anyway') debug.setfenv(f, {}) end "
            "collectgarbage()"),
        "");
    EXPECT_EQ(readFile("gc2.txt"), "closed anyway");
}

}  // namespace
