/*
 * Gives each widget its place in a process-wide registry and runs its geometry, focus, fonts,
 * scaling, press handling and event delivery. The registry answers whether a pointer still names a
 * live widget, which the distribute methods ask after each listener call because a listener may
 * destroy the sender. A click passes through handlePress, isClick and handleRelease, which narrow
 * clickable_ until distributeActionEvent reads it. Scale changes go into the view factors, and
 * updateDrawFactors combines them with the parent's draw factors. Focus calls go through the
 * handler stored by _setFocusHandler.
 */
#include "gui/widget.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "engine_util/Clock.h"
#include "gui/animation.h"
#include "gui/exception.h"
#include "gui/focushandler.h"
#include "gui/font.h"
#include "pointerqueue.h"
#include "snapshot.h"

namespace gui {

namespace {

constexpr const char* kFile = "engine/ui_lib/src/widget";
constexpr const char* kNoFocusHandler = "No focushandler set (did you add the widget to the gui?).";

// Live widgets in construction order, with an index for constant-time lookups.
struct Registry {
    // List iterators stay valid while other entries are added or erased, so index can keep them
    // and a destructor unlinks its widget without a search.
    std::list<Widget*> order;
    std::unordered_map<const Widget*, std::list<Widget*>::iterator> index;
    uint64_t destroyed = 0;
    uint64_t treeRevision = 0;
};

Registry& registry() {
    static Registry* instance = new Registry;  // outlives static destruction of any widget
    return *instance;
}

Font* globalFont = nullptr;

DefaultFont& fallbackFont() {
    static DefaultFont font;
    return font;
}

template <typename T>
void addUnique(std::list<T*>& list, T* listener) {
    list.push_back(listener);
    list.unique();
}

}  // namespace

// The queue is allocated once and not freed, so a widget destroyed during static destruction can
// still take itself out of it.
std::deque<Widget*>& widgetsUnderPointer() {
    static std::deque<Widget*>* queue = new std::deque<Widget*>;
    return *queue;
}

Widget::Widget() {
    Registry& r = registry();
    r.order.push_back(this);
    r.index[this] = std::prev(r.order.end());
    animation_ = std::make_unique<Animation>();
    viewFactors_ = std::make_unique<ViewFactors>();
    drawFactors_ = std::make_unique<ViewFactors>();
}

// Unregistering comes first: from here on widgetExists returns false for this widget, also inside
// the death listeners. Those run while images, font and focus handler are still attached.
Widget::~Widget() {
    Registry& r = registry();
    if (auto it = r.index.find(this); it != r.index.end()) {
        r.order.erase(it->second);
        r.index.erase(it);
    }
    ++r.destroyed;
    ++r.treeRevision;
    auto& queue = widgetsUnderPointer();
    queue.erase(std::remove(queue.begin(), queue.end(), this), queue.end());

    const Event event(this);
    const PointerSnapshot<DeathListener> listeners(deathListeners_);
    for (DeathListener* listener : listeners) listener->death(event);

    std::vector<WidgetImage> layers;
    // Emptying images_ first keeps letGoImage from seeing these layers as still shown. A held
    // image that is also an icon survives this loop and goes when setIconImage clears the icons
    // below.
    layers.swap(images_);
    for (const WidgetImage& layer : layers) letGoImage(layer.image, true);
    _setFocusHandler(nullptr);
    setFont(nullptr, false);
    Widget::setIconImage(nullptr, false, 0, -1.0f);
}

// Geometry

void Widget::setWidth(int width) {
    Rectangle d = dimension_;
    d.width = static_cast<float>(width);
    setDimension(d);
}

void Widget::setHeight(int height) {
    Rectangle d = dimension_;
    d.height = static_cast<float>(height);
    setDimension(d);
}

void Widget::setSize(int width, int height) {
    Rectangle d = dimension_;
    d.width = static_cast<float>(width);
    d.height = static_cast<float>(height);
    setDimension(d);
}

void Widget::setX(int x) {
    Rectangle d = dimension_;
    d.x = static_cast<float>(x);
    setDimension(d);
}

void Widget::setY(int y) {
    Rectangle d = dimension_;
    d.y = static_cast<float>(y);
    setDimension(d);
}

void Widget::setPosition(int x, int y) {
    Rectangle d = dimension_;
    d.x = static_cast<float>(x);
    d.y = static_cast<float>(y);
    setDimension(d);
}

void Widget::setDimension(const Rectangle& dimension) {
    // The old rectangle is kept for comparison and the new one stored before the events, so
    // listeners read the new geometry. A change of both size and position sends widgetResized
    // before widgetMoved; equal values send nothing.
    const Rectangle old = dimension_;
    dimension_ = dimension;
    if (old.width != dimension.width || old.height != dimension.height)
        distributeWidgetEvent(&WidgetListener::widgetResized, 0);
    if (old.x != dimension.x || old.y != dimension.y) distributeWidgetEvent(&WidgetListener::widgetMoved, 4);
}

// Adds up the offsets from the root down: each level contributes its own position and the origin
// of its parent's children area. A parent at (10, 20) without a parent of its own, with a children
// area starting at (2, 3), puts a child at (5, 5) at (17, 28).
void Widget::getAbsolutePosition(int& x, int& y) const {
    if (parent_ == nullptr) {
        x = static_cast<int>(dimension_.x);
        y = static_cast<int>(dimension_.y);
        return;
    }
    int px = 0;
    int py = 0;
    parent_->getAbsolutePosition(px, py);
    const Rectangle area = parent_->getChildrenArea();
    x = static_cast<int>(px + dimension_.x + area.x);
    y = static_cast<int>(py + dimension_.y + area.y);
}

void Widget::showPart(Rectangle area) {
    if (parent_ != nullptr) parent_->showWidgetPart(this, area);
}

void Widget::requestMoveToTop() {
    if (parent_ != nullptr) parent_->moveToTop(this);
}

void Widget::requestMoveToBottom() {
    if (parent_ != nullptr) parent_->moveToBottom(this);
}

void Widget::setCaptionWrap(bool wrap, int width) {
    captionWrap_ = wrap;
    captionWrapWidth_ = width;
}

void Widget::setExtraRect(float x, float y, float width, float height) {
    extraRect_ = {x, y, width, height};
}

// Visibility and focus

bool Widget::isVisible() const {
    for (const Widget* w = this; w != nullptr; w = w->parent_) {
        if (!w->visible_) return false;
    }
    return true;
}

// Both events go out before visible_ changes, so a listener that looks at the widget's visibility
// still finds the old flag. When hiding, focus is given up first.
void Widget::setVisible(bool visible) {
    if (visible) {
        distributeWidgetEvent(&WidgetListener::widgetShown, 0);
    } else {
        if (isFocused()) focusHandler_->focusNone();
        distributeWidgetEvent(&WidgetListener::widgetHidden, 0);
    }
    visible_ = visible;
}

bool Widget::isFocusable() const {
    return focusable_ && isVisible() && enabled_;
}

void Widget::setFocusable(bool focusable) {
    if (!focusable && isFocused()) focusHandler_->focusNone();
    focusable_ = focusable;
}

bool Widget::isFocused() const {
    return focusHandler_ != nullptr && focusHandler_->isFocused(this);
}

void Widget::requestFocus() {
    if (focusHandler_ == nullptr) throw Exception(kNoFocusHandler, "?", kFile, 380);
    // A widget that is hidden, disabled or not focusable ignores the request without an error; a
    // missing handler throws instead.
    if (isFocusable()) focusHandler_->requestFocus(this);
}

void Widget::requestModalFocus() {
    if (focusHandler_ == nullptr) throw Exception(kNoFocusHandler, "?", kFile, 714);
    focusHandler_->requestModalFocus(this);
}

void Widget::requestModalMouseInputFocus() {
    if (focusHandler_ == nullptr) throw Exception(kNoFocusHandler, "?", kFile, 724);
    focusHandler_->requestModalMouseInputFocus(this);
}

void Widget::releaseModalFocus() {
    if (focusHandler_ != nullptr) focusHandler_->releaseModalFocus(this);
}

void Widget::releaseModalMouseInputFocus() {
    if (focusHandler_ != nullptr) focusHandler_->releaseModalMouseInputFocus(this);
}

// A modal widget counts for its whole subtree: the question climbs the parents until one of them
// is the modal widget. Each level asks its own handler and throws without one.
bool Widget::isModalFocused() const {
    if (focusHandler_ == nullptr) throw Exception(kNoFocusHandler, "?", kFile, 754);
    if (focusHandler_->getModalFocused() == this) return true;
    return parent_ != nullptr && parent_->isModalFocused();
}

bool Widget::isModalMouseInputFocused() const {
    if (focusHandler_ == nullptr) throw Exception(kNoFocusHandler, "?", kFile, 770);
    if (focusHandler_->getModalMouseInputFocused() == this) return true;
    return parent_ != nullptr && parent_->isModalMouseInputFocused();
}

void Widget::_setFocusHandler(FocusHandler* focusHandler) {
    if (focusHandler_ != nullptr) {
        // Both releases and remove() go to the old handler, so they must come before focusHandler_
        // is overwritten. Setting the same handler again removes and re-adds the widget.
        releaseModalFocus();
        releaseModalMouseInputFocus();
        focusHandler_->remove(this);
    }
    if (focusHandler != nullptr) focusHandler->add(this);
    focusHandler_ = focusHandler;
}

// Listeners

void Widget::addMouseListener(MouseListener* l) {
    addUnique(mouseListeners_, l);
}
void Widget::removeMouseListener(MouseListener* l) {
    mouseListeners_.remove(l);
}
void Widget::addKeyListener(KeyListener* l) {
    addUnique(keyListeners_, l);
}
void Widget::removeKeyListener(KeyListener* l) {
    keyListeners_.remove(l);
}
void Widget::addActionListener(ActionListener* l) {
    addUnique(actionListeners_, l);
}
void Widget::removeActionListener(ActionListener* l) {
    actionListeners_.remove(l);
}
void Widget::addDeathListener(DeathListener* l) {
    addUnique(deathListeners_, l);
}
void Widget::removeDeathListener(DeathListener* l) {
    deathListeners_.remove(l);
}
void Widget::addFocusListener(FocusListener* l) {
    addUnique(focusListeners_, l);
}
void Widget::removeFocusListener(FocusListener* l) {
    focusListeners_.remove(l);
}
void Widget::addWidgetListener(WidgetListener* l) {
    addUnique(widgetListeners_, l);
}
void Widget::removeWidgetListener(WidgetListener* l) {
    widgetListeners_.remove(l);
}
void Widget::addMouseEventListener(MouseEventListener* l) {
    addUnique(mouseEventListeners_, l);
}
void Widget::removeMouseEventListener(MouseEventListener* l) {
    mouseEventListeners_.remove(l);
}

bool Widget::hasActionListenerInChain() const {
    for (const Widget* w = this; w != nullptr; w = w->parent_) {
        if (!w->actionListeners_.empty()) return true;
    }
    return false;
}

// Fonts

Font* Widget::getFont() const {
    if (font_ != nullptr) return font_;
    return getGlobalFont();
}

void Widget::setFont(Font* font, bool owned) {
    // Setting the current font again only changes the ownership flag.
    if (font != font_ && fontOwned_) delete font_;
    font_ = font;
    fontOwned_ = font != nullptr && owned;
    fontChanged();
}

void Widget::setGlobalFont(Font* font) {
    globalFont = font;
    // fontChanged may create or destroy widgets, so the walk uses a copy and asks widgetExists
    // before touching an entry. Widgets with a font of their own are unaffected and skipped.
    std::list<Widget*> widgets = registry().order;
    for (Widget* w : widgets) {
        if (widgetExists(w) && w->font_ == nullptr) w->fontChanged();
    }
}

Font* Widget::getGlobalFont() {
    return globalFont != nullptr ? globalFont : &fallbackFont();
}

bool Widget::widgetExists(const Widget* widget) {
    // Looks up the address alone and does not dereference it, so a pointer to a destroyed widget
    // may be passed.
    return registry().index.count(widget) != 0;
}

size_t Widget::liveWidgetCount() {
    return registry().order.size();
}

uint64_t Widget::destructionCount() {
    return registry().destroyed;
}

uint64_t Widget::treeRevision() {
    return registry().treeRevision;
}

void Widget::noteTreeChange() {
    ++registry().treeRevision;
}

// Alignment

void Widget::setAlign(int x, int y, int kind) {
    align_ = {x, y, kind};
}

void Widget::setAlignment(int x, int y, int kind) {
    // A non-zero offset wins and leaves kind unchanged; kind is looked at when both are 0. For a
    // width of 101, kind 1 gives x 101 and kind 2 gives 50. A kind outside 0 to 2 is stored but
    // keeps the old offsets.
    if (x != 0 || y != 0) {
        align_.x = x;
        align_.y = y;
        return;
    }
    align_.kind = kind;
    if (kind < 0 || kind > 2) return;
    align_.x = kind == 0 ? 0 : (kind == 1 ? getWidth() : getWidth() / 2);
    align_.y = 0;
}

void Widget::setAdjustAlignment(bool adjust) {
    adjustAlignment_ = adjust;
    if (adjust) adjustAlignment();
}

void Widget::setAdjustVerAlignment(bool adjust) {
    adjustVerAlignment_ = adjust;
    if (adjust) adjustVerAlignment();
}

// View factors

void Widget::setViewFactor(int kind, float scaleX, float scaleY, float centreX, float centreY) {
    if (!viewFactors_) return;
    viewFactors_->scaleX = scaleX;
    viewFactors_->scaleY = scaleY;
    int ax = 0;
    int ay = 0;
    // Centres are in absolute coordinates taken at the time of this call; moving or resizing
    // through setDimension does not refresh them.
    getAbsolutePosition(ax, ay);
    switch (kind) {
        case 0:
            viewFactors_->centreX = static_cast<float>(ax);
            viewFactors_->centreY = static_cast<float>(ay);
            break;
        case 1:
            viewFactors_->centreX = static_cast<float>(ax + getWidth());
            viewFactors_->centreY = static_cast<float>(ay);
            break;
        case 2:
            viewFactors_->centreX = static_cast<float>(ax + getWidth() / 2);
            viewFactors_->centreY = static_cast<float>(ay + getHeight() / 2);
            break;
        default:
            viewFactors_->centreX = centreX;
            viewFactors_->centreY = centreY;
            break;
    }
    updateDrawFactors();
}

void Widget::setViewFactors(const ViewFactors* factors) {
    if (factors == nullptr || !viewFactors_) return;
    *viewFactors_ = *factors;
    updateDrawFactors();
}

void Widget::setDrawFactors(const ViewFactors* factors) {
    if (factors != nullptr && drawFactors_) *drawFactors_ = *factors;
}

void Widget::updateDrawFactors() {
    if (!viewFactors_ || !drawFactors_) return;
    // Reads the parent's draw factors, which already include its ancestors, so parents must be
    // updated before children; this method does not reach down to the children.
    const ViewFactors* p = parent_ != nullptr ? parent_->getDrawFactors() : nullptr;
    if (p == nullptr || (p->scaleX == 1 && p->scaleY == 1)) {
        *drawFactors_ = *viewFactors_;
        return;
    }
    const ViewFactors& own = *viewFactors_;
    drawFactors_->scaleX = own.scaleX * p->scaleX;
    drawFactors_->scaleY = own.scaleY * p->scaleY;
    // The own centre is mapped through the parent's scaling: with own centre 100, parent scale 0.5
    // and parent centre 40 it lands at 100 * 0.5 + 40 * 0.5 = 70. A centre of (0, 0) counts as
    // unset and takes the parent's.
    if (own.centreX != 0 || own.centreY != 0) {
        drawFactors_->centreX = own.centreX * p->scaleX + p->centreX * (1 - p->scaleX);
        drawFactors_->centreY = own.centreY * p->scaleY + p->centreY * (1 - p->scaleY);
    } else {
        drawFactors_->centreX = p->centreX;
        drawFactors_->centreY = p->centreY;
    }
}

void Widget::setTouchScale(float x, float y, unsigned flag) {
    touchScaleX_ = x;
    touchScaleY_ = y;
    touchScaling_ = static_cast<float>(flag);
}

// Tween

void Widget::setAnimation(int kind, int fps, float a, float b, float c, float d, float e) {
    if (animation_) animation_->start(this, kind, fps, a, b, c, d, e);
}

bool Widget::showAnimation() {
    // Returns false while the tween runs. Without an animation object it reports the end at once.
    // Nothing in the widget is touched after the event, since a listener may have destroyed it.
    if (animation_ && !animation_->step(this)) return false;
    distributeAnimationEvent(ANIMATION_TWEEN_DONE);
    return true;
}

// Press handling

void Widget::applyPressFeedback() {
    if (!viewFactors_) return;
    // The factors are saved once; applying again without endPressFeedback compounds, so a touch
    // scale of 0.9 applied twice gives 0.81 while the saved copy stays the original.
    if (!factorsBeforePress_) {
        factorsBeforePress_ = *viewFactors_;
        pressFeedbackX_ = 1;
        pressFeedbackY_ = 1;
    }
    pressFeedbackX_ *= touchScaleX_;
    pressFeedbackY_ *= touchScaleY_;
    setViewFactor(2, viewFactors_->scaleX * touchScaleX_, viewFactors_->scaleY * touchScaleY_, 0, 0);
}

void Widget::endPressFeedback() {
    if (!factorsBeforePress_) return;
    const ViewFactors saved = *factorsBeforePress_;
    factorsBeforePress_.reset();
    pressFeedbackX_ = 1;
    pressFeedbackY_ = 1;
    setViewFactors(&saved);
}

void Widget::handlePress(const MouseEvent& event) {
    if (event.getButton() != MouseEvent::LEFT) return;
    // The widget's own position is kept besides the pointer's, so isClick can also reject a press
    // where the pointer stayed still over a widget that moved, as in a scrolled list.
    pressPositionX_ = getX();
    pressPositionY_ = getY();
    pressPointX_ = static_cast<int>(event.getX());
    pressPointY_ = static_cast<int>(event.getY());
    pressMayClick_ = true;
    clickable_ = true;
    if (touchScaling_ != 0) {
        // A press that follows a press without a release starts from the scale before the first one.
        endPressFeedback();
        applyPressFeedback();
    }
}

bool Widget::isClick(const MouseEvent& event) {
    auto within = [](int a, int b) { return std::abs(a - b) <= kClickSlop; };
    // clickable_ feeds into its own new value: once the pointer or the widget strays past
    // kClickSlop, coming back does not restore the click until the next press. A distance of
    // exactly kClickSlop still passes.
    clickable_ = clickable_ && pressMayClick_ && within(static_cast<int>(event.getX()), pressPointX_) &&
                 within(static_cast<int>(event.getY()), pressPointY_) && within(getX(), pressPositionX_) &&
                 within(getY(), pressPositionY_);
    return clickable_;
}

void Widget::handleRelease(const MouseEvent& event) {
    const int x = static_cast<int>(event.getX());
    const int y = static_cast<int>(event.getY());
    const bool inside = x >= 0 && y >= 0 && x < getWidth() && y < getHeight();
    // Unsigned subtraction stays right across a 32-bit wrap: a last action at 0xFFFFFFF0 and a
    // tick of 0x10 give 32.
    const uint32_t sinceLastAction = getTickCount() - lastActionTime_;
    clickable_ = clickable_ && inside && sinceLastAction > actionTimeInterval_;
    if (event.getButton() == MouseEvent::LEFT && touchScaling_ != 0) endPressFeedback();
}

// Event distribution

void Widget::distributeActionEvent() {
    if (!clickable_) return;
    const ActionEvent event(this, actionEventId_);
    const PointerSnapshot<ActionListener> listeners(actionListeners_);
    for (ActionListener* listener : listeners) {
        listener->action(event);
        // A destroyed sender ends the walk, since this and the event's source are gone; the tick
        // below is then not written either.
        if (!widgetExists(this)) return;
    }
    // Taken after the listeners return, so the time they spend does not count towards the
    // interval.
    lastActionTime_ = getTickCount();
}

void Widget::distributeTouchEvent(const MouseEvent& event, int kind, bool pointerInside) {
    // A release is delivered even when the pointer has left, so listeners that saw the press also
    // learn of its end.
    if ((kind != TOUCH_RELEASE && !pointerInside) || mouseEventListeners_.empty()) return;
    // The caller's event is const and stays unchanged; the copy gets the touch type. A button or
    // kind not listed below keeps the original type.
    MouseEvent copy = event;
    const int button = event.getButton();
    switch (kind) {
        case TOUCH_PRESS:
            if (button == MouseEvent::LEFT) copy.setType(MouseEvent::TOUCH_LEFT_PRESS);
            if (button == MouseEvent::RIGHT) copy.setType(MouseEvent::TOUCH_RIGHT_PRESS);
            if (button == MouseEvent::MIDDLE) copy.setType(MouseEvent::TOUCH_MIDDLE_PRESS);
            break;
        case TOUCH_RELEASE:
            if (button == MouseEvent::LEFT) copy.setType(MouseEvent::TOUCH_LEFT_RELEASE);
            if (button == MouseEvent::RIGHT) copy.setType(MouseEvent::TOUCH_RIGHT_RELEASE);
            if (button == MouseEvent::MIDDLE) copy.setType(MouseEvent::TOUCH_MIDDLE_RELEASE);
            break;
        case TOUCH_DRAG:
            copy.setType(MouseEvent::TOUCH_DRAG);
            break;
        case TOUCH_SLIDE:
            copy.setType(MouseEvent::TOUCH_SLIDE);
            break;
        default:
            break;
    }
    const PointerSnapshot<MouseEventListener> listeners(mouseEventListeners_);
    for (MouseEventListener* listener : listeners) {
        listener->mouseEvent(copy, this);
        if (!widgetExists(this)) return;
    }
}

// The listener method is passed in, so one loop serves resize, move, show, hide and text events.
// The walk uses a snapshot, as listeners may add or remove themselves in a callback.
void Widget::distributeWidgetEvent(void (WidgetListener::*operation)(const WidgetEvent&), int kind) {
    const WidgetEvent event(this, kind);
    const PointerSnapshot<WidgetListener> listeners(widgetListeners_);
    for (WidgetListener* listener : listeners) {
        (listener->*operation)(event);
        if (!widgetExists(this)) return;
    }
}

void Widget::distributeAnimationEvent(int kind) {
    const WidgetEvent event(this, kind);
    const PointerSnapshot<WidgetListener> listeners(widgetListeners_);
    for (WidgetListener* listener : listeners) {
        listener->animationEvent(event, kind);
        if (!widgetExists(this)) return;
    }
}

void Widget::distributeTextChangedEvent() {
    distributeWidgetEvent(&WidgetListener::textChanged, 0);
}

void Widget::distributeScrollLimitEvent(int kind) {
    const WidgetEvent event(this, kind);
    const PointerSnapshot<WidgetListener> listeners(widgetListeners_);
    for (WidgetListener* listener : listeners) {
        listener->scrollLimit(event, kind);
        if (!widgetExists(this)) return;
    }
}

void Widget::distributeSlideEvent(const MouseEvent& press, const MouseEvent& release, bool pointerInside) {
    const int dx = static_cast<int>(release.getX() - press.getX());
    const int dy = static_cast<int>(release.getY() - press.getY());
    if (std::abs(dx) <= kClickSlop && std::abs(dy) <= kClickSlop) return;
    // The event carries the distance in place of a position and the duration in place of a time
    // stamp: a press at (10, 10) released at (60, 12) gives (50, 2). The wheel type is a
    // placeholder that distributeTouchEvent replaces with TOUCH_SLIDE.
    MouseEvent slide(release.getSource(), false, false, false, false, MouseEvent::WHEEL_MOVED_DOWN,
                     release.getButton(), static_cast<float>(dx), static_cast<float>(dy), 0,
                     release.getTimeStamp() - press.getTimeStamp(), 1);
    distributeTouchEvent(slide, TOUCH_SLIDE, pointerInside);
}

}  // namespace gui
