// The SDL2 window surface, run on SDL's offscreen video driver so that no display is needed.
#include <GLES/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine_util/CanvasScale.h"
#include "engine_util/GameInput.h"
#include "platform/GlSurface.h"
#include "video/GlFixture.h"

namespace {

// Derives from the GL fixture so that the process keeps its GL driver loaded the whole run.
class WindowSurfaceTest : public GlTest {
protected:
    // The base set-up can skip the test, and its skip ends only the base function, so the flag has
    // to be looked at here before a window is tried.
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        // Set before the window is created, because SDL picks its video driver when its video part
        // starts; the last argument replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::string error;
        window_ = createWindowGlSurface(64, 48, "window-surface-test", &error);
        if (!window_) GTEST_SKIP() << "no SDL2 OpenGL ES 1.1 window: " << error;
    }
    // GoogleTest runs this even after a skipped set-up, so both window_ and surface() may be null.
    // The window goes first; the fixture's own surface is then made current again, so that the
    // base tear-down does not run without its context.
    void TearDown() override {
        window_.reset();
        unsetenv("SDL_VIDEODRIVER");
        if (surface()) surface()->makeCurrent();
        GlTest::TearDown();
    }

    // SDL_PushEvent copies the event into SDL's queue, so the parameter may end here. It returns 1
    // only when the event was queued; a failed assertion leaves this helper, not the calling test.
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    static SDL_Event button(uint32_t type, int x, int y, uint8_t which = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        e.button.button = which;
        e.button.x = x;
        e.button.y = y;
        return e;
    }

    std::unique_ptr<GlSurface> window_;
};

TEST_F(WindowSurfaceTest, ContextIsOpenGlEs11AndReadsBackWhatWasDrawn) {
    ASSERT_TRUE(window_->makeCurrent());
    EXPECT_EQ(window_->width(), 64);
    EXPECT_EQ(window_->height(), 48);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    // The 16 characters compared end with "1.1", so whatever a driver appends after the version
    // does not matter.
    EXPECT_EQ(std::strncmp(version, "OpenGL ES-CM 1.1", 16), 0) << version;
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Four bytes a pixel make 64 * 48 * 4 = 12288. After the blue clear, the first pixel has 0 at
    // index 0 (red) and 255 at index 2 (blue). The clear is uniform, so the order of the rows is
    // not tested.
    const std::vector<uint8_t> pixels = window_->readPixels();
    ASSERT_EQ(pixels.size(), 64u * 48u * 4u);
    EXPECT_EQ(pixels[2], 255);
    EXPECT_EQ(pixels[0], 0);
    window_->present();
}

TEST_F(WindowSurfaceTest, MouseIsOneFingerAndTextGoesToTheTextQueue) {
    GameInput input;
    // Window positions are divided by the scale on their way into the queue: 10,20 arrives as 5,10
    // and 30,40 as 15,20.
    setCanvasScale(2.0f);
    push(button(SDL_MOUSEBUTTONDOWN, 10, 20));
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 30;
    move.motion.y = 40;
    move.motion.state = SDL_BUTTON_LMASK;
    push(move);
    move.motion.state = 0;  // a move without the button held is no touch
    push(move);
    // The right button is no finger either: its press at 5,5 must not show up among the events
    // popped below.
    push(button(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_BUTTON_RIGHT));
    push(button(SDL_MOUSEBUTTONUP, 30, 40));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "字a");
    push(text);
    EXPECT_TRUE(window_->pollEvents(&input));
    // Put back before the checks, so that a failing one cannot leave the scale behind. The queued
    // events keep the positions worked out during the poll.
    setCanvasScale(1.0f);

    struct Expected {
        int kind, x, y;
    };
    for (const Expected& e :
         {Expected{GameInput::kPointerPressed, 5, 10}, Expected{GameInput::kPointerMoved, 15, 20},
          Expected{GameInput::kPointerReleased, 15, 20}}) {
        const GameInput::GameEvent& event = input.popPointerEvent();
        EXPECT_EQ(event.kind, e.kind);
        EXPECT_EQ(event.x, e.x);
        EXPECT_EQ(event.y, e.y);
        EXPECT_EQ(event.pointerId, 1);
    }
    // Kind 0 marks an empty queue, which proves that the move without a button and the right click
    // added nothing.
    EXPECT_EQ(input.popPointerEvent().kind, 0);
    const GameInput::GameEvent& typed = input.popTextEvent();
    EXPECT_EQ(typed.kind, GameInput::kText);
    EXPECT_EQ(typed.text, "字a");
}

TEST_F(WindowSurfaceTest, CloseAndEscapeEndTheRun) {
    SDL_Event escape{};
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.sym = SDLK_ESCAPE;
    // A poll with nothing pending, and without an input object, keeps the run going; the false
    // results below therefore come from the events.
    EXPECT_TRUE(window_->pollEvents(nullptr));
    push(escape);
    EXPECT_FALSE(window_->pollEvents(nullptr));
    EXPECT_FALSE(window_->pollEvents(nullptr));  // stays closed

    // A closed window stays closed, so the quit event needs a fresh one. The reset comes first
    // because the assignment alone would destroy the old window only after the new one had been
    // created.
    window_.reset();
    std::string error;
    window_ = createWindowGlSurface(64, 48, "window-surface-test", &error);
    ASSERT_TRUE(window_) << error;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_FALSE(window_->pollEvents(nullptr));
}

// Records what a windowed surface hands to the display.
class RecordingSink : public SurfaceEventSink {
public:
    void pointerEvent(Pointer phase, int x, int y) override {
        // Indexed by the numeric value of the phase, so the order of the names has to match the
        // order of the Pointer enumerators.
        static const char* names[] = {"down", "move", "up", "cancel"};
        trace.push_back(std::string(names[static_cast<int>(phase)]) + " " + std::to_string(x) + "," + std::to_string(y));
    }
    // Everything but kReturn is written down as "escape"; a further key would need its own name
    // here.
    void keyPressed(Key key) override { trace.push_back(key == Key::kReturn ? "return" : "escape"); }
    void focusChanged(bool focused) override { trace.push_back(focused ? "focus" : "blur"); }
    std::vector<std::string> trace;
};

TEST_F(WindowSurfaceTest, WithASinkTheMouseKeysAndFocusGoToTheDisplay) {
    RecordingSink sink;
    window_->setEventSink(&sink);
    GameInput input;
    push(button(SDL_MOUSEBUTTONDOWN, 10, 20));
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 12;
    move.motion.y = 22;
    // Its button state is zero, yet the sink gets the move, unlike the finger path, which drops a
    // move without the button held.
    push(move);
    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    // Leaving the window with the button down is expected as "cancel 0,0", and the next press
    // starts a new sequence.
    push(leave);
    push(button(SDL_MOUSEBUTTONDOWN, 1, 2));
    push(button(SDL_MOUSEBUTTONUP, 3, 4));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RETURN;
    push(key);
    key.key.keysym.sym = SDLK_ESCAPE;
    push(key);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(focus);
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    push(focus);
    EXPECT_TRUE(window_->pollEvents(&input));  // Escape closes nothing while a sink listens
    // The sink is a local and the window lives on until TearDown, so it is detached before it goes
    // out of scope.
    window_->setEventSink(nullptr);
    EXPECT_EQ(sink.trace, (std::vector<std::string>{"down 10,20", "move 12,22", "cancel 0,0", "down 1,2", "up 3,4",
                                                    "return", "escape", "blur", "focus"}));
    // With a sink set, the mouse events go to it alone and are not queued as touches as well.
    EXPECT_EQ(input.popPointerEvent().kind, 0);
}

TEST_F(WindowSurfaceTest, TheClipboardKeepsText) {
    // The text below mixes three-byte UTF-8 characters with ASCII, so a loss in either shows in
    // the comparison.
    ASSERT_TRUE(window_->hasClipboard());
    window_->setClipboardText("复制 this");
    EXPECT_EQ(window_->clipboardText(), "复制 this");
}

}  // namespace
