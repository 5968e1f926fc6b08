// script-run, the stand-alone runner: arguments, -e, -l, LUA_INIT, standard input, the interactive
// prompt, errors with tracebacks and exit statuses. The runner is found in the build tree; a
// missing runner fails every test.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The build may name the runner's path (SCRIPT_RUN_PATH); else it is looked for in the build tree.
fs::path findRunner() {
#ifdef SCRIPT_RUN_PATH
    // runWith changes into the scratch directory before it starts the runner, so the path has to
    // be absolute; canonical makes it so.
    if (fs::exists(SCRIPT_RUN_PATH)) return fs::canonical(SCRIPT_RUN_PATH);
#endif
    // The link names the running test binary, so the search starts from where that binary lies and
    // does not depend on the current directory.
    fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
    // Both candidates are relative to the test binary's directory. With the binary in
    // /b/tests/engine_script the first one gives /b/tools/script-run/script-run and the second
    // /b/tests/script-run/script-run; the first that exists wins.
    for (const char* rel : {"../../tools/script-run/script-run", "../script-run/script-run"}) {
        fs::path p = self / rel;
        if (fs::exists(p)) return fs::canonical(p);
    }
    // An empty path stands for "not found"; SetUp turns it into a failure.
    return {};
}

// What one run left behind. status is the exit status, or -1 when the shell that ran the command
// did not exit normally.
struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// Gives each test its own scratch directory, which holds the scripts, the input and both output
// files, so tests do not see each other's files.
class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        runner_ = findRunner();
        // A failed assertion here leaves SetUp before dir_ is set and the test body is skipped,
        // but TearDown still runs.
        ASSERT_FALSE(runner_.empty()) << "script-run is missing: build the script-run target";
        // mkdtemp writes the final name over the six X characters, so this must be a writable
        // array, and dir_ can only be taken from it afterwards.
        char tmpl[] = "/tmp/runner_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // dir_ is empty when SetUp stopped early; then there is nothing to remove.
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a runner can read it.
    void writeFile(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    // Runs the runner with the given argument text (shell words), standard input and environment
    // assignments (shell words put before the command).
    RunResult runWith(const std::string& args, const std::string& input = "", const std::string& env = "") {
        // Written anew for each run, so input from an earlier run in the same test does not come
        // back; the default empty text means an immediate end of input.
        writeFile("stdin.txt", input);
        // args and env go in unquoted because the shell must split them into words. After the cd,
        // bare names such as args.lua, @init.lua and the three redirected files all resolve in the
        // scratch directory.
        std::string cmd = "cd '" + dir_.string() + "' && " + env + " '" + runner_.string() + "' " + args +
                          " <stdin.txt >stdout.txt 2>stderr.txt";
        int rc = std::system(cmd.c_str());
        // system gives a wait status, not an exit status, so it is decoded first. The output files
        // are read after the command has ended, when they are complete.
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(dir_ / "stdout.txt"), slurp(dir_ / "stderr.txt")};
    }
    fs::path runner_;
    fs::path dir_;
};

TEST_F(RunnerTest, ScriptGetsItsArguments) {
    // #arg is 2 although arg[0] and arg[-1] are filled too, because the length counts from index
    // 1. The script's own name is at 0 and the words before it are at negative indices, while ...
    // holds just the two arguments.
    writeFile("args.lua", "print(#arg, arg[0], arg[1], arg[2], arg[-1] ~= nil) print(...)");
    RunResult r = runWith("args.lua one 'two words'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2\targs.lua\tone\ttwo words\ttrue\none\ttwo words\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(RunnerTest, ErrorsGoToStandardErrorWithATraceback) {
    writeFile("fails.lua", "local function inner() error('it broke') end\ninner()\n");
    RunResult r = runWith("fails.lua");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The message and the traceback header must follow each other directly; the frames below are
    // searched for one by one, so other lines may stand between them.
    EXPECT_NE(r.err.find("fails.lua:1: it broke\nstack traceback:\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("in function 'inner'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("fails.lua:2: in main chunk"), std::string::npos) << r.err;

    // A table without a text form cannot be printed as a message, so the runner reports a fixed
    // text in its place.
    writeFile("table_error.lua", "error({})");
    r = runWith("table_error.lua");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(error object is not a string)"), std::string::npos) << r.err;

    writeFile("syntax.lua", "x = = 1");
    r = runWith("syntax.lua");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("syntax.lua:1: unexpected symbol near '='"), std::string::npos) << r.err;

    r = runWith("missing.lua");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open missing.lua"), std::string::npos) << r.err;
}

TEST_F(RunnerTest, CodeOptionAndStandardInput) {
    // The -e chunks run in the order given and share their globals: the second sets x and the
    // third prints 5.
    RunResult r = runWith("-e \"print(1 + 1)\" -e 'x = 5' -e 'print(x)'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2\n5\n");
    r = runWith("-e \"error('from -e')\"");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(command line):1: from -e"), std::string::npos) << r.err;
    // A lone - runs standard input as the script, and the words after it arrive in its varargs.
    r = runWith("- a b", "print('stdin', ...)");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "stdin\ta\tb\n");
    // Without arguments, and with a file instead of a terminal as standard input, the input is run
    // as a script. The same call at a terminal starts the prompt.
    r = runWith("", "print(io.read('*a') == '')");
    EXPECT_EQ(r.status, 0) << r.err;
    r = runWith("-x");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
    writeFile("lib.lua", "libvalue = 'loaded by -l'");
    // The module is found as lib.lua in the current directory, and it has run before the -e that
    // follows it, which reads the global it set.
    r = runWith("-l lib -e 'print(libvalue)'");
    EXPECT_EQ(r.out, "loaded by -l\n") << r.err;
    writeFile("exit.lua", "os.exit(7)");
    // A status passed to os.exit must come through as the runner's own.
    EXPECT_EQ(runWith("exit.lua").status, 7);
}

// debug.debug reads commands from standard input until "cont", reporting errors on standard error.
TEST_F(RunnerTest, DebugPromptRunsCommands) {
    RunResult r = runWith("-e \"debug.debug() print('after')\"",
                          "print('in debug')\nerror('oops')\ncont\nprint('never')\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "in debug\nafter\n");
    // The prompt is written before each read and goes to standard error: once for print, once for
    // error, whose message follows on the same line, and once for cont. The last input line is not
    // run, as the output shows no 'never'.
    EXPECT_EQ(r.err, "lua_debug> lua_debug> (debug command):1: oops\nlua_debug> ");
}

TEST_F(RunnerTest, ArgIsSetWhenTheScriptStarts) {
    writeFile("lib.lua", "print('lib', arg)");
    writeFile("main.lua", "print('main', #arg, arg[0], arg[1], arg[-1], arg[-2] ~= nil)");
    // LUA_INIT runs first, then -e, then -l, then the script. The first three print nil for arg,
    // because the table is made only when the script is about to start.
    RunResult r = runWith("-e \"print('e', arg)\" -l lib main.lua x", "", "LUA_INIT=\"print('init', arg)\"");
    EXPECT_EQ(r.status, 0) << r.err;
    // Indices count back from the script: main.lua is 0, lib is -1 and -l is -2, so arg[-1] prints
    // lib.
    EXPECT_EQ(r.out, "init\tnil\ne\tnil\nlib\tnil\nmain\t1\tmain.lua\tx\tlib\ttrue\n");
    // without a script there is no arg at all
    EXPECT_EQ(runWith("-e 'print(arg)'").out, "nil\n");
}

TEST_F(RunnerTest, HelpAndVersion) {
    for (const char* opt : {"-h", "--help"}) {
        RunResult r = runWith(std::string(opt) + " -e 'print(1)'");
        EXPECT_EQ(r.status, 0) << opt;
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(r.out.rfind("usage: script-run [options] [script [args]]\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("-i "), std::string::npos);
        EXPECT_EQ(r.err, "") << opt;
    }
    RunResult r = runWith("-v");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "script-run 1.0, interpreter of the Lua 5.1 script dialect\n");
}

// Option errors name the option; every message starts with the program's name, not its path.
TEST_F(RunnerTest, ErrorsNameTheOptionAndTheProgram) {
    struct Case {
        const char* args;
        const char* first;  // first line of standard error
    };
    // The two missing arguments differ in place: in the second, a valid -e comes before the faulty
    // -l. error() and error(nil) must read alike, and a table with an empty metatable has no text
    // form either.
    const Case cases[] = {
        {"-x", "script-run: unrecognized option '-x'"},
        {"--bogus", "script-run: unrecognized option '--bogus'"},
        {"-e", "script-run: '-e' needs an argument"},
        {"-e 'print(1)' -l", "script-run: '-l' needs an argument"},
        {"-e 'error()'", "script-run: (error object is a nil value)"},
        {"-e 'error(nil)'", "script-run: (error object is a nil value)"},
        {"-e 'error(setmetatable({}, {}))'", "script-run: (error object is not a string)"},
    };
    for (const Case& c : cases) {
        RunResult r = runWith(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        // Only the first line is compared, since usage text or a traceback may follow. If there is
        // no newline, find gives npos and substr keeps the whole text.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first) << c.args;
        // Empty output for -e 'print(1)' -l shows that the options are checked before any of the
        // code is run.
        EXPECT_EQ(r.out, "") << c.args;
    }
    EXPECT_NE(runWith("-x").err.find("\nusage: script-run "), std::string::npos);
}

TEST_F(RunnerTest, LuaInitRunsCodeOrAFileFirst) {
    writeFile("init.lua", "greeting = 'from the file'");
    // A leading @ makes the rest a file name; without it, as in the next case, the value itself is
    // the code.
    RunResult r = runWith("-e 'print(greeting)'", "", "LUA_INIT=@init.lua");
    EXPECT_EQ(r.out, "from the file\n") << r.err;
    r = runWith("-e 'print(greeting)'", "", "LUA_INIT=\"greeting = 'from code'\"");
    EXPECT_EQ(r.out, "from code\n") << r.err;
    // A failing LUA_INIT ends the run with status 1 before -e is reached, so nothing is printed.
    // The chunk is named after the variable in the message.
    r = runWith("-e 'print(1)'", "", "LUA_INIT=\"error('no')\"");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("script-run: LUA_INIT:1: no\n", 0), 0u) << r.err;
    r = runWith("-e 'print(1)'", "", "LUA_INIT=@missing.lua");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "script-run: cannot open missing.lua: No such file or directory\n");
}

TEST_F(RunnerTest, ByteOrderMarkIsSkipped) {
    struct Case {
        const char* name;
        std::string text;
        const char* out;
    };
    const Case cases[] = {
        {"bom.lua", "\xEF\xBB\xBFprint('marked')", "marked\n"},
        {"bom_shebang.lua", "\xEF\xBB\xBF#!/usr/bin/env script-run\nprint(debug.getinfo(1).currentline)", "2\n"},
        {"bom_only.lua", "\xEF\xBB\xBF", ""},
    };
    for (const Case& c : cases) {
        writeFile(c.name, c.text);
        RunResult r = runWith(c.name);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
    // the start of something else is part of the text
    writeFile("half.lua", "\xEF\xBBprint(1)");
    // Two of the three bytes are no mark, so they stay in the text and the first line fails to
    // parse.
    EXPECT_NE(runWith("half.lua").err.find("half.lua:1: unexpected symbol"), std::string::npos);
}

TEST_F(RunnerTest, InteractivePromptRunsStatements) {
    // The second prompt is changed by -e before -i starts the loop, so continuation lines show "+
    // " from the beginning.
    RunResult r = runWith("-e \"_PROMPT2 = '+ '\" -i",
                          "x = 20\n"
                          "print(x +\n"
                          "  22)\n"
                          "= x, 'two'\n"
                          "error('oops')\n"
                          "for i = 1, 2 do\n"
                          "  print(i)\n"
                          "end\n"
                          "_PROMPT = 'lua? '\n"
                          "= 1 +\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // Input is not echoed, so prompts and results run together. "> > + 42" is the prompt for x =
    // 20, the one for print(x + and the continuation before 22), then the result. The loop takes
    // two continuations. The new _PROMPT shows from the next read on, and the end of input closes
    // the last line.
    EXPECT_EQ(r.out,
              "script-run 1.0, interpreter of the Lua 5.1 script dialect\n"
              "> > + 42\n"
              "> 20\ttwo\n"
              "> > + + 1\n2\n"
              "> lua? + lua? \n");
    EXPECT_EQ(r.err.rfind("script-run: stdin:1: oops\nstack traceback:", 0), 0u) << r.err;
    // The unfinished last statement asks for one more line, meets the end of the input and is then
    // reported as a syntax error; the exit status is still 0.
    EXPECT_NE(r.err.find("script-run: stdin:1: unexpected symbol near '<eof>'"), std::string::npos) << r.err;
}

// Reads from fd into out until out holds text; false when the wait ends first (5 s without output,
// or the end of the output).
bool readUntil(int fd, std::string* out, const std::string& text) {
    char buf[256];
    pollfd pfd{fd, POLLIN, 0};
    // The search comes before the wait, so text already in out returns at once. Reads may bring
    // more than text asks for, and all of it is kept.
    while (out->find(text) == std::string::npos) {
        // The 5 seconds start again with each piece of output; 0 means that time ran out and a
        // negative value is an error.
        if (poll(&pfd, 1, 5000) <= 0) return false;
        ssize_t n = read(fd, buf, sizeof buf);
        // On Linux, reading the master side after the child has gone fails instead of returning 0,
        // so both count as the end.
        if (n <= 0) return false;
        out->append(buf, static_cast<size_t>(n));
    }
    return true;
}

// With no arguments at a terminal the prompt starts; the terminal is a pseudo-terminal here.
TEST_F(RunnerTest, NoArgumentsAtATerminalStartTheInteractivePrompt) {
    int master = -1;
    // The child gets the terminal as its standard input, output and error, which is what makes the
    // runner see a terminal; the parent talks to it through master.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(runner_.c_str(), "script-run", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves the forked copy of the test program without
        // running its exit handlers or flushing its buffers a second time.
        _exit(127);
    }
    std::string out;
    EXPECT_TRUE(readUntil(master, &out, "> ")) << out;
    // The terminal turns each newline of the output into a carriage return and a newline.
    EXPECT_EQ(out, "script-run 1.0, interpreter of the Lua 5.1 script dialect\r\n> ");
    const char line[] = "print(6 * 7)\n";
    // The size of the array includes the terminating zero, which must not be typed into the
    // terminal.
    EXPECT_EQ(write(master, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
    out.clear();
    EXPECT_TRUE(readUntil(master, &out, "42\r\n> ")) << out;  // the terminal echoes the line first
    EXPECT_EQ(write(master, "\x04", 1), 1);                   // the end of input ends the prompt
    int status = -1;
    // waitpid gives 0 while the child runs, so this looks up to 500 times, 10 ms apart, and leaves
    // status at -1 if the child never ended.
    for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; i++) usleep(10000);
    if (status == -1) {  // still running after 5 s
        // The child is killed and then waited for, so that a hanging prompt does not outlive the
        // test.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the prompt did not end";
    }
    // Closing the master hangs up the terminal, which could end the child by a signal; it
    // therefore happens only after the child has been waited for.
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
