// The game view on real OpenGL ES 1.1 with a stand-in game: layout and frames, the touch rules, the
// keyboard bridge with marked text, and the lift above the keyboard, on a manual clock.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine_res/ResourceManager.h"
#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/EventHandler.h"
#include "engine_video/opengl/RenderHandler.h"
#include "../game/ScriptEval.h"
#include "game/MainGameV2.h"
#include "game/ScriptFiles.h"
#include "game/TaskQueue.h"
#include "gui/exception.h"
#include "gui/widgets/textfield.h"
#include "gui/widgets/textinputhook.h"
#include "platform/Application.h"
#include "platform/Compositor.h"
#include "platform/DeviceProfile.h"
#include "platform/ManualLoop.h"
#include "platform/SystemLog.h"
#include "res/ResWriters.h"
#include "shell/GameGLView.h"
#include "shell/GameViewController.h"
#include "StubGame.h"
#include "video/GlFixture.h"

namespace {

// A bridge over a text kept in memory; it can be told to fail like a widget that went away.
class FakeBridge : public TextWidgetBridge {
public:
    // The y and height are in the toolkit's own units, 480 to the height of the view, so the lift
    // test has to convert them to points before comparing them with the keyboard's top.
    explicit FakeBridge(std::string text, float y, float height) : text_(std::move(text)), y_(y), h_(height) {}
    std::string currentText() const override { return text_; }
    void setText(const std::string& t) override {
        // The check comes first in each of the changing calls, so a failing bridge throws with its
        // text and its record of calls untouched.
        check();
        text_ = t;
        calls.push_back("set " + t);
    }
    void insertText(const std::string& t) override {
        check();
        text_ += t;
        calls.push_back("insert " + t);
    }
    void deleteBackward() override {
        check();
        // Takes off one byte, not one character, so a test that deletes through this bridge needs
        // ASCII text. On an empty text nothing is removed, yet the call is still recorded.
        if (!text_.empty()) text_.pop_back();
        calls.push_back("delete");
    }
    float widgetY() const override { return y_; }
    float widgetHeight() const override { return h_; }
    std::vector<std::string> calls;
    bool failing = false;

private:
    // Throws the toolkit's own exception type, which the view is expected to catch and answer by
    // ending input. Reading the text or the geometry never comes through here, so those still work
    // on a failing bridge.
    void check() const {
        if (failing) throw gui::Exception("widget gone", "check", "FakeBridge", 1);
    }
    std::string text_;
    float y_, h_;
};

// Each test starts with a view that is already laid out, and so with its game started and its
// frame timer waiting on a loop that moves only when a test moves it. The view is in no window
// until a test puts it in one.
class GameViewTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        DeviceProfile phone;
        phone.machine = "x86_64";
        // The profile is global and is set before the view is made, so that the view is created
        // and laid out under this one and not under whatever an earlier test chose.
        setDeviceProfile(phone);
        view = GameGLView::create({0, 0, 568, 320}, game);
        ASSERT_TRUE(view);
        view->layoutIfNeeded();
    }
    void TearDown() override {
        // The factory's lambda captures this fixture, so it must not stay installed after the
        // test.
        GameGLView::setBridgeFactory(nullptr);
        if (window) window->setRootViewController(nullptr);
        view.reset();
        setDeviceProfile(DeviceProfile{});
        GlTest::TearDown();
    }
    // The time is absolute on the loop's clock, not a step from now: runTo(0.079) followed by
    // runTo(0.08) moves on by one millisecond.
    void runTo(double seconds) { runLoopTo(loop, seconds); }
    // The queued pointer events as "kind x,y id".
    std::vector<std::string> drain() {
        std::vector<std::string> out;
        while (true) {
            // Popping an empty queue gives an event of kind 0, which ends the loop. The result is
            // a reference, so its fields are turned into text before the next pop.
            const GameInput::GameEvent& e = view->gameInput()->popPointerEvent();
            if (e.kind == 0) return out;
            out.push_back(std::to_string(e.kind) + " " + std::to_string(e.x) + "," + std::to_string(e.y) + " " +
                          std::to_string(e.pointerId));
        }
    }
    // Puts the view in a key window and hands the keyboard a fake bridge over text.
    FakeBridge* openKeyboard(const std::string& text, float y = 300, float height = 100) {
        // The window is made once and kept, so a test can open the keyboard several times over the
        // same window, as the marked text cases do. The view has to be in the key window to become
        // first responder.
        if (!window) {
            window = std::make_shared<Window>(Rect{0, 0, 568, 320});
            window->makeKeyAndVisible();
            window->addSubview(view);
        }
        // Cleared first, so that a request which never reaches the factory returns null and not
        // the bridge of an earlier opening.
        lastBridge = nullptr;
        GameGLView::setBridgeFactory([this, text, y, height](gui::Widget*) {
            auto b = std::make_unique<FakeBridge>(text, y, height);
            // The view side takes ownership of the bridge. This raw pointer is good only while
            // that owner keeps it, so tests stop using it once input has ended or the keyboard is
            // opened again.
            lastBridge = b.get();
            return b;
        });
        openKeyboardForTextField(nullptr);
        return lastBridge;
    }

    // The order of these three matters: the loop refers to the clock and the scope to the loop,
    // and members are destroyed in reverse, so the scope goes before the loop it installed.
    ManualLoopClock clock;
    RunLoop loop{clock};
    ScopedMainRunLoop scope{loop};
    std::shared_ptr<StubGame> game = std::make_shared<StubGame>();
    std::shared_ptr<GameGLView> view;
    std::shared_ptr<Window> window;
    FakeBridge* lastBridge = nullptr;
};

TEST_F(GameViewTest, LayingOutTwiceStartsOneGameAndOneFrameLoopOnAFreshFramebuffer) {
    EXPECT_EQ(game->starts, 1);
    EXPECT_EQ(view->backingWidth(), 1136);
    EXPECT_EQ(view->backingHeight(), 640);
    EXPECT_EQ(GameGLView::shared(), view.get());
    EXPECT_NE(view->engineWindow(), nullptr);
    // Asks for a second layout pass. It must neither start the game again nor add a second timer,
    // which would run the game at double speed.
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(game->starts, 1);
    EXPECT_EQ(loop.timerCount(), 1u);
    EXPECT_NE(view->framebuffer().texture(), 0u);

    // The extra millisecond puts the clock clearly past the third tick, so rounding of 3/60 cannot
    // lose a frame.
    runTo(3.0 / 60 + 0.001);
    EXPECT_EQ(game->frames, 3);
    view->enterBackground();
    runTo(6.0 / 60 + 0.001);
    EXPECT_EQ(game->frames, 3);
    view->enterForeground();
    // Three ticks went by in the background. Only the tick at 7/60 counts now, so the total is 4
    // and not 7: missed frames are not made up.
    runTo(7.0 / 60 + 0.001);
    EXPECT_EQ(game->frames, 4);
    view->stopGameLoop();
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(GameViewTest, TheGamesFrameShowsThroughTheCompositorAndTouchesReachTheGame) {
    Window shown({0, 0, 568, 320});
    shown.addSubview(view);
    shown.sendTouches(Window::TouchPhase::kBegan, {{1, {300, 100}}});
    runTo(1.0 / 60 + 0.001);
    // The touch at point (300, 100) arrives in pixels, doubled, and only once a frame has run,
    // because the game takes its input during the frame.
    EXPECT_EQ(game->taken, std::vector<std::string>{"4 600,200"});

    // The game's frame was drawn into the view's own framebuffer, so the test surface is made
    // current again before it is cleared and composited onto.
    surface()->makeCurrent();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Compositor compositor;
    // The scale maps the window's 568 points onto the full width of the test surface.
    compositor.composite(shown, static_cast<float>(kWidth) / 568, kWidth, kHeight);
    const PixelFrame f = readFrame();
    EXPECT_TRUE(near(f.at(100, 60), {0, 128, 255, 255}, 2)) << f.at(100, 60);
    EXPECT_TRUE(near(f.at(100, 200), {0, 0, 0, 255}, 0)) << f.at(100, 200);  // below the view
    // The window is local to this test, so the view is taken out of it before it goes away.
    view->removeFromSuperview();
}

TEST_F(GameViewTest, TouchRulesGiveIdsByPositionAndRepressTheStick) {
    using Points = std::vector<std::pair<char, Point>>;
    struct Call {
        const char* phase;
        Points touches;
    };
    // In the first case the move to x 110.7 doubles to 221.4 and is cut to 221. The stick is
    // pressed again first and takes id 1, which shifts the move itself to id 2. Ids follow the
    // place within one call, so two fingers that begin in separate calls both get id 1.
    const struct {
        const char* name;
        // Becomes the profile's screen width, which is what switches on the dropping of moves in
        // the 812 case. The stick's limit in the other cases is 0.4 * 568 = 227.2: a press exactly
        // there is the stick, one at 227.3 is not.
        float longerSide;
        std::vector<Call> calls;
        std::vector<std::string> queued;
    } cases[] = {
        {"two fingers: the left one sticks, and re-presses before its next move",
         568,
         {{"began", {{'a', {100, 50}}, {'b', {400, 50.6f}}}}, {"moved", {{'a', {110.7f, 50}}}}},
         {"4 200,100 1", "4 800,101 2", "4 221,100 1", "7 221,100 2"}},
        {"a press at 40% of the width is the stick",
         568,
         {{"began", {{'s', {227.2f, 10}}}}, {"began", {{'o', {300, 10}}}}, {"moved", {{'s', {227.2f, 10}}}}},
         {"4 454,20 1", "4 600,20 1", "4 454,20 1", "7 454,20 2"}},
        {"just right of 40% is not",
         568,
         {{"began", {{'s', {227.3f, 10}}}}, {"began", {{'o', {300, 10}}}}, {"moved", {{'s', {227.3f, 10}}}}},
         {"4 454,20 1", "4 600,20 1", "7 454,20 1"}},
        {"a release of the stick clears the re-press",
         568,
         {{"began", {{'a', {10, 10}}, {'b', {400, 10}}}}, {"ended", {{'a', {10, 10}}, {'b', {400, 10}}}}},
         {"4 20,20 1", "4 800,20 2", "3 20,20 1", "3 800,20 2"}},
        {"a cancel pushes nothing but ends the stick",
         568,
         {{"began", {{'a', {10, 10}}}}, {"cancelled", {{'a', {10, 10}}}}, {"moved", {{'b', {400, 10}}}}},
         {"4 20,20 1", "7 800,20 1"}},
        {"on the 812-point screen every fourth move call is dropped",
         812,
         {{"moved", {{'a', {1, 1}}}},
          {"moved", {{'a', {2, 1}}}},
          {"moved", {{'a', {3, 1}}}},
          {"moved", {{'b', {400, 1}}}},
          {"moved", {{'a', {5, 1}}}}},
         {"7 2,2 1", "7 4,2 1", "7 6,2 1", "7 10,2 1"}},
    };
    for (const auto& c : cases) {
        DeviceProfile profile;
        profile.screenWidth = c.longerSide;
        profile.screenHeight = 375;
        setDeviceProfile(profile);
        // A new view for each case, so that the stick, the pending re-press and the count of moves
        // start afresh. It has no game, which leaves the queued events for the test to read.
        view = GameGLView::create({0, 0, 568, 320}, nullptr);
        view->layoutIfNeeded();
        std::map<char, std::shared_ptr<Touch>> fingers;
        std::vector<std::string> queued;
        for (const Call& call : c.calls) {
            std::vector<Touch*> touches;
            for (const auto& [name, at] : call.touches) {
                // A letter stands for one finger throughout a case: the touch object is made at
                // its first use and only moved later, since the view has to recognise the same
                // touch from call to call.
                auto& t = fingers[name];
                if (!t) t = std::make_shared<Touch>(view.get(), at);
                t->setWindowLocation(at);
                touches.push_back(t.get());
            }
            const std::string phase = call.phase;
            if (phase == "began") view->touchesBegan(touches);
            if (phase == "moved") view->touchesMoved(touches);
            if (phase == "ended") view->touchesEnded(touches);
            if (phase == "cancelled") view->touchesCancelled(touches);
            for (const std::string& e : drain()) queued.push_back(e);  // moves of one id coalesce in the queue
        }
        EXPECT_EQ(queued, c.queued) << c.name;
    }
}

TEST_F(GameViewTest, ATapWithTheKeyboardUpOnlyClosesItAndItsFingerStaysSilent) {
    openKeyboard("abc");
    ASSERT_TRUE(view->isKeyboardShown());
    auto finger = std::make_shared<Touch>(view.get(), Point{300, 100});
    // This press finds the keyboard up, so it closes it and is not queued. The finger's move and
    // release must stay silent too, or the game would get a release without a press.
    view->touchesBegan({finger.get()});
    EXPECT_FALSE(view->isKeyboardShown());
    EXPECT_FALSE(keyboardActive());
    view->touchesMoved({finger.get()});
    view->touchesEnded({finger.get()});
    EXPECT_TRUE(drain().empty());
    // A new touch at the same point gets through, so the silence belongs to the finger and not to
    // the view or the place.
    auto next = std::make_shared<Touch>(view.get(), Point{300, 100});
    view->touchesBegan({next.get()});
    EXPECT_EQ(drain(), std::vector<std::string>{"4 600,200 1"});
}

TEST_F(GameViewTest, TypedTextReachesTheBridgeAndReturnOrAFailureEndsInput) {
    FakeBridge* bridge = openKeyboard("ab");
    ASSERT_NE(bridge, nullptr);
    EXPECT_TRUE(keyboardActive());
    EXPECT_EQ(window->firstResponder(), view.get());
    view->insertText("c");
    view->deleteBackward();
    // A lone newline given as the whole input is dropped: it is not recorded and the keyboard
    // stays up, as the call after it shows. The same newline through insertText ends input.
    view->setInputText("\n");
    view->setInputText("whole");
    EXPECT_EQ(bridge->calls, (std::vector<std::string>{"insert c", "delete", "set whole"}));
    view->insertText("\n");
    EXPECT_FALSE(view->isKeyboardShown());
    EXPECT_EQ(view->currentInputWidget(), nullptr);
    EXPECT_EQ(window->firstResponder(), nullptr);

    bridge = openKeyboard("x");
    // The next insert throws inside the bridge. The exception must not come out of the view, which
    // lets go of the widget, hides the keyboard and resigns as first responder.
    bridge->failing = true;
    view->insertText("y");
    EXPECT_EQ(view->currentInputWidget(), nullptr);
    EXPECT_FALSE(view->isKeyboardShown());
    EXPECT_EQ(window->firstResponder(), nullptr);
    view->insertText("z");  // with the keyboard down any text only resigns
    EXPECT_FALSE(view->isKeyboardShown());
}

TEST_F(GameViewTest, AToolkitTextFieldAsksForTheKeyboardThroughItsHookAndIsTypedInto) {
    window = std::make_shared<Window>(Rect{0, 0, 568, 320});
    window->makeKeyAndVisible();
    window->addSubview(view);
    gui::TextField field("ab");
    // No bridge factory is installed here, so the request goes from the hook to the real bridge
    // over this field. The window is made key beforehand, as openKeyboard does for the other
    // tests.
    gui::callTextInputHook(&field, "ab", -1, -1);
    ASSERT_TRUE(view->isKeyboardShown());
    ASSERT_NE(view->currentInputWidget(), nullptr);
    view->insertText("c");
    EXPECT_EQ(view->currentInputWidget()->currentText(), "abc");
    EXPECT_EQ(field.getText().size(), 3u);
    view->setMarkedText("你");
    EXPECT_EQ(field.getText(), "abc你");
    // Unmarking keeps the text and only ends the marking. The delete after it then removes the
    // whole Chinese character, three bytes in UTF-8, and leaves "abc".
    view->unmarkText();
    view->deleteBackward();
    EXPECT_EQ(field.getText(), "abc");
    view->insertText("\n");
    EXPECT_FALSE(view->isKeyboardShown());
    EXPECT_EQ(field.getText(), "abc");
}

TEST_F(GameViewTest, MarkedTextReplacesItsRangeInPlaceOrIsAppended) {
    using Range = GameGLView::MarkedRange;
    const uint64_t none = GameGLView::kNotFound;
    // Ranges are a location and a length in UTF-16 units, while the texts are UTF-8. The emoji
    // takes four bytes but two units, so {2, 2} after it covers "ab", and putting "c" there leaves
    // the range {2, 1}. A range that does not fit the text, such as {1, 5} in "ab", is ignored and
    // the new text is appended.
    const struct {
        const char* name;
        std::string text;
        Range before;
        std::string marked;
        std::string after;
        Range range;
    } cases[] = {
        {"no range: appended", "ab", {none, 0}, "ni", "abni", {2, 2}},
        {"range inside: replaced", "abni", {2, 2}, "你", "ab你", {2, 1}},
        {"range past the end: appended", "ab", {1, 5}, "x", "abx", {2, 1}},
        {"an emoji counts two units", "\xF0\x9F\x98\x80", {none, 0}, "a", "\xF0\x9F\x98\x80" "a", {2, 1}},
        {"replacing after an emoji", "\xF0\x9F\x98\x80" "ab", {2, 2}, "c", "\xF0\x9F\x98\x80" "c", {2, 1}},
        {"empty marked text removes the range's text", "abcd", {1, 2}, "", "ad", {1, 0}},
    };
    for (const auto& c : cases) {
        FakeBridge* bridge = openKeyboard(c.text);
        // Set after the keyboard is open, so that opening it cannot disturb the range the case
        // starts from.
        view->setMarkedRange(c.before);
        view->setMarkedText(c.marked);
        EXPECT_EQ(bridge->currentText(), c.after) << c.name;
        EXPECT_EQ(view->markedRange(), c.range) << c.name;
    }
    view->unmarkText();
    EXPECT_EQ(view->markedRange(), (Range{none, 0}));
    // Unmarking resets only the location; the length stays as it was, here 4.
    view->setMarkedRange({3, 4});
    view->unmarkText();
    EXPECT_EQ(view->markedRange(), (Range{none, 4}));
}

TEST_F(GameViewTest, TheViewLiftsTheFieldAboveTheKeyboardAndComesBackWhenItHides) {
    window = std::make_shared<Window>(Rect{0, 0, 568, 320});
    window->makeKeyAndVisible();
    window->setKeyboardHeight(162);
    window->addSubview(view);
    // Field bottom at 400 of 480 units: 266.7 points; keyboard top at 158: lift 108, shown at 123.
    openKeyboard("", 300, 100);
    // The field's bottom is (300 + 100) * 320 / 480 = 266.7 points and the keyboard's top 320 -
    // 162 = 158. The difference of 108.7 is kept as 108, and the frame moves by 15 more, to -123.
    EXPECT_EQ(view->lastScrollY(), 108);
    runTo(0.079);
    EXPECT_EQ(view->frame().y, 0);
    runTo(0.08);
    EXPECT_EQ(view->frame().y, -123);
    // The frame takes its final value at once when the delay of 0.08 seconds is over, while what
    // is shown only starts to slide. It has arrived 0.3 seconds later.
    EXPECT_EQ(view->presentationFrame().y, 0);
    runTo(0.38);
    EXPECT_EQ(view->presentationFrame().y, -123);

    // A growing text box: +10 on the first change after another request, then every other one.
    std::vector<float> lifts;
    for (int i = 0; i < 3; ++i) {
        // Each change adds its 20, and the first and third add 10 more: 108 + 30 = 138, then 158,
        // then 188. With the extra 15 the frame ends at -203.
        view->currentInputWidget()->onHeightChanged(20);
        lifts.push_back(view->lastScrollY());
    }
    EXPECT_EQ(lifts, (std::vector<float>{138, 158, 188}));
    runTo(1);
    EXPECT_EQ(view->frame().y, -203);

    view->resignFirstResponder();
    runTo(2);
    EXPECT_EQ(view->lastScrollY(), 0);
    EXPECT_EQ(view->frame().y, 0);

    // A field that already clears the keyboard asks for no lift.
    openKeyboard("", 10, 20);
    // The field's bottom is at 30 units, or 20 points, far above the keyboard's top at 158.
    runTo(3);
    EXPECT_EQ(view->lastScrollY(), 0);
    EXPECT_EQ(view->frame().y, 0);
}

TEST_F(GameViewTest, AMemoryWarningPurgesTheResourceManager) {
    testres::PngSpec spec;
    spec.width = spec.height = 1;
    spec.pixels = {1, 2, 3, 4};
    const testres::Bytes png = testres::makePng(spec);
    ResourceManager* manager = ResourceManager::getInstance();
    const int64_t id = manager->newResourceId();
    ASSERT_NE(manager->createImageFromData(id, png.data(), static_cast<int32_t>(png.size())), nullptr);
    // Counted after the image was added, so there is at least that one for the purge to drop.
    const int before = manager->loadedCount();
    // The sink captures nothing, so it reaches the local list through this static pointer. The
    // sink is removed again before the list goes out of scope.
    static std::vector<std::string>* lines = nullptr;
    std::vector<std::string> logged;
    lines = &logged;
    setSystemLogSink([](const std::string& l) { lines->push_back(l); });
    Application::shared().memoryWarning();
    setSystemLogSink(nullptr);
    EXPECT_LT(manager->loadedCount(), before);
    EXPECT_NE(std::find(logged.begin(), logged.end(), "lowMemoryWorning"), logged.end());
}

TEST_F(GameViewTest, TheGameObjectStartsOnTheFirstLayoutTakesTheViewsTouchesAndEndsWithTheView) {
    testgame::ScriptEnvironment env;
    testgame::ScriptArchive archive;
    archive.module("config", "configured = true")
        .module("game", "touches = {} function C_TouchEvent(...) touches[#touches + 1] = table.concat({...}, ' ') end");
    // The scripts must be in place before the first layout, because that is what starts the game
    // and loads them.
    env.install(archive);
    auto gameView = GameGLView::create({0, 0, 568, 320}, mainGameStarter());
    gameView->layoutIfNeeded();
    MainGameV2* game = MainGameV2::getInstance(nullptr);
    ASSERT_NE(game, nullptr);
    auto finger = std::make_shared<Touch>(gameView.get(), Point{300, 100});
    gameView->touchesBegan({finger.get()});
    gameView->touchesEnded({finger.get()});
    // The frames are run by hand, without the clock. After two of them the script has recorded
    // both the press and the release.
    gameView->gameLoop();
    gameView->gameLoop();
    EXPECT_EQ(evaluate(game->scripts().state(), "return #touches"), "2");
    EXPECT_NE(evaluate(game->scripts().state(), "return touches[1]"), "nil");
    // The view's window goes with the view, and the game that draws through it goes first.
    gameView.reset();
    // Asking with null does not create a game, so a null result shows that the instance ended with
    // its view.
    EXPECT_EQ(MainGameV2::getInstance(nullptr), nullptr);
    clearPostedTasks();
}

TEST_F(GameViewTest, TheControllerMakesALandscapeViewSaysItIsUpAndFadesItIn) {
    // A portrait window with fractional sides: the view must come out with the sides swapped and
    // the fractions cut off, 568 by 320.
    window = std::make_shared<Window>(Rect{0, 0, 320.7f, 568.9f});
    window->makeKeyAndVisible();
    std::vector<std::string> commands;
    auto controller = std::make_shared<GameViewController>(
        game, [&](int cmd, const std::vector<std::pair<std::string, std::string>>& params) {
            commands.push_back(std::to_string(cmd) + " " + params.at(0).first + "=" + params.at(0).second);
        });
    window->setRootViewController(controller);
    ASSERT_NE(controller->gameView(), nullptr);
    EXPECT_EQ(controller->view().frame(), (Rect{0, 0, 568, 320}));
    EXPECT_EQ(commands, std::vector<std::string>{"102 srcType=5"});
    EXPECT_FLOAT_EQ(controller->view().presentationAlpha(), 0.2f);
    runTo(0.5);
    EXPECT_FLOAT_EQ(controller->view().presentationAlpha(), 1.0f);
    EXPECT_TRUE(GameViewController::shouldAutorotateTo(4));
    EXPECT_FALSE(GameViewController::shouldAutorotateTo(1));
    // 24 is 8 + 16, the bits for orientations 3 and 4, in line with 4 being accepted above and 1
    // refused.
    EXPECT_EQ(controller->supportedInterfaceOrientations(), 24);
    controller->enterBackground();
    EXPECT_TRUE(controller->gameView()->isInBackground());
    controller->enterForeground();
    EXPECT_FALSE(controller->gameView()->isInBackground());
}

}  // namespace
