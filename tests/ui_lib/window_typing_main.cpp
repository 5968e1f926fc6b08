// ui-lib-window-typing: a text field in an SDL2 window, typed into through the X server and SDL's text
// input, for the windowed typing test (run under xvfb-run). Prints the field's text after each step:
//   tapped: keyboard shown
//   typed: <text>            after "hello" typed as X key events
//   backspace: <text>        after the BackSpace key
//   composing: <text>        while an input method composes "ni"
//   committed: <text>        once it commits "你" in place of the composition
//   emoji: <text>            after an emoji and a BackSpace that removes it whole
//   return: keyboard hidden  after the Return key
// Exits 1 when a step does not happen within its frames.
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine_util/GameInput.h"
#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/EventHandler.h"
#include "engine_video/opengl/RenderHandler.h"
#include "engine_video/opengl/SystemText.h"
#include "gui/gui.h"
#include "gui/uigraphics.h"
#include "gui/uiimagefont.h"
#include "gui/uiinput.h"
#include "gui/widgets/container.h"
#include "gui/widgets/guitextwidget.h"
#include "gui/widgets/textfield.h"
#include "gui/widgets/textinputhook.h"
#include "platform/GlSurface.h"
#include "platform/KeyboardInput.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 120;

// What the game view does with the keyboard: one bridge for the widget being edited, composing text
// kept in a marked range of the bridge's text, Return closing the keyboard.
class TypingView : public TextInputClient {
public:
    // Starts a fresh bridge and forgets the marked range, since offsets into the previous widget's
    // text mean nothing in the new one.
    void bind(gui::Widget* widget) {
        bridge_ = std::make_unique<gui::GuiTextWidget>(widget);
        markedStart_ = std::string::npos;
        markedLength_ = 0;
    }
    // Needed before the first Return arrives, because insertText() uses the pointer to hide the
    // keyboard. It is separate from construction because the keyboard itself is built from this
    // client.
    void setKeyboard(KeyboardInput* keyboard) { keyboard_ = keyboard; }
    bool bound() const { return bridge_ != nullptr; }

    // A lone newline stands for Return and is not inserted. It drops the bridge, so later text is
    // ignored until bind() is called again.
    void insertText(const std::string& text) override {
        if (text == "\n") {
            keyboard_->hide();
            bridge_.reset();
            return;
        }
        if (bridge_) bridge_->insertText(text);
    }
    void deleteBackward() override {
        if (bridge_) bridge_->deleteBackward();
    }
    // Replaces the previous composition with the new one. With "hell" in the field, "ni" is marked
    // at offset 4 with length 2, giving "hellni"; an empty text then replaces those two bytes and
    // restores "hell".
    void setMarkedText(const std::string& text) override {
        if (!bridge_) return;
        std::string whole = bridge_->currentText();
        // A new range starts at the end when none is marked, or when the text has become too short
        // to hold the old one. The second check keeps replace() within the string.
        if (markedStart_ == std::string::npos || whole.size() < markedStart_ + markedLength_) {
            markedStart_ = whole.size();
            whole += text;
        } else {
            whole.replace(markedStart_, markedLength_, text);
        }
        markedLength_ = text.size();
        bridge_->setText(whole);
    }
    // Leaves the composed text in place and only ends the range. The stale length does no harm, as
    // the next setMarkedText() sets it again.
    void unmarkText() override { markedStart_ = std::string::npos; }

private:
    std::unique_ptr<gui::GuiTextWidget> bridge_;
    KeyboardInput* keyboard_ = nullptr;
    // A byte offset into the UTF-8 text; npos means that nothing is being composed.
    size_t markedStart_ = std::string::npos;
    size_t markedLength_ = 0;
};

// The text input hook is a plain function without a context argument, so it reaches the view and
// keyboard through these. main() sets both before installing the hook.
TypingView* view = nullptr;
KeyboardInput* keyboard = nullptr;

// Binds first, so that text arriving once the keyboard is shown already has a widget to go to.
void openKeyboard(gui::Widget* widget, const std::string&, int, int) {
    view->bind(widget);
    keyboard->show();
}

// The GUI of the window: a field on a plain top, input taken from the platform queues each frame.
class FieldWindow : public RenderHandler, public EventHandler {
public:
    explicit FieldWindow(Graphic* graphic) : graphics_(graphic) {
        font_.setSize(14);
        font_.setRowHeight(16);
        gui::Widget::setGlobalFont(&font_);
        top_.setDimension(gui::Rectangle(0, 0, kWidth, kHeight));
        top_.setBaseColor(gui::Color(0x203040u, 255));
        field_.setDimension(gui::Rectangle(20, 40, 200, 24));
        top_.add(&field_);
        gui_.setTop(&top_);
        gui_.setGraphics(&graphics_);
        gui_.setInput(&input_);
    }
    // The members are destroyed in reverse order, the field before the container and the container
    // before the GUI. Unlinking them first, and clearing the global font, leaves no pointer to a
    // destroyed member.
    ~FieldWindow() override {
        gui_.setTop(nullptr);
        top_.remove(&field_);
        gui::Widget::setGlobalFont(nullptr);
    }
    // Empties both queues, each ending with an event of kind 0, before logic() runs once on
    // everything collected.
    void onEvent(GameInput* input) override {
        for (const GameInput::GameEvent* e = &input->popPointerEvent(); e->kind != 0; e = &input->popPointerEvent())
            input_.pushGameEvent(*e);
        for (const GameInput::GameEvent* e = &input->popTextEvent(); e->kind != 0; e = &input->popTextEvent())
            input_.pushGameEvent(*e);
        gui_.logic();
    }
    void render() override { gui_.draw(); }
    gui::TextField& field() { return field_; }

private:
    gui::UiImagefont font_;
    gui::UiGraphics graphics_;
    gui::UiInput input_;
    gui::Gui gui_;
    gui::Container top_;
    gui::TextField field_;
};

struct Typist {
    Typist(GlSurface& s, EGLWindow& w) : surface(s), window(w) {}

    GlSurface& surface;
    EGLWindow& window;
    GameInput input;
    Display* display = nullptr;
    int windowX = 0;
    int windowY = 0;

    // Runs one full cycle: platform events into the input, update, drawing, present. The short
    // delay gives the X server time to deliver faked events between frames.
    bool frame() {
        if (!surface.pollEvents(&input) || !surface.makeCurrent()) return false;
        window.update(&input);
        window.render();
        surface.present();
        SDL_Delay(5);
        return true;
    }
    // Runs frames until done() holds; false after maxFrames.
    bool until(const std::function<bool()>& done, int maxFrames = 400) {
        for (int i = 0; i < maxFrames; ++i) {
            // The condition is tested only after a frame, so at least one always runs. With the
            // default limit and 5 ms per frame, a step gets at least two seconds before it fails.
            if (!frame()) return false;
            if (done()) return true;
        }
        return false;
    }
    // XTest takes key codes, not symbols, and no modifier is pressed, so this suits unshifted keys
    // only. The flush sends the requests at once instead of leaving them in Xlib's buffer.
    void key(KeySym symbol) {
        const KeyCode code = XKeysymToKeycode(display, symbol);
        XTestFakeKeyEvent(display, code, True, 0);
        XTestFakeKeyEvent(display, code, False, 0);
        XFlush(display);
    }
    // Takes window coordinates and adds the window's origin for the screen position. The two
    // frames in between let the press be handled before the release is sent.
    void tap(int x, int y) {
        XTestFakeMotionEvent(display, -1, windowX + x, windowY + y, 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        XFlush(display);
        frame();
        frame();
        XTestFakeButtonEvent(display, 1, False, 0);
        XFlush(display);
    }
    // Puts composition and commit events straight into SDL's queue, so no real input method is
    // needed. The event starts zeroed and one byte is held back, so a text that is cut short still
    // ends in a null.
    void push(Uint32 type, const char* text) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_TEXTINPUT) {
            std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
        } else {
            std::strncpy(e.edit.text, text, sizeof(e.edit.text) - 1);
        }
        SDL_PushEvent(&e);
    }
};

int fail(const char* step) {
    std::fprintf(stderr, "ui-lib-window-typing: %s did not happen\n", step);
    return 1;
}

}  // namespace

int main() {
    std::string error;
    std::unique_ptr<GlSurface> surface = createWindowGlSurface(kWidth, kHeight, "typing", &error);
    if (!surface) {
        std::fprintf(stderr, "ui-lib-window-typing: no window: %s\n", error.c_str());
        return 1;
    }
    installSystemText();
    std::unique_ptr<EGLWindow> window = EGLWindow::create(surface->width(), surface->height());
    if (!window) return fail("graphics start-up");
    // Declared after the surface and window, so it is destroyed before them, while the graphics it
    // draws with still exist.
    FieldWindow gui(window->getGraphic());
    window->setRenderHandler(&gui);
    window->setEventHandler(&gui);

    TypingView typingView;
    KeyboardInput keys(typingView);
    typingView.setKeyboard(&keys);
    view = &typingView;
    keyboard = &keys;
    surface->setKeyboard(&keys);
    gui::setTextInputHook(&openKeyboard);

    Typist typist(*surface, *window);
    typist.display = XOpenDisplay(nullptr);
    if (typist.display == nullptr) return fail("opening the display");
    SDL_Window* sdlWindow = SDL_GL_GetCurrentWindow();
    // Faked key events go to the window with the input focus, so without these two calls the
    // typing could miss the field.
    SDL_RaiseWindow(sdlWindow);
    SDL_SetWindowInputFocus(sdlWindow);
    // The condition never holds, so this simply runs ten frames. The position is read afterwards,
    // since it may change when the window maps.
    typist.until([] { return false; }, 10);  // the window maps
    SDL_GetWindowPosition(sdlWindow, &typist.windowX, &typist.windowY);
    gui::TextField& field = gui.field();
    auto show = [&](const char* step) { std::printf("%s: %s\n", step, field.getText().c_str()); };

    // The middle of the field: 20 + 200 / 2 across and 40 + 24 / 2 down.
    typist.tap(120, 52);
    if (!typist.until([&] { return keys.isShown() && typingView.bound(); })) return fail("the tap on the field");
    std::printf("tapped: keyboard shown\n");

    for (KeySym s : {KeySym{XK_h}, KeySym{XK_e}, KeySym{XK_l}, KeySym{XK_l}, KeySym{XK_o}}) typist.key(s);
    if (!typist.until([&] { return field.getText() == "hello"; })) {
        show("typed");
        return fail("typing");
    }
    show("typed");
    typist.key(XK_BackSpace);
    typist.until([&] { return field.getText().size() < 5; });
    show("backspace");

    typist.push(SDL_TEXTEDITING, "ni");
    typist.until([&] { return keys.isComposing() && field.getText().size() > 4; });
    show("composing");
    // Clearing the composition first removes "ni", so the commit is added to "hell" and not to
    // "hellni". The three UTF-8 bytes of the character make seven in total, the limit used by the
    // emoji step.
    typist.push(SDL_TEXTEDITING, "");
    typist.push(SDL_TEXTINPUT, "你");
    typist.until([&] { return !keys.isComposing(); });
    // Composition can end before the committed text has reached the field, so two more frames run
    // before printing.
    typist.until([] { return false; }, 2);
    show("committed");

    // Two code points of four bytes each, so the field grows from 7 to 15 bytes. Removing only the
    // skin tone would leave 11, and the wait below would not be satisfied.
    typist.push(SDL_TEXTINPUT, "👍🏽");
    typist.until([&] { return field.getText().size() > 7; });
    typist.key(XK_BackSpace);
    typist.until([&] { return field.getText().size() <= 7; });
    show("emoji");

    typist.key(XK_Return);
    if (!typist.until([&] { return !keys.isShown(); })) return fail("closing the keyboard");
    std::printf("return: keyboard hidden\n");

    // Unhooks the GUI and the surface while the local view and keyboard are still alive, so
    // neither keeps a pointer to them after main() returns.
    gui::setTextInputHook(nullptr);
    surface->setKeyboard(nullptr);
    XCloseDisplay(typist.display);
    return 0;
}
