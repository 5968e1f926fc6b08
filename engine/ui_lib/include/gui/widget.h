#pragma once
// The base of every widget: dimension, colours, font, listeners, focus, view factors and tweens, and
// the registry of live widgets. Game thread only: widgets are made, drawn and deleted by the frame.

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/color.h"
#include "gui/events.h"
#include "gui/image.h"
#include "gui/listeners.h"
#include "gui/rectangle.h"

namespace gui {

class Animation;
class BasicContainer;
class FocusHandler;
class Font;
class Graphics;

// Base of every GUI element: geometry relative to the parent, colours, focus, listeners, press state,
// view factors, a tween, and the decorations: a frame, image layers (the first one maybe drawn as a tiled
// nine-grid), a static icon and an animated icon. Main thread only.
//
// Images given to a widget as owned are deleted by it when nothing of it shows them any longer; shared
// images (the image cache's) are held by a share, owned or not, so that clearing the cache frees nothing
// a widget still draws. Unowned images that are not shared stay with the caller.
class Widget {
public:
    // One image layer. Colour and angle are kept for the scripts and the cloner, not used in drawing.
    struct WidgetImage {
        Image* image = nullptr;
        int flip = 0;  // 1 horizontal, 2 vertical, 3 both
        Color color{0, 0, 0, 255};
        int x = 0;
        int y = 0;
        float scaleX = 1;  // used when the layer is drawn as a nine-grid
        float scaleY = 1;
        float angle = 0;
    };

    // The animated icon.
    struct AnimIcon {
        Image* image = nullptr;  // an image over an animation excerpt
        int loops = -1;          // passes still to play; -1 or 0: endless
        bool drawAbove = false;  // drawn after the static icon
        bool unclipped = true;
        bool owned = false;
        int endFrame = -1;  // when the loops run out: -2 last frame, -1 hide, n >= 0 frame n
        int stopped = 0;
        bool hidden = false;
        bool useRect = false;
        int rectX = 0, rectY = 0, rectWidth = 0, rectHeight = 0;
    };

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
    // The animated icon (below or above) and the static icon centred, both moved by offset.
    virtual void drawIcon(Graphics* graphics, int offset);
    // The frame around the widget, relative to its outer top-left corner, in the frame colour.
    virtual void drawFrame(Graphics* graphics);
    virtual void logic() {}
    // The widget as a container, or null: walks over the tree ask this of every widget, and it costs far
    // less than a dynamic cast.
    virtual BasicContainer* asBasicContainer() { return nullptr; }
    // Advances the animated icon; counts its passes and stops or hides it when they run out.
    virtual void updateIconAnimation();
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
    virtual void _setParent(Widget* parent) {
        parent_ = parent;
        noteTreeChange();
    }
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
    // Five short white diagonals in the bottom-right corner of the children area.
    virtual void drawCornerGrip(Graphics* graphics);
    virtual const Rectangle& getExtraRect() const { return extraRect_; }
    // Kind 0 centre at the absolute position, 1 at its top-right corner, 2 at its middle, else (cx, cy).
    virtual void setViewFactor(int kind, float scaleX, float scaleY, float centreX, float centreY);
    virtual void setViewFactors(const ViewFactors* factors);
    virtual void setDrawFactors(const ViewFactors* factors);
    virtual void updateDrawFactors();
    virtual void setTouchScale(float x, float y, unsigned flag);

    // Image layers. The draw-image-layers flag becomes show; the image layers then replace the plain look.
    // addImageByName loads the name as an owned image; false when show is false or nothing loads.
    virtual bool addImageByName(bool show, const std::string& name, int flip, const Color& color, int x,
                                int y, float scaleX, float scaleY, float angle);
    // False, and the image is not taken, when show is false or there is no image.
    virtual bool addImage(bool show, Image* image, bool owned, int flip, const Color& color, int x,
                          float scaleX, float scaleY, float angle, int y);
    virtual bool addImage(bool show, const WidgetImage& layer, bool owned);
    // The layer at index shows the loaded (owned) image; nothing when nothing loads or there is no layer.
    virtual void replaceImageByName(const std::string& name, int index);
    // The layer at index shows image; an image excerpt takes a non-zero angle and a scale other than -1.
    virtual void replaceImage(Image* image, int index, bool owned, int angle, float scale);
    // The first layer showing image gets the flip code, the colour; by name: the first whose image has the
    // same name as image.
    virtual void setImageMode(Image* image, int flip);
    virtual void setImageColor(Image* image, const Color& color);
    virtual void setImageColorByName(Image* image, const Color& color);
    virtual const std::vector<WidgetImage>& getImages() const { return images_; }
    // Swap the first layer showing image (not the first, not the last layer) with the one before (after).
    virtual void moveImageUp(Image* image);
    virtual void moveImageDown(Image* image);
    // Removes the first layer showing image (by name: whose image has image's name). The widget's image of
    // the removed layer is deleted with deleteIt, else handed back to the caller; an image that another
    // layer or an icon still shows stays with the widget.
    virtual void removeImage(Image* image, bool deleteIt);
    virtual void removeImageByName(Image* image, bool deleteIt);
    // Removes the layer at index; returns its image when the image still exists and is not the widget's
    // (handed back when the widget owned it and deleteIt is false), else null.
    virtual Image* removeImageAt(int index, bool deleteIt);
    // Removes every layer and switches the image layers off; the widget's layer images are deleted with
    // deleteIt, else handed back (the caller must then own them).
    virtual void clearImages(bool deleteIt);
    virtual unsigned getCornerRadius() const { return cornerRadius_; }
    virtual void setCornerRadius(unsigned radius) { cornerRadius_ = radius; }
    // Nine-grid: left, top, centre width, centre height of the first layer's image, in image pixels.
    virtual void setNineGrid(const Rectangle& grid) { nineGrid_ = grid; }
    virtual const Rectangle& getNineGrid() const { return nineGrid_; }
    virtual const Rectangle& getNineGridImageRect() const { return nineGridImageRect_; }
    virtual void setNineGridLeft(int left) { nineGrid_.x = static_cast<float>(left); }
    virtual void setNineGridTop(int top) { nineGrid_.y = static_cast<float>(top); }
    virtual void setNineGridCenterWidth(int width) { nineGrid_.width = static_cast<float>(width); }
    virtual void setNineGridCenterHeight(int height) { nineGrid_.height = static_cast<float>(height); }
    // drawImageNineGrid with the widget's nine-grid; the result is kept (isNineGridDrawn).
    virtual bool drawNineGrid(Graphics* graphics, const WidgetImage& layer, int x, int y, float scaleX,
                              float scaleY);
    // The layer's image sliced into nine pieces over the widget's size, centre and edges tiled; false (and
    // nothing drawn) when neither direction can be sliced. Whole image pixels only; a bounded number of
    // pieces per call.
    virtual bool drawImageNineGrid(Graphics* graphics, const WidgetImage& layer, const Rectangle& grid, int x,
                                   int y, float scaleX, float scaleY);
    virtual bool isNineGridDrawn() const { return nineGridDrawn_; }
    // Icons. By extension: ".dt1" becomes the animated icon, ".dt0" or ".png" the static icon (owned, even
    // when the load gives none); other names change nothing.
    virtual void setIcon(const std::string& name);
    // False (outputs untouched) without an animated icon image.
    virtual bool getIconAnimation(int& loops, bool& drawAbove, bool& unclipped, int& endFrame,
                                  int& iconAlignment) const;
    // Only with an animated icon image; loops <= 0 store end frame -1.
    virtual void setIconAnimation(int loops, bool drawAbove, bool unclipped, bool useRect, int rx, int ry,
                                  int rw, int rh, int endFrame, int iconAlignment);
    // None removes both icons; an animation image becomes the animated icon, a still image the static icon.
    virtual void setIconImage(Image* image, bool owned, int angle, float scale);
    virtual Image* getIcon() const { return icon_; }
    virtual const AnimIcon& getIconAnimationRecord() const { return animIcon_; }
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
    // 'h' 1, 'v' 2, '~' 3, anything else 0, stored on the static icon as its flip code.
    virtual void setIconFlip(char flip);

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
    void setId(const std::string& id) {
        id_ = id;
        noteTreeChange();
    }
    const std::string& getId() const { return id_; }
    void setVisible(bool visible);
    bool isVisible() const;
    // The widget's own visibility and focusability flags, whatever its ancestors and enabling say.
    bool getOwnVisible() const { return visible_; }
    bool getOwnFocusable() const { return focusable_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_ && isVisible(); }
    void setTabInEnabled(bool enabled) { tabIn_ = enabled; }
    bool isTabInEnabled() const { return tabIn_; }
    void setTabOutEnabled(bool enabled) { tabOut_ = enabled; }
    bool isTabOutEnabled() const { return tabOut_; }
    void setInternalFocusHandler(FocusHandler* focusHandler) { internalFocusHandler_ = focusHandler; }

    // The own font, else the global font, else the fallback font; never none.
    Font* getFont() const;
    // The widget's own font; null when it uses the global or the fallback font.
    Font* getOwnFont() const { return font_; }
    void setFont(Font* font, bool owned);
    static void setGlobalFont(Font* font);
    static Font* getGlobalFont();
    static bool widgetExists(const Widget* widget);
    static size_t liveWidgetCount();
    // Count of widget destructions so far: a walk that saw no change need not look widgets up again.
    static uint64_t destructionCount();
    // Changes whenever a widget's id or parent changes, children change places, a tabbed area's tabs
    // change or a widget is destroyed: a search by id made at one value holds while the value stays.
    static uint64_t treeRevision();
    static void noteTreeChange();

    bool isDrawImageLayers() const { return drawImageLayers_; }
    bool isIconOwned() const { return iconOwned_; }
    int getIconAlignment() const { return iconAlignment_; }
    // Layer n as a background: its image's area becomes the nine-grid image rectangle, then the nine-grid is
    // tried at the offset with the layer's scales; when that draws nothing the image is drawn flipped at the
    // layer's position plus the offset. Nothing for a missing layer.
    void drawLayer(Graphics* graphics, size_t index, int offsetX = 0, int offsetY = 0);
    // Layer n drawn flipped at its position plus (x, y), unscaled.
    void drawLayerPlain(Graphics* graphics, size_t index, int x, int y);
    // With the image layers on and at least one layer: layer 0 as the background, every further layer
    // plainly over it; false (nothing drawn) otherwise.
    bool drawImageBackground(Graphics* graphics);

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

    // The widget's holds on its images: an owned image joins (once), a shared one is shared, owned or not;
    // an unowned one that nobody shares is left alone.
    void holdImage(Image* image, bool owned);
    bool holdsImage(const Image* image) const;
    // Whether a layer or an icon shows the image.
    bool showsImage(const Image* image) const;
    // Called once a layer or icon stopped showing image: when the widget holds it and shows it nowhere else,
    // the hold goes (deleting the image with deleteIt, else handing it back). Returns the image when it still
    // exists and is not the widget's, else null.
    Image* letGoImage(Image* image, bool deleteIt);
    // Drops the animated icon (its image let go) and returns the record to its defaults.
    void releaseAnimIcon();
    void drawAnimIcon(Graphics* graphics, int offset);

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
    bool drawImageLayers_ = false;
    std::vector<WidgetImage> images_;
    std::vector<ImageHold> heldImages_;
    Rectangle nineGrid_;
    Rectangle nineGridImageRect_;
    bool nineGridDrawn_ = false;
    Image* icon_ = nullptr;
    bool iconOwned_ = false;
    AnimIcon animIcon_;
    int iconAlignment_ = 2;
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
