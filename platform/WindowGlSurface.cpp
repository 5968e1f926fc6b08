// Windowed surface: an SDL2 window with an OpenGL ES 1.1 context that draws into the window's own
// framebuffer and presents by swapping.
#include <GLES/gl.h>
#include <SDL.h>

#include <cstring>
#include <sstream>

#include "engine_util/GameInput.h"
#include "platform/FramebufferFunctions.h"
#include "platform/GlSurface.h"
#include "platform/KeyboardInput.h"
#include "platform/TextureFramebuffer.h"

namespace {

// SDL falls back to drivers that show nothing when no display answers; a window on one of them is
// wanted only when asked for by name (SDL_VIDEODRIVER, or the hint of the same name).
bool invisibleDriverUnasked() {
    // SDL names a current driver only once its video subsystem has started, so this is asked after
    // SDL_InitSubSystem; null counts as no invisible driver.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return false;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    // The hint may list several drivers separated by commas: with "x11,dummy" and the driver
    // dummy, the second name matches and the window is taken as asked for.
    std::istringstream names(asked ? asked : "");
    for (std::string name; std::getline(names, name, ',');) {
        if (SDL_strcasecmp(name.c_str(), driver) == 0) return false;
    }
    return true;
}

// Owns the SDL window, its context and one start of the video subsystem. open() has to succeed
// before the surface is used. From then on width_ and height_ hold the drawable's size in pixels,
// while windowWidth_ and windowHeight_ hold the size in the units of mouse events. Events go to
// the keyboard first, then to the sink if there is one, else to the GameInput.
class WindowGlSurface : public GlSurface {
public:
    WindowGlSurface(int width, int height) : GlSurface(width, height) {}

    // Releases in the reverse order of creation: the context before its window, the subsystem
    // last. Each step is guarded because open() may have stopped part way.
    ~WindowGlSurface() override {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool open(const std::string& title, std::string* error) {
        // Checked before SDL is touched, so this failure leaves nothing to release.
        if (width_ <= 0 || height_ <= 0) return fail(error, "window size must be positive");
        // EGL keeps the GLES context on the same dispatch as the headless surface.
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        // Asks SDL for a real OpenGL ES driver instead of an ES profile of the desktop driver; set
        // before the window and context exist, since it steers how they are made.
        SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(error, SDL_GetError());
        // Set only after a successful start, so that the destructor's SDL_QuitSubSystem matches
        // exactly one SDL_InitSubSystem.
        initialised_ = true;
        if (invisibleDriverUnasked()) {
            return fail(error, "no display was found (SDL_VIDEODRIVER=offscreen runs without one)");
        }
        // The attributes must precede SDL_CreateWindow, as the window's pixel format is chosen
        // from them; set later they would not change this window.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_,
                                   height_, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        if (!window_) return fail(error, SDL_GetError());
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) return fail(error, SDL_GetError());
        if (SDL_GL_MakeCurrent(window_, context_) != 0) return fail(error, SDL_GetError());
        // One swap per display refresh: present() may block until the next one, which paces a loop
        // that draws continuously.
        SDL_GL_SetSwapInterval(1);
        // The drawable may differ from the requested size on scaled displays.
        SDL_GL_GetDrawableSize(window_, &width_, &height_);
        // Kept apart from the drawable's size, because toPixelX and toPixelY need the ratio of the
        // two.
        SDL_GetWindowSize(window_, &windowWidth_, &windowHeight_);
        return true;
    }

    // The window's own framebuffer is framebuffer 0; a game view may have left its own one bound.
    bool makeCurrent() override {
        if (SDL_GL_MakeCurrent(window_, context_) != 0) return false;
        if (const FramebufferFunctions* f = framebufferFunctions()) f->bindFramebuffer(GL_FRAMEBUFFER_OES, 0);
        return true;
    }

    // A null context detaches the current one from the calling thread; another thread can make it
    // current only after that.
    void releaseCurrent() override { SDL_GL_MakeCurrent(window_, nullptr); }

    void present() override { SDL_GL_SwapWindow(window_); }

    // The mouse stands in for one finger; typed text goes to the text queue.
    bool pollEvents(GameInput* input) override {
        SDL_Event event;
        // Drains the whole queue in one call. An event that the keyboard handles goes no further,
        // not even to the quit test.
        while (SDL_PollEvent(&event)) {
            if (keyboard_ != nullptr && keyboard_->handleEvent(event)) continue;
            if (event.type == SDL_QUIT) {
                // The loop still delivers the events behind the quit. Nothing sets open_ back to
                // true, so each later poll returns false as well.
                open_ = false;
            } else if (sink_) {
                sendToSink(event);
            } else {
                sendToInput(event, input);
            }
        }
        return open_;
    }

    bool hasClipboard() const override { return true; }
    std::string clipboardText() const override {
        if (!SDL_HasClipboardText()) return "";
        // SDL hands over an allocated string that must go back through SDL_free, hence the copy
        // first; a null result becomes empty text.
        char* text = SDL_GetClipboardText();
        std::string copy = text ? text : "";
        SDL_free(text);
        return copy;
    }
    void setClipboardText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }

private:
    // The path without a sink. input may be null: pointer and text events are then dropped, but
    // Escape still closes the window.
    void sendToInput(const SDL_Event& event, GameInput* input) {
        switch (event.type) {
            case SDL_KEYDOWN:
                if (event.key.keysym.sym == SDLK_ESCAPE) open_ = false;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (input && event.button.button == SDL_BUTTON_LEFT) {
                    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
                    input->pushPointerEvent(event.button.x, event.button.y,
                                            down ? GameInput::kPointerPressed : GameInput::kPointerReleased, 1);
                }
                break;
            case SDL_MOUSEMOTION:
                // The button state travels in the motion event itself, so this path needs no
                // pressed_; movement without the left button held is ignored.
                if (input && (event.motion.state & SDL_BUTTON_LMASK)) {
                    input->pushPointerEvent(event.motion.x, event.motion.y, GameInput::kPointerMoved, 1);
                }
                break;
            case SDL_TEXTINPUT:
                if (input) input->pushTextEvent(GameInput::kText, event.text.text, 0);
                break;
            default:
                break;
        }
    }

    // Mouse coordinates are window coordinates; the drawable may be larger on scaled displays.
    int toPixelX(int x) const { return windowWidth_ > 0 ? x * width_ / windowWidth_ : x; }
    // Multiplies before dividing to keep the fraction: in a window 720 high with a drawable of
    // 1080, y = 3 gives 3 * 1080 / 720 = 4, where dividing first would give 3. An unknown window
    // size leaves y as it is and avoids a division by zero.
    int toPixelY(int y) const { return windowHeight_ > 0 ? y * height_ / windowHeight_ : y; }

    // The path with a sink: positions are converted to drawable pixels, and Escape is passed on as
    // a key instead of closing the window.
    void sendToSink(const SDL_Event& event) {
        using Pointer = SurfaceEventSink::Pointer;
        switch (event.type) {
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (event.button.button != SDL_BUTTON_LEFT) break;
                // Updated before the sink is called; motion and leave events rely on it to know
                // whether a press is in progress.
                pressed_ = event.type == SDL_MOUSEBUTTONDOWN;
                sink_->pointerEvent(pressed_ ? Pointer::kDown : Pointer::kUp, toPixelX(event.button.x),
                                    toPixelY(event.button.y));
                break;
            case SDL_MOUSEMOTION:
                // Movement without a press is dropped, so the sink gets moves only as part of a
                // drag.
                if (pressed_) sink_->pointerEvent(Pointer::kMove, toPixelX(event.motion.x), toPixelY(event.motion.y));
                break;
            case SDL_KEYDOWN:
                // The keypad's Enter counts as Return.
                if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
                    sink_->keyPressed(SurfaceEventSink::Key::kReturn);
                } else if (event.key.keysym.sym == SDLK_ESCAPE) {
                    sink_->keyPressed(SurfaceEventSink::Key::kEscape);
                }
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_LEAVE:
                        // A pointer that leaves in mid-press cancels it. Clearing pressed_ stops
                        // further moves until the next press, and the cancel carries 0, 0 instead
                        // of a real position.
                        if (pressed_) {
                            pressed_ = false;
                            sink_->pointerEvent(Pointer::kCancel, 0, 0);
                        }
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                    // Minimising counts as losing focus and restoring as gaining it. One user
                    // action can raise both events, so the sink may hear the same state twice in a
                    // row.
                    case SDL_WINDOWEVENT_MINIMIZED:
                        sink_->focusChanged(false);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                    case SDL_WINDOWEVENT_RESTORED:
                        sink_->focusChanged(true);
                        break;
                    default:
                        break;
                }
                break;
            default:
                break;
        }
    }

    // Whether the left button is down as far as the sink path knows; sendToInput neither reads nor
    // sets it.
    bool pressed_ = false;
    int windowWidth_ = 0;
    int windowHeight_ = 0;
    bool initialised_ = false;
    // Turned false by a quit event, or by Escape when there is no sink; pollEvents returns it.
    bool open_ = true;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

}  // namespace

std::unique_ptr<GlSurface> createWindowGlSurface(int width, int height, const std::string& title,
                                                 std::string* error) {
    // Opening is separate from construction so that failure can be returned: on null, the
    // destructor has already released whatever open() had made.
    auto surface = std::make_unique<WindowGlSurface>(width, height);
    if (!surface->open(title, error)) return nullptr;
    return surface;
}
