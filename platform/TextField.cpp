/*
 * Keeps one line of text and edits it at the end. Typing, backspace, a paste and committed
 * composition all go through replaceCharacters, which checks the range and asks the delegate
 * before it touches the bytes. Starting to edit takes over from the current first responder, then
 * puts up the input view and sets the window's keyboard height; removeInputView undoes both.
 * Layout and drawing take their places from the same rectangle methods, so an override moves both.
 */
#include "platform/TextField.h"

#include <algorithm>

#include "platform/Pasteboard.h"
#include "platform/TextRenderer.h"
#include "platform/TextUnits.h"

namespace {

constexpr const char* kSecureDot = "\u25CF";
constexpr float kCaretWidth = 2;
const Color kCaretColor = Color::rgb(66, 107, 242);

}  // namespace

TextField::TextField(Rect frame) : View(frame) {}

TextField::~TextField() {
    removeInputView();
}

void TextField::setEnabled(bool on) {
    enabled_ = on;
    // enabled_ is already false here, so the field refuses to become first responder again while
    // it resigns.
    if (!on && isFirstResponder()) resignFirstResponder();
}

std::string TextField::displayedText() const {
    if (!secure_) return text_;
    std::string dots;
    // Cuts whole characters off a copy, one dot for each. A non-empty text gives at least one
    // byte, so the loop ends.
    for (std::string rest = text_; !rest.empty(); rest.resize(rest.size() - lastCharacterBytes(rest)))
        dots += kSecureDot;
    return dots;
}

void TextField::setLeftView(std::shared_ptr<View> view) {
    if (left_) left_->removeFromSuperview();
    left_ = std::move(view);
    if (left_) addSubview(left_);
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> view) {
    if (right_) right_->removeFromSuperview();
    right_ = std::move(view);
    if (right_) addSubview(right_);
    setNeedsLayout();
}

Rect TextField::leftViewRect(Rect bounds) const {
    if (!left_ || leftMode_ == ViewMode::kNever) return {};
    const Rect f = left_->frame();
    // Only the size of the view's own frame counts. A view 20 high in bounds 44 high gets y = (44
    // - 20) / 2 = 12.
    return {0, (bounds.height - f.height) / 2, f.width, f.height};
}

Rect TextField::rightViewRect(Rect bounds) const {
    if (!right_ || rightMode_ == ViewMode::kNever) return {};
    const Rect f = right_->frame();
    return {bounds.width - f.width, (bounds.height - f.height) / 2, f.width, f.height};
}

Rect TextField::textRect(Rect bounds) const {
    // Between the side views, which keep their own positions.
    const Rect l = leftViewRect(bounds), r = rightViewRect(bounds);
    // A side view that is absent or set to kNever has an empty rectangle, and the text then
    // reaches that edge. In bounds 200 wide with views of 30 and 20, the text runs from 30 to 180.
    const float x0 = l.width > 0 ? l.x + l.width : 0;
    const float x1 = r.width > 0 ? r.x : bounds.width;
    return {x0, 0, std::max(0.0f, x1 - x0), bounds.height};
}

void TextField::layoutSubviews() {
    const Rect b = bounds();
    if (left_) {
        left_->setHidden(leftMode_ == ViewMode::kNever);
        // With kNever the rectangle is empty; setting it as the frame would lose the size that
        // leftViewRect needs when the view is shown again.
        if (leftMode_ != ViewMode::kNever) left_->setFrame(leftViewRect(b));
    }
    if (right_) {
        right_->setHidden(rightMode_ == ViewMode::kNever);
        if (rightMode_ != ViewMode::kNever) right_->setFrame(rightViewRect(b));
    }
}

bool TextField::replaceCharacters(TextRange range, const std::string& replacement) {
    const size_t length = utf16Length(text_);
    // Comparing with the remainder keeps a huge length from overflowing location + length.
    if (range.location > length || range.length > length - range.location) return false;
    if (auto d = delegate(); d && !d->shouldChangeCharacters(*this, range, replacement)) return false;
    // UTF-16 positions become byte offsets. In a text of "a" and a four-byte character (3 units, 5
    // bytes), the range {1, 2} covers bytes 1 to 5.
    const size_t from = byteOffsetOfUtf16(text_, range.location);
    const size_t to = byteOffsetOfUtf16(text_, range.location + range.length);
    text_.replace(from, to - from, replacement);
    return true;
}

bool TextField::paste() {
    const std::optional<std::string> text = generalPasteboard().string();
    if (!text || text->empty()) return false;
    return replaceCharacters({utf16Length(text_), 0}, *text);
}

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    Window* w = window();
    if (!w) return false;
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    // The field that edits now gives up its input view before this one shows its own.
    if (View* current = w->firstResponder()) {
        if (!current->canResignFirstResponder()) return false;
        current->resignFirstResponder();
    }
    if (inputView_) {
        // Read after the earlier field has resigned, so that the height saved is not that of its
        // input view.
        keyboardHeightBefore_ = w->keyboardHeight();
        const float h = inputView_->frame().height;
        inputView_->setFrame({0, w->frame().height - h, w->frame().width, h});
        w->addSubview(inputView_);
        w->setKeyboardHeight(h);
        inputViewShown_ = true;
    }
    if (!View::becomeFirstResponder()) {
        // The input view is already up at this point, so a refusal has to take it down and restore
        // the keyboard height.
        removeInputView();
        return false;
    }
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    return true;
}

void TextField::removeInputView() {
    if (!inputViewShown_) return;
    // Clearing the flag first makes a second call do nothing, as when the field is destroyed after
    // it resigned.
    inputViewShown_ = false;
    // The window is reached through the input view, so the height goes back before the view is
    // detached.
    if (Window* w = inputView_ ? inputView_->window() : nullptr) w->setKeyboardHeight(keyboardHeightBefore_);
    if (inputView_) inputView_->removeFromSuperview();
}

void TextField::didResignFirstResponder() {
    // Composed text not yet committed is dropped here, not added to the text.
    if (!marked_.empty()) marked_.clear();
    removeInputView();
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
}

void TextField::insertText(const std::string& text) {
    // Only a text that is exactly one line feed counts as the return key. The delegate's answer is
    // not used; without a delegate the field stops editing.
    if (text == "\n") {
        if (auto d = delegate()) {
            d->textFieldShouldReturn(*this);
        } else {
            resignFirstResponder();
        }
        return;
    }
    if (text.empty()) return;
    replaceCharacters({utf16Length(text_), 0}, text);
}

void TextField::deleteBackward() {
    const size_t last = lastCharacterBytes(text_);
    if (last == 0) return;
    const std::string character = text_.substr(text_.size() - last);
    // The last character may be two units: for a four-byte one the range starts two units before
    // the end.
    const size_t units = utf16Length(character);
    replaceCharacters({utf16Length(text_) - units, units}, "");
}

void TextField::setMarkedText(const std::string& text) {
    marked_ = text;
}

void TextField::unmarkText() {
    std::string committed;
    // Emptied before the delegate is asked, so a refused composition disappears instead of staying
    // marked.
    committed.swap(marked_);
    if (!committed.empty()) replaceCharacters({utf16Length(text_), 0}, committed);
}

void TextField::touchesEnded(const std::vector<Touch*>& touches) {
    // A touch lifted outside the field does not start editing.
    if (touches.empty() || !bounds().contains(touches.front()->locationIn(this))) return;
    becomeFirstResponder();
}

void TextField::draw(DrawList& list, Rect frameInWindow, float alpha) const {
    View::draw(list, frameInWindow, alpha);
    const bool editing = isFirstResponder();
    const Rect local = editing ? editingRect(bounds()) : textRect(bounds());
    const Rect box{frameInWindow.x + local.x, frameInWindow.y + local.y, local.width, local.height};
    const std::string shown = displayedText() + marked_;
    list.pushClip(box);
    if (shown.empty()) {
        if (!placeholder_.empty() && !placeholderColor_.isClear()) {
            Color c = placeholderColor_;
            c.a *= alpha;
            list.text(box, placeholder_, fontSize_, c, TextAlignment::kLeft, false);
        }
    }
    float textEnd = box.x;
    if (!shown.empty()) {
        const float width = measureText(shown, fontSize_).width;
        // A text longer than the box shows its end, where typing goes on.
        const float left = width > box.width ? box.x + box.width - width - kCaretWidth : box.x;
        Color c = textColor_;
        c.a *= alpha;
        list.text({left, box.y, width + 1, box.height}, shown, fontSize_, c, TextAlignment::kLeft, false);
        textEnd = left + width;
        if (!marked_.empty()) {
            const float markedWidth = measureText(marked_, fontSize_).width;
            // Underlines just the composed part, which is the tail of the shown text.
            list.fillRect({textEnd - markedWidth, box.y + box.height / 2 + fontSize_ / 2, markedWidth, 1}, c);
        }
    }
    if (editing) {
        Color c = kCaretColor;
        c.a *= alpha;
        // The caret is centred in the box: at font size 17 and height 44 it is 20.4 high and
        // starts 11.8 down.
        list.fillRect({textEnd, box.y + (box.height - fontSize_ * 1.2f) / 2, kCaretWidth, fontSize_ * 1.2f},
                      c);
    }
    list.popClip();
}
