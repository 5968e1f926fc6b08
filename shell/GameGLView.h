// The game view: the one view the engine draws on. It owns the framebuffer (a texture the compositor
// shows at the view's frame), creates the engine window and starts the game on its first layout,
// drives one game frame per display refresh, turns touches into pointer events of the input queues,
// and bridges the keyboard to the focused GUI text field or text box, lifting itself so that the
// field stays above the keyboard.
//
// Main thread only. The GL context of the display (or of the test's surface) is current whenever
// the view lays out or draws a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine_util/GameInput.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/TextureFramebuffer.h"
#include "platform/View.h"

class EGLWindow;
namespace gui {
class Widget;
}

// Starts the game over the engine window on the view's first layout (the game object registers its
// render and input handlers on the window).
class GameStarter {
public:
    virtual ~GameStarter() = default;
    virtual void startGame(EGLWindow& window) = 0;
    // Ends the game started over that window; the view calls it before the window goes.
    virtual void stopGame(EGLWindow&) {}
};

// The keyboard bridge to one GUI text field or text box. Its operations may throw gui::Exception.
class TextWidgetBridge {
public:
    virtual ~TextWidgetBridge() = default;
    // The bridge's copy of the widget's text, UTF-8.
    virtual std::string currentText() const = 0;
    // Replaces the bridge's copy and the widget's whole text.
    virtual void setText(const std::string& text) = 0;
    virtual void insertText(const std::string& text) = 0;
    // Removes the last composed character sequence.
    virtual void deleteBackward() = 0;
    // The widget's y plus the y of every parent, and its height, in GUI units (480 high).
    virtual float widgetY() const = 0;
    virtual float widgetHeight() const = 0;
    // Set by the view: told the signed height difference when a bound text box grows or shrinks.
    std::function<void(int64_t difference)> onHeightChanged;
};
using TextWidgetBridgeFactory = std::function<std::unique_ptr<TextWidgetBridge>(gui::Widget* widget)>;

// Set while the game view is the keyboard's first responder.
bool keyboardActive();

class GameGLView : public View {
public:
    // The marked range's location when nothing is marked.
    static constexpr uint64_t kNotFound = static_cast<uint64_t>(INT64_MAX);
    static constexpr float kContentScale = 2.0f;
    static constexpr double kAnimationInterval = 1.0 / 60;

    struct MarkedRange {
        uint64_t location = kNotFound;
        uint64_t length = 0;
        bool operator==(const MarkedRange& o) const { return location == o.location && length == o.length; }
    };

    // A view of frame; null when no OpenGL ES 1.x context is current. starter may be null (the engine
    // window is then made and nobody draws on it).
    static std::shared_ptr<GameGLView> create(Rect frame, std::shared_ptr<GameStarter> starter);
    ~GameGLView() override;

    // The last view whose framebuffer was completed; null when none.
    static GameGLView* shared();
    // How bridges to GUI text widgets are made: over the toolkit's keyboard bridge unless replaced
    // (tests); null restores that.
    static void setBridgeFactory(TextWidgetBridgeFactory factory);

    // Layout (on every layout): a fresh framebuffer; the engine objects on the first; the frame loop.
    void layoutSubviews() override;
    void start();
    void startGameLoop();
    void stopGameLoop();
    // One frame: update with the input queues, then render (nothing in the background).
    void gameLoop();
    void enterBackground();
    void enterForeground();
    bool isAnimating() const { return animating_; }
    bool isInBackground() const { return inBackground_; }

    int backingWidth() const { return backingWidth_; }
    int backingHeight() const { return backingHeight_; }
    EGLWindow* engineWindow() const { return esView_.get(); }
    GameInput* gameInput() const { return gameInput_.get(); }
    const TextureFramebuffer& framebuffer() const { return framebuffer_; }

    // Touches (the rules of the stick on the left and the re-press).
    View* hitTest(Point point) override;
    void touchesBegan(const std::vector<Touch*>& touches) override;
    void touchesMoved(const std::vector<Touch*>& touches) override;
    void touchesEnded(const std::vector<Touch*>& touches) override;
    void touchesCancelled(const std::vector<Touch*>& touches) override;

    // Keyboard.
    void setCurrentGuiInputWidget(gui::Widget* widget);
    void setIMEKeyboardState(int state);
    void releaseCurrentInputWidget();
    bool canBecomeFirstResponder() const override { return enabled_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool acceptsTextInput() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void setMarkedText(const std::string& text) override;
    void unmarkText() override;
    // The whole text to the bridge, unless it is "\n".
    void setInputText(const std::string& text);
    MarkedRange markedRange() const { return markedRange_; }
    void setMarkedRange(MarkedRange range) { markedRange_ = range; }
    bool isKeyboardShown() const { return isKeyboardShown_; }
    TextWidgetBridge* currentInputWidget() const { return bridge_.get(); }

    // The lift above the keyboard.
    void scrollViewToY(float y, bool isChangeKeyBoard);
    void scrollViewToYEx();
    void scrollViewByAddingY(float y);
    float lastScrollY() const { return lastScrollY_; }

    void draw(DrawList& list, Rect frameInWindow, float alpha) const override;

private:
    GameGLView(Rect frame, std::shared_ptr<GameStarter> starter);
    bool createFramebuffer();
    void destroyFramebuffer();
    void initLogic();
    void lowMemoryNotification();
    void onKeyboardNotification(const std::string& name, const Notification& n);
    void pushPointer(Touch* touch, int kind, int pointerId);
    // The stick bookkeeping of a release or cancel.
    void liftFinger(const Touch* touch);
    bool isSwallowed(const Touch* touch) const;
    // True when the touch was swallowed; it is forgotten.
    bool forgetSwallowed(const Touch* touch);
    // Runs a bridge call; a gui::Exception releases the bridge.
    void withBridge(const std::function<void(TextWidgetBridge&)>& call);

    std::shared_ptr<GameStarter> starter_;
    int backingWidth_ = 0;
    int backingHeight_ = 0;
    TextureFramebuffer framebuffer_;
    bool animating_ = false;
    bool initOpenglFrag_ = false;
    bool inBackground_ = false;
    bool enabled_ = true;  // bEAGLViewEnable: set at creation, never cleared
    std::unique_ptr<EGLWindow> esView_;
    std::unique_ptr<GameInput> gameInput_;
    RunLoop::TimerId animationTimer_ = 0;
    uint64_t displayLink_ = 0;

    // Touch rules.
    std::shared_ptr<Touch> stickTouch_;
    bool rePress_ = false;
    int moveCalls_ = 0;
    int phoneX_ = -1;  // the 812-point test, cached on the first move call
    // Fingers whose press only closed the keyboard: their moves and releases are dropped too.
    std::vector<std::shared_ptr<Touch>> swallowed_;

    // Keyboard.
    bool isKeyboardShown_ = false;
    std::unique_ptr<TextWidgetBridge> bridge_;
    MarkedRange markedRange_;
    float lastScrollY_ = 0;
    bool isFirstChange_ = true;
    RunLoop::TimerId keyboardScrollTimer_ = 0;
};

// The text-input hook of the GUI text widgets: binds the shared view to the widget and shows the
// keyboard. The view installs it on its first layout; the text and the restrictions are not used.
void openKeyboardForTextField(gui::Widget* widget);
void openKeyboardForTextField(gui::Widget* widget, const std::string& text, int restrictionA, int restrictionB);

// The game object over the engine window, made on the view's first layout.
std::shared_ptr<GameStarter> mainGameStarter();
