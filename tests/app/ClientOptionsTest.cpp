// The game client's options and the scripted input of headless runs: what each line and flag gives,
// and the clear errors of the ones that are wrong.
#include <gtest/gtest.h>

#include "app/ClientEvents.h"
#include "app/ClientOptions.h"

namespace {

TEST(ClientOptions, FlagsSetTheirFieldsAndBadOnesSayWhy) {
    std::string error;
    const auto o =
        parseClientOptions({"--headless", "--frames=300", "--screenshot=a.png", "--events=e.txt",
                            "--fast-clock", "--app-root=/r", "--bundle=/b", "--timeout=2.5", "--verbose"},
                           &error);
    // Stops the test here when parsing failed, because the checks below dereference the result.
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->screen, ClientOptions::Screen::kHeadless);
    EXPECT_EQ(o->frames, 300);
    EXPECT_EQ(o->screenshot, "a.png");
    EXPECT_EQ(o->events, "e.txt");
    EXPECT_TRUE(o->fastClock);
    EXPECT_EQ(o->appRoot, "/r");
    EXPECT_EQ(o->bundlePath, "/b");
    EXPECT_DOUBLE_EQ(o->timeoutSeconds, 2.5);
    EXPECT_TRUE(o->verbose);
    EXPECT_EQ(parseClientOptions({"--window"}, &error)->screen, ClientOptions::Screen::kWindow);
    EXPECT_TRUE(parseClientOptions({"-h"}, &error)->help);

    // A value may be the next argument; the flag after it is read as a flag again.
    const auto spaced = parseClientOptions({"--frames", "40", "--screenshot", "b.png", "--headless"}, &error);
    // Had "--frames" not consumed "40", or had "--screenshot" swallowed more than "b.png", one of
    // the three fields below would be wrong.
    ASSERT_TRUE(spaced) << error;
    EXPECT_EQ(spaced->frames, 40);
    EXPECT_EQ(spaced->screenshot, "b.png");
    EXPECT_EQ(spaced->screen, ClientOptions::Screen::kHeadless);

    // Each row pairs wrong arguments with a fragment of the message expected for them. A bare
    // "--frames" has no next argument to take, so its value is reported as empty, the same way as
    // one written with nothing after the "=".
    const struct {
        std::vector<std::string> args;
        const char* says;
    } bad[] = {
        {{"--frames=0"}, "--frames needs a whole number"},
        {{"--frames=2.5"}, "--frames needs a whole number"},
        {{"--frames=lots"}, "not \"lots\""},
        {{"--timeout=-1"}, "--timeout needs a positive number"},
        {{"--screenshot="}, "--screenshot needs a file name"},
        {{"--app-root="}, "--app-root needs a folder"},
        {{"--frames"}, "--frames needs a whole number of at least 1, not \"\""},
        {{"--screenshot"}, "--screenshot needs a file name"},
        {{"--fullscreen"}, "unknown option \"--fullscreen\" (see --help)"},
    };
    for (const auto& c : bad) {
        // Cleared for each row, so that a message left by the row before cannot satisfy the search
        // below.
        error.clear();
        EXPECT_FALSE(parseClientOptions(c.args, &error)) << c.args[0];
        EXPECT_NE(error.find(c.says), std::string::npos) << c.args[0] << ": " << error;
    }
    EXPECT_NE(clientUsage().find("--events=FILE"), std::string::npos);
}

TEST(ClientEvents, LinesBecomeEventsInFrameOrder) {
    std::string error;
    // The script puts frame 30 before frame 12 and includes a comment, a blank line and one "\r\n"
    // ending, so sorting, skipping and line-end trimming are all covered by one parse.
    const auto events = parseClientEvents(
        "# the log in\n"
        "30 tap 284 241\r\n"
        "\n"
        "12 shot out/title.png\n"
        "40 text 你好 world\n"
        "40 backspace\n"
        "41 return\n"
        "50 press 1.5 2\n"
        "51 move 3 4\n"
        "52 release 3 4\n",
        &error);
    ASSERT_TRUE(events) << error;
    std::vector<std::string> got;
    for (const ClientEvent& e : *events) {
        // Each event becomes one string, so a single comparison covers frame, kind, position and
        // text, and a mismatch prints readable lines.
        got.push_back(std::to_string(e.frame) + " " + std::to_string(static_cast<int>(e.kind)) + " " +
                      std::to_string(e.x) + "," + std::to_string(e.y) + " " + e.text);
    }
    using K = ClientEvent::Kind;
    // Must format exactly as the loop above does. The coordinates are floats there too, so 1.5
    // reads "1.500000" on both sides.
    const auto line = [](int frame, K kind, float x, float y, const std::string& text) {
        return std::to_string(frame) + " " + std::to_string(static_cast<int>(kind)) + " " +
               std::to_string(x) + "," + std::to_string(y) + " " + text;
    };
    // A tap becomes two events: "30 tap" gives a press at frame 30 and a release at frame 31, both
    // at the same point. The shot of frame 12 moves to the front, while the text and the backspace
    // of frame 40 keep their order from the script. Events without a position carry 0,0.
    EXPECT_EQ(got, (std::vector<std::string>{
                       line(12, K::kShot, 0, 0, "out/title.png"),
                       line(30, K::kPress, 284, 241, ""),
                       line(31, K::kRelease, 284, 241, ""),
                       line(40, K::kText, 0, 0, "你好 world"),
                       line(40, K::kBackspace, 0, 0, ""),
                       line(41, K::kReturn, 0, 0, ""),
                       line(50, K::kPress, 1.5f, 2, ""),
                       line(51, K::kMove, 3, 4, ""),
                       line(52, K::kRelease, 3, 4, ""),
                   }));

    const struct {
        const char* text;
        const char* says;
    } bad[] = {
        {"0 tap 1 2", "line 1: a frame number of at least 1"},
        {"tap 1 2", "line 1: a frame number"},
        {"5", "line 1: an event follows"},
        {"# fine\n5 tap 1", "line 2: \"tap\" takes two numbers"},
        {"5 press 1 2 3", "\"press\" takes two numbers"},
        {"5 text", "\"text\" takes the text"},
        {"5 shot", "\"shot\" takes a file name"},
        {"5 return now", "\"return\" takes nothing"},
        {"5 jump 1 2", "unknown event \"jump\""},
    };
    for (const auto& c : bad) {
        error.clear();
        EXPECT_FALSE(parseClientEvents(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
    }
    // The error still holds the text of the last row here; the path in the expected message tells
    // the new one apart.
    EXPECT_FALSE(readClientEvents("/nonexistent/events", &error));
    EXPECT_NE(error.find("cannot read /nonexistent/events"), std::string::npos);
}

}  // namespace
