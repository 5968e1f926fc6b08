// A GL drawing surface with a current OpenGL ES 1.1 context: the stand-in for the phone's GL view layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GameInput;
class KeyboardInput;

// Window events of a windowed surface for the stand-in's display, in the window's pixels.
class SurfaceEventSink {
public:
    virtual ~SurfaceEventSink() = default;
    enum class Pointer { kDown, kMove, kUp, kCancel };
    // The left mouse button stands in for one finger; leaving the window while pressed cancels.
    virtual void pointerEvent(Pointer phase, int x, int y) = 0;
    enum class Key { kReturn, kEscape };
    virtual void keyPressed(Key key) = 0;
    // Focus lost or the window minimised: false; focus back: true.
    virtual void focusChanged(bool focused) = 0;
};

class GlSurface {
public:
    virtual ~GlSurface() = default;

    int width() const { return width_; }
    int height() const { return height_; }

    // Makes the context current and binds the framebuffer the frame draws into.
    virtual bool makeCurrent() = 0;
    // Leaves the calling thread without a current context.
    virtual void releaseCurrent() = 0;
    // Shows the frame just drawn (swap for a window; finish for an offscreen surface).
    virtual void present() = 0;
    // Handles pending platform events; false once the user asked to close. Input may be null. With
    // an event sink set, pointer, key and focus events go to the sink instead of the input.
    virtual bool pollEvents(GameInput* input) = 0;
    // Typing goes to this keyboard while it is shown (not owned; null: none).
    void setKeyboard(KeyboardInput* keyboard) { keyboard_ = keyboard; }
    // Not owned; null removes it.
    void setEventSink(SurfaceEventSink* sink) { sink_ = sink; }

    // The desktop clipboard's text of a windowed surface; an offscreen one has no clipboard.
    virtual bool hasClipboard() const { return false; }
    virtual std::string clipboardText() const { return ""; }
    virtual void setClipboardText(const std::string&) {}

    // The current framebuffer as RGBA bytes, rows from the top of the picture down, opaque as the display
    // shows it: the alpha that blending leaves in the framebuffer is not part of the picture.
    std::vector<uint8_t> readPixels();
    // The same with the framebuffer's own alpha, for checks of what blending wrote.
    std::vector<uint8_t> readFramebuffer();

protected:
    GlSurface(int width, int height) : width_(width), height_(height) {}

    // Stores the reason of a failed start-up; answers false.
    static bool fail(std::string* error, const char* text) {
        if (error) *error = text;
        return false;
    }

    int width_;
    int height_;
    KeyboardInput* keyboard_ = nullptr;
    SurfaceEventSink* sink_ = nullptr;
};

// EGL surfaceless display, OpenGL ES 1.1 context and a framebuffer object of width x height.
// Returns null and fills error when EGL or GLES 1.1 is not available.
std::unique_ptr<GlSurface> createHeadlessGlSurface(int width, int height, std::string* error);

// An SDL2 window with an OpenGL ES 1.1 context. Returns null and fills error on failure.
std::unique_ptr<GlSurface> createWindowGlSurface(int width, int height, const std::string& title,
                                                 std::string* error);

// Writes top-down RGBA rows as an 8-bit RGBA PNG file. False on any failure.
bool writePngRgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
