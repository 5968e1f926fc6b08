/*
 * Opens a GL surface at the device profile's size and drives one window on it. A refresh polls the
 * surface's events, runs the display links, then composites and presents, in that order, so input
 * that arrives through the event sink is seen by the same frame's handlers. A windowed display
 * also connects the surface to the process-wide pasteboard, notification centre and application,
 * and the destructor undoes the links that point back at this object before its members go.
 */
#include "platform/Display.h"

#include <GLES/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/DeviceProfile.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"

namespace {

// The desktop clipboard through a windowed surface.
class SurfacePasteboard : public Pasteboard {
public:
    explicit SurfacePasteboard(GlSurface& surface) : surface_(surface) {}
    std::optional<std::string> string() const override {
        std::string text = surface_.clipboardText();
        // An empty clipboard is reported as no string at all, so callers do not see an empty text.
        if (text.empty()) return std::nullopt;
        return text;
    }
    void setString(const std::string& text) override { surface_.setClipboardText(text); }

private:
    GlSurface& surface_;
};

Display* g_current = nullptr;

int64_t nanosecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::unique_ptr<Display> Display::open(const Options& options, std::string* error) {
    const DeviceProfile profile = deviceProfile();
    // A profile scale of zero or less counts as 1. With 568 by 320 points at scale 2 the surface
    // is asked for 1136 by 640 pixels; if the drawable comes back 2272 pixels wide, scale_ becomes
    // 2272 / 568 = 4.
    const float scale = profile.screenScale > 0 ? profile.screenScale : 1;
    const float pointsW = profile.longerSide(), pointsH = profile.shorterSide();
    const int pixelW = static_cast<int>(std::lround(pointsW * scale));
    const int pixelH = static_cast<int>(std::lround(pointsH * scale));
    std::unique_ptr<Display> d(new Display());
    d->windowed_ = options.windowed;
    d->surface_ = options.windowed ? createWindowGlSurface(pixelW, pixelH, options.title, error)
                                   : createHeadlessGlSurface(pixelW, pixelH, error);
    if (!d->surface_) return nullptr;
    d->surface_->makeCurrent();
    // A scaled desktop may give the window's drawable more pixels than asked for.
    d->scale_ = static_cast<float>(d->surface_->width()) / pointsW;
    d->compositor_ = std::make_unique<Compositor>();
    d->window_ = std::make_shared<Window>(Rect{0, 0, pointsW, pointsH});
    d->window_->makeKeyAndVisible();
    g_current = d.get();
    if (options.windowed) {
        d->surface_->setEventSink(d.get());
        setGeneralPasteboard(std::make_unique<SurfacePasteboard>(*d->surface_));
        d->textInput_ = std::make_unique<WindowTextInput>(*d->window_);
        d->keyboard_ = std::make_unique<KeyboardInput>(*d->textInput_);
        d->surface_->setKeyboard(d->keyboard_.get());
        // The observers capture this raw pointer, so they must be removed before keyboard_ is
        // destroyed; the destructor does both in that order.
        KeyboardInput* keyboard = d->keyboard_.get();
        NotificationCenter::defaultCenter().addObserver(d.get(), "KeyboardDidShow", nullptr,
                                                        [keyboard](const Notification&) { keyboard->show(); });
        // Before the first responder goes, so that a composition in progress leaves its view.
        NotificationCenter::defaultCenter().addObserver(d.get(), "KeyboardWillHide", nullptr,
                                                        [keyboard](const Notification&) { keyboard->hide(); });
        Application::shared().setUsesDesktopOpener(true);
    }
    return d;
}

Display* Display::current() {
    return g_current;
}

Display::~Display() {
    // Cleared only when this display is the current one, so closing an older display leaves a
    // newer one in place.
    if (g_current == this) g_current = nullptr;
    stop();
    NotificationCenter::defaultCenter().removeObserver(this);
    // The pasteboard holds a reference to the surface, so it is replaced while the surface still
    // exists.
    if (windowed_) setGeneralPasteboard(nullptr);
    // There is no surface when open() failed to create one and drops the half-built display.
    if (surface_) {
        surface_->setKeyboard(nullptr);
        surface_->setEventSink(nullptr);
        surface_->makeCurrent();
    }
    compositor_.reset();  // its textures go while the context is current
    // The keyboard reaches the window through textInput_, so it goes before the window.
    keyboard_.reset();
    window_.reset();
}

Display::LinkId Display::addDisplayLink(std::function<void()> handler) {
    const LinkId id = nextLink_++;
    // The handler is held by shared pointer so that refresh() can copy the list cheaply and a
    // handler that removes its own link is not destroyed while it runs.
    links_.push_back({id, std::make_shared<std::function<void()>>(std::move(handler))});
    return id;
}

void Display::removeDisplayLink(LinkId id) {
    links_.erase(std::remove_if(links_.begin(), links_.end(), [id](const Link& l) { return l.id == id; }), links_.end());
}

void Display::start() {
    // A second start() keeps the running timer; 0 stands for no timer.
    if (timer_) return;
    timer_ = RunLoop::main().addRepeatingTimer(loopSeconds(1.0 / 60), [this] { refresh(); });
}

void Display::stop() {
    if (timer_) RunLoop::main().cancelTimer(timer_);
    timer_ = 0;
}

bool Display::refresh() {
    if (!surface_->pollEvents(nullptr)) {
        // The timer is stopped before terminating, so no further refresh is scheduled on a closed
        // window.
        stop();
        Application::shared().terminate(0);
        return false;
    }
    const auto linksStart = std::chrono::steady_clock::now();
    // Because the loop walks a copy, a link added by a handler first runs at the next refresh, and
    // one removed by a handler still runs in this one.
    const std::vector<Link> links = links_;  // a handler may add or remove links
    for (const Link& link : links) (*link.handler)();
    linkNs_ = nanosecondsSince(linksStart);

    const auto compositeStart = std::chrono::steady_clock::now();
    // A link handler may have made another context current, so the surface's own is selected again
    // before drawing.
    surface_->makeCurrent();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    compositor_->composite(*window_, scale_, surface_->width(), surface_->height());
    surface_->present();
    compositeNs_ = nanosecondsSince(compositeStart);
    ++refreshes_;
    return true;
}

std::vector<uint8_t> Display::screenshot() {
    surface_->makeCurrent();
    return surface_->readPixels();
}

void Display::pointerEvent(Pointer phase, int x, int y) {
    // Events come in surface pixels and the window works in points: at scale 2, pixel (200, 100)
    // becomes point (100, 50). The touch id is always 0, as the mouse is a single finger.
    const Point at{static_cast<float>(x) / scale_, static_cast<float>(y) / scale_};
    using Phase = Window::TouchPhase;
    const Phase p = phase == Pointer::kDown ? Phase::kBegan
                    : phase == Pointer::kMove ? Phase::kMoved
                    : phase == Pointer::kUp   ? Phase::kEnded
                                              : Phase::kCancelled;
    window_->sendTouches(p, {{0, at}});
}

void Display::keyPressed(Key key) {
    // Return and Escape matter only when the presenter in use is the window's own; with another
    // one the cast gives null and the key is ignored.
    auto* alerts = dynamic_cast<WindowAlertPresenter*>(&alertPresenter());
    if (!alerts) return;
    if (key == Key::kReturn) alerts->pressDefault();
    if (key == Key::kEscape) alerts->pressCancel();
}

void Display::focusChanged(bool focused) {
    if (focused) {
        Application::shared().enterForeground();
    } else {
        Application::shared().enterBackground();
    }
}
