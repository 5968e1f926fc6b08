// The screen of the stand-in: a GL surface (offscreen, or an SDL2 window) showing one window's view
// tree. Every refresh (60 a second on the main run loop once started) runs the display-link handlers
// (the game view draws its frame into its own framebuffer), then composites the window over black
// and presents it. A windowed display turns its window's events into the window's touches (the mouse
// is one finger), Return and Escape for alerts, and background and foreground on focus changes; its
// keyboard types into the first responder while the window shows the keyboard; and it makes the
// desktop clipboard the general pasteboard.
//
// Main thread only; the surface's GL context stays current on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Compositor.h"
#include "platform/GlSurface.h"
#include "platform/KeyboardInput.h"
#include "platform/RunLoop.h"
#include "platform/View.h"

class Display : private SurfaceEventSink {
public:
    struct Options {
        bool windowed = false;
        std::string title = "game client";
    };

    // A display of the device profile's screen in landscape: its longer side by its shorter side in
    // points, at the profile's scale in pixels. Null, with the reason in error, when GL cannot start.
    static std::unique_ptr<Display> open(const Options& options, std::string* error = nullptr);
    // The display opened last and still open; null when none.
    static Display* current();
    ~Display() override;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    Window& window() { return *window_; }
    GlSurface& surface() { return *surface_; }
    Compositor& compositor() { return *compositor_; }
    // Pixels per point of the surface.
    float scale() const { return scale_; }

    using LinkId = uint64_t;
    // Handlers run at every refresh in the order added, before the composite.
    LinkId addDisplayLink(std::function<void()> handler);
    void removeDisplayLink(LinkId id);

    // Refreshes every 1/60 s on the main run loop until stopped.
    void start();
    void stop();
    bool isRunning() const { return timer_ != 0; }
    // One refresh now. False once a windowed display's user closed it (the application then
    // terminates with code 0).
    bool refresh();
    uint64_t refreshCount() const { return refreshes_; }

    // The picture of the last refresh, RGBA rows from the top.
    std::vector<uint8_t> screenshot();

    // Where the refresh spends its time, for the benchmark: nanoseconds of the last refresh in the
    // display links and in composite plus present.
    int64_t lastLinkNanoseconds() const { return linkNs_; }
    int64_t lastCompositeNanoseconds() const { return compositeNs_; }

private:
    Display() = default;
    void pointerEvent(Pointer phase, int x, int y) override;
    void keyPressed(Key key) override;
    void focusChanged(bool focused) override;

    // The desktop keyboard's calls, for the window's first responder.
    class WindowTextInput : public TextInputClient {
    public:
        explicit WindowTextInput(Window& window) : window_(window) {}
        void insertText(const std::string& text) override { window_.sendText(text); }
        void deleteBackward() override { window_.sendBackspace(); }
        void setMarkedText(const std::string& text) override { window_.sendMarkedText(text); }
        void unmarkText() override { window_.sendUnmarkText(); }

    private:
        Window& window_;
    };

    std::unique_ptr<GlSurface> surface_;
    std::unique_ptr<Compositor> compositor_;
    std::shared_ptr<Window> window_;
    std::unique_ptr<WindowTextInput> textInput_;
    std::unique_ptr<KeyboardInput> keyboard_;
    float scale_ = 1;
    bool windowed_ = false;
    struct Link {
        LinkId id;
        std::shared_ptr<std::function<void()>> handler;
    };
    std::vector<Link> links_;
    LinkId nextLink_ = 1;
    RunLoop::TimerId timer_ = 0;
    uint64_t refreshes_ = 0;
    int64_t linkNs_ = 0;
    int64_t compositeNs_ = 0;
};
