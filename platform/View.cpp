// Views, their animations, image views, labels and the window.
//
// Sections: easing; animation bookkeeping; view properties and tree; touches and responders;
// drawing; window.
#include "platform/View.h"

#include <algorithm>
#include <cmath>

#include "platform/Image.h"
#include "platform/NotificationCenter.h"
#include "platform/TextRenderer.h"
#include "platform/TextUnits.h"
#include "platform/ViewController.h"

// ---- easing

namespace {

// A cubic Bezier timing curve from (0, 0) to (1, 1) with control points (x1, y1) and (x2, y2).
double bezier(double x1, double y1, double x2, double y2, double t) {
    // One coordinate of the curve at parameter s. The end points are 0 and 1, so the first Bezier
    // term vanishes and the last is plain s * s * s.
    auto coordinate = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    // The curve gives x and y by s, but time is x, so s is searched for first and then put into y.
    // Forty halvings leave an interval of 2^-40. For ease-in-out at t = 0.5 the search settles at
    // s = 0.5, where y is 0.375 + 0.125 = 0.5.
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 40; ++i) {  // bisection on x, which grows with s
        s = (lo + hi) / 2;
        if (coordinate(x1, x2, s) < t) {
            lo = s;
        } else {
            hi = s;
        }
    }
    return coordinate(y1, y2, (lo + hi) / 2);
}

}  // namespace

double easeCurve(AnimationCurve curve, double t) {
    // Written as a negation so that NaN also gives 0. Negative times occur while an animation
    // waits out its delay, and they keep the starting value.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    switch (curve) {
        case AnimationCurve::kLinear:
            return t;
        case AnimationCurve::kEaseIn:
            return bezier(0.42, 0, 1, 1, t);
        case AnimationCurve::kEaseOut:
            return bezier(0, 0, 0.58, 1, t);
        case AnimationCurve::kEaseInOut:
            return bezier(0.42, 0, 0.58, 1, t);
    }
    return t;
}

// ---- animation bookkeeping

struct View::Transaction {
    // What the animations of one animateViews call share. pending counts those not yet ended, and
    // finished turns false for good once one of them is cut short; endAnimation hands it to
    // completion.
    std::function<void(bool)> completion;
    int pending = 0;
    bool finished = true;
};

// One running change of one property. The view already holds the target value, so just the start
// is kept here: fromFrame matters for kFrame and fromAlpha for kAlpha. serial identifies the entry
// to its timer, since its index shifts when others are erased.
struct View::Animation {
    Property property;
    Rect fromFrame;
    float fromAlpha;
    LoopTime begin;
    LoopDuration duration;
    AnimationCurve curve;
    std::shared_ptr<Transaction> transaction;
    RunLoop* loop;
    RunLoop::TimerId timer;
    uint64_t serial;
};

namespace {

// Lives on the stack of animateViews while the changes run. propertyChanged reads the options from
// it and counts in animations how many changes were really animated.
struct Recording {
    AnimationOptions options;
    std::shared_ptr<void> transaction;  // View::Transaction, private to View
    int animations = 0;
};

// The innermost animateViews call whose changes are running; null outside such a call, and then
// property changes show at once.
Recording* g_recording = nullptr;
uint64_t g_nextSerial = 1;
// Windows from construction to destruction, not owned. View code walks this list to clear first
// responders that point at a removed or dying view.
std::vector<Window*> g_windows;
Window* g_keyWindow = nullptr;

// True when view is ancestor or lies under it.
bool isWithin(const View* view, const View* ancestor) {
    for (const View* v = view; v; v = v->superview()) {
        if (v == ancestor) return true;
    }
    return false;
}

// A reference that keeps a view alive while its handlers run (none for a view not made shared).
std::shared_ptr<View> holdView(View* view) {
    if (std::shared_ptr<View> held = view->weak_from_this().lock()) return held;
    // Aliasing an empty shared_ptr gives a non-null pointer without ownership, so callers can use
    // and compare it like an owning one.
    return std::shared_ptr<View>(std::shared_ptr<View>(), view);
}

float lerp(float a, float b, double p) {
    return static_cast<float>(a + (b - a) * p);
}

}  // namespace

void animateViews(const AnimationOptions& options, const std::function<void()>& changes,
                  std::function<void(bool finished)> completion) {
    auto transaction = std::make_shared<View::Transaction>();
    transaction->completion = std::move(completion);
    Recording recording{options, transaction, 0};
    // Saved and put back so that a nested animateViews uses its own options, after which the outer
    // call goes on recording with its own.
    Recording* outer = g_recording;
    g_recording = &recording;
    if (changes) changes();
    g_recording = outer;
    // Without an animation nothing would ever bring pending to zero, so endAnimation could not
    // report the end. This happens when changes is empty, touches no animated property or changes
    // only views that are not shared.
    if (recording.animations == 0 && transaction->completion) {
        RunLoop::main().addTimer(LoopDuration::zero(), [transaction] { transaction->completion(true); });
    }
}

// Called after the new value has been stored, with the value that was on screen before. A running
// animation of the same property is ended as unfinished, so there is at most one per property.
// Inside an animateViews call a new one then starts from the shown value, so a redirected view
// moves on from where it is instead of jumping.
void View::propertyChanged(Property property, const Rect& shownFrame, float shownAlpha) {
    for (size_t i = 0; i < animations_.size(); ++i) {
        if (animations_[i].property == property) {
            endAnimation(i, false);
            break;
        }
    }
    if (!g_recording) return;
    std::shared_ptr<View> self = weak_from_this().lock();
    if (!self) return;  // not shared: shown at once
    const AnimationOptions& o = g_recording->options;
    auto transaction = std::static_pointer_cast<Transaction>(g_recording->transaction);
    RunLoop& loop = RunLoop::main();
    const uint64_t serial = g_nextSerial++;
    const LoopDuration delay = loopSeconds(o.delay);
    const LoopDuration duration = loopSeconds(o.duration);
    Animation a{property, shownFrame, shownAlpha, loop.now() + delay, duration, o.curve, transaction, &loop, 0, serial};
    // The timer holds the view, so animationDue cannot run on a freed one. It carries the serial
    // because the entry's index may have changed by then.
    a.timer = loop.addTimer(delay + duration, [self, serial] { self->animationDue(serial); });
    ++transaction->pending;
    ++g_recording->animations;
    animations_.push_back(std::move(a));
}

void View::endAnimation(size_t index, bool finished) {
    // Moved out before the erase, because the timer id and the transaction are still needed
    // afterwards.
    Animation a = std::move(animations_[index]);
    animations_.erase(animations_.begin() + static_cast<std::ptrdiff_t>(index));
    a.loop->cancelTimer(a.timer);
    std::shared_ptr<Transaction> t = a.transaction;
    // One interrupted animation marks the whole transaction. With two animations, one replaced and
    // one run to its end, pending goes 2, 1, 0 and completion receives false.
    t->finished = t->finished && finished;
    if (--t->pending == 0 && t->completion) {
        a.loop->addTimer(LoopDuration::zero(), [t] { t->completion(t->finished); });
    }
}

void View::animationDue(uint64_t serial) {
    for (size_t i = 0; i < animations_.size(); ++i) {
        if (animations_[i].serial == serial) {
            // Zeroed so that endAnimation does not hand cancelTimer the id of the timer that is
            // calling right now.
            animations_[i].timer = 0;  // it is running now
            endAnimation(i, true);
            return;
        }
    }
}

// Ends them from the back, so no index shifts, and reports each as unfinished. The properties
// already hold their targets, so the view shows these from now on.
void View::removeAllAnimations() {
    while (!animations_.empty()) endAnimation(animations_.size() - 1, false);
}

// The frame to show now. frame_ is the target from the moment it is set, so the shown frame lies
// between fromFrame and frame_. With a zero duration the division is avoided: the start is shown
// until the delay is over, then the target.
Rect View::presentationFrame() const {
    for (const Animation& a : animations_) {
        if (a.property != Property::kFrame) continue;
        const double t = a.duration.count() > 0
                             ? static_cast<double>((a.loop->now() - a.begin).count()) / a.duration.count()
                             : (a.loop->now() >= a.begin ? 1 : 0);
        const double p = easeCurve(a.curve, t);
        return {lerp(a.fromFrame.x, frame_.x, p), lerp(a.fromFrame.y, frame_.y, p),
                lerp(a.fromFrame.width, frame_.width, p), lerp(a.fromFrame.height, frame_.height, p)};
    }
    return frame_;
}

// The counterpart of presentationFrame for alpha, with the same handling of delay and zero
// duration.
float View::presentationAlpha() const {
    for (const Animation& a : animations_) {
        if (a.property != Property::kAlpha) continue;
        const double t = a.duration.count() > 0
                             ? static_cast<double>((a.loop->now() - a.begin).count()) / a.duration.count()
                             : (a.loop->now() >= a.begin ? 1 : 0);
        return lerp(a.fromAlpha, alpha_, easeCurve(a.curve, t));
    }
    return alpha_;
}

// ---- view properties and tree

View::View(Rect frame) : frame_(frame) {}

View::~View() {
    // firstResponder_ is a plain pointer, so each window has to drop this view before it is gone.
    for (Window* w : g_windows) w->forgetView(this);
    // Children can outlive their parent through other owners; their plain pointer back would
    // dangle.
    for (auto& child : subviews_) child->superview_ = nullptr;
}

void View::setFrame(Rect frame) {
    // Taken before frame_ changes, since presentationFrame works from the current target.
    const Rect shown = presentationFrame();
    // Moving a view does not disturb its children, whose frames are relative to it, so only a new
    // size asks for layout.
    if (frame.width != frame_.width || frame.height != frame_.height) needsLayout_ = true;
    frame_ = frame;
    propertyChanged(Property::kFrame, shown, 0);
}

void View::setAlpha(float alpha) {
    const float shown = presentationAlpha();
    alpha_ = std::clamp(alpha, 0.0f, 1.0f);
    propertyChanged(Property::kAlpha, {}, shown);
}

void View::addSubview(std::shared_ptr<View> child) {
    insertSubview(std::move(child), subviews_.size());
}

void View::insertSubview(std::shared_ptr<View> child, size_t index) {
    // isWithin also answers true for the view itself. A cycle would make the walks up the
    // superviews endless.
    if (!child || isWithin(this, child.get())) return;  // itself or an ancestor: a cycle
    child->removeFromSuperview();
    child->superview_ = this;
    // Clamped after the removal, as the child may have come from this same list. Adding one of
    // three children again passes index 3, but the list then holds two, so it goes in at 2, the
    // end.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    // Must come before superview_ is cleared: isWithin climbs the superviews, and handlers told of
    // the resignation can still find the window.
    for (Window* w : g_windows) {
        if (isWithin(w->firstResponder_, this)) w->clearFirstResponder(w->firstResponder_);
    }
    superview_ = nullptr;
    auto& list = parent->subviews_;
    auto it = std::find_if(list.begin(), list.end(), [this](const auto& v) { return v.get() == this; });
    if (it != list.end()) {
        std::shared_ptr<View> keep = std::move(*it);  // this view may be freed with it
        list.erase(it);
    }
}

// The end of the list is the front, which hitTest asks first. The child is moved within the list
// without removeFromSuperview, so it keeps its superview and first-responder state.
void View::bringSubviewToFront(View* child) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [child](const auto& v) { return v.get() == child; });
    if (it == subviews_.end()) return;
    std::shared_ptr<View> keep = std::move(*it);
    subviews_.erase(it);
    subviews_.push_back(std::move(keep));
}

// Searches depth first, starting with this view; with duplicate tags the first one met in subview
// order wins.
View* View::viewWithTag(int tag) {
    if (tag_ == tag) return this;
    for (auto& child : subviews_) {
        if (View* found = child->viewWithTag(tag)) return found;
    }
    return nullptr;
}

// Climbs to the root of the tree; null when that root is not a Window, as in a tree not yet
// attached. A window answers itself.
Window* View::window() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

// Adds the origins of the frames on the way up, but not that of the root, whose own space is the
// result. Point (1, 2) in a view at (10, 20), inside one at (100, 50) in the window, becomes (111,
// 72).
Point View::convertToWindow(Point p) const {
    for (const View* v = this; v && v->superview_; v = v->superview_) {
        p.x += v->frame_.x;
        p.y += v->frame_.y;
    }
    return p;
}

Point View::convertFromWindow(Point p) const {
    // Frames only shift points, without scale or rotation, so subtracting the converted origin is
    // the exact inverse.
    const Point origin = convertToWindow({0, 0});
    return {p.x - origin.x, p.y - origin.y};
}

// ---- touches and responders

Touch::Touch(View* view, Point windowLocation) : windowLocation_(windowLocation) {
    // Held weakly, so a finger resting on the screen does not keep a removed view alive.
    if (view) view_ = view->weak_from_this();
}

Point Touch::locationIn(const View* view) const {
    // Null asks for the touch's own view; if that is gone too, the window position is returned
    // unchanged.
    if (!view) view = this->view();
    return view ? view->convertFromWindow(windowLocation_) : windowLocation_;
}

// point is in this view's own coordinates. The target values count, not the shown ones: a view
// fading out to 0 stops taking touches as the fade starts. Children are asked from the front, and
// one that sticks out of its parent cannot be hit there because the parent's bounds are checked
// first.
View* View::hitTest(Point point) {
    if (hidden_ || !interactive_ || alpha_ <= 0.01f) return nullptr;
    if (!bounds().contains(point)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* child = it->get();
        if (View* hit = child->hitTest({point.x - child->frame_.x, point.y - child->frame_.y})) return hit;
    }
    return this;
}

bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    Window* w = window();
    return w && w->setFirstResponder(this);
}

// Answers true even when the view was not first responder. canResignFirstResponder is not asked
// here; setFirstResponder does that before it calls this.
bool View::resignFirstResponder() {
    Window* w = window();
    if (w && w->firstResponder_ == this) w->clearFirstResponder(this);
    return true;
}

bool View::isFirstResponder() const {
    Window* w = window();
    return w && w->firstResponder_ == this;
}

// ---- drawing

void View::layoutIfNeeded() {
    if (!needsLayout_) return;
    // Cleared before the call, so a size change made during layoutSubviews sets it again for the
    // next pass.
    needsLayout_ = false;
    layoutSubviews();
}

// The frame and alpha come from the caller rather than from frame_ and alpha_. The border is added
// after the background and so lies over it.
void View::draw(DrawList& list, Rect frameInWindow, float alpha) const {
    if (!background_.isClear()) {
        Color c = background_;
        c.a *= alpha;
        list.roundedRect(frameInWindow, cornerRadius_, c);
    }
    if (borderWidth_ > 0 && !borderColor_.isClear()) {
        Color c = borderColor_;
        c.a *= alpha;
        list.roundedBorder(frameInWindow, cornerRadius_, borderWidth_, c);
    }
}

void View::addGestureRecognizer(std::shared_ptr<TapGestureRecognizer> recognizer) {
    if (!recognizer) return;
    // A recognizer is attached at most once. The order of adding matters: chooseRecognizer takes
    // the first enabled one.
    if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
    recognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const TapGestureRecognizer* recognizer) {
    recognizers_.erase(std::remove_if(recognizers_.begin(), recognizers_.end(),
                                      [recognizer](const auto& r) { return r.get() == recognizer; }),
                       recognizers_.end());
}

// Outside kScaleToFill the content keeps its proportions, as large as fits, and is centred. A 200
// x 100 image in bounds of 100 x 100 at the origin gets scale 0.5, so it covers 100 x 50 at y =
// 25. Sizes that are not positive would break the division and give the bounds instead.
Rect contentRect(ContentMode mode, Rect bounds, float width, float height) {
    if (mode == ContentMode::kScaleToFill || width <= 0 || height <= 0) return bounds;
    const float scale = std::min(bounds.width / width, bounds.height / height);
    const float w = width * scale, h = height * scale;
    return {bounds.x + (bounds.width - w) / 2, bounds.y + (bounds.height - h) / 2, w, h};
}

void ImageView::draw(DrawList& list, Rect frameInWindow, float alpha) const {
    View::draw(list, frameInWindow, alpha);
    if (!image_) return;
    list.image(contentRect(mode_, frameInWindow, static_cast<float>(image_->width()), static_cast<float>(image_->height())),
               image_, alpha);
}

// The size the text is drawn at, between fontSize_ * minimumScale_ (at least 1) and fontSize_. For
// one line the first guess is proportional: size 20 with a measured width of 150 in a label 100
// wide starts at floor(13.3) = 13 and steps down while still too wide. At the smallest size the
// text may still not fit.
float Label::effectiveFontSize() const {
    if (!shrink_ || text_.empty() || frame().width <= 0) return fontSize_;
    const float smallest = std::max(1.0f, fontSize_ * minimumScale_);
    if (lines_ != 1) {
        // Several lines shrink until they fit the height.
        float size = fontSize_;
        while (size > smallest && measureText(text_, size, frame().width).height > frame().height) size -= 1;
        // Whole steps can pass a fractional limit: from 17 with a smallest size of 8.5 the loop
        // goes from 9 to 8, and this brings it back to 8.5.
        return std::max(size, smallest);
    }
    const float width = measureText(text_, fontSize_).width;
    if (width <= frame().width) return fontSize_;
    // The measure is at whole pixel sizes: step down until the text fits.
    float size = std::max(smallest, std::floor(fontSize_ * frame().width / width));
    while (size > smallest && measureText(text_, size).width > frame().width) size -= 1;
    return std::max(size, smallest);
}

float Label::textWidth() const {
    // A single line is measured with 0 in place of the label's width, several lines with that
    // width, in keeping with how effectiveFontSize measures them.
    return measureText(text_, effectiveFontSize(), lines_ == 1 ? 0 : frame().width).width;
}


void Label::drawRuns(DrawList& list, Rect frameInWindow, float alpha, float size) const {
    // Cut the text at every range edge; each piece takes the colour of the last range covering it.
    std::vector<size_t> cuts{0, text_.size()};
    // Ranges count UTF-16 units, while text_ is cut by byte offsets.
    for (const TextColorRange& r : ranges_) {
        cuts.push_back(byteOffsetOfUtf16(text_, r.start));
        cuts.push_back(byteOffsetOfUtf16(text_, r.start + r.length));
    }
    // Sorted and without duplicates, neighbouring cuts bound one non-empty piece each. In "Hello
    // world" a range from 6 of length 5 gives 0, 11, 6, 11, which becomes 0, 6, 11: the pieces
    // "Hello " and "world".
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    struct Run {
        std::string text;
        Color color;
        float size;
        float width;
    };
    std::vector<Run> runs;
    float total = 0;
    // A range's own font size shrinks with the label's.
    const float scale = fontSize_ > 0 ? size / fontSize_ : 1;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        Color c = textColor_;
        float pieceSize = size;
        for (const TextColorRange& r : ranges_) {
            // Testing the start of the piece is enough, since no range edge lies inside one. The
            // loop runs on after a match so that a later range overrides an earlier one.
            if (cuts[i] >= byteOffsetOfUtf16(text_, r.start) && cuts[i] < byteOffsetOfUtf16(text_, r.start + r.length)) {
                c = r.color;
                // When a label of size 20 has shrunk to 10, scale is 0.5 and a range of size 16 is
                // drawn at 8. A range without a size takes the label's.
                pieceSize = r.fontSize > 0 ? r.fontSize * scale : size;
            }
        }
        std::string piece = text_.substr(cuts[i], cuts[i + 1] - cuts[i]);
        const float w = measureText(piece, pieceSize).width;
        total += w;
        runs.push_back({std::move(piece), c, pieceSize, w});
    }
    // The runs are placed after all have been measured, because alignment needs their total. With
    // a total of 60 in a box 100 wide, centring moves the start by 20 and right alignment by 40.
    float x = frameInWindow.x;
    if (alignment_ == TextAlignment::kCenter) x += (frameInWindow.width - total) / 2;
    if (alignment_ == TextAlignment::kRight) x += frameInWindow.width - total;
    for (Run& run : runs) {
        // A clear run is not drawn but still takes up its width, so the runs after it keep their
        // places.
        if (!run.color.isClear()) {
            Color c = run.color;
            c.a *= alpha;
            list.text({x, frameInWindow.y, run.width, frameInWindow.height}, std::move(run.text), run.size, c,
                      TextAlignment::kLeft, false);
        }
        x += run.width;
    }
}

void Label::draw(DrawList& list, Rect frameInWindow, float alpha) const {
    View::draw(list, frameInWindow, alpha);
    if (text_.empty()) return;
    const float size = effectiveFontSize();
    // Colour ranges apply to single-line labels only; with several lines the whole text takes
    // textColor_.
    if (!ranges_.empty() && lines_ == 1) {
        drawRuns(list, frameInWindow, alpha, size);
        return;
    }
    // Checked after the ranges, because those can have visible colours even when the label's own
    // is clear.
    if (textColor_.isClear()) return;
    Color c = textColor_;
    c.a *= alpha;
    list.text(frameInWindow, text_, size, c, alignment_, lines_ != 1);
}

void DrawList::fillRect(Rect r, Color c) {
    DrawCommand d;
    d.kind = DrawCommand::Kind::kFill;
    d.rect = r;
    d.color = c;
    commands_.push_back(std::move(d));
}

void DrawList::triangles(std::vector<Point> vertices, Color c) {
    DrawCommand d;
    d.kind = DrawCommand::Kind::kTriangles;
    d.vertices = std::move(vertices);
    d.color = c;
    commands_.push_back(std::move(d));
}

// The command shares ownership of the image, so the image outlives its view if the list is drawn
// later.
void DrawList::image(Rect r, std::shared_ptr<const Image> image, float alpha) {
    DrawCommand d;
    d.kind = DrawCommand::Kind::kImage;
    d.rect = r;
    d.image = std::move(image);
    d.alpha = alpha;
    commands_.push_back(std::move(d));
}

void DrawList::text(Rect box, std::string text, float fontSize, Color c, TextAlignment alignment, bool wrap) {
    DrawCommand d;
    d.kind = DrawCommand::Kind::kText;
    d.rect = box;
    d.text = std::move(text);
    d.fontSize = fontSize;
    d.color = c;
    d.alignment = alignment;
    d.wrap = wrap;
    commands_.push_back(std::move(d));
}

// Only the texture's number is stored, so whoever owns the texture must keep it until the list has
// been drawn.
void DrawList::texture(Rect r, uint32_t texture, float alpha, bool flipped, float u1, float v1) {
    DrawCommand d;
    d.kind = DrawCommand::Kind::kTexture;
    d.rect = r;
    d.texture = texture;
    d.alpha = alpha;
    d.flipped = flipped;
    d.u1 = u1;
    d.v1 = v1;
    commands_.push_back(std::move(d));
}

// ---- window

Window::Window(Rect frame) : View(frame) {
    g_windows.push_back(this);
}

Window::~Window() {
    // Runs before the View destructor, which walks g_windows and would otherwise call forgetView
    // on this half-destroyed window.
    g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), this), g_windows.end());
    if (g_keyWindow == this) g_keyWindow = nullptr;
}

Window* Window::keyWindow() {
    return g_keyWindow;
}

void Window::makeKeyAndVisible() {
    g_keyWindow = this;
    setHidden(false);
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    // Held in a local so that the old controller survives until the switch is over, even if root_
    // was its last owner.
    std::shared_ptr<ViewController> old = std::move(root_);
    if (old && old == controller) {
        root_ = std::move(old);
        return;
    }
    // A controller whose view was never loaded has nothing on screen, and asking for its view here
    // might create one for no use.
    if (old && old->isViewLoaded()) {
        old->viewWillDisappear(false);
        old->view().removeFromSuperview();
    }
    root_ = std::move(controller);
    if (!root_) return;
    std::shared_ptr<View> view = root_->viewPointer();
    root_->viewWillAppear(false);
    // Index 0 puts the root view behind whatever else was added to the window directly.
    insertSubview(view, 0);
    root_->viewDidAppear(false);
}

// Called from the view's destructor, so it only resets state: the view can no longer take
// didResignFirstResponder or handle a keyboard notification.
void Window::forgetView(View* view) {
    if (firstResponder_ == view) {
        firstResponder_ = nullptr;
        keyboardShown_ = false;
    }
}

void Window::postKeyboard(const char* name) {
    const float height = keyboardHeight_;
    NotificationCenter::defaultCenter().post(
        {name, nullptr,
         {{"duration", PropertyValue::real(0.25)},
          {"frameX", PropertyValue::real(0)},
          {"frameY", PropertyValue::real(frame().height - height)},
          {"frameWidth", PropertyValue::real(frame().width)},
          {"frameHeight", PropertyValue::real(height)}}});
}

// Answers false, with nothing changed, when the present first responder refuses to give way.
// Otherwise that one resigns completely first, so going from one text view to another posts the
// hide notifications and then the show ones.
bool Window::setFirstResponder(View* view) {
    if (firstResponder_ == view) return true;
    if (View* old = firstResponder_) {
        if (!old->canResignFirstResponder()) return false;
        old->resignFirstResponder();
        // resignFirstResponder belongs to the view and may leave the state as it was; this makes
        // sure the old view is out.
        if (firstResponder_ == old) clearFirstResponder(old);
    }
    firstResponder_ = view;
    if (view->acceptsTextInput() && !keyboardShown_) {
        postKeyboard("KeyboardWillShow");
        keyboardShown_ = true;
        postKeyboard("KeyboardDidShow");
    }
    return true;
}

bool Window::clearFirstResponder(View* view) {
    if (firstResponder_ != view) return false;
    // Observers and didResignFirstResponder may drop the last other reference to the view, which
    // is still used after they return.
    std::shared_ptr<View> keep = holdView(view);
    if (keyboardShown_) {
        postKeyboard("KeyboardWillHide");  // the view is still first responder
        firstResponder_ = nullptr;
        keyboardShown_ = false;
        postKeyboard("KeyboardDidHide");
    } else {
        firstResponder_ = nullptr;
    }
    view->didResignFirstResponder();
    return true;
}

// Updates the list of fingers that are down, then calls each touched view once with all its
// touches, then forgets lifted fingers and finally fires taps. Handlers run after the loop over
// points, so they cannot disturb it.
void Window::sendTouches(TouchPhase phase, const std::vector<TouchPoint>& points) {
    // Touches grouped by their view, in the order the views first appear.
    std::vector<std::pair<std::shared_ptr<View>, std::vector<Touch*>>> groups;
    auto addTo = [&groups](View* view, Touch* touch) {
        if (!view) return;
        std::shared_ptr<View> held = holdView(view);
        for (auto& g : groups) {
            if (g.first == held) {
                g.second.push_back(touch);
                return;
            }
        }
        groups.push_back({held, {touch}});
    };
    std::vector<int> finished;
    std::vector<std::pair<ActiveTouch, Point>> tapped;
    for (const TouchPoint& p : points) {
        auto it = std::find_if(touches_.begin(), touches_.end(), [&](const ActiveTouch& t) { return t.finger == p.finger; });
        if (phase == TouchPhase::kBegan) {
            if (it != touches_.end()) continue;  // that finger is already down
            View* target = hitTest(p.location);
            // The view hit now receives this finger's later phases too, wherever the finger goes.
            // Touch objects are held through shared_ptr, so the plain pointers in groups stay
            // valid when touches_ grows.
            touches_.push_back({p.finger, std::make_shared<Touch>(target, p.location), p.location, {}, {}});
            chooseRecognizer(touches_.back(), target);
            addTo(target, touches_.back().touch.get());
            continue;
        }
        if (it == touches_.end()) continue;
        it->touch->setWindowLocation(p.location);
        addTo(it->touch->view(), it->touch.get());
        // Only noted here: the Touch objects must live until touchesEnded or touchesCancelled has
        // been called with them.
        if (phase != TouchPhase::kMoved) finished.push_back(p.finger);
        // Compares just the start and end points, so a finger that strays and comes back still
        // taps. A cancelled touch never does.
        if (phase == TouchPhase::kEnded && std::hypot(p.location.x - it->start.x, p.location.y - it->start.y) <
                                               TapGestureRecognizer::kSlop) {
            // A copy, because the entry is erased from touches_ before recognizeTap uses it.
            tapped.push_back({*it, p.location});
        }
    }
    for (auto& [view, touches] : groups) {
        switch (phase) {
            case TouchPhase::kBegan: view->touchesBegan(touches); break;
            case TouchPhase::kMoved: view->touchesMoved(touches); break;
            case TouchPhase::kEnded: view->touchesEnded(touches); break;
            case TouchPhase::kCancelled: view->touchesCancelled(touches); break;
        }
    }
    for (int finger : finished) {
        touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                      [finger](const ActiveTouch& t) { return t.finger == finger; }),
                       touches_.end());
    }
    for (const auto& [touch, at] : tapped) recognizeTap(touch, at);
}

// Settles at finger-down who would get a tap: the first enabled recognizer on the touched view or
// the nearest view above it. A view that handles taps itself ends the climb after its own
// recognizers, so a recognizer on its container does not take its taps.
void Window::chooseRecognizer(ActiveTouch& touch, View* touched) {
    for (View* v = touched; v; v = v->superview()) {
        for (const auto& r : v->gestureRecognizers()) {
            if (!r->isEnabled()) continue;
            touch.recognizer = r;
            touch.recognizerView = v->weak_from_this();
            return;
        }
        if (v->handlesTaps()) return;
    }
}

void Window::recognizeTap(const ActiveTouch& touch, Point at) {
    std::shared_ptr<TapGestureRecognizer> r = touch.recognizer.lock();
    std::shared_ptr<View> v = touch.recognizerView.lock();
    // Touch handlers have run since the recognizer was chosen, so it may have been disabled,
    // detached or freed and its view may have left this window; each is checked again.
    if (!r || !v || !r->isEnabled() || v->window() != this) return;
    const auto& attached = v->gestureRecognizers();
    if (std::find(attached.begin(), attached.end(), r) == attached.end()) return;
    // The finger must also lift inside the recognizer's view; a small movement across its edge
    // cancels the tap.
    if (!v->bounds().contains(v->convertFromWindow(at))) return;
    r->fire();
}

// Typed input goes to the first responder and is dropped without one or when it takes no text. The
// three calls below apply the same rule.
void Window::sendText(const std::string& text) {
    if (firstResponder_ && firstResponder_->acceptsTextInput()) firstResponder_->insertText(text);
}

void Window::sendBackspace() {
    if (firstResponder_ && firstResponder_->acceptsTextInput()) firstResponder_->deleteBackward();
}

// The receiver is looked up on each call, so after a change of first responder marked text goes to
// the new view.
void Window::sendMarkedText(const std::string& text) {
    if (firstResponder_ && firstResponder_->acceptsTextInput()) firstResponder_->setMarkedText(text);
}

void Window::sendUnmarkText() {
    if (firstResponder_ && firstResponder_->acceptsTextInput()) firstResponder_->unmarkText();
}
