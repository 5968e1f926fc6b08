// A GL drawing surface with a current OpenGL ES 1.1 context: the stand-in for the phone's GL view layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GameInput;
class KeyboardInput;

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
    // Handles pending platform events; false once the user asked to close. Input may be null.
    virtual bool pollEvents(GameInput* input) = 0;
    // Typing goes to this keyboard while it is shown (not owned; null: none).
    void setKeyboard(KeyboardInput* keyboard) { keyboard_ = keyboard; }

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
};

// EGL surfaceless display, OpenGL ES 1.1 context and a framebuffer object of width x height.
// Returns null and fills error when EGL or GLES 1.1 is not available.
std::unique_ptr<GlSurface> createHeadlessGlSurface(int width, int height, std::string* error);

// An SDL2 window with an OpenGL ES 1.1 context. Returns null and fills error on failure.
std::unique_ptr<GlSurface> createWindowGlSurface(int width, int height, const std::string& title,
                                                 std::string* error);

// Writes top-down RGBA rows as an 8-bit RGBA PNG file. False on any failure.
bool writePngRgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
