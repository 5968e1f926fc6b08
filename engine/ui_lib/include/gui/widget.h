#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "gui/color.h"
#include "gui/events.h"
#include "gui/listeners.h"
#include "gui/rectangle.h"

namespace gui {

class Animation;
class FocusHandler;
class Font;
class Graphics;

// Base of every GUI element: geometry relative to the parent, colours, focus, listeners, press state,
// view factors and a tween.
class Widget {
public:
    using MouseListenerList = std::list<MouseListener*>;
    using KeyListenerList = std::list<KeyListener*>;
    using FocusListenerList = std::list<FocusListener*>;

    struct Align {
        int x = 0;
        int y = 0;
        int kind = 0;
    };

    // Touch kinds reported by distributeTouchEvent.
    enum TouchKind { TOUCH_PRESS = 0, TOUCH_RELEASE = 1, TOUCH_DRAG = 2, TOUCH_SLIDE = 3 };
    // Widget-event kinds of distributeAnimationEvent.
    enum AnimationKind { ANIMATION_TWEEN_DONE = 1, ANIMATION_ICON_DONE = 2 };
    // Pointer and widget may move this far (whole pixels) during a press that still counts as a click.
    static constexpr int kClickSlop = 10;

    Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;
    virtual ~Widget();

    virtual void draw(Graphics* graphics) = 0;
    // Decorations: frame, icons, corner grip. The base draws nothing yet.
    virtual void drawIcon(Graphics* graphics, int offset) {}
    virtual void drawFrame(Graphics* graphics) {}
    virtual void logic() {}
    virtual void updateIconAnimation() {}
    virtual Widget* getParent() const { return parent_; }

    virtual void setWidth(int width);
    virtual int getWidth() const { return static_cast<int>(dimension_.width); }
    virtual void setHeight(int height);
    virtual int getHeight() const { return static_cast<int>(dimension_.height); }
    virtual void setSize(int width, int height);
    virtual void setX(int x);
    virtual int getX() const { return static_cast<int>(dimension_.x); }
    virtual void setY(int y);
    virtual int getY() const { return static_cast<int>(dimension_.y); }
    virtual int getUserValue() const { return userValue_; }
    virtual void setUserValue(int value) { userValue_ = value; }
    virtual void setPosition(int x, int y);
    virtual void setDimension(const Rectangle& dimension);
    virtual const Rectangle& getDimension() const { return dimension_; }
    virtual void setFocusable(bool focusable);
    virtual bool isFocusable() const;
    virtual bool isFocused() const;
    virtual void setBaseColor(const Color& color) { baseColor_ = color; }
    virtual const Color& getBaseColor() const { return baseColor_; }
    virtual void setForegroundColor(const Color& color) { foregroundColor_ = color; }
    virtual const Color& getForegroundColor() const { return foregroundColor_; }
    virtual void setBackgroundColor(const Color& color) { backgroundColor_ = color; }
    virtual const Color& getBackgroundColor() const { return backgroundColor_; }
    virtual void setSelectionColor(const Color& color) { selectionColor_ = color; }
    virtual const Color& getSelectionColor() const { return selectionColor_; }
    virtual void setFrameColor(const Color& color) { frameColor_ = color; }
    virtual const Color& getFrameColor() const { return frameColor_; }
    virtual void requestFocus();
    virtual void requestMoveToTop();
    virtual void requestMoveToBottom();
    virtual void _setFocusHandler(FocusHandler* focusHandler);
    virtual FocusHandler* _getFocusHandler() const { return focusHandler_; }
    virtual void getAbsolutePosition(int& x, int& y) const;
    virtual void _setParent(Widget* parent) { parent_ = parent; }
    virtual void fontChanged() {}
    virtual void requestModalFocus();
    virtual void requestModalMouseInputFocus();
    virtual void releaseModalFocus();
    virtual void releaseModalMouseInputFocus();
    virtual bool isModalFocused() const;
    virtual bool isModalMouseInputFocused() const;
    virtual Widget* getWidgetAt(int x, int y) { return nullptr; }
    virtual MouseListenerList& _getMouseListeners() { return mouseListeners_; }
    virtual KeyListenerList& _getKeyListeners() { return keyListeners_; }
    virtual FocusListenerList& _getFocusListeners() { return focusListeners_; }
    virtual Rectangle getChildrenArea() { return Rectangle(); }
    virtual FocusHandler* _getInternalFocusHandler() const { return internalFocusHandler_; }
    virtual void moveToTop(Widget* widget) {}
    virtual void moveUp(Widget* widget) {}
    virtual void moveToBottom(Widget* widget) {}
    virtual void moveDown(Widget* widget) {}
    virtual void focusNext() {}
    virtual void focusPrevious() {}
    virtual void showWidgetPart(Widget* widget, Rectangle area) {}
    virtual void showPart(Rectangle area);
    virtual void setCaption(const std::string& caption) { caption_ = caption; }
    virtual void setCaptionWrap(bool wrap, int width);
    virtual bool isCaptionWrap() const { return captionWrap_; }
    virtual int getCaptionWrapWidth() const { return captionWrapWidth_; }
    virtual void setCaptionWithY(int offset) {}
    virtual const std::string& getCaption() const { return caption_; }
    virtual void adjustSize() {}
    virtual void setWidgetType(const std::string& type) { widgetType_ = type; }
    virtual const std::string& getWidgetType() const { return widgetType_; }
    virtual void setExtraRect(float x, float y, float width, float height);
    virtual void drawCornerGrip(Graphics* graphics) {}
    virtual const Rectangle& getExtraRect() const { return extraRect_; }
    // Kind 0 centre at the absolute position, 1 at its top-right corner, 2 at its middle, else (cx, cy).
    virtual void setViewFactor(int kind, float scaleX, float scaleY, float centreX, float centreY);
    virtual void setViewFactors(const ViewFactors* factors);
    virtual void setDrawFactors(const ViewFactors* factors);
    virtual void updateDrawFactors();
    virtual void setTouchScale(float x, float y, unsigned flag);
    virtual unsigned getCornerRadius() const { return cornerRadius_; }
    virtual void setCornerRadius(unsigned radius) { cornerRadius_ = radius; }
    virtual void setAlign(int x, int y, int kind);
    virtual void setAlignment(int x, int y, int kind);
    virtual void adjustAlignment() {}
    virtual bool getAdjustAlignment() const { return adjustAlignment_; }
    virtual void setAdjustAlignment(bool adjust);
    virtual void adjustVerAlignment() {}
    virtual bool getAdjustVerAlignment() const { return adjustVerAlignment_; }
    virtual void setAdjustVerAlignment(bool adjust);
    virtual void setOpaque(bool opaque) {}
    virtual bool isOpaque() const { return true; }
    virtual void setAnimation(int kind, int fps, float a, float b, float c, float d, float e);
    virtual Animation* getAnimation() const { return animation_.get(); }
    virtual bool showAnimation();
    virtual void handlePress(const MouseEvent& event);
    virtual void handleRelease(const MouseEvent& event);
    virtual bool isClick(const MouseEvent& event);
    virtual void hook() {}
    virtual void setActionTimeInterval(unsigned milliseconds) { actionTimeInterval_ = milliseconds; }

    void addMouseListener(MouseListener* listener);
    void removeMouseListener(MouseListener* listener);
    void addKeyListener(KeyListener* listener);
    void removeKeyListener(KeyListener* listener);
    void addActionListener(ActionListener* listener);
    void removeActionListener(ActionListener* listener);
    void addDeathListener(DeathListener* listener);
    void removeDeathListener(DeathListener* listener);
    void addFocusListener(FocusListener* listener);
    void removeFocusListener(FocusListener* listener);
    void addWidgetListener(WidgetListener* listener);
    void removeWidgetListener(WidgetListener* listener);
    void addMouseEventListener(MouseEventListener* listener);
    void removeMouseEventListener(MouseEventListener* listener);
    const std::list<ActionListener*>& getActionListeners() const { return actionListeners_; }
    const std::list<DeathListener*>& getDeathListeners() const { return deathListeners_; }
    const std::list<WidgetListener*>& getWidgetListeners() const { return widgetListeners_; }
    const std::list<MouseEventListener*>& getMouseEventListeners() const { return mouseEventListeners_; }

    void setFrameSize(unsigned size) { frameSize_ = size; }
    unsigned getFrameSize() const { return frameSize_; }
    void setActionEventId(const std::string& id) { actionEventId_ = id; }
    const std::string& getActionEventId() const { return actionEventId_; }
    void setId(const std::string& id) { id_ = id; }
    const std::string& getId() const { return id_; }
    void setVisible(bool visible);
    bool isVisible() const;
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_ && isVisible(); }
    void setTabInEnabled(bool enabled) { tabIn_ = enabled; }
    bool isTabInEnabled() const { return tabIn_; }
    void setTabOutEnabled(bool enabled) { tabOut_ = enabled; }
    bool isTabOutEnabled() const { return tabOut_; }
    void setInternalFocusHandler(FocusHandler* focusHandler) { internalFocusHandler_ = focusHandler; }

    // The own font, else the global font, else the fallback font; never none.
    Font* getFont() const;
    void setFont(Font* font, bool owned);
    static void setGlobalFont(Font* font);
    static Font* getGlobalFont();
    static bool widgetExists(const Widget* widget);
    static size_t liveWidgetCount();
    // Count of widget destructions so far: a walk that saw no change need not look widgets up again.
    static uint64_t destructionCount();

    const Align& getAlign() const { return align_; }
    float getTouchScaleX() const { return touchScaleX_; }
    float getTouchScaleY() const { return touchScaleY_; }
    bool isTouchScaling() const { return touchScaling_ != 0; }
    const ViewFactors* getViewFactors() const { return viewFactors_.get(); }
    const ViewFactors* getDrawFactors() const { return drawFactors_.get(); }
    // Press feedback scale now applied on top of the own scale (1 when the widget is not pressed).
    float getPressFeedbackX() const { return pressFeedbackX_; }
    float getPressFeedbackY() const { return pressFeedbackY_; }
    bool isClickable() const { return clickable_; }
    bool isPressMayClick() const { return pressMayClick_; }
    void setPressMayClick(bool mayClick) { pressMayClick_ = mayClick; }
    bool hasActionListenerInChain() const;

    void distributeActionEvent();
    void distributeTouchEvent(const MouseEvent& event, int kind, bool pointerInside);
    void distributeAnimationEvent(int kind);
    void distributeTextChangedEvent();
    void distributeScrollLimitEvent(int kind);
    // A release more than kClickSlop pixels from its press in x or y goes to the mouse-event listeners as
    // a slide: type 3, x and y the distances, the time between the two as its time stamp.
    void distributeSlideEvent(const MouseEvent& press, const MouseEvent& release, bool pointerInside);

protected:
    // Press feedback: grow by the touch scale about the middle. Saves the own factors on the first
    // application of a press so that the release restores them exactly.
    void applyPressFeedback();
    // Restores the own factors saved by the first feedback of the press; nothing when none is applied.
    void endPressFeedback();
    void distributeWidgetEvent(void (WidgetListener::*operation)(const WidgetEvent&), int kind);

    std::list<MouseListener*> mouseListeners_;
    std::list<KeyListener*> keyListeners_;
    std::list<ActionListener*> actionListeners_;
    std::list<DeathListener*> deathListeners_;
    std::list<FocusListener*> focusListeners_;
    std::list<WidgetListener*> widgetListeners_;
    std::list<MouseEventListener*> mouseEventListeners_;
    Color foregroundColor_{0x000000u, 255};
    Color backgroundColor_{0xFFFFFFu, 255};
    Color baseColor_{0x808090u, 255};
    Color selectionColor_{0xC3D9FFu, 255};
    Color frameColor_{0x808090u, 255};
    FocusHandler* focusHandler_ = nullptr;
    FocusHandler* internalFocusHandler_ = nullptr;
    Widget* parent_ = nullptr;
    Rectangle dimension_;
    unsigned frameSize_ = 0;
    std::string actionEventId_;
    bool focusable_ = false;
    bool visible_ = true;
    bool tabIn_ = true;
    bool tabOut_ = true;
    bool enabled_ = true;
    std::string id_;
    Font* font_ = nullptr;
    bool fontOwned_ = false;
    std::string caption_;
    std::string widgetType_;
    Rectangle extraRect_;
    unsigned cornerRadius_ = 0;
    bool adjustAlignment_ = false;
    bool adjustVerAlignment_ = false;
    int pressPositionX_ = 0;
    int pressPositionY_ = 0;
    int pressPointX_ = 0;
    int pressPointY_ = 0;
    bool clickable_ = true;
    unsigned actionTimeInterval_ = 0;
    uint32_t lastActionTime_ = 0;
    std::unique_ptr<Animation> animation_;
    Align align_;
    bool pressMayClick_ = true;
    float touchScaleX_ = 1;
    float touchScaleY_ = 1;
    float touchScaling_ = 0;
    std::unique_ptr<ViewFactors> viewFactors_;
    std::unique_ptr<ViewFactors> drawFactors_;
    bool captionWrap_ = false;
    int captionWrapWidth_ = 0;
    int userValue_ = 0;
    std::optional<ViewFactors> factorsBeforePress_;
    float pressFeedbackX_ = 1;
    float pressFeedbackY_ = 1;
};

// Whether a widget seen at the start of a walk still exists; looks it up only once some widget has
// been destroyed since the check was made.
class WidgetLiveCheck {
public:
    bool operator()(const Widget* widget) const {
        return destroyed_ == Widget::destructionCount() || Widget::widgetExists(widget);
    }

private:
    uint64_t destroyed_ = Widget::destructionCount();
};

}  // namespace gui
