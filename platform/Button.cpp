/*
 * Turns values stored per control state, and the touches on the button, into what three subviews
 * show and into calls of the stored actions. A changed value or flag leads to refresh, which works
 * out the one state to show, copies that state's values into the subviews and asks for a new
 * layout. layoutSubviews then places picture and title by what refresh put there. Touches drive
 * highlighted_, and a release runs the actions only if that flag was still set and the finger is
 * inside.
 */
#include "platform/Button.h"

#include <algorithm>
#include <cmath>

#include "platform/Image.h"
#include "platform/TextRenderer.h"

namespace {

// Tries the state's own entry, then kNormal's, then fallback. An entry holding an empty title or a
// null picture still counts as found, so it hides the normal state's value.
template <typename T>
T lookup(const std::map<ControlState, T>& values, ControlState state, T fallback) {
    auto it = values.find(state);
    if (it != values.end()) return it->second;
    it = values.find(ControlState::kNormal);
    return it != values.end() ? it->second : fallback;
}

// The first touch alone decides, and an empty list counts as outside.
bool inside(const View& view, const std::vector<Touch*>& touches) {
    return !touches.empty() && view.bounds().contains(touches.front()->locationIn(&view));
}

}  // namespace

Button::Button(Rect frame)
    : View(frame),
      backgroundView_(std::make_shared<ImageView>()),
      imageView_(std::make_shared<ImageView>()),
      titleLabel_(std::make_shared<Label>()) {
    imageView_->setContentMode(ContentMode::kScaleAspectFit);
    titleLabel_->setAlignment(TextAlignment::kCenter);
    titleLabel_->setTextColor({1, 1, 1, 1});
    for (const auto& v :
         {std::static_pointer_cast<View>(backgroundView_), std::static_pointer_cast<View>(imageView_),
          std::static_pointer_cast<View>(titleLabel_)}) {
        // The parts take no touches, which leaves them to the button. The order of adding is the
        // drawing order: background, picture, title.
        v->setUserInteractionEnabled(false);
        addSubview(v);
    }
    refresh();
}

void Button::setTitle(const std::string& title, ControlState state) {
    titles_[state] = title;
    refresh();
}

void Button::setTitleColor(Color color, ControlState state) {
    titleColors_[state] = color;
    refresh();
}

void Button::setImage(std::shared_ptr<const Image> image, ControlState state) {
    images_[state] = std::move(image);
    refresh();
}

void Button::setBackgroundImage(std::shared_ptr<const Image> image, ControlState state) {
    backgrounds_[state] = std::move(image);
    refresh();
}

std::string Button::title(ControlState state) const {
    return lookup(titles_, state, std::string());
}

Color Button::titleColor(ControlState state) const {
    return lookup(titleColors_, state, Color{1, 1, 1, 1});
}

std::shared_ptr<const Image> Button::image(ControlState state) const {
    return lookup(images_, state, std::shared_ptr<const Image>());
}

std::shared_ptr<const Image> Button::backgroundImage(ControlState state) const {
    return lookup(backgrounds_, state, std::shared_ptr<const Image>());
}

ControlState Button::state() const {
    if (!enabled_) return ControlState::kDisabled;
    if (highlighted_) return ControlState::kHighlighted;
    if (selected_) return ControlState::kSelected;
    return ControlState::kNormal;
}

void Button::setEnabled(bool on) {
    enabled_ = on;
    // Ends a press in progress; a flag left set would let a release run the actions if the button
    // were enabled again under the finger.
    if (!on) highlighted_ = false;
    refresh();
}

void Button::setSelected(bool on) {
    selected_ = on;
    refresh();
}

void Button::setContentAlignment(TextAlignment alignment) {
    titleLabel_->setAlignment(alignment);
}

void Button::sizeToFit() {
    const TextSize text = measureText(titleLabel_->text(), titleLabel_->fontSize());
    const float imageSide = imageView_->image() ? frame().height : 0;
    Rect f = frame();
    // The picture gets a square of the button's height, as in layoutSubviews: text 61.2 wide in a
    // button 40 high gives 62 + 40 = 102.
    f.width = std::ceil(text.width) + imageSide;
    if (f.height <= 0) f.height = std::ceil(text.height);
    setFrame(f);
}

void Button::addAction(std::function<void()> action) {
    // Held by shared pointer, so the list copied in sendActions shares the functions and an action
    // keeps its own state between presses.
    actions_.push_back(std::make_shared<std::function<void()>>(std::move(action)));
}

void Button::sendActions() {
    if (!enabled_) return;
    // A copy, and a hold on this button: an action may add actions or remove the button.
    std::shared_ptr<View> keep = weak_from_this().lock();
    const auto actions = actions_;
    for (const auto& action : actions) {
        if (*action) (*action)();
    }
}

void Button::touchesBegan(const std::vector<Touch*>&) {
    if (!enabled_) return;
    highlighted_ = true;
    refresh();
}

void Button::touchesMoved(const std::vector<Touch*>& touches) {
    if (!enabled_) return;
    const bool in = inside(*this, touches);
    if (in != highlighted_) {
        highlighted_ = in;
        refresh();
    }
}

void Button::touchesEnded(const std::vector<Touch*>& touches) {
    // Read before the flag is cleared. The actions run last because one may remove the button, and
    // no member is touched after them.
    const bool wasPressed = highlighted_;
    highlighted_ = false;
    refresh();
    if (wasPressed && inside(*this, touches)) sendActions();
}

void Button::touchesCancelled(const std::vector<Touch*>&) {
    highlighted_ = false;
    refresh();
}

void Button::refresh() {
    const ControlState s = state();
    titleLabel_->setText(title(s));
    titleLabel_->setTextColor(titleColor(s));
    imageView_->setImage(image(s));
    backgroundView_->setImage(backgroundImage(s));
    setNeedsLayout();
}

void Button::layoutSubviews() {
    const Rect b = bounds();
    backgroundView_->setFrame(b);
    const bool hasTitle = !titleLabel_->text().empty();
    if (imageView_->image() && hasTitle) {
        // A button of 100 x 30 gives the picture 30 x 30 and the title the 70 to its right.
        imageView_->setFrame({0, 0, b.height, b.height});
        titleLabel_->setFrame({b.height, 0, std::max(0.0f, b.width - b.height), b.height});
    } else {
        imageView_->setFrame(b);
        titleLabel_->setFrame(b);
    }
}
