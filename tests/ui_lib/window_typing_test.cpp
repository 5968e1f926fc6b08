// Types into a text field of a real SDL2 window under xvfb-run: X key events through SDL's text input,
// an input method's composition and commit, BackSpace over a whole emoji, Return closing the keyboard;
// the field's text is read back from the widget by the typing program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process/RunProcess.h"

namespace {

using testproc::ProcessResult;
using testproc::runProcess;

TEST(WindowTypingTest, TextTypedIntoTheWindowReachesTheField) {
    if (runProcess({"sh", "-c", "command -v xvfb-run"}).status != 0)
        GTEST_SKIP() << "xvfb-run is not installed: the window is not shown";
    const ProcessResult r = runProcess({"xvfb-run", "-a", WINDOW_TYPING_PROGRAM}, testproc::glChildEnvironment());
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* line : {"tapped: keyboard shown\n", "typed: hello\n", "backspace: hell\n",
                             "composing: hellni\n", "committed: hell你\n", "emoji: hell你\n",
                             "return: keyboard hidden\n"}) {
        EXPECT_NE(r.output.find(line), std::string::npos) << line << " in:\n" << r.output;
    }
}

}  // namespace
