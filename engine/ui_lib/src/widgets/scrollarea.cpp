// Scroll area: content placement, bars and policies, touch scrolling with flings and scripted
// animations, limit events and classic drawing.
//
// Sections: construction and content; scroll amounts and policies; geometry; input; fling and
// animation; per-frame logic; drawing.
#include "gui/widgets/scrollarea.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "gui/exception.h"
#include "gui/graphics.h"
#include "gui/image.h"
#include "shading.h"
#include "threeslice.h"

namespace gui {

namespace {

// Shows one content widget through a smaller viewport and lets pointer, wheel and scripts move it.
// Input and scripted motion end in the two scroll amount setters, which clamp the value and report
// limits; logic() then places the content from the stored amounts. checkPolicies decides which
// bars show, and the geometry methods read its flags, so it has to run after a size or policy
// change before they are asked. Flings and animations only fill path_ with pointer positions,
// which logic() replays through dragTo, one per step, as if a finger were moving.
constexpr const char* kFile = "engine/ui_lib/src/widgets/scrollarea";

// Truncated toward zero into the int range: script amounts can take a path point or a drag step past it.
template <typename T>
int clampedInt(T value) {
    return static_cast<int>(std::clamp<T>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Half-open hit test that never hits an empty rectangle.
bool hits(const Rectangle& r, int x, int y) {
    return r.width > 0 && r.height > 0 && x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// Length and offset of a marker along a bar of the given length showing visible of total pixels.
void markerSpan(int barLength, int visible, int total, int minimum, int scroll, int maxScroll, int& length,
                int& offset) {
    // The marker covers the same share of the bar as the viewport does of the content: bar 200,
    // visible 200, total 800 gives 50. The product is taken in 64 bits because two large ints can
    // overflow before the division. No content (total 0) fills the bar.
    length = total != 0 ? static_cast<int>(static_cast<int64_t>(barLength) * visible / total) : barLength;
    // The lower bound keeps the marker large enough to grab; capping at barLength last lets a very
    // short bar win over that minimum.
    length = std::min(std::max(length, minimum), barLength);
    // Only the part of the bar not covered by the marker is travel. With bar 200, marker 50,
    // scroll 300 of 600 the offset is 150 * 300 / 600 = 75; at full scroll it is 150, so the
    // marker ends flush with the bar.
    offset = maxScroll != 0 ? static_cast<int>(static_cast<int64_t>(barLength - length) * scroll / maxScroll) : 0;
}

}  // namespace

// Construction and content

ScrollArea::ScrollArea() {
    setWidgetType("ScrollArea");
    addMouseListener(this);
}

ScrollArea::ScrollArea(Widget* content, bool owned) : ScrollArea() {
    setContent(content, owned);
}

// Detaches the content while this object is still a complete ScrollArea, so the content keeps no
// widget listener pointing at a destroyed area.
ScrollArea::~ScrollArea() {
    setContent(nullptr, false);
}

// Replaces the content; null just removes it. The old widget is detached but not deleted here,
// even if it is owned: it stays on ownedChildren_ until it dies or the owned children are cleared.
void ScrollArea::setContent(Widget* widget, bool owned) {
    if (Widget* old = getContent()) {
        old->removeWidgetListener(this);
        clear(false);
        // Still owned: a death elsewhere must take it off the owned list.
        if (std::find(ownedChildren_.begin(), ownedChildren_.end(), old) != ownedChildren_.end())
            old->addDeathListener(this);
    }
    // The widget listener is what makes widgetResized run when the content changes size, so each
    // path that drops the content has to remove it again.
    if (widget != nullptr) {
        add(widget, owned);
        widget->setPosition(0, 0);
        widget->addWidgetListener(this);
    }
    // The new content may need other bars than the old one, or none.
    checkPolicies();
}

Widget* ScrollArea::getContent() const {
    return children_.empty() ? nullptr : children_.front();
}

void ScrollArea::remove(Widget* widget, bool deleteIt) {
    // Must come before the base class call, which may delete the widget.
    if (widget != nullptr && widget == getContent()) widget->removeWidgetListener(this);
    BasicContainer::remove(widget, deleteIt);
}

// Same duty as remove(): the listener goes first, while the content is certain to exist.
void ScrollArea::clear(bool deleteOwned) {
    if (Widget* content = getContent()) content->removeWidgetListener(this);
    BasicContainer::clear(deleteOwned);
}

void ScrollArea::death(const Event& event) {
    Widget* source = event.getSource();
    // A source that is no longer a child is former content that setContent left on the owned list.
    // It only has to leave that list, or it would later be deleted a second time.
    if (findChild(source) == children_.end()) {
        ownedChildren_.remove(source);
        return;
    }
    BasicContainer::death(event);
}

Widget& ScrollArea::contentOrThrow() {
    Widget* content = getContent();
    if (content == nullptr) throw Exception("There's no content here!", "?", kFile, __LINE__);
    return *content;
}

Widget& ScrollArea::target(int which) {
    // Every value other than CONTENT selects the scroll area itself, so only CONTENT can throw for
    // lack of content.
    return which == CONTENT ? contentOrThrow() : *this;
}

// Scroll amounts and policies

void ScrollArea::setHorizontalScrollPolicy(int policy) {
    // Relies on SHOW_ALWAYS and SHOW_AUTO being the lowest and highest policy values. The check
    // comes before the assignment, so a rejected value leaves the old policy in force.
    if (policy < SHOW_ALWAYS || policy > SHOW_AUTO)
        throw Exception("Horizontal scroll policy invalid.", "?", kFile, __LINE__);
    horizontalPolicy_ = policy;
    checkPolicies();
}

void ScrollArea::setVerticalScrollPolicy(int policy) {
    if (policy < SHOW_ALWAYS || policy > SHOW_AUTO)
        throw Exception("Vertical scroll policy invalid.", "?", kFile, __LINE__);
    verticalPolicy_ = policy;
    checkPolicies();
}

// Clamps the request and reports when an end is reached. With a maximum of 600, going from 580 to
// 700 stores 600 and sends LIMIT_BOTTOM.
void ScrollArea::setVerticalScrollAmount(int amount) {
    const int max = getVerticalMaxScroll();
    amount = std::clamp(amount, 0, max);
    // An unchanged amount sends nothing, so pulling on past an end does not repeat the limit event
    // with each drag step.
    if (amount == verticalScroll_) return;
    verticalScroll_ = amount;
    // The amount is already stored when listeners run, so they read the new value. Zero is tested
    // first: if everything fits, the maximum is 0 as well and the top is what gets reported.
    if (amount == 0) {
        distributeScrollLimitEvent(LIMIT_TOP);
    } else if (amount == max) {
        distributeScrollLimitEvent(LIMIT_BOTTOM);
    }
}

// Horizontal twin of setVerticalScrollAmount, with the same clamping and the same silence on an
// unchanged amount.
void ScrollArea::setHorizontalScrollAmount(int amount) {
    const int max = getHorizontalMaxScroll();
    amount = std::clamp(amount, 0, max);
    if (amount == horizontalScroll_) return;
    horizontalScroll_ = amount;
    if (amount == 0) {
        distributeScrollLimitEvent(LIMIT_LEFT);
    } else if (amount == max) {
        distributeScrollLimitEvent(LIMIT_RIGHT);
    }
}

// Not const, because it refreshes the bar flags first: a bar that appears or vanishes changes the
// viewport and with it the range.
int ScrollArea::getVerticalMaxScroll() {
    checkPolicies();
    Widget* content = getContent();
    if (content == nullptr) return 0;
    // The content's frame lies outside its own height, on both sides, and must be reachable too.
    // Content 800, viewport 200 and frame 2 give 800 - 200 + 4 = 604.
    const int max = content->getHeight() - static_cast<int>(getChildrenArea().height) +
                    2 * static_cast<int>(content->getFrameSize());
    // Content smaller than the viewport would give a negative range, which the clamp in the
    // setters cannot take as an upper bound.
    return std::max(max, 0);
}

int ScrollArea::getHorizontalMaxScroll() {
    checkPolicies();
    Widget* content = getContent();
    if (content == nullptr) return 0;
    const int max = content->getWidth() - static_cast<int>(getChildrenArea().width) +
                    2 * static_cast<int>(content->getFrameSize());
    return std::max(max, 0);
}

void ScrollArea::setScrollbarWidth(int width) {
    // The width is also the minimum marker length, so zero would allow a marker that cannot be
    // hit.
    if (width <= 0) throw Exception("Width should be greater then 0.", "?", kFile, __LINE__);
    scrollbarWidth_ = width;
}

// The flag lets widgetResized keep the view at the bottom while content grows. The view also jumps
// to the bottom at once, for either value of the flag.
void ScrollArea::setScrollFromBack(bool flag) {
    scrollFromBack_ = flag;
    setVerticalScrollAmount(getVerticalMaxScroll());
}

void ScrollArea::setNineGridRect(const Rectangle& rectangle, int which) {
    // 0 sets the widget's own grid, 1 the grid that drawBackground uses for the background layer;
    // other values change nothing.
    if (which == 0) {
        setNineGrid(rectangle);
    } else if (which == 1) {
        clientNineGrid_ = rectangle;
    }
}

void ScrollArea::setCornerRadiusWithContent(int radius) {
    setCornerRadius(static_cast<unsigned>(radius));
    if (Widget* content = getContent()) content->setCornerRadius(static_cast<unsigned>(radius));
}

int ScrollArea::getTargetWidth(int which) {
    return target(which).getWidth();
}
int ScrollArea::getTargetHeight(int which) {
    return target(which).getHeight();
}
unsigned ScrollArea::getTargetFrameSize(int which) {
    return target(which).getFrameSize();
}
int ScrollArea::getTargetX(int which) {
    return target(which).getX();
}
int ScrollArea::getTargetY(int which) {
    return target(which).getY();
}

void ScrollArea::setTargetPosition(int which, int x, int y) {
    if (which == CONTENT) {
        // This position holds until the next logic step, which places the content from the scroll
        // amounts again.
        contentOrThrow().setY(y);
        checkPolicies();
    } else {
        setPosition(x, y);
    }
}

void ScrollArea::setTargetWidth(int which, int width) {
    target(which).setWidth(width);
    checkPolicies();
}

void ScrollArea::setTargetHeight(int which, int height) {
    target(which).setHeight(height);
    checkPolicies();
}

void ScrollArea::setTargetBaseColor(int which, const Color& color) {
    target(which).setBaseColor(color);
}
void ScrollArea::setTargetForegroundColor(int which, const Color& color) {
    target(which).setForegroundColor(color);
}
void ScrollArea::setTargetBackgroundColor(int which, const Color& color) {
    target(which).setBackgroundColor(color);
}

// Recomputes both visibility flags from policies, own size and content size. A visible bar takes
// scrollbarWidth_ pixels from the other direction, so the two decisions depend on each other.
void ScrollArea::checkPolicies() {
    const int w = getWidth();
    const int h = getHeight();
    const int s = scrollbarWidth_;
    horizontalBarVisible_ = false;
    verticalBarVisible_ = false;
    Widget* content = getContent();
    if (content == nullptr) {
        // Without content nothing can overflow, so only bars that are demanded unconditionally
        // show.
        horizontalBarVisible_ = horizontalPolicy_ == SHOW_ALWAYS;
        verticalBarVisible_ = verticalPolicy_ == SHOW_ALWAYS;
        return;
    }
    const int cw = content->getWidth();
    const int ch = content->getHeight();
    if (horizontalPolicy_ == SHOW_AUTO && verticalPolicy_ == SHOW_AUTO) {
        // Both flags were reset above, so returning here means no bars.
        if (cw <= w && ch <= h) return;
        horizontalBarVisible_ = cw > w;
        // The horizontal bar costs s pixels of height. In a 100 by 100 area with s = 12, content
        // 150 by 95 fits in height alone, but 95 > 88 once the horizontal bar is there, so both
        // show.
        verticalBarVisible_ = ch > h || (horizontalBarVisible_ && ch > h - s);
        // The reverse case: content 95 by 150 needs only the vertical bar at first, which leaves
        // 88 pixels of width and so brings in the horizontal one. No further round is needed,
        // since both bars are then on.
        if (verticalBarVisible_ && cw > w - s) horizontalBarVisible_ = true;
        return;
    }
    switch (horizontalPolicy_) {
        case SHOW_NEVER:
            break;
        case SHOW_ALWAYS:
            horizontalBarVisible_ = true;
            break;
        case SHOW_AUTO:
            // Both being SHOW_AUTO was dealt with above, so the other policy is either never or
            // always: the full width is available, or exactly the width less one bar.
            horizontalBarVisible_ = verticalPolicy_ == SHOW_NEVER ? cw > w : cw > w - s;
            break;
        default:
            throw Exception("Horizontal scroll policy invalid.", "?", kFile, __LINE__);
    }
    switch (verticalPolicy_) {
        case SHOW_NEVER:
            break;
        case SHOW_ALWAYS:
            verticalBarVisible_ = true;
            break;
        case SHOW_AUTO:
            verticalBarVisible_ = horizontalPolicy_ == SHOW_NEVER ? ch > h : ch > h - s;
            break;
        default:
            throw Exception("Vertical scroll policy invalid.", "?", kFile, __LINE__);
    }
}

// Geometry

Rectangle ScrollArea::getChildrenArea() {
    // Bars sit at the right and bottom edges, so the viewport starts at 0, 0. The flags are used
    // as they stand; callers that changed sizes run checkPolicies first.
    const float s = static_cast<float>(scrollbarWidth_);
    const float w = dimension_.width - (verticalBarVisible_ ? s : 0);
    const float h = dimension_.height - (horizontalBarVisible_ ? s : 0);
    // An area narrower or lower than a bar has no viewport; the empty rectangle keeps negative
    // sizes away from callers.
    if (w < 0 || h < 0) return Rectangle();
    return Rectangle(0, 0, w, h);
}

Rectangle ScrollArea::getVerticalBarDimension() const {
    if (!verticalBarVisible_) return Rectangle();
    const float s = static_cast<float>(scrollbarWidth_);
    // With both bars visible each one stops short of the corner square, which draw() fills
    // separately.
    return Rectangle(dimension_.width - s, 0, s, dimension_.height - (horizontalBarVisible_ ? s : 0));
}

Rectangle ScrollArea::getHorizontalBarDimension() const {
    if (!horizontalBarVisible_) return Rectangle();
    const float s = static_cast<float>(scrollbarWidth_);
    return Rectangle(0, dimension_.height - s, dimension_.width - (verticalBarVisible_ ? s : 0), s);
}

Rectangle ScrollArea::getVerticalMarkerDimension() {
    if (!verticalBarVisible_) return Rectangle();
    const Rectangle bar = getVerticalBarDimension();
    const Widget* content = getContent();
    int length = 0;
    int offset = 0;
    // scrollbarWidth_ serves as the minimum length, so the marker never gets shorter than a square
    // unless the bar itself is shorter. Missing content counts as height 0 and yields a marker
    // that fills the bar.
    markerSpan(static_cast<int>(bar.height), static_cast<int>(getChildrenArea().height),
               content != nullptr ? content->getHeight() : 0, scrollbarWidth_, verticalScroll_,
               getVerticalMaxScroll(), length, offset);
    return Rectangle(bar.x, bar.y + static_cast<float>(offset), static_cast<float>(scrollbarWidth_),
                     static_cast<float>(length));
}

Rectangle ScrollArea::getHorizontalMarkerDimension() {
    if (!horizontalBarVisible_) return Rectangle();
    const Rectangle bar = getHorizontalBarDimension();
    const Widget* content = getContent();
    int length = 0;
    int offset = 0;
    markerSpan(static_cast<int>(bar.width), static_cast<int>(getChildrenArea().width),
               content != nullptr ? content->getWidth() : 0, scrollbarWidth_, horizontalScroll_,
               getHorizontalMaxScroll(), length, offset);
    return Rectangle(bar.x + static_cast<float>(offset), bar.y, static_cast<float>(length),
                     static_cast<float>(scrollbarWidth_));
}

Widget* ScrollArea::getWidgetAt(int x, int y) {
    int px = 0;
    int py = 0;
    // Points over a bar belong to the scroll area itself, so null is returned for them. The
    // translated coordinates are not needed here.
    return hitsChildrenArea(x, y, px, py) ? getContent() : nullptr;
}

void ScrollArea::showWidgetPart(Widget* widget, Rectangle area) {
    Widget* content = getContent();
    if (widget == nullptr || widget != content) throw Exception("Widget not content widget", "?", kFile, __LINE__);
    // The base class works on the content's position, but logic() places the content from the
    // scroll amounts. The position is therefore turned back into amounts below, or the next step
    // would undo it: with frame 2, a y of -98 means scroll 100.
    BasicContainer::showWidgetPart(widget, area);
    const int frame = static_cast<int>(content->getFrameSize());
    setHorizontalScrollAmount(frame - content->getX());
    setVerticalScrollAmount(frame - content->getY());
}

// Input

void ScrollArea::mousePressed(MouseEvent& event) {
    // Input that is to be ignored is still consumed, so it does not count as unhandled.
    if (ignoresInput()) {
        event.consume();
        return;
    }
    distributeActionEvent();
    // An action listener may have deleted this scroll area; from here on members are used, so it
    // must still exist.
    if (!widgetExists(this)) return;
    const int x = static_cast<int>(event.getX());
    const int y = static_cast<int>(event.getY());
    // Reference point for dragTo, which scrolls by the distance from the last position, and for
    // setScrollAnimation, which starts its path there.
    lastDragX_ = x;
    lastDragY_ = y;
    const Rectangle area = getChildrenArea();
    const Rectangle vMarker = getVerticalMarkerDimension();
    const Rectangle hMarker = getHorizontalMarkerDimension();
    // The marker lies inside the bar, so it has to be tested before it; otherwise grabbing it
    // would page instead.
    if (hits(vMarker, x, y)) {
        verticalMarkerDragged_ = true;
        // Remembers where on the marker it was grabbed, so that it does not jump to put its edge
        // under the pointer on the first drag.
        verticalMarkerDragOffset_ = y - static_cast<int>(vMarker.y);
    } else if (hits(getVerticalBarDimension(), x, y)) {
        // Pages by 95 percent of the viewport, so a strip of the old view stays visible: a height
        // of 200 moves 190.
        const int page = static_cast<int>(area.height * 0.95f);
        setVerticalScrollAmount(verticalScroll_ + (y < vMarker.y ? -page : page));
    } else if (hits(hMarker, x, y)) {
        horizontalMarkerDragged_ = true;
        horizontalMarkerDragOffset_ = x - static_cast<int>(hMarker.x);
    } else if (hits(getHorizontalBarDimension(), x, y)) {
        const int page = static_cast<int>(area.width * 0.95f);
        setHorizontalScrollAmount(horizontalScroll_ + (x < hMarker.x ? -page : page));
    }
    // A new press stops a running fling or animation at once; the next logic step finds the path
    // empty and clears animating_.
    path_.clear();
    pathPosition_ = 0;
    distributeTouchEvent(event, TOUCH_PRESS, isPointerInside());
    event.consume();
}

void ScrollArea::mouseReleased(MouseEvent& event) {
    if (ignoresInput()) {
        event.consume();
        return;
    }
    verticalMarkerDragged_ = false;
    horizontalMarkerDragged_ = false;
    distributeTouchEvent(event, TOUCH_RELEASE, isPointerInside());
    event.consume();
}

void ScrollArea::mouseDragged(MouseEvent& event) {
    if (ignoresInput()) {
        event.consume();
        return;
    }
    dragTo(static_cast<int>(event.getX()), static_cast<int>(event.getY()));
    distributeTouchEvent(event, TOUCH_DRAG, isPointerInside());
    event.consume();
}

void ScrollArea::mouseWheelMovedUp(MouseEvent& event) {
    // An event consumed elsewhere must not scroll this area as well. Otherwise one notch moves an
    // eighth of the viewport, 25 pixels for a height of 200.
    if (event.isConsumed()) return;
    setVerticalScrollAmount(verticalScroll_ - static_cast<int>(getChildrenArea().height / 8));
    event.consume();
}

void ScrollArea::mouseWheelMovedDown(MouseEvent& event) {
    if (event.isConsumed()) return;
    setVerticalScrollAmount(verticalScroll_ + static_cast<int>(getChildrenArea().height / 8));
    event.consume();
}

void ScrollArea::mouseEntered(MouseEvent& event) {
    setPressMayClick(true);
}

void ScrollArea::mouseExited(MouseEvent& event) {
    setPressMayClick(false);
}

// Shared by real drags and by the path points that logic() replays. A grabbed marker moves in bar
// coordinates; otherwise the content itself is dragged.
void ScrollArea::dragTo(int x, int y) {
    if (verticalMarkerDragged_) {
        const Rectangle bar = getVerticalBarDimension();
        // Inverse of the offset in markerSpan. Bar 200 and marker 50 leave 150 of travel; a marker
        // start at 75 with a maximum of 600 gives 75 * 600 / 150 = 300.
        const int travel = static_cast<int>(bar.height - getVerticalMarkerDimension().height);
        const int64_t along = y - static_cast<int>(bar.y) - verticalMarkerDragOffset_;
        // A marker that fills its bar leaves no travel, so the division is avoided. Positions
        // beyond the bar are clamped by the setter.
        setVerticalScrollAmount(travel > 0 ? static_cast<int>(along * getVerticalMaxScroll() / travel) : 0);
    } else if (horizontalMarkerDragged_) {
        const Rectangle bar = getHorizontalBarDimension();
        const int travel = static_cast<int>(bar.width - getHorizontalMarkerDimension().width);
        const int64_t along = x - static_cast<int>(bar.x) - horizontalMarkerDragOffset_;
        setHorizontalScrollAmount(travel > 0 ? static_cast<int>(along * getHorizontalMaxScroll() / travel) : 0);
    } else {
        // The content follows the pointer, so the scroll amount changes the opposite way: from y
        // 100 to 90 scrolls down by 10. The sum is 64 bits wide because path points can lie near
        // the int limits.
        setHorizontalScrollAmount(clampedInt(int64_t{horizontalScroll_} + lastDragX_ - x));
        setVerticalScrollAmount(clampedInt(int64_t{verticalScroll_} + lastDragY_ - y));
        // Stored even if the setter clamped the amount, so turning back at an end scrolls at once
        // instead of first using up the overshoot.
        lastDragX_ = x;
        lastDragY_ = y;
    }
}

// Fling and animation

void ScrollArea::mousePressReleased(MouseEvent& press, MouseEvent& release) {
    if (ignoresInput()) {
        press.consume();
        return;
    }
    buildFling(press, release);
    distributeSlideEvent(press, release, isPointerInside());
    press.consume();
}

// A release within 300 ms of its press, 40 pixels or more away on an axis, leaves a path that starts at
// the release and slows down linearly: per axis n = |5 v| + 20 steps at the doubled speed v per 20 ms.
void ScrollArea::buildFling(const MouseEvent& press, const MouseEvent& release) {
    const int64_t dt = release.getTimeStamp() - press.getTimeStamp();
    // Equal time stamps would make the speed infinite.
    if (dt <= 0 || dt > 300) return;
    float dx = release.getX() - press.getX();
    float dy = release.getY() - press.getY();
    // Each axis is judged alone, so a mostly vertical swipe does not drift sideways.
    if (std::fabs(dx) < 40) dx = 0;
    if (std::fabs(dy) < 40) dy = 0;
    if (dx == 0 && dy == 0) return;
    const float time = static_cast<float>(dt);
    // A swipe of 60 pixels in 100 ms gives 2 * 60 * 20 / 100 = 24 pixels per step and, below, 5 *
    // 24 + 20 = 140 steps.
    float vx = 2 * dx * 20 / time;
    float vy = 2 * dy * 20 / time;
    if (std::fabs(vx) < 5) vx = 0;
    if (std::fabs(vy) < 5) vy = 0;
    if (vx == 0 && vy == 0) return;
    const int nx = vx != 0 ? static_cast<int>(std::fabs(5 * vx) + 20) : 0;
    const int ny = vy != 0 ? static_cast<int>(std::fabs(5 * vy) + 20) : 0;

    path_.clear();
    pathPosition_ = 0;
    float cx = vx;
    float cy = vy;
    int x = static_cast<int>(release.getX());
    int y = static_cast<int>(release.getY());
    // Runs until the longer axis is done; the finished axis keeps its last coordinate and so
    // stands still. kMaxFlingPoints bounds the path for very fast swipes.
    for (int i = 0; i < kMaxFlingPoints && (i <= nx || i <= ny); ++i) {
        const float step = static_cast<float>(i);
        if (i <= nx) {
            // Distance so far is the mean of starting and current speed times the steps. At speed
            // 24 over 140 steps, a release at 100 gives 100, 124, 147 and so on. Computing from
            // the release point each time keeps rounding errors from adding up.
            x = static_cast<int>(release.getX() + (vx + cx) * 0.5f * step);
            if (nx > 0) cx = vx - vx / static_cast<float>(nx) * step;
        }
        if (i <= ny) {
            y = static_cast<int>(release.getY() + (vy + cy) * 0.5f * step);
            if (ny > 0) cy = vy - vy / static_cast<float>(ny) * step;
        }
        path_.push_back({x, y});
    }
}

void ScrollArea::setScrollAnimation(int dx, int dy, int steps, float factor) {
    // Infinity or NaN cannot be turned into a usable step count.
    if (!std::isfinite(factor)) return;
    // Fewer than 30 steps selects a base of 50, which the factor then scales. 10 steps at factor 1
    // make 50; 100 steps at factor 0.1 make 10, raised to 30 by the clamp.
    const double base = steps < 30 ? 50.0 : static_cast<double>(steps);
    const double wanted = base * static_cast<double>(factor);
    const int n = static_cast<int>(std::clamp(wanted, 30.0, static_cast<double>(kMaxAnimationSteps)));
    animating_ = true;
    path_.clear();
    pathPosition_ = 0;
    path_.reserve(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        // n is at least 30, so the division is defined, and i == n gives exactly 1, the full
        // distance.
        const double t = static_cast<double>(i) / n;
        // The path imitates a finger starting at the last drag position, so a positive dy pulls
        // the content down and scrolls towards the top.
        path_.push_back({clampedInt(lastDragX_ + dx * t), clampedInt(lastDragY_ + dy * t)});
    }
}

// Per-frame logic

void ScrollArea::logic() {
    // An empty path and one played to its end look the same here, which is how animating_ also
    // ends after a press cleared the path.
    if (pathPosition_ >= path_.size()) {
        animating_ = false;
    } else {
        const PathPoint next = path_[pathPosition_++];
        dragTo(next.x, next.y);
    }
    checkPolicies();
    // Setting the current amount again looks idle, but the range may have shrunk since the last
    // step: the setter then clamps the amount and sends the limit event.
    setVerticalScrollAmount(verticalScroll_);
    setHorizontalScrollAmount(horizontalScroll_);
    // Remembered for widgetResized, which runs after the content has already changed size. Up to 5
    // pixels from the end still counts as being at the bottom.
    awayFromBottom_ = getVerticalMaxScroll() - verticalScroll_ > 5;
    // Looked up only now, because limit listeners called above may have replaced or removed the
    // content.
    if (Widget* content = getContent()) {
        const int frame = static_cast<int>(content->getFrameSize());
        // Scrolling by 100 with a frame of 2 puts the content at -98; at scroll 0 its frame is
        // just inside the viewport.
        content->setPosition(frame - horizontalScroll_, frame - verticalScroll_);
        if (widgetExists(content)) content->logic();
    }
}

void ScrollArea::widgetResized(const WidgetEvent& event) {
    // Uses the state from the last logic step, before the resize, so a reader who scrolled up is
    // not pulled down when content is appended.
    if (scrollFromBack_ && !awayFromBottom_) setVerticalScrollAmount(getVerticalMaxScroll());
    horizontalScroll_ = std::clamp(horizontalScroll_, 0, getHorizontalMaxScroll());
    // Past the maximum is left to the next logic step, which clamps it with the limit event.
    if (verticalScroll_ < 0) verticalScroll_ = 0;
}

// Drawing

void ScrollArea::draw(Graphics* graphics) {
    // Bars are drawn after the children, so content that moves beneath them stays covered.
    drawBackground(graphics);
    drawIcon(graphics, 0);
    drawChildren(graphics);
    if (verticalBarVisible_) {
        drawVBar(graphics);
        drawVMarker(graphics);
    }
    if (horizontalBarVisible_) {
        drawHBar(graphics);
        drawHMarker(graphics);
    }
    // Neither bar reaches into the corner they share, so it is filled here.
    if (verticalBarVisible_ && horizontalBarVisible_) {
        const float s = static_cast<float>(scrollbarWidth_);
        graphics->setColor(getBaseColor());
        graphics->fillRectangle(Rectangle(dimension_.width - s, dimension_.height - s, s, s), getDrawFactors(),
                                static_cast<int>(getCornerRadius()));
    }
}

void ScrollArea::drawBackground(Graphics* graphics) {
    if (!opaque_) return;
    // Layer 2 is the background image. Without it the viewport gets a plain colour fill; the bars
    // paint their own ground.
    if (!isDrawImageLayers() || images_.size() < 3 || images_[2].image == nullptr) {
        graphics->setColor(getBackgroundColor());
        graphics->fillRectangle(getChildrenArea(), getDrawFactors(), static_cast<int>(getCornerRadius()));
        return;
    }
    const WidgetImage& layer = images_[2];
    backgroundImageRect_ = layer.image->area();
    backgroundNineGridDrawn_ =
        drawImageNineGrid(graphics, layer, clientNineGrid_, 0, 0, layer.scaleX, layer.scaleY);
    // Fallback for when the nine-grid drawing did not take place.
    if (!backgroundNineGridDrawn_) graphics->drawFlippedImage(layer.image, layer.flip, getDrawFactors(), 0, 0);
}

// Null covers layers being switched off, a missing layer and a layer without an image, so callers
// need one test to pick the classic look.
Image* ScrollArea::layerImage(size_t index) const {
    if (!isDrawImageLayers() || index >= images_.size()) return nullptr;
    return images_[index].image;
}

// Bars and markers drawn from an image are centred across the bar and sliced along it.
void ScrollArea::drawSliced(Graphics* graphics, const Rectangle& area, Image* image) {
    if (graphics->pushClipArea(area)) {
        // A bar width of 12 and an image 8 wide give an offset of 2. A wider image gives a
        // negative offset and is clipped.
        drawThreeSlice(graphics, image, static_cast<int>(area.height), (scrollbarWidth_ - image->width()) / 2,
                       true, getDrawFactors());
    }
    // Outside the if on purpose: the pop matches the push whatever the push returned, which keeps
    // the clip stack balanced.
    graphics->popClipArea();
}

void ScrollArea::drawClassicBar(Graphics* graphics, const Rectangle& bar, bool vertical) {
    if (graphics->pushClipArea(bar)) {
        const int w = static_cast<int>(bar.width);
        const int h = static_cast<int>(bar.height);
        graphics->setColor(shaded(getBaseColor(), -16));
        // Coordinates are relative to the pushed clip area, hence the origin at 0, 0.
        graphics->fillRectangle(Rectangle(0, 0, bar.width, bar.height), getDrawFactors(), 0);
        graphics->setColor(shaded(getBaseColor(), -48));
        if (vertical) {
            graphics->drawLine(0, 0, 0, h, getDrawFactors());
        } else {
            graphics->drawLine(0, 0, w, 0, getDrawFactors());
        }
    }
    graphics->popClipArea();
}

void ScrollArea::drawClassicMarker(Graphics* graphics, const Rectangle& marker) {
    if (graphics->pushClipArea(marker)) {
        const int w = static_cast<int>(marker.width);
        const int h = static_cast<int>(marker.height);
        const ViewFactors* f = getDrawFactors();
        graphics->setColor(getBaseColor());
        graphics->fillRectangle(Rectangle(1, 1, static_cast<float>(w - 1), static_cast<float>(h - 1)), f, 0);
        // Light top and left edges with dark bottom and right ones make the marker look raised.
        // The dark lines come last and cover the rim of the fill.
        graphics->setColor(shaded(getBaseColor(), 48));
        graphics->drawLine(0, 0, w - 1, 0, f);
        graphics->drawLine(0, 1, 0, h - 1, f);
        graphics->setColor(shaded(getBaseColor(), -48));
        graphics->drawLine(1, h - 1, w - 1, h - 1, f);
        graphics->drawLine(w - 1, 0, w - 1, h - 1, f);
    }
    graphics->popClipArea();
}

void ScrollArea::drawVBar(Graphics* graphics) {
    Image* image = layerImage(1);
    // Layer 1 is the bar image; one lower than 21 pixels is passed over for the classic bar.
    if (image != nullptr && image->height() >= 21) {
        drawSliced(graphics, getVerticalBarDimension(), image);
    } else {
        drawClassicBar(graphics, getVerticalBarDimension(), true);
    }
}

void ScrollArea::drawHBar(Graphics* graphics) {
    drawClassicBar(graphics, getHorizontalBarDimension(), false);
}

void ScrollArea::drawVMarker(Graphics* graphics) {
    // Layer 0 is the marker image. Bars and markers choose separately, so an image marker can run
    // on a classic bar.
    if (Image* image = layerImage(0)) {
        drawSliced(graphics, getVerticalMarkerDimension(), image);
    } else {
        drawClassicMarker(graphics, getVerticalMarkerDimension());
    }
}

void ScrollArea::drawHMarker(Graphics* graphics) {
    drawClassicMarker(graphics, getHorizontalMarkerDimension());
}

}  // namespace gui
