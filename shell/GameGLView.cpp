// The game view.
//
// Sections: process-wide state; creation and layout; frame loop; touches; keyboard bridge; lift above
// the keyboard; marked text; drawing.
#include "shell/GameGLView.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>

#include "engine_res/ResourceManager.h"
#include "engine_video/opengl/EGLWindow.h"
#include "game/MainGameV2.h"
#include "gui/exception.h"
#include "gui/widgets/guitextwidget.h"
#include "gui/widgets/textinputhook.h"
#include "platform/Application.h"
#include "platform/DeviceProfile.h"
#include "platform/Display.h"
#include "platform/SystemLog.h"

// ---- process-wide state

namespace {

// Non-owning. createFramebuffer points it at the view whose framebuffer was completed last, and
// the destructor clears it only if it still names that view, so an old view going away leaves a
// newer one in place.
GameGLView* g_shared = nullptr;
bool g_keyboardActive = false;

// The toolkit's keyboard bridge as the view's bridge.
class GuiTextBridge : public TextWidgetBridge, private gui::GuiTextWidgetDelegate {
public:
    // The widget bridge keeps this object's address as its delegate, so a GuiTextBridge has to
    // stay where it was built; the factory hands it out in a unique_ptr, which moves only the
    // pointer.
    explicit GuiTextBridge(gui::Widget* widget) : bridge_(widget) { bridge_.setDelegate(this); }
    std::string currentText() const override { return bridge_.currentText(); }
    void setText(const std::string& text) override { bridge_.setText(text); }
    void insertText(const std::string& text) override { bridge_.insertText(text); }
    void deleteBackward() override { bridge_.deleteBackward(); }
    float widgetY() const override { return static_cast<float>(bridge_.getY()); }
    float widgetHeight() const override { return static_cast<float>(bridge_.getHeight()); }

private:
    // onHeightChanged is empty until setCurrentGuiInputWidget fills it, so a height change
    // reported while the bridge is being built is dropped.
    void heightChanged(gui::GuiTextWidget&, int64_t difference) override {
        if (onHeightChanged) onHeightChanged(difference);
    }
    gui::GuiTextWidget bridge_;
};

std::unique_ptr<TextWidgetBridge> makeGuiTextBridge(gui::Widget* widget) {
    return std::make_unique<GuiTextBridge>(widget);
}

// Must not be empty, since setCurrentGuiInputWidget calls it unchecked; setBridgeFactory puts
// makeGuiTextBridge back when given null.
TextWidgetBridgeFactory g_bridgeFactory = makeGuiTextBridge;

class MainGameStarter : public GameStarter {
public:
    void startGame(EGLWindow& window) override { MainGameV2::getInstance(&window); }
    // The game is destroyed only when it runs on the given window, so a view that goes away does
    // not end a game drawn on another view's window.
    void stopGame(EGLWindow& window) override {
        const MainGameV2* game = MainGameV2::getInstance(nullptr);
        if (game && game->window() == &window) MainGameV2::destroyInstance();
    }
};

constexpr const char* kKeyboardNotifications[] = {"KeyboardWillShow", "KeyboardDidShow", "KeyboardWillHide",
                                                  "KeyboardDidHide"};
constexpr uint32_t kFramebufferComplete = 0x8CD5;

// A reference that keeps the touch for the stick rule (none for a touch not made shared).
std::shared_ptr<Touch> holdTouch(Touch* touch) {
    // Compared by address later, so holding the owner matters: while it is held, a new touch
    // cannot turn up at the same address and be taken for the old one.
    if (std::shared_ptr<Touch> held = touch->weak_from_this().lock()) return held;
    // Aliasing constructor over an empty owner: get() returns the touch, but nothing is counted or
    // deleted. Address comparisons work as usual; the touch's lifetime stays with its owner.
    return std::shared_ptr<Touch>(std::shared_ptr<Touch>(), touch);
}

bool isPhoneXScreen() {
    const DeviceProfile p = deviceProfile();
    return p.idiom == DeviceIdiom::kPhone && p.longerSide() == 812;
}

// NSString lengths and ranges count UTF-16 code units.
std::u16string toUtf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The default for a byte that starts no sequence, or a sequence cut off by the end of the
        // text: one U+FFFD is written and one byte skipped, so the loop still advances.
        uint32_t cp = 0xFFFD;
        size_t n = 1;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < s.size()) {
            // Example: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
            cp = (b & 0x1F) << 6 | (s[i + 1] & 0x3F);
            n = 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < s.size()) {
            cp = (b & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F);
            n = 3;
        } else if ((b & 0xF8) == 0xF0 && i + 3 < s.size()) {
            cp = (b & 0x07) << 18 | (s[i + 1] & 0x3F) << 12 | (s[i + 2] & 0x3F) << 6 | (s[i + 3] & 0x3F);
            n = 4;
        }
        i += n;
        if (cp >= 0x10000) {
            // Above the 16-bit range a pair of units is written. Example: 0x1F600 less 0x10000 is
            // 0xF600; its upper bits 0x3D give D83D, its low ten bits 0x200 give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string toUtf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // Reverses the split in toUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The ++i consumes the second half, so the loop does not meet it again as a lone one.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;  // half of a pair
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | cp >> 6));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | cp >> 12));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | cp >> 18));
            out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace

bool keyboardActive() {
    return g_keyboardActive;
}

GameGLView* GameGLView::shared() {
    return g_shared;
}

// Affects bridges made from now on; one already bound to a widget stays.
void GameGLView::setBridgeFactory(TextWidgetBridgeFactory factory) {
    g_bridgeFactory = factory ? std::move(factory) : TextWidgetBridgeFactory(makeGuiTextBridge);
}

std::shared_ptr<GameStarter> mainGameStarter() {
    return std::make_shared<MainGameStarter>();
}

void openKeyboardForTextField(gui::Widget* widget) {
    GameGLView* view = GameGLView::shared();
    if (!view) return;
    // The widget is bound before the keyboard opens, so the keyboard handlers already find the new
    // field when they ask for its position.
    view->setCurrentGuiInputWidget(widget);
    view->setIMEKeyboardState(1);
}

void openKeyboardForTextField(gui::Widget* widget, const std::string&, int, int) {
    openKeyboardForTextField(widget);
}

// ---- creation and layout

GameGLView::GameGLView(Rect frame, std::shared_ptr<GameStarter> starter) : View(frame), starter_(std::move(starter)) {
    for (const char* name : kKeyboardNotifications) {
        // The callbacks hold a bare this, which is why the destructor must call removeObserver.
        // Capturing name as a pointer is enough because the table holds string literals.
        NotificationCenter::defaultCenter().addObserver(this, name, nullptr, [this, name](const Notification& n) {
            onKeyboardNotification(name, n);
        });
    }
}

std::shared_ptr<GameGLView> GameGLView::create(Rect frame, std::shared_ptr<GameStarter> starter) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // glGetString returns null without a current context. The rfind at position 0 is a prefix
    // test, so any 1.x version of the common profile passes and an ES 2 or 3 context is refused.
    if (!version || std::string(version).rfind("OpenGL ES-CM 1.", 0) != 0 || !framebufferFunctions()) {
        systemLog("EAGLView: no OpenGL ES 1 context");
        return nullptr;
    }
    // make_shared cannot reach the private constructor, hence the plain new.
    std::shared_ptr<GameGLView> view(new GameGLView(frame, std::move(starter)));
    systemLog("EAGLView: contentScaleFactor=%f", static_cast<double>(kContentScale));
    return view;
}

GameGLView::~GameGLView() {
    // The callbacks that hold this (frame loop, bridge, notifications, scroll timer) are cut off
    // before the objects they use are destroyed.
    stopGameLoop();
    bridge_.reset();
    NotificationCenter::defaultCenter().removeObserver(this);
    if (keyboardScrollTimer_) RunLoop::main().cancelTimer(keyboardScrollTimer_);
    gameInput_.reset();
    // The game draws through the window's graphic: it ends first.
    if (esView_ && starter_) starter_->stopGame(*esView_);
    esView_.reset();
    destroyFramebuffer();
    if (g_shared == this) g_shared = nullptr;
}

void GameGLView::layoutSubviews() {
    start();
}

void GameGLView::start() {
    // Runs on each layout, because the framebuffer's size follows the frame. The engine window is
    // made once and keeps the size of the first layout.
    destroyFramebuffer();
    createFramebuffer();
    if (!initOpenglFrag_) {
        // Set before initLogic runs, so a layout triggered from inside it would not create the
        // engine objects a second time.
        initOpenglFrag_ = true;
        initLogic();
    }
    startGameLoop();
}

bool GameGLView::createFramebuffer() {
    // Points to pixels: a frame of 667 x 375 gives a framebuffer of 1334 x 750.
    const uint32_t status = framebuffer_.create(static_cast<int>(frame().width * kContentScale),
                                                static_cast<int>(frame().height * kContentScale));
    backingWidth_ = framebuffer_.width();
    backingHeight_ = framebuffer_.height();
    if (status != kFramebufferComplete) {
        systemLog("failed to make complete framebuffer object %x", status);
        return false;
    }
    g_shared = this;
    return true;
}

void GameGLView::destroyFramebuffer() {
    framebuffer_.destroy();
}

void GameGLView::initLogic() {
    systemLog("EAGLView initLogic backingWidth = %d,backingHeight = %d", backingWidth_, backingHeight_);
    // The engine window and the game are set up with the view's framebuffer bound, the same target
    // that gameLoop binds for each frame.
    framebuffer_.bind();
    esView_ = EGLWindow::create(backingWidth_, backingHeight_);
    if (esView_ && starter_) starter_->startGame(*esView_);
    ResourceManager::getInstance();
    gameInput_ = std::make_unique<GameInput>();
    // The cast chooses, between the two overloads, the one whose signature matches the hook type.
    gui::setTextInputHook(static_cast<gui::TextInputHook>(openKeyboardForTextField));
    NotificationCenter::defaultCenter().addObserver(this, kMemoryWarningNotification, nullptr,
                                                    [this](const Notification&) { lowMemoryNotification(); });
}

void GameGLView::lowMemoryNotification() {
    systemLog("lowMemoryWorning");
    ResourceManager::getInstance()->gc();
}

// ---- frame loop

void GameGLView::startGameLoop() {
    // start comes here on every layout; without this check each one would add another callback and
    // the game would run several frames per refresh.
    if (animating_) return;
    if (Display* display = Display::current()) {
        displayLink_ = display->addDisplayLink([this] { gameLoop(); });
    } else {
        // With no display to follow, a timer of 1/60 second drives the frames.
        animationTimer_ = RunLoop::main().addRepeatingTimer(loopSeconds(kAnimationInterval), [this] { gameLoop(); });
    }
    animating_ = true;
}

void GameGLView::stopGameLoop() {
    if (displayLink_) {
        if (Display* display = Display::current()) display->removeDisplayLink(displayLink_);
        // Zero stands for "no link", and is set even when the display is already gone and there is
        // nothing to remove it from.
        displayLink_ = 0;
    }
    if (animationTimer_) RunLoop::main().cancelTimer(animationTimer_);
    animationTimer_ = 0;
    animating_ = false;
}

void GameGLView::gameLoop() {
    // The link or timer keeps firing in the background; returning before the first GL call is what
    // pauses the game, so enterForeground only has to clear the flag.
    if (inBackground_) return;
    framebuffer_.bind();
    if (esView_) {
        esView_->update(gameInput_.get());
        esView_->render();
    }
    // Presenting is the compositor's: it shows the framebuffer's texture at the view's frame.
}

void GameGLView::enterBackground() {
    inBackground_ = true;
    // Waits until the GL commands already issued have completed; the flag set above keeps gameLoop
    // from issuing more.
    glFinish();
}

void GameGLView::enterForeground() {
    inBackground_ = false;
}

// ---- touches

View* GameGLView::hitTest(Point) {
    return isHidden() ? nullptr : this;  // overlays laid over the view never take touches
}

void GameGLView::pushPointer(Touch* touch, int kind, int pointerId) {
    const Point p = touch->locationIn(touch->view());
    // Points to pixels, cut towards zero: x = 100.7 becomes 201.4 and is pushed as 201.
    const auto x = static_cast<int32_t>(std::trunc(static_cast<float>(p.x) * kContentScale));
    const auto y = static_cast<int32_t>(std::trunc(static_cast<float>(p.y) * kContentScale));
    // The input queues exist only after the first layout; a touch before that is dropped.
    if (gameInput_) gameInput_->pushPointerEvent(x, y, kind, pointerId);
}

void GameGLView::touchesBegan(const std::vector<Touch*>& touches) {
    if (!enabled_) return;
    if (isKeyboardShown_) {
        // The keyboard goes; these fingers push nothing until they are lifted.
        for (Touch* t : touches) swallowed_.push_back(holdTouch(t));
        setIMEKeyboardState(0);
        return;
    }
    // Pointer ids number the events pushed within this call from 1; they are not a lasting
    // identity of a finger.
    int n = 0;
    for (Touch* t : touches) {
        const View* own = t->view() ? t->view() : this;
        const float x = t->locationIn(own).x;
        // The left 40 percent of the view belongs to the stick: with a width of 667, x up to
        // 266.8. A later finger landing there takes the stick over from the earlier one.
        if (x <= 0.4f * own->bounds().width && stickTouch_.get() != t) {
            stickTouch_ = holdTouch(t);
            rePress_ = false;
        }
        // Another finger's press makes the stick's press stale, so touchesMoved must press the
        // stick again before its next move.
        if (stickTouch_.get() != t) rePress_ = true;
        pushPointer(t, GameInput::kPointerPressed, ++n);
    }
}

void GameGLView::touchesMoved(const std::vector<Touch*>& touches) {
    if (phoneX_ < 0) phoneX_ = isPhoneXScreen() ? 1 : 0;
    // On the 812-point phone every fourth call is dropped: calls 1 to 3 pass, the fourth returns
    // and restarts the count. Calls made while the keyboard is shown count too.
    if (phoneX_ == 1 && ++moveCalls_ == 4) {
        moveCalls_ = 0;
        return;
    }
    if (isKeyboardShown_) return;
    int n = 0;
    for (Touch* t : touches) {
        if (isSwallowed(t)) continue;
        // The stick's finger is still down, but other fingers have pushed events since. A new
        // press goes out before its move, so with the stick alone in the list the press has id 1
        // and the move id 2.
        if (stickTouch_.get() == t && rePress_) {
            rePress_ = false;
            pushPointer(t, GameInput::kPointerPressed, ++n);
        }
        if (stickTouch_.get() != t) rePress_ = true;
        pushPointer(t, GameInput::kPointerMoved, ++n);
    }
}

void GameGLView::touchesEnded(const std::vector<Touch*>& touches) {
    if (isKeyboardShown_) return;
    int n = 0;
    for (Touch* t : touches) {
        // A swallowed finger had no press pushed, so its release is dropped as well and its entry
        // ends here.
        if (forgetSwallowed(t)) continue;
        liftFinger(t);
        pushPointer(t, GameInput::kPointerReleased, ++n);
    }
}

void GameGLView::touchesCancelled(const std::vector<Touch*>& touches) {
    if (isKeyboardShown_) return;
    for (Touch* t : touches) {
        // A cancel updates the bookkeeping as a release does, but pushes no pointer event.
        if (!forgetSwallowed(t)) liftFinger(t);
    }
}

void GameGLView::liftFinger(const Touch* t) {
    if (stickTouch_.get() == t) {
        stickTouch_.reset();
        rePress_ = false;
    } else {
        // Another finger lifted while the stick may still be held: its next move starts with a new
        // press.
        rePress_ = true;
    }
}

bool GameGLView::isSwallowed(const Touch* t) const {
    return std::any_of(swallowed_.begin(), swallowed_.end(), [t](const auto& s) { return s.get() == t; });
}

bool GameGLView::forgetSwallowed(const Touch* t) {
    auto it = std::find_if(swallowed_.begin(), swallowed_.end(), [t](const auto& s) { return s.get() == t; });
    if (it == swallowed_.end()) return false;
    swallowed_.erase(it);
    return true;
}

// ---- keyboard bridge

void GameGLView::setCurrentGuiInputWidget(gui::Widget* widget) {
    // Destroys the old bridge before the factory runs; assignment alone would build the new one
    // while the old was still bound.
    bridge_.reset();
    bridge_ = g_bridgeFactory(widget);
    // The view owns the bridge, so the captured this outlives the callback.
    if (bridge_) bridge_->onHeightChanged = [this](int64_t d) { scrollViewByAddingY(static_cast<float>(d)); };
    // The old range counted units in the previous widget's text and means nothing in the new one.
    markedRange_ = {kNotFound, 0};
}

void GameGLView::setIMEKeyboardState(int state) {
    if (state == 1) {
        Window* w = window();
        // The window is made key before the view asks for the keyboard. States other than 0 and 1
        // are ignored.
        if (w && !w->isKeyWindow()) w->makeKeyAndVisible();
        becomeFirstResponder();
    } else if (state == 0) {
        resignFirstResponder();
    }
}

bool GameGLView::becomeFirstResponder() {
    // Both flags are raised before the base call, so whatever that call sets off already sees the
    // keyboard as shown.
    isKeyboardShown_ = true;
    g_keyboardActive = true;
    return View::becomeFirstResponder();
}

bool GameGLView::resignFirstResponder() {
    releaseCurrentInputWidget();
    g_keyboardActive = false;
    return View::resignFirstResponder();
}

void GameGLView::releaseCurrentInputWidget() {
    bridge_.reset();
    // The explicit View:: matters: the view's own resignFirstResponder calls this method, and a
    // virtual call would recurse.
    if (isKeyboardShown_ && View::canResignFirstResponder()) View::resignFirstResponder();
    isKeyboardShown_ = false;
}

void GameGLView::withBridge(const std::function<void(TextWidgetBridge&)>& call) {
    if (!bridge_) return;
    try {
        // A gui::Exception from the widget ends text input instead of reaching the keyboard's
        // caller; other exceptions pass through. The bridge is destroyed only after the call has
        // unwound, so call must not keep the reference.
        call(*bridge_);
    } catch (const gui::Exception& e) {
        systemLog("text input: %s", e.getMessage().c_str());
        releaseCurrentInputWidget();
    }
}

void GameGLView::insertText(const std::string& text) {
    // A lone "\n" is the return key and closes the keyboard; a newline within longer text is
    // passed on to the widget.
    if (!isKeyboardShown_ || text == "\n") {
        resignFirstResponder();
        return;
    }
    withBridge([&](TextWidgetBridge& b) { b.insertText(text); });
}

void GameGLView::deleteBackward() {
    if (!isKeyboardShown_) {
        resignFirstResponder();
        return;
    }
    withBridge([](TextWidgetBridge& b) { b.deleteBackward(); });
}

void GameGLView::setInputText(const std::string& text) {
    if (!isKeyboardShown_) {
        resignFirstResponder();
        return;
    }
    // Unlike insertText, a lone newline here is ignored and the keyboard stays open.
    if (text == "\n") return;
    withBridge([&](TextWidgetBridge& b) { b.setText(text); });
}

// ---- lift above the keyboard

void GameGLView::onKeyboardNotification(const std::string& name, const Notification& n) {
    if (!isFirstResponder()) return;
    auto number = [&n](const char* key) {
        auto it = n.userInfo.find(key);
        // A key that is missing or does not hold a real number counts as 0.
        return it != n.userInfo.end() && it->second.asReal() ? *it->second.asReal() : 0.0;
    };
    const DeviceProfile profile = deviceProfile();
    const bool oldSystem = profile.systemVersionNumber() < 8;
    const bool landscapeLeft = profile.statusBarOrientation == 4;
    if (name == "KeyboardWillHide") {
        scrollViewToY(0, false);
        return;
    }
    // KeyboardWillShow stops here; the lift is computed from the two "Did" notifications, and only
    // while the keyboard counts as shown.
    if ((name != "KeyboardDidShow" && name != "KeyboardDidHide") || !isKeyboardShown_) return;
    const Point keyboardTop = convertFromWindow({static_cast<float>(number("frameX")), static_cast<float>(number("frameY"))});
    const double kbY = keyboardTop.y;
    const double s = profile.shorterSide();
    // Stays 0 when there is no bridge or the widget throws.
    float bottom = 0;
    withBridge([&](TextWidgetBridge& b) { bottom = b.widgetY() + b.widgetHeight(); });
    // A lifted view has a negative y, so this is how far it is up already. The keyboard's top was
    // measured in the view's own coordinates, and adding the lift below makes up for that shift.
    float lift = -frame().y;
    if (oldSystem && lift > 0 && landscapeLeft) lift = -lift;
    const double v = std::min(frame().width, frame().height);
    const float share = bottom / 480.0f;
    // Keyboard height less the room under the field. With s = v = 375, kbY = 200, no lift and
    // bottom = 360 of 480, the share is 0.75: 175 - 93.75 = 81.25, cut to 81. With bottom = 120
    // the result is negative and the view stays down.
    double y = std::trunc(s - kbY + static_cast<double>(lift) - v * (1 - static_cast<double>(share)));
    if (y < 1) {
        y = 0;
    } else if (oldSystem && landscapeLeft) {
        y = -y;
    }
    scrollViewToY(static_cast<float>(y), false);
}

void GameGLView::scrollViewToY(float y, bool isChangeKeyBoard) {
    // The extra 10 goes to a height change that finds the flag set; a call that does not add it
    // sets the flag again.
    if (y >= 1 && isChangeKeyBoard && isFirstChange_) {
        y += 10;
        isFirstChange_ = false;
    } else {
        isFirstChange_ = true;
    }
    // Recorded at once, not when the animation starts, so a height change arriving in between adds
    // to the pending target.
    lastScrollY_ = y;
    // Restarting the timer merges calls less than 0.08 seconds apart into one movement to the last
    // target.
    if (keyboardScrollTimer_) RunLoop::main().cancelTimer(keyboardScrollTimer_);
    keyboardScrollTimer_ = RunLoop::main().addTimer(loopSeconds(0.08), [this] { scrollViewToYEx(); });
}

void GameGLView::scrollViewToYEx() {
    if (keyboardScrollTimer_) RunLoop::main().cancelTimer(keyboardScrollTimer_);
    keyboardScrollTimer_ = 0;
    // A positive lift gets a margin of 15: a target of 81 moves the frame to y = -96. Zero and
    // negative targets are used as they are, so 0 returns the view to its place.
    const float offset = lastScrollY_ > 0 ? lastScrollY_ + 15 : lastScrollY_;
    removeAllAnimations();
    const Rect f = frame();
    animateViews({0.3, 0, AnimationCurve::kEaseInOut}, [&] { setFrame({f.x, -offset, f.width, f.height}); });
}

void GameGLView::scrollViewByAddingY(float y) {
    scrollViewToY(y + lastScrollY_, true);
}

// ---- marked text

void GameGLView::setMarkedText(const std::string& text) {
    if (!isKeyboardShown_) {
        resignFirstResponder();
        return;
    }
    // The marked range counts UTF-16 units, so the text is edited in that form; the same offsets
    // in UTF-8 would cut into multi-byte characters.
    std::u16string whole = bridge_ ? toUtf16(bridge_->currentText()) : std::u16string();
    const std::u16string marked = toUtf16(text);
    const uint64_t loc = markedRange_.location, len = markedRange_.length;
    MarkedRange next;
    // Nothing is marked, or the text has become shorter than the range: the marked text is
    // appended. Example: "ab" with "k" becomes "abk", range {2, 1}; marking "kl" next replaces
    // that one unit and gives "abkl", range {2, 2}.
    if (loc == kNotFound || whole.size() < loc + len) {
        next = {whole.size(), marked.size()};
        whole += marked;
    } else {
        whole.replace(loc, len, marked);
        next = {loc, marked.size()};
    }
    const std::string joined = toUtf8(whole);
    withBridge([&](TextWidgetBridge& b) { b.setText(joined); });
    setMarkedRange(next);
}

void GameGLView::unmarkText() {
    // The text stays in the widget as ordinary text. The old length may remain, since
    // setMarkedText checks the location first.
    if (markedRange_.location != kNotFound) markedRange_.location = kNotFound;
}

// ---- drawing

void GameGLView::draw(DrawList& list, Rect frameInWindow, float alpha) const {
    View::draw(list, frameInWindow, alpha);
    // There is no texture before the first layout, and then only the base view is drawn.
    if (framebuffer_.texture()) {
        list.texture(frameInWindow, framebuffer_.texture(), alpha, true, framebuffer_.usedWidth(),
                     framebuffer_.usedHeight());
    }
}
