// script-run, the stand-alone runner: arguments, -e, standard input, errors with tracebacks and exit
// statuses. The runner is found in the build tree; a missing runner fails every test.
#include <gtest/gtest.h>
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
    if (fs::exists(SCRIPT_RUN_PATH)) return fs::canonical(SCRIPT_RUN_PATH);
#endif
    fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
    for (const char* rel : {"../../tools/script-run/script-run", "../script-run/script-run"}) {
        fs::path p = self / rel;
        if (fs::exists(p)) return fs::canonical(p);
    }
    return {};
}

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        runner_ = findRunner();
        ASSERT_FALSE(runner_.empty()) << "script-run is missing: build the script-run target";
        char tmpl[] = "/tmp/runner_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void writeFile(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    // Runs the runner with the given argument text (shell words) and standard input.
    RunResult runWith(const std::string& args, const std::string& input = "") {
        writeFile("stdin.txt", input);
        std::string cmd = "cd '" + dir_.string() + "' && '" + runner_.string() + "' " + args +
                          " <stdin.txt >stdout.txt 2>stderr.txt";
        int rc = std::system(cmd.c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(dir_ / "stdout.txt"), slurp(dir_ / "stderr.txt")};
    }
    fs::path runner_;
    fs::path dir_;
};

TEST_F(RunnerTest, ScriptGetsItsArguments) {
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
    EXPECT_NE(r.err.find("fails.lua:1: it broke\nstack traceback:\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("in function 'inner'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("fails.lua:2: in main chunk"), std::string::npos) << r.err;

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
    RunResult r = runWith("-e \"print(1 + 1)\" -e 'x = 5' -e 'print(x)'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2\n5\n");
    r = runWith("-e \"error('from -e')\"");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(command line):1: from -e"), std::string::npos) << r.err;
    r = runWith("- a b", "print('stdin', ...)");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "stdin\ta\tb\n");
    r = runWith("", "print(io.read('*a') == '')");
    EXPECT_EQ(r.status, 0) << r.err;
    r = runWith("-x");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
    writeFile("lib.lua", "libvalue = 'loaded by -l'");
    r = runWith("-l lib -e 'print(libvalue)'");
    EXPECT_EQ(r.out, "loaded by -l\n") << r.err;
    writeFile("exit.lua", "os.exit(7)");
    EXPECT_EQ(runWith("exit.lua").status, 7);
}

// debug.debug reads commands from standard input until "cont", reporting errors on standard error.
TEST_F(RunnerTest, DebugPromptRunsCommands) {
    RunResult r = runWith("-e \"debug.debug() print('after')\"",
                          "print('in debug')\nerror('oops')\ncont\nprint('never')\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "in debug\nafter\n");
    EXPECT_EQ(r.err, "lua_debug> lua_debug> (debug command):1: oops\nlua_debug> ");
}

}  // namespace
