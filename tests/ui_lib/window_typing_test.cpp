// Types into a text field of a real SDL2 window under xvfb-run: X key events through SDL's text input,
// an input method's composition and commit, BackSpace over a whole emoji, Return closing the keyboard;
// the field's text is read back from the widget by the typing program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "process/RunProcess.h"

namespace {

using testproc::ProcessResult;
using testproc::runProcess;

std::vector<std::string> childEnvironment() {
    std::vector<std::string> env;
#ifdef WINDOW_GL_DRIVER_PRELOAD
    env.push_back(std::string("LD_PRELOAD=") + WINDOW_GL_DRIVER_PRELOAD);
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                  "verify_asan_link_order=0");
    env.push_back(std::string("LSAN_OPTIONS=suppressions=") + WINDOW_LSAN_SUPPRESSIONS);
#endif
    return env;
}

TEST(WindowTypingTest, TextTypedIntoTheWindowReachesTheField) {
    if (runProcess({"sh", "-c", "command -v xvfb-run"}).status != 0)
        GTEST_SKIP() << "xvfb-run is not installed: the window is not shown";
    const ProcessResult r = runProcess({"xvfb-run", "-a", WINDOW_TYPING_PROGRAM}, childEnvironment());
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* line : {"tapped: keyboard shown\n", "typed: hello\n", "backspace: hell\n",
                             "composing: hellni\n", "committed: hell你\n", "emoji: hell你\n",
                             "return: keyboard hidden\n"}) {
        EXPECT_NE(r.output.find(line), std::string::npos) << line << " in:\n" << r.output;
    }
}

}  // namespace
