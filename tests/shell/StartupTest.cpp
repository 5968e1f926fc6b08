// The application's start-up on the manual clock: the logo scene's pictures and timing, the switch to
// the update scene (a loopback update server with nothing to update) and on to the game view with the
// real game (the start-up JSON before command 102),
// background and foreground reaching the game's frames, the switches that change nothing, the launch's
// user defaults and notification URLs, and a crash in a child process whose report the next start
// posts to a loopback server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ShellGameRig.h"
#include "ShellTestFiles.h"
#include "TestHttpServer.h"
#include "UpdateServers.h"
#include "platform/Application.h"
#include "platform/CrashReporter.h"
#include "platform/Display.h"
#include "platform/UserDefaults.h"
#include "res/ResWriters.h"
#include "shell/Config.h"
#include "shell/CorvadLogoViewController.h"
#include "shell/GameViewController.h"
#include "shell/IGameAppDelegate.h"
#include "shell/ShellSettings.h"
#include "shell/UpdaterViewController.h"

namespace {

// Drives the application delegate from launch to the running game on the rig's manual clock, with
// loopback servers in place of the update and crash services. A launch puts the logo scene into
// the window, wantToSwitch replaces it with what makeUpdateScene returns, and that scene leads on
// to the game view, which starts the game when it is laid out. Tests of single steps use a bare
// window and an empty controller as the update scene. The crash test forks a child that dies of a
// signal, then lets two later launches deal with the report it left.
std::string jpeg(uint8_t grey) {
    const testres::Bytes bytes = testres::makeJpeg(8, 8, 1, testres::Bytes(64, grey));
    return std::string(bytes.begin(), bytes.end());
}

class StartupTest : public ShellGameRig {
protected:
    void SetUp() override {
        ShellGameRig::SetUp();
        // A skip inside the base SetUp only leaves that function, so it has to be asked for again
        // before going on.
        if (IsSkipped()) return;
        bundleFile("logo-corvad.jpg", jpeg(200));
        bundleFile("copyright.jpg", jpeg(120));
    }
    void TearDown() override {
        // The delegate was given the display's window, so it goes before the display, and both go
        // before the rig destroys the game and its host services.
        delegate.reset();
        display.reset();
        ShellGameRig::TearDown();
    }
    void openDisplay() {
        std::string error;
        display = Display::open({}, &error);
        ASSERT_TRUE(display) << error;
    }
    IGameAppDelegate::Setup setup() const {
        IGameAppDelegate::Setup s;
        // The reports lie under the temporary root and are removed with it. The URL stays empty
        // here; the crash test puts in its loopback address.
        s.crashReportDirectory = root() + "/crashes";
        s.crashReportUrl = "";
        return s;
    }
    ViewController* root_() const { return display->window().rootViewController(); }

    std::unique_ptr<Display> display;
    std::unique_ptr<IGameAppDelegate> delegate;
};

TEST_F(StartupTest, TheLogoSceneLeadsThroughTheUpdateSceneIntoTheGameView) {
    installGame();
    openDisplay();
    // A loopback update server with nothing to update, named by config.json, read by a Config of the
    // test's own.
    support_net::UpdateServers servers;
    servers.serveAddressConfig();
    // The served version equals the bundle's CFBundleShortVersionString, 1.4.2, which leaves
    // nothing to update.
    servers.serveVersionFile(servers.update, "1.4.2", "version=1.4.2;code=1;");
    // The port is known only once the server exists, so the file is put together here. PatchType
    // and UpdateVer return in the requested paths as /ios/7/.
    bundleFile("config.json", R"({"UpdateServer": {"address": "127.0.0.1", "port": ")" +
                                  std::to_string(servers.update.port()) +
                                  R"("}, "UpdateVer": "7", "PatchType": "ios"})");
    Config config;
    IGameAppDelegate::Setup s = setup();
    // The scene keeps a pointer to the local Config, which is therefore declared before it and
    // lives until the test ends.
    s.makeUpdateScene = [&config](ZRSceneSwitingProtocal* switcher) {
        UpdaterSetup u = UpdaterSetup::shipped();
        u.config = &config;
        return std::make_shared<UpdaterViewController>(switcher, u);
    };
    // Two entries are planted to show that the launch replaces the list with one empty text, not
    // with an empty list.
    UserDefaults::standard().setStringArray("LOGINED_TABLE", {"u1s2", "u3s4"});
    delegate = std::make_unique<IGameAppDelegate>(display->window(), s);
    delegate->applicationDidFinishLaunching({});
    EXPECT_EQ(UserDefaults::standard().stringArray("LOGINED_TABLE"), std::vector<std::string>{""});

    auto* logo = dynamic_cast<CorvadLogoViewController*>(root_());
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->view().backgroundColor(), (Color{0, 0, 0, 1}));
    runTo(1.5);  // half-way through the logo's fade in
    ASSERT_NE(logo->imageView(), nullptr);
    EXPECT_NE(logo->imageView()->image(), nullptr);
    // The wide bounds show that the fade is under way without fixing its exact curve.
    EXPECT_GT(logo->imageView()->presentationAlpha(), 0.05f);
    EXPECT_LT(logo->imageView()->presentationAlpha(), 0.95f);
    EXPECT_EQ(logo->imageView()->frame(), display->window().frame());
    // The switch is due between 6.45 and 6.6 seconds, so the logo must still be the root at the
    // first time and the update scene at the second.
    runTo(6.45);
    ASSERT_EQ(root_(), logo);
    runTo(6.6);
    ASSERT_NE(dynamic_cast<UpdaterViewController*>(root_()), nullptr);
    // The check goes out after the scene's fade in; the scene ends a second after its answer.
    ASSERT_TRUE(
        runLoopWhileWaiting(loop, [&] { return dynamic_cast<GameViewController*>(root_()) != nullptr; }));
    // Exactly two requests are expected, the address configuration and then the version file. The
    // second path adds the sdk id 3 and the bundle version 1.4.2.
    EXPECT_EQ(
        support_net::UpdateServers::pathsAsked(servers.update),
        (std::vector<std::string>{"/ravlin/ios/7/zrconf.xml", "/ravlin/ios/7/3/1.4.2/NewVersion.conf"}));
    // The terms add up to 8.7 seconds. This is only a lower bound, because the server's answers
    // arrive over real sockets and their time on the manual clock is not fixed.
    EXPECT_GT(nowSeconds(), 6.5 + 0.7 + 1.0 + 0.5);

    ASSERT_TRUE(display->refresh());  // lays the game view out, which starts the game
    ASSERT_TRUE(display->refresh());
    const std::vector<nlohmann::json> got = infos();
    // By the second refresh both texts have reached the script, in the order they were queued.
    ASSERT_EQ(got.size(), 2u);
    ASSERT_TRUE(got[0].is_object());
    EXPECT_FALSE(got[0].contains("cmd"));  // the start-up JSON, queued first
    EXPECT_EQ(got[0]["sdkid"], 3);
    EXPECT_EQ(got[0]["uid"], "");
    // The command carries sdkid as the text "3", whereas the start-up JSON above has it as a
    // number.
    EXPECT_EQ(got[1], (nlohmann::json{{"cmd", 102}, {"sdkid", "3"}, {"srcType", "5"}}));

    // Background and foreground: the game's frames stop and go on.
    const std::string before = run("return tostring(frames)");
    // The calls follow the platform's order: resign active before entering the background, and
    // later enter the foreground before becoming active.
    delegate->applicationWillResignActive();
    delegate->applicationDidEnterBackground();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(display->refresh());
    EXPECT_EQ(run("return tostring(frames)"), before);
    delegate->applicationWillEnterForeground();
    delegate->applicationDidBecomeActive();
    ASSERT_TRUE(display->refresh());
    // Exactly one frame is added by the one refresh, so the three that passed in the background
    // are not made up for.
    EXPECT_EQ(run("return tostring(frames)"), std::to_string(std::stoi(before) + 1));
    // The window belongs to the fixture's display and outlives this body, so the scene is taken
    // out of it here.
    display->window().setRootViewController(nullptr);
}

TEST_F(StartupTest, ThePartnersPictureComesFirstWhenTheBundleHasIt) {
    bundleFile("parner.jpg", jpeg(60));
    // The controllers' timing runs on the loop alone, so a window without a display is enough.
    const auto window = std::make_shared<Window>(Rect{0, 0, 568, 320});
    window->makeKeyAndVisible();
    std::vector<std::string> switches;
    IGameAppDelegate::Setup s = setup();
    s.makeUpdateScene = [&](ZRSceneSwitingProtocal*) {
        switches.push_back("update scene at " + std::to_string(nowSeconds()));
        // An empty controller takes the update scene's place, so no update check is started.
        return std::make_shared<ViewController>();
    };
    IGameAppDelegate app(*window, s);
    app.applicationDidFinishLaunching({});
    runTo(2.0);
    auto* logo = dynamic_cast<CorvadLogoViewController*>(window->rootViewController());
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(logo->imageView(), nullptr);
    EXPECT_NEAR(logo->imageView()->presentationAlpha(), 1.0f, 0.01f);
    // The partner's picture delays the switch by three seconds: it now falls between 9.45 and 9.6,
    // against 6.45 and 6.6 without it.
    runTo(9.45);
    EXPECT_TRUE(switches.empty());
    runTo(9.6);
    ASSERT_EQ(switches.size(), 1u);
    // The root is now the plain controller, for which the cast gives null. The old logo pointer is
    // only compared here and must not be followed.
    EXPECT_NE(dynamic_cast<CorvadLogoViewController*>(window->rootViewController()), logo);
    // Takes the scene out while app still exists; app is declared after the window and so is
    // destroyed before it.
    window->setRootViewController(nullptr);
}

TEST_F(StartupTest, OnlyTypeOneFromTheLogoOrTheInstalledUpdateSceneSwitches) {
    const auto window = std::make_shared<Window>(Rect{0, 0, 568, 320});
    window->makeKeyAndVisible();
    std::shared_ptr<ViewController> installed;
    IGameAppDelegate::Setup s = setup();
    s.makeUpdateScene = [&](ZRSceneSwitingProtocal*) {
        // Keeps the scene as well as returning it, so that the test can later send a switch in its
        // name.
        return installed = std::make_shared<ViewController>();
    };
    IGameAppDelegate app(*window, s);
    app.applicationDidFinishLaunching({});
    ViewController* logo = window->rootViewController();
    ViewController other;
    // Both the sender and the type count: while the logo is up, only type 1 from the logo itself
    // may move on, and these rows each break one of the two conditions.
    const struct {
        const char* name;
        ViewController* sender;
        int type;
    } nothing[] = {
        {"type 0 from the logo", logo, 0},
        {"type 2 from the logo", logo, 2},
        {"type 1 from another object", &other, 1},
    };
    for (const auto& c : nothing) {
        app.wantToSwitch(*c.sender, c.type);
        EXPECT_EQ(window->rootViewController(), logo) << c.name;
    }
    // The accepted switch builds the update scene through the setup's function and makes it the
    // root.
    app.wantToSwitch(*logo, 1);
    ASSERT_EQ(window->rootViewController(), installed.get());
    app.wantToSwitch(*installed, 0);  // an update that stopped with an alert
    // Type 1 from a stranger is still ignored after the change of scene, so the installed scene
    // stays the root.
    app.wantToSwitch(other, 1);
    EXPECT_EQ(window->rootViewController(), installed.get());
    window->setRootViewController(nullptr);
}

TEST_F(StartupTest, UserCentrePagesOfNotificationsOpenUnlessTheApplicationIsActive) {
    const auto window = std::make_shared<Window>(Rect{0, 0, 568, 320});
    window->makeKeyAndVisible();
    IGameAppDelegate app(*window, setup());
    Application& application = Application::shared();
    // Builds the nested form a local notification has: the page's address sits in a dictionary
    // under the user info key.
    const auto notification = [](const std::string& url) {
        return PropertyValue::dictionary(
            {{kLocalNotificationUserInfoKey,
              PropertyValue::dictionary({{"qdsdk_usercenter_url", PropertyValue::string(url)}})}});
    };
    // The list belongs to the shared Application and may hold entries of earlier tests, so the
    // checks count from its present size.
    const size_t opened = application.openedURLs().size();
    app.applicationDidFinishLaunching(
        {{kLaunchOptionsLocalNotificationKey, notification("https://user.example/center?a=1")}});
    ASSERT_EQ(application.openedURLs().size(), opened + 1);
    EXPECT_EQ(application.openedURLs().back(), "https://user.example/center?a=1");
    // A text that is no URL opens nothing, and the count stays where it was.
    app.applicationDidFinishLaunching({{kLaunchOptionsLocalNotificationKey, notification("not a url")}});
    EXPECT_EQ(application.openedURLs().size(), opened + 1);

    application.launch();  // no delegate: the application is only made active
    ASSERT_TRUE(application.isActive());
    app.applicationDidReceiveLocalNotification(*notification("https://user.example/active").asDictionary());
    EXPECT_EQ(application.openedURLs().size(), opened + 1);
    // The same call that was ignored while the application was active opens the page once it is in
    // the background.
    application.enterBackground();
    app.applicationDidReceiveLocalNotification(*notification("https://user.example/later").asDictionary());
    EXPECT_EQ(application.openedURLs().back(), "https://user.example/later");
    EXPECT_TRUE(app.applicationOpenURL("scheme://safepay/?result=1", "wallet"));
    window->setRootViewController(nullptr);
}

// Runs in a child: the reporter installed over the folder, then a fatal signal.
[[noreturn]] void crashInChild(const std::string& folder) {
    CrashReporter reporter(folder, "");
    // Exit codes 3 and 4 tell a failed installation from a signal that did not kill the process.
    // _exit skips the exit handlers and stream buffers that the child copied from the test
    // program.
    if (!reporter.install("child test 1.0")) ::_exit(3);
    ::raise(SIGSEGV);
    ::_exit(4);
}

TEST_F(StartupTest, ACrashLeavesAReportThatTheNextStartPosts) {
    const std::string folder = root() + "/crashes";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child ends inside this call and never runs the rest of the test.
    if (child == 0) crashInChild(folder);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A normal exit with 3 or 4 fails here and prints the status, so only death by the signal goes
    // on.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    // Looks into the same folder with no posting address, just to list what the child left.
    CrashReporter reader(folder, "");
    const std::vector<std::string> stored = reader.storedReports();
    ASSERT_EQ(stored.size(), 1u);
    std::ifstream in(stored[0]);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(report.find("signal: 11\n"), std::string::npos) << report;
    // The process id must be the child's, which ties the report to the process that crashed.
    EXPECT_NE(report.find("pid: " + std::to_string(child) + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("child test 1.0\n"), std::string::npos) << report;
    EXPECT_NE(report.find("frames:\n"), std::string::npos) << report;

    // A server that refuses keeps the report; one that takes it gets it, and it is gone.
    support_net::TestHttpServer server;
    server.reply("/iOSCrashServer/crash_v300.php", {500});
    const auto window = std::make_shared<Window>(Rect{0, 0, 568, 320});
    LogLines log;
    // The order matters: the refused post with 500 has to leave the report in place for the second
    // launch, whose 200 then removes it.
    for (int status : {500, 200}) {
        server.reply("/iOSCrashServer/crash_v300.php", {status});
        IGameAppDelegate::Setup s = setup();
        s.crashReportUrl =
            "http://127.0.0.1:" + std::to_string(server.port()) + "/iOSCrashServer/crash_v300.php";
        // Clearing the log makes the wait below react to this round's outcome and not to the line
        // left by the round before.
        log.clear();
        {
            IGameAppDelegate app(*window, s);
            app.applicationDidFinishLaunching({});
            // Either outcome ends the wait, since both are logged with "error: "; a post that was
            // taken shows "(null)" after it.
            ASSERT_TRUE(loop.runUntil([&] { return log.contains("error: "); }, std::chrono::seconds(10)));
            // The inner scope destroys this delegate before the next round creates another over
            // the same folder.
            window->setRootViewController(nullptr);
        }
        EXPECT_EQ(reader.storedReports().empty(), status == 200) << status;
        EXPECT_EQ(log.contains("error: (null)"), status == 200) << status;
    }
    const std::vector<support_net::RecordedRequest> posts = server.requests();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1].method, "POST");
    // Request 1 is the accepted one. Its body is compared with the text read earlier, as the file
    // itself is gone by now.
    EXPECT_EQ(posts[1].body, report);
    EXPECT_TRUE(log.contains("filteredReports: (" + stored[0] + ")"));
}

}  // namespace

namespace {

TEST(ShellSettingsTest, TheCrashReportUrlNeedsAWebSchemeAndTheUrlSchemeIsKept) {
    const auto read = parseShellSettings(
        R"({"crashReportUrl": "https://crash.test:9093/iOSCrashServer/crash_v300.php", "urlScheme": "pay-back"})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->crashReportUrl, "https://crash.test:9093/iOSCrashServer/crash_v300.php");
    EXPECT_EQ(read->urlScheme, "pay-back");
    // One bad value refuses the whole text: a scheme that is not for the web, a number where a
    // text belongs, and a list where a text belongs.
    for (const char* refused : {R"({"crashReportUrl": "ftp://crash.test/x"})", R"({"crashReportUrl": 9093})",
                                R"({"urlScheme": ["a"]})"}) {
        EXPECT_FALSE(parseShellSettings(refused)) << refused;
    }
}

}  // namespace
