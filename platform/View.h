// The view tree of the stand-in: rectangles in points with alpha, a hidden flag, a tag, a background
// colour, rounded corners, a border, clipping and subviews; property animations of frame and alpha
// with completions; touches and tap recognisers; the first responder and its text input. Image
// views, labels and the window are here too.
//
// Main thread only. Views are made with std::make_shared; a superview holds its subviews, and a
// running animation holds its view until the animation ends. Animations run on the main run loop's
// clock; their completions run in a later turn of that loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/DrawList.h"
#include "platform/RunLoop.h"

class View;
class ViewController;
class Window;

// One finger, the same object from its press to its release (made shared, so views may keep it).
class Touch : public std::enable_shared_from_this<Touch> {
public:
    Touch(View* view, Point windowLocation);
    // The view that the press hit; null once it is gone.
    View* view() const { return view_.lock().get(); }
    Point windowLocation() const { return windowLocation_; }
    void setWindowLocation(Point p) { windowLocation_ = p; }
    // The location in view's coordinates (its own when view is null).
    Point locationIn(const View* view) const;

private:
    std::weak_ptr<View> view_;
    Point windowLocation_;
};

// Calls its action for a tap on its view: a press and a release within the view, the finger moving
// less than kSlop points in between. Of the views under the press, the one nearest the touched view
// that holds an enabled recogniser takes the tap, unless a control (a view that handles its own
// taps) lies nearer; the touched view gets its touches all the same.
class TapGestureRecognizer {
public:
    static constexpr float kSlop = 10;
    explicit TapGestureRecognizer(std::function<void()> action) : action_(std::move(action)) {}
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    void fire() {
        if (action_) action_();
    }

private:
    std::function<void()> action_;
    bool enabled_ = true;
};

enum class AnimationCurve { kEaseInOut, kEaseIn, kEaseOut, kLinear };

struct AnimationOptions {
    double duration = 0.25;  // seconds
    double delay = 0;        // seconds before the change starts
    AnimationCurve curve = AnimationCurve::kEaseInOut;
};

// Runs changes; every frame or alpha it sets animates from the value shown now to the value set.
// completion(finished) runs in a later turn once every animation of the call has ended: finished is
// false when one was removed or replaced first. A call that animates nothing completes in the next
// turn with true.
void animateViews(const AnimationOptions& options, const std::function<void()>& changes,
                  std::function<void(bool finished)> completion = {});

// The eased progress (0..1) of the curve at linear progress t (0..1).
double easeCurve(AnimationCurve curve, double t);

class View : public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Model values: what was set last. Setting frame or alpha inside animateViews animates it;
    // setting it outside ends its running animation (not finished).
    Rect frame() const { return frame_; }
    void setFrame(Rect frame);
    Rect bounds() const { return {0, 0, frame_.width, frame_.height}; }
    float alpha() const { return alpha_; }
    void setAlpha(float alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    Color backgroundColor() const { return background_; }
    void setBackgroundColor(Color c) { background_ = c; }
    bool userInteractionEnabled() const { return interactive_; }
    void setUserInteractionEnabled(bool on) { interactive_ = on; }
    // Layer look: the background and border follow the rounded corners; a view that clips to its
    // bounds shows its subviews only inside its rectangle.
    float cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(float radius) { cornerRadius_ = radius; }
    float borderWidth() const { return borderWidth_; }
    void setBorderWidth(float width) { borderWidth_ = width; }
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color c) { borderColor_ = c; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool on) { clipsToBounds_ = on; }

    // Controls (buttons, text fields) answer their own taps: a tap recogniser of a view above them
    // leaves such a tap to them.
    virtual bool handlesTaps() const { return false; }
    void addGestureRecognizer(std::shared_ptr<TapGestureRecognizer> recognizer);
    void removeGestureRecognizer(const TapGestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<TapGestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // What is shown now: the model values, or the in-between values of running animations.
    Rect presentationFrame() const;
    float presentationAlpha() const;
    bool hasAnimations() const { return !animations_.empty(); }
    // Ends every running animation of the view now (completions get false); shows the model values.
    void removeAllAnimations();

    // Appends child on top of the other subviews, taking it from its old superview first.
    void addSubview(std::shared_ptr<View> child);
    // The same at position index of the subviews (0: below all others).
    void insertSubview(std::shared_ptr<View> child, size_t index);
    void removeFromSuperview();
    void bringSubviewToFront(View* child);
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // This view or the first descendant (depth first, back to front) with the tag; null for none.
    View* viewWithTag(int tag);
    Window* window() const;

    // Between this view's coordinates and the window's, through the model frames.
    Point convertToWindow(Point p) const;
    Point convertFromWindow(Point p) const;

    // The view that takes a touch at point (in this view's coordinates): the front-most visible,
    // interactive subview that contains it, searched depth first, else this view; null when this
    // view is hidden, transparent, not interactive or does not contain the point.
    virtual View* hitTest(Point point);
    virtual void touchesBegan(const std::vector<Touch*>&) {}
    virtual void touchesMoved(const std::vector<Touch*>&) {}
    virtual void touchesEnded(const std::vector<Touch*>&) {}
    virtual void touchesCancelled(const std::vector<Touch*>&) {}

    // First responder: the window sends it typed text and tells it about the keyboard.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // Called once the view has stopped being first responder, however that came about (it resigned,
    // another view took over, or it left the window).
    virtual void didResignFirstResponder() {}
    // Text input of the first responder (the keyboard, or the desktop's composed text).
    virtual bool acceptsTextInput() const { return false; }
    virtual void insertText(const std::string&) {}
    virtual void deleteBackward() {}
    virtual void setMarkedText(const std::string&) {}
    virtual void unmarkText() {}

    // Layout: layoutSubviews runs from layoutIfNeeded (the compositor calls it before drawing a
    // view) when the view is new, its size changed or setNeedsLayout was called.
    void setNeedsLayout() { needsLayout_ = true; }
    void layoutIfNeeded();
    virtual void layoutSubviews() {}

    // Appends what the view itself shows (its background; subclasses more) at frameInWindow with
    // the accumulated alpha. The compositor visits the subviews itself.
    virtual void draw(DrawList& list, Rect frameInWindow, float alpha) const;

private:
    friend void animateViews(const AnimationOptions&, const std::function<void()>&, std::function<void(bool)>);
    struct Transaction;
    struct Animation;
    enum class Property { kFrame, kAlpha };
    // Starts or ends the animation of a property whose model value just changed from shown.
    void propertyChanged(Property property, const Rect& shownFrame, float shownAlpha);
    void endAnimation(size_t index, bool finished);
    void animationDue(uint64_t serial);

    Rect frame_;
    float alpha_ = 1;
    bool hidden_ = false;
    int tag_ = 0;
    Color background_;
    bool interactive_ = true;
    float cornerRadius_ = 0;
    float borderWidth_ = 0;
    Color borderColor_{0, 0, 0, 1};
    bool clipsToBounds_ = false;
    std::vector<std::shared_ptr<TapGestureRecognizer>> recognizers_;
    bool needsLayout_ = true;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<Animation> animations_;
};

class Image;

enum class ContentMode {
    kScaleToFill,     // stretched over the bounds
    kScaleAspectFit,  // as large as fits, its sides in proportion, centred
};

// The rectangle in which a picture of width x height is shown in bounds.
Rect contentRect(ContentMode mode, Rect bounds, float width, float height);

// Shows an image over its bounds (stretched unless told otherwise); nothing without an image.
class ImageView : public View {
public:
    explicit ImageView(Rect frame = {}, std::shared_ptr<const Image> image = nullptr)
        : View(frame), image_(std::move(image)) {}
    const std::shared_ptr<const Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const Image> image) { image_ = std::move(image); }
    ContentMode contentMode() const { return mode_; }
    void setContentMode(ContentMode mode) { mode_ = mode; }
    void draw(DrawList& list, Rect frameInWindow, float alpha) const override;

private:
    std::shared_ptr<const Image> image_;
    ContentMode mode_ = ContentMode::kScaleToFill;
};

// A colour (and optionally a font size) for part of a label's text: start and length count UTF-16
// units, as the platform's attributed texts do.
struct TextColorRange {
    size_t start = 0;
    size_t length = 0;
    Color color;
    float fontSize = 0;  // 0: the label's
};

// A text in the system font, vertically centred in its bounds. The text is drawn as it stands: no
// markup of any kind is read from it.
class Label : public View {
public:
    explicit Label(Rect frame = {}) : View(frame) {}
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    float fontSize() const { return fontSize_; }
    void setFontSize(float size) { fontSize_ = size; }
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment a) { alignment_ = a; }
    // 1: one line; 0: as many lines as the width needs.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines) { lines_ = lines; }
    // A text wider than a one-line label (or taller than a label of several lines) is drawn smaller,
    // down to minimumScaleFactor of the font size (0: any size), so that it fits.
    bool adjustsFontSizeToFitWidth() const { return shrink_; }
    void setAdjustsFontSizeToFitWidth(bool on) { shrink_ = on; }
    float minimumScaleFactor() const { return minimumScale_; }
    void setMinimumScaleFactor(float factor) { minimumScale_ = factor; }
    // The size the text is drawn at.
    float effectiveFontSize() const;
    // Parts of a one-line text in other colours (and sizes) than the text's; ranges outside the
    // text are cut to it. Setting the text keeps them.
    const std::vector<TextColorRange>& colorRanges() const { return ranges_; }
    void setColorRanges(std::vector<TextColorRange> ranges) { ranges_ = std::move(ranges); }
    // The width of the text at the effective font size (its widest line when it has several).
    float textWidth() const;
    void draw(DrawList& list, Rect frameInWindow, float alpha) const override;

private:
    void drawRuns(DrawList& list, Rect frameInWindow, float alpha, float size) const;

    std::string text_;
    float fontSize_ = 17;
    Color textColor_{0, 0, 0, 1};
    TextAlignment alignment_ = TextAlignment::kLeft;
    int lines_ = 1;
    bool shrink_ = false;
    float minimumScale_ = 0;
    std::vector<TextColorRange> ranges_;
};

// The root of a view tree, covering the screen. Sends touches to the views they hit, keeps the first
// responder, and tells the first responder's text view about the keyboard through the notification
// centre: "KeyboardWillShow" and "KeyboardDidShow" when a view that accepts text becomes first
// responder, "KeyboardWillHide" (while it still is) and "KeyboardDidHide" when it resigns. Their
// user info: "duration" (seconds) and the keyboard's end frame in window points "frameX", "frameY",
// "frameWidth", "frameHeight".
class Window : public View {
public:
    explicit Window(Rect frame);
    ~Window() override;

    // The window made key last (null when none or after its end).
    static Window* keyWindow();
    void makeKeyAndVisible();
    bool isKeyWindow() const { return keyWindow() == this; }

    // The controller whose view the window shows. Setting one puts its view in the window in place
    // of the previous root's view (viewWillAppear before, viewDidAppear after), and releases the
    // previous controller (viewWillDisappear first).
    ViewController* rootViewController() const { return root_.get(); }
    void setRootViewController(std::shared_ptr<ViewController> controller);

    View* firstResponder() const { return firstResponder_; }
    // Height in points of the keyboard reported in the notifications (the desktop has none: 0).
    float keyboardHeight() const { return keyboardHeight_; }
    void setKeyboardHeight(float height) { keyboardHeight_ = height; }
    bool isKeyboardShown() const { return keyboardShown_; }

    // Input from the back end: touches by finger number, in window points. A press starts a touch
    // on the view it hits; moves, releases and cancels go to the view that the press hit.
    enum class TouchPhase { kBegan, kMoved, kEnded, kCancelled };
    struct TouchPoint {
        int finger;
        Point location;
    };
    void sendTouches(TouchPhase phase, const std::vector<TouchPoint>& points);
    // The keyboard's calls, handed to the first responder when it accepts text: committed text (the
    // return key sends "\n"), backspace, the text being composed, and the end of a composition.
    void sendText(const std::string& text);
    void sendBackspace();
    void sendMarkedText(const std::string& text);
    void sendUnmarkText();

private:
    friend class View;
    bool setFirstResponder(View* view);
    bool clearFirstResponder(View* view);
    void postKeyboard(const char* name);
    void forgetView(View* view);

    std::shared_ptr<ViewController> root_;
    View* firstResponder_ = nullptr;
    float keyboardHeight_ = 0;
    bool keyboardShown_ = false;
    struct ActiveTouch {
        int finger;
        std::shared_ptr<Touch> touch;
        Point start;
        // The recogniser that would take this touch as a tap, chosen at the press (one attached
        // later never sees it), and the view it is attached to.
        std::weak_ptr<TapGestureRecognizer> recognizer;
        std::weak_ptr<View> recognizerView;
    };
    // Chooses the recogniser of a press on touched.
    static void chooseRecognizer(ActiveTouch& touch, View* touched);
    // Fires the touch's recogniser for a tap ended at (window point), when it still applies.
    void recognizeTap(const ActiveTouch& touch, Point at);
    std::vector<ActiveTouch> touches_;
};
