// The update scene over a real update run on loopback servers, on the fake clock: the background's fade
// in, the progress overlay through checking, downloading and unpacking, the outcome, the delays before
// the switch, and the switch type of each ending.
#include "shell/UpdaterViewController.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "UpdateRig.h"
#include "platform/View.h"

namespace {

using namespace update_rig;

// Takes the place of whatever would change scenes: a request is written down and nothing is torn
// down, so the scene's overlay, updater and background can still be inspected after it has asked
// to switch.
class RecordingSwitch : public ZRSceneSwitingProtocal {
public:
    void wantToSwitch(ViewController& sender, int type) override { calls.push_back({&sender, type}); }
    struct Call {
        ViewController* sender;
        int type;
    };
    // Must be empty before play(), whose loop ends as soon as there is an entry here.
    std::vector<Call> calls;
};

// One state of the overlay as the player sees it.
struct HudState {
    ProgressOverlay::Mode mode;
    std::string label;
    // Compares mode and label together, which lets sample() drop repeats and a test compare whole
    // sequences.
    bool operator==(const HudState&) const = default;
};

// GoogleTest finds this by its name and prints the mode's number and the label when a comparison
// of states fails.
void PrintTo(const HudState& s, std::ostream* os) { *os << static_cast<int>(s.mode) << " " << s.label; }

// play() drives the scene on the loop's clock and calls sample() after each step; sample() turns
// what the overlay shows into states, progress values and the time of the ending, which the tests
// then compare.
class UpdateSceneTest : public UpdateRigTest {
protected:
    // The pictures are generated: a check mark of 37 x 37 pixels with four bytes each, all 255,
    // and an 8 x 8 JPEG of one grey. They have to be in the bundle before a scene loads its view.
    UpdateSceneTest() {
        testres::PngSpec check;
        check.width = check.height = 37;
        check.pixels.assign(37 * 37 * 4, 255);
        const testres::Bytes png = testres::makePng(check);
        bundleFile("37x-Checkmark.png", std::string(png.begin(), png.end()));
        const testres::Bytes jpg = testres::makeJpeg(8, 8, 3, testres::Bytes(8 * 8 * 3, 90));
        bundleFile("randomBG1.jpg", std::string(jpg.begin(), jpg.end()));
        window->makeKeyAndVisible();
    }

    // Loads the scene and runs until it asks to switch, sampling the overlay after every step.
    void play() {
        setup.config = config.get();
        scene = std::make_shared<UpdaterViewController>(&switcher, setup);
        scene->view();
        // The limit is in real time because the loopback servers answer in real time, while the
        // loop's own clock moves only as fast as the steps below push it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (switcher.calls.empty() && std::chrono::steady_clock::now() < deadline) {
            // A step is 10 ms of loop time but little more than 200 microseconds of real time, so
            // a server pause of 20 ms can span many steps and be sampled often.
            loop.runFor(loopSeconds(0.01));
            sample();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Read after the step in which the switch was asked for, so it can be late by up to one
        // step of 0.01 s.
        switchedAt = seconds();
        ASSERT_EQ(switcher.calls.size(), 1u) << "no switch";
        EXPECT_EQ(switcher.calls[0].sender, scene.get());
    }
    void sample() {
        // Null until the background has faded in, and null again once the scene has let go of the
        // overlay.
        ProgressOverlay* hud = scene->hud();
        if (!startedAt && hud) startedAt = seconds();
        if (hud && hud->superview() && hud->isShown()) {
            const HudState s{hud->mode(), hud->labelText()};
            // Only a change adds a state, so an overlay that stays the same for a hundred samples
            // counts once, while the progress below is kept for every sample.
            if (states.empty() || !(states.back() == s)) states.push_back(s);
            progress.push_back(hud->progress());
        }
        // The first sample with type 1 fixes the ending. An abandoned check keeps another type, so
        // the next line recognises it by the overlay having lost its superview.
        if (!endedAt && scene->switchingType() == 1) endedAt = seconds();
        if (!endedAt && hud && !hud->superview()) endedAt = seconds();  // abandoned: the overlay left
    }
    // Loop time, not real time, so the measured delays do not depend on the speed of the machine.
    double seconds() const { return std::chrono::duration<double>(loop.now()).count(); }
    void versionFile(const std::string& text) { servers->serveVersionFile(servers->update, "1.0.0", text); }

    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 568, 320});
    // Declared before the scene, which holds its address, so that it is destroyed after it.
    RecordingSwitch switcher;
    std::shared_ptr<UpdaterViewController> scene;
    std::vector<HudState> states;
    std::vector<float> progress;
    std::optional<double> startedAt, endedAt;
    double switchedAt = 0;
};

using Mode = ProgressOverlay::Mode;

TEST_F(UpdateSceneTest, TheBackgroundFadesInBeforeTheCheckStarts) {
    versionFile("v=1.0.0;c=5;");
    setup.config = config.get();
    scene = std::make_shared<UpdaterViewController>(&switcher, setup);
    View& root = scene->view();
    ASSERT_NE(scene->backgroundImageView(), nullptr);
    EXPECT_EQ(scene->backgroundImageView()->frame(), (Rect{0, 0, 568, 320}));
    EXPECT_NE(scene->backgroundImageView()->image(), nullptr) << "the random background picture";
    EXPECT_FLOAT_EQ(scene->backgroundImageView()->presentationAlpha(), 0.2f);
    EXPECT_EQ(root.backgroundColor().a, 1.0f);
    // The two runs bracket the end of the fade: at 0.65 s there is no overlay and no request yet,
    // at 0.75 s both the overlay and the updater exist.
    loop.runFor(loopSeconds(0.65));
    EXPECT_EQ(scene->hud(), nullptr);
    EXPECT_TRUE(servers->update.requests().empty());
    loop.runFor(loopSeconds(0.1));
    ASSERT_NE(scene->hud(), nullptr);
    EXPECT_EQ(scene->hud()->labelText(), "正在检查更新....");
    EXPECT_NE(scene->updater(), nullptr);
    EXPECT_FLOAT_EQ(scene->backgroundImageView()->presentationAlpha(), 1.0f);
    EXPECT_EQ(scene->supportedInterfaceOrientations(), 24);
}

TEST_F(UpdateSceneTest, AnUpdateShowsItsDownloadAndEndsWithTheCheckmark) {
    const std::string a = zipOf({{"assets/a.txt", std::string(200000, 'a')}});
    const std::string b = zipOf({{"assets/b.txt", "b"}});
    // The text gives the version, the version code and then one path#size entry per patch; the
    // sizes are those of the real archives.
    versionFile("v=1.0.2;c=5;p/a.zip#" + std::to_string(a.size()) + ";p/b.zip#" + std::to_string(b.size()) + ";");
    // Sent in pieces with pauses so that some samples fall inside the download; the second patch
    // comes at once.
    servers->servePatch("a.zip", ScriptedReply{.body = a, .pieceBytes = 20000, .pauseMs = 20});
    servers->servePatch("b.zip", ScriptedReply{.body = b});
    play();
    EXPECT_EQ(switcher.calls[0].type, 1);
    EXPECT_EQ(states, (std::vector<HudState>{{Mode::kIndeterminate, "正在检查更新...."},
                                             {Mode::kDeterminateRing, "正在更新..."},
                                             {Mode::kDeterminateRing, "正在更新资源，(共2个补丁)"},
                                             {Mode::kCustomView, "更新完成"}}));
    // The values run over both patches, so the ring may not fall back when the second download
    // begins.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(std::count_if(progress.begin(), progress.end(), [](float p) { return p > 0 && p < 1; }), 0)
        << "the ring showed the download under way";
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    EXPECT_EQ(stored().first, "1.0.2");
    // Every file of Documents is marked as excluded from backup.
    for (const char* file : {"assets/a.txt", "assets/b.txt"}) {
        char mark = 0;
        // A result of 1 is the attribute's length, one byte, and the byte itself must then be 1.
        EXPECT_EQ(::getxattr((documents() + "/" + file).c_str(), UpdaterViewController::kSkipBackupAttribute, &mark, 1), 1)
            << file;
        EXPECT_EQ(mark, 1);
    }
    // The overlay hides a second after the outcome, then the background fades out before the switch.
    ASSERT_TRUE(endedAt.has_value());
    // One second of waiting, the overlay's fade and half a second of background fade. The 0.02 s
    // allows for two sampling steps, since the ending may be noticed late.
    EXPECT_GE(switchedAt - *endedAt, 1.0 + ProgressOverlay::kFadeSeconds + 0.5 - 0.02);
    EXPECT_LE(switchedAt - *endedAt, 1.0 + ProgressOverlay::kFadeSeconds + 0.5 + 0.1);
    EXPECT_EQ(scene->hud(), nullptr);
    EXPECT_EQ(scene->updater(), nullptr);
    EXPECT_FLOAT_EQ(scene->backgroundImageView()->presentationAlpha(), 0.0f);
}

TEST_F(UpdateSceneTest, EveryEndingSwitchesWithItsType) {
    const struct {
        const char* name;
        // Called after freshServers(), so that it sets up the servers of its own case and not
        // those of the case before.
        std::function<void()> arrange;
        int type;
        std::vector<HudState> states;
    } cases[] = {
        {"nothing to update", [&] { versionFile("v=1.0.0;c=5;"); }, 1,
         {{Mode::kIndeterminate, "正在检查更新...."}}},
        {"a check error",
         [&] {
             // Both addresses have to fail, because a failure at the update server sends the check
             // on to the fallback.
             servers->serveVersionFile(servers->update, "1.0.0", "", 404);
             servers->serveVersionFile(servers->fallback, "1.0.0", "", 404);
         },
         1, {{Mode::kIndeterminate, "正在检查更新...."}, {Mode::kTextOnly, "检查更新出错"}}},
        {"a failed update",
         [&] {
             versionFile("v=1.0.2;c=5;p/a.zip#10;");
             // A slow "not found", so that the ring is up for a while of real time and gets sampled.
             const ScriptedReply notFound{
                 .status = 404, .body = std::string(300, 'x'), .pieceBytes = 100, .pauseMs = 40};
             servers->servePatch("a.zip", notFound);
             // The retry has to fail as well, or the update would still succeed.
             servers->serveRetry("a.zip", notFound);
         },
         1,
         {{Mode::kIndeterminate, "正在检查更新...."}, {Mode::kDeterminateRing, "正在更新..."},
          {Mode::kTextOnly, "更新失败"}}},
        {"an update without patches", [&] { versionFile("v=1.0.2;c=5;"); }, 1,
         {{Mode::kIndeterminate, "正在检查更新...."}, {Mode::kCustomView, "更新完成"}}},
        {"the address configuration missing",
         [&] { servers->update.reply(servers->addressConfigPath(), ScriptedReply{.status = 404}); }, 0,
         {{Mode::kIndeterminate, "正在检查更新...."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshServers();
        // Removes the version code that an earlier case's check stored, so each case starts like a
        // first run.
        storeVersion("1.0.0", std::nullopt);
        switcher.calls.clear();
        states.clear();
        progress.clear();
        // sample() fills these only while they are empty, so old times would otherwise survive
        // into this case.
        startedAt.reset();
        endedAt.reset();
        c.arrange();
        play();
        EXPECT_EQ(switcher.calls[0].type, c.type);
        std::vector<HudState> seen = states;
        // The ring's progress texts come and go with the downloads; only the steps matter here.
        std::erase_if(seen, [](const HudState& s) { return s.label.rfind("正在更新资源", 0) == 0; });
        EXPECT_EQ(seen, c.states);
        ASSERT_TRUE(endedAt.has_value());
        EXPECT_GE(switchedAt - *endedAt, 1.0 + ProgressOverlay::kFadeSeconds + 0.5 - 0.02);
        // This holds even for the update without patches: version 1.0.2 is announced and the check
        // mark shown, but 1.0.0 stays stored.
        EXPECT_EQ(stored().first, "1.0.0");
        // The scene goes before the next freshServers() replaces the config and servers it was set
        // up with.
        scene.reset();
    }
    // The alerts of all cases pile up in one list, so it is searched for the title instead of
    // checking a position.
    bool told = false;
    for (std::size_t i = 0; i < alerts->count(); ++i)
        told = told || alerts->alert(i).title == "温馨提示";
    EXPECT_TRUE(told) << "the abandoned check's alert";
}

}  // namespace
