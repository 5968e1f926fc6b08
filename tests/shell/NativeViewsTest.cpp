// The scripts' native views and the native commands that answer them, run from the real game's
// scripts through the shell's host services: each view id reaching its action (the SDK bridge over a
// fake SDK), the overlays, the pasteboard, the role report against a loopback server, image variants
// removed from Documents only, the keyboard, memory figures, and the JSON of the commands as the
// scripts receive it.
#include <gtest/gtest.h>

#include <filesystem>

#include "FramedPeer.h"
#include "ShellGameRig.h"
#include "ShellTestFiles.h"
#include "TestHttpServer.h"
#include "platform/Pasteboard.h"
#include "platform/UserDefaults.h"
#include "shell/AsyncIndicator.h"
#include "shell/Constants.h"
#include "shell/GameGLView.h"
#include "shell/LUAInterface.h"
#include "shell/NativeViews.h"
#include "shell/PelmoraPlatform.h"

namespace {

// Runs the real game inside a laid out view, with a recording SDK behind the platform bridge.
// Tests call the scripts' own functions and then look at the effects, or run frames and read the
// commands the scripts received.
class NativeViewsTest : public ShellGameRig {
protected:
    void SetUp() override {
        ShellGameRig::SetUp();
        // A skip in the base class returns only from the base's SetUp, so it has to be checked
        // again here.
        if (IsSkipped()) return;
        // Written before the game is installed and started. Its scheme is the last field of the
        // pay lines expected below.
        bundleFile("shell-settings.json", R"({"urlScheme": "demo-pay"})");
        installGame();
        view = GameGLView::create({0, 0, 568, 320}, mainGameStarter());
        ASSERT_TRUE(view);
        view->layoutIfNeeded();
        ASSERT_NE(scripts(), nullptr);
        useSdk();
    }
    void TearDown() override {
        // Reports run on other threads, so they are waited for before the things they may use are
        // taken down.
        waitForRoleReports();
        PelmoraPlatform::sharePlatform().setFacade(nullptr);
        setGeneralPasteboard(nullptr);
        view.reset();
        ShellGameRig::TearDown();
    }
    void useSdk(bool initialised = false) {
        sdkCalls.clear();
        // The SDK writes into this fixture's list, which is why TearDown removes it. An SDK that
        // counts as initialised gets a login at the start, the other an init.
        PelmoraPlatform::sharePlatform().setFacade(std::make_unique<RecordingSdk>(sdkCalls, initialised));
    }
    // C_ShowAsyncView from the scripts, with nil for an absent text.
    void show(int id, std::optional<std::string> text = std::nullopt,
              std::optional<std::string> second = std::nullopt) {
        // Lua's long brackets take JSON quotes and backslashes without escaping. The text itself
        // must not contain "]==]", which would end the string early.
        const auto quoted = [](const std::optional<std::string>& t) {
            return t ? "[==[" + *t + "]==]" : std::string("nil");
        };
        ASSERT_EQ(
            run("C_ShowAsyncView(" + std::to_string(id) + ", " + quoted(text) + ", " + quoted(second) + ")"),
            "nil");
    }
    void frame() { view->gameLoop(); }

    std::shared_ptr<GameGLView> view;
    std::vector<std::string> sdkCalls;
};

TEST_F(NativeViewsTest, ViewIdsReachTheBridgeAndTheSdk) {
    // The start configures the SDK in this order before its init or login, so both expected lists
    // begin with these lines.
    const std::vector<std::string> configure = {"appId app-1", "appKey key-1", "package org.test.client",
                                                "ext ext-1", "release"};
    const auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> all = configure;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    // An order is split at commas and its fifth field is the price, turned into hundredths: 6
    // gives 600 and 12.5 gives 1250. The spaces around o-17 are trimmed. With no user id set, the
    // pay line has two spaces in a row after the order id.
    const struct {
        const char* name;
        std::vector<std::pair<int, std::pair<std::optional<std::string>, std::optional<std::string>>>> views;
        std::vector<std::string> expected;
    } cases[] = {
        {"3 pays the order in fen with the user id of 33",
         {{33, {"u-9", {}}}, {3, {" o-17 ,x,y,z,6", {}}}},
         {"pay o-17 u-9 行者金币 600 雾港行者 demo-pay"}},
        {"7 pays too; a malformed order pays nothing",
         {{7, {"o-1,x,y,z,12.5", {}}}, {7, {"o-2,x", {}}}},
         {"pay o-1  行者金币 1250 雾港行者 demo-pay"}},
        {"4 logs out", {{4, {{}, {}}}}, {"logout"}},
        {"513 with 1 starts the SDK with the old account",
         {{513, {"1", R"({"LASTUSER":"ann","LASTPASSWORD":"pw"})"}}},
         with({"init"})},
        {"513 with any other text logs out", {{513, {"0", {}}}}, {"logout"}},
    };
    for (const auto& c : cases) {
        useSdk();
        // The platform is shared, so the user id that view 33 sets in the first case would
        // otherwise show up in the second.
        PelmoraPlatform::sharePlatform().setUserId("");
        for (const auto& [id, texts] : c.views) show(id, texts.first, texts.second);
        EXPECT_EQ(sdkCalls, c.expected) << c.name;
    }
    // The account comes from the case that started the SDK with JSON. The logout case after it
    // leaves it in place.
    EXPECT_EQ(PelmoraPlatform::sharePlatform().oldUIAccount(), "ann");
    EXPECT_EQ(PelmoraPlatform::sharePlatform().oldUIPassword(), "pw");

    // Without its JSON the start takes an empty account, which the SDK's login then gets.
    useSdk(true);
    show(513, "1");
    EXPECT_EQ(sdkCalls, with({"login [] []"}));
}

TEST_F(NativeViewsTest, OverlaysOpenOverTheGameViewAndAnyCloseHidesThem) {
    show(2);
    ASSERT_TRUE(AsyncIndicator::isShown());
    EXPECT_EQ(AsyncIndicator::currentOverlay()->labelText(), "正在载入...");
    EXPECT_EQ(AsyncIndicator::currentOverlay()->superview(), view.get());
    show(1);  // one overlay at a time
    EXPECT_FALSE(AsyncIndicator::isBackgroundShown());
    // Nothing was opened under 44: closing does not look for a matching id.
    ASSERT_EQ(run("C_CloseAsyncView(44)"), "nil");
    EXPECT_FALSE(AsyncIndicator::isShown());

    show(1);
    EXPECT_TRUE(AsyncIndicator::isBackgroundShown());
    show(2, "正在连接");
    EXPECT_EQ(AsyncIndicator::currentOverlay()->labelText(), "正在载入...");
    ASSERT_EQ(run("C_CloseAsyncView(5000)"), "nil");  // out of range: passed as 0, which closes all the same
    EXPECT_FALSE(AsyncIndicator::isShown());
    runLoopTo(loop, 2);
}

TEST_F(NativeViewsTest, CommandsReachTheScriptsAsJsonWithCmdAndSdkid) {
    show(37, "copied text", "1");
    EXPECT_EQ(generalPasteboard().string(), "copied text");
    show(37, "", "2");
    // Swaps in a new pasteboard after the copied text was read once, so that the second read finds
    // nothing.
    setGeneralPasteboard(nullptr);  // an empty pasteboard
    show(37, "ignored", "2");
    show(37, "x", "3");  // neither: only a log line
    // Commands wait until the game runs a frame, so both have to be asked for before this and read
    // after it.
    frame();
    const std::vector<nlohmann::json> got = commands();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0],
              (nlohmann::json{{"cmd", 105}, {"sdkid", "3"}, {"COPYSTR", "copied text"}, {"srcType", "5"}}));
    EXPECT_EQ(got[1], (nlohmann::json{{"cmd", 105}, {"sdkid", "3"}}));  // the missing text ends the keys

    // What the game view's controller and the SDK bridge send takes the same road.
    LUAInterface::callCommand(102, {{"srcType", "5"}, {"cmd", "overridden"}});
    frame();
    // The command's own number wins over a parameter that is also called cmd.
    EXPECT_EQ(commands().back(), (nlohmann::json{{"cmd", 102}, {"sdkid", "3"}, {"srcType", "5"}}));
}

TEST_F(NativeViewsTest, RoleReportsGoOutOffTheGameThreadAndUpdatesOnlyOncePerUserAndServer) {
    support_net::TestHttpServer server;
    server.reply("/role", {200, "", false, R"({"msg":"ok","n":1})"});
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/role";
    // Starts with one empty entry, to show that new keys are added behind what is stored already.
    UserDefaults::standard().setStringArray("LOGINED_TABLE", {""});
    // The fields are user, channel, server, role count, action and address. A create_update goes
    // out as a plain update and stores the key u1s9, so the update after it is held back. Logins
    // are not checked against that list, and both of them go out.
    show(35, "u1;ch 2;s9;3;create_update;" + base);
    show(35, "u1;ch 2;s9;4;update;" + base);  // the same user and server: nothing
    show(35, "u1;ch 2;s8;1;update;" + base);  // another server
    show(35, "u1;ch 2;s9;3;login;" + base);
    show(35, "u1;ch 2;s9;3;login;" + base);
    show(35, "too;few;fields");
    waitForRoleReports();
    std::vector<std::string> asked;
    for (const auto& r : server.requests()) {
        const std::string uri = r.uri;
        const size_t time = uri.find("&time=");
        ASSERT_NE(time, std::string::npos) << uri;
        const size_t end = uri.find('&', time + 1);
        // The time differs from run to run, so it is checked and then cut out of the address. The
        // lower bound has 13 digits, which a time in seconds would not reach.
        EXPECT_GT(std::stoll(uri.substr(time + 6, end - time - 6)), 1600000000000LL) << uri;
        asked.push_back(r.method + " " + uri.substr(0, time) + uri.substr(end));
    }
    std::sort(asked.begin(), asked.end());  // the reports run side by side
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "GET /role?action=login&channel=ch%202&userid=u1&serverid=s9&rolenum=3",
                         "GET /role?action=login&channel=ch%202&userid=u1&serverid=s9&rolenum=3",
                         "GET /role?action=update&channel=ch%202&userid=u1&serverid=s8&rolenum=1",
                         "GET /role?action=update&channel=ch%202&userid=u1&serverid=s9&rolenum=3"}));
    EXPECT_EQ(UserDefaults::standard().stringArray("LOGINED_TABLE"),
              (std::vector<std::string>{"", "u1s9", "u1s8"}));
    frame();  // the replies come back as tasks, which queue the commands
    frame();
    const std::vector<nlohmann::json> got = commands();
    ASSERT_EQ(got.size(), 4u);
    // The reply's double quotes arrive as single ones inside the content.
    EXPECT_EQ(
        got[0],
        (nlohmann::json{{"cmd", 104}, {"sdkid", "3"}, {"content", "{'msg':'ok','n':1}"}, {"srcType", "5"}}));

    // A server that is not there sends nothing back.
    show(35, "u2;c;s1;1;login;http://127.0.0.1:" + std::to_string(support_net::refusedPort()) + "/role");
    waitForRoleReports();
    frame();
    frame();
    EXPECT_EQ(commands().size(), 4u);
}

TEST_F(NativeViewsTest, ImageVariantsAreRemovedFromDocumentsOnlyAndNamesCannotLeaveIt) {
    // Names are taken relative to this folder, so "../keep.jpg" and "sub/../../keep.jpg" would
    // both lead to keep.jpg in Documents, and both must be refused.
    const std::string assets = documents() + "/assets/";
    for (const char* name : {"bg-568h.jpg", "bg@2x.jpg", "bg.jpg", "bg.png", "bgx.jpg"})
        writeText(assets + name, "x");
    writeText(documents() + "/keep.jpg", "x");
    bundleFile("bg.jpg", "x");
    show(305, "bg.jpg");
    show(305, "../keep.jpg");
    show(305, "sub/../../keep.jpg");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(assets))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    // Only the three variants of bg with the same extension are gone; another extension or a
    // longer name is left alone.
    EXPECT_EQ(left, (std::vector<std::string>{"bg.png", "bgx.jpg"}));
    EXPECT_TRUE(std::filesystem::exists(documents() + "/keep.jpg"));
    EXPECT_TRUE(std::filesystem::exists(bundle() + "/bg.jpg"));
    EXPECT_TRUE(imageVariantPaths("a\\b.jpg").empty());
    // A name without an extension still gets the dot, so the paths end in one.
    EXPECT_EQ(imageVariantPaths("icon"),
              (std::vector<std::string>{assets + "icon-568h.", assets + "icon@2x.", assets + "icon."}));
}

TEST_F(NativeViewsTest, TheKeyboardClosesMemoryFiguresAreKeptAndTheAppVersionStored) {
    auto window = std::make_shared<Window>(Rect{0, 0, 568, 320});
    window->makeKeyAndVisible();
    window->addSubview(view);
    // The keyboard needs the view in a key window, hence the window set up above.
    view->setIMEKeyboardState(1);
    ASSERT_TRUE(keyboardActive());
    show(306);
    EXPECT_FALSE(keyboardActive());
    show(306);  // closed already: nothing
    view->removeFromSuperview();

    // The first figure is the memory in use, the second the memory available.
    show(521, "123,4567");
    EXPECT_EQ(Constants::getSpecificCurRam(), 123u);
    EXPECT_EQ(Constants::getSpecificAvailableRam(), 4567u);

    // An old value is stored first, so the test can tell that view 34 overwrites it.
    UserDefaults::standard().setString("appVersion", "0.9");
    show(34);
    EXPECT_EQ(UserDefaults::standard().string("appVersion"), "1.4.2");

    LogLines log;
    // An id without an action is logged like the others when it begins, and then reported as
    // undefined.
    show(36);
    EXPECT_TRUE(log.contains("----------undefined view id for iOS---------36"));
    EXPECT_TRUE(log.contains("ShowAsyncView(): begin(36)"));
}

}  // namespace
