// Text field: colour-text line with a caret, horizontal scroll, password mask, editing keys and the
// keyboard hook.
#include "gui/widgets/textfield.h"

#include <algorithm>

#include "engine_util/Clock.h"
#include "gui/font.h"
#include "gui/graphics.h"
#include "gui/image.h"
#include "gui/widgets/textinputhook.h"
#include "shading.h"
#include "textediting.h"

namespace gui {

TextField::TextField(const std::string& text) {
    setWidgetType("TextField");
    setFocusable(true);
    addMouseListener(this);
    addKeyListener(this);
    // An empty field skips setText, and with it the layout and the text changed event.
    if (!text.empty()) setText(text);
}

// Typed text is never taken for an inline image: images stay off in the field.
void TextField::layOut() {
    Font* font = getFont();
    // draw shows laidOut_, not text_, so code that changes text_ has to call this before the next
    // draw.
    laidOut_.clearSegments();
    laidOut_.append(text_, font, false);
    laidOut_.measure(font);
}

// Unlike in the text box, the caret stays where it was unless the new text is shorter: caret 10
// with a 4-byte text becomes 4.
void TextField::setText(const std::string& text) {
    text_ = text;
    layOut();
    if (text_.size() < caret_) caret_ = static_cast<unsigned>(text_.size());
    distributeTextChangedEvent();
}

void TextField::insertText(const std::string& text) {
    // std::string::insert throws when the position is past the end, so the caret is limited first.
    caret_ = std::min(caret_, static_cast<unsigned>(text_.size()));
    text_.insert(caret_, text);
    // The caret ends up behind the inserted text: "XY" at 2 in "abcd" gives "abXYcd" and caret 4.
    caret_ += static_cast<unsigned>(text.size());
    layOut();
    distributeTextChangedEvent();
}

// The position is a byte offset. It is limited to the text's length but not moved to a character
// boundary, so the caller must pass one.
void TextField::setCaretPosition(unsigned position) {
    caret_ = std::min(position, static_cast<unsigned>(text_.size()));
}

void TextField::setTextRestrict(int a, int b) {
    restrictionA_ = a;
    restrictionB_ = b;
}

// Keeps the caret within the visible width by changing scroll_, the pixels of text hidden on the
// left. A field without focus keeps its scroll.
void TextField::fixScroll() {
    if (!isFocused()) return;
    const int c = getFont()->getWidth(text_.substr(0, caret_));
    if (c - scroll_ >= getWidth() - 4) {
        // Scrolls just far enough: at width 100 and c = 150, scroll_ becomes 54 and the caret sits
        // at 96.
        scroll_ = c - getWidth() + 4;
    } else if (scroll_ >= c) {
        // When the caret is at or beyond the left edge, it is brought to the middle: at width 100
        // with c = 80 and scroll_ = 90, scroll_ becomes 30. Near the start the result stops at 0.
        scroll_ = std::max(0, c - getWidth() / 2);
    }
}

void TextField::adjustSize() {
    // draw starts the text 3 pixels in, so 7 leaves 4 on the right, enough that fixScroll need not
    // scroll for a caret at the end.
    setWidth(laidOut_.getWidth() + 7);
    setHeight(laidOut_.getHeight() + 4);
    fixScroll();
}

// The height follows the new font but the width is kept, so the scroll is worked out again for the
// new glyph widths.
void TextField::fontChanged() {
    layOut();
    fixScroll();
    setHeight(laidOut_.getHeight() + 4);
}

void TextField::drawCaret(Graphics* graphics, int x) {
    if (!caretShown(blinkTime_, getTickCount())) return;
    const int top = (getHeight() - getFont()->getHeight()) / 2;
    // x is the text width left of the caret less the scroll; 4 is the 3-pixel text inset plus 1.
    graphics->drawLine(x + 4, top, x + 4, top + getFont()->getHeight(), getDrawFactors());
}

void TextField::draw(Graphics* graphics) {
    const ViewFactors* f = getDrawFactors();
    const int w = getWidth();
    const int h = getHeight();
    // Must be matched by popClipArea at the end, so an early return in between would leave the
    // clip area pushed.
    graphics->pushClipArea(Rectangle(1, 1, static_cast<float>(w - 2), static_cast<float>(h - 2)));
    // The focus frame takes the background's alpha, so both fade together.
    selectionColor_.a = backgroundColor_.a;
    const bool layers = isDrawImageLayers() && !images_.empty();
    if (layers) {
        drawLayer(graphics, 0);
    } else {
        // A dark top and left with a light bottom and right make the field look sunken. The lines
        // are shortened by the corner radius to stay clear of rounded corners.
        Color highlight = shaded(getBaseColor(), 0x30);
        Color shadow = shaded(getBaseColor(), -0x30);
        highlight.a = backgroundColor_.a;
        shadow.a = backgroundColor_.a;
        const int r = static_cast<int>(getCornerRadius());
        graphics->setColor(shadow);
        graphics->drawLine(r, 0, w - 1 - r, 0, f);
        graphics->drawLine(0, r, 0, h - 2 - r, f);
        graphics->setColor(highlight);
        graphics->drawLine(w - 1, r + 1, w - 1, h - 1 - r, f);
        graphics->drawLine(r, h - 1, w - 1 - r, h - 1, f);
        graphics->setColor(getBackgroundColor());
        graphics->fillRectangle(Rectangle(0, 0, static_cast<float>(w), static_cast<float>(h)), f, r);
    }
    if (isFocused()) {
        // The second image layer marks focus if it has an image; otherwise two nested rectangles
        // form a frame 2 pixels thick.
        if (layers && images_.size() >= 2 && images_[1].image != nullptr) {
            graphics->drawFlippedImage(images_[1].image, images_[1].flip, f, 0, 0, 1, 1, 0);
        } else {
            const int r = static_cast<int>(getCornerRadius());
            graphics->setColor(getSelectionColor());
            graphics->drawRectangle(Rectangle(0, 0, static_cast<float>(w - 2), static_cast<float>(h - 2)), f, r);
            graphics->drawRectangle(Rectangle(1, 1, static_cast<float>(w - 4), static_cast<float>(h - 4)), f, r);
        }
    }
    Font* font = getFont();
    graphics->setColor(getForegroundColor());
    graphics->setFont(font);
    drawIcon(graphics, 0);
    const int x = 3 - scroll_;
    const int y = (h - font->getHeight()) / 2;
    // laidOut_ holds the real text, so a password is drawn from the masked string instead. The
    // caret is placed by the width of the same string, so it matches what is on screen.
    const std::string shown = password_ ? masked(laidOut_.getPlainText()) : laidOut_.getPlainText();
    if (password_) {
        graphics->drawText(shown, x, y, f, Graphics::LEFT);
    } else {
        laidOut_.draw(graphics, font, x, y, f, 0);
    }
    // Keyboard input always continues at the end.
    caret_ = static_cast<unsigned>(text_.size());
    if (isFocused()) drawCaret(graphics, font->getWidth(shown) - scroll_);
    graphics->popClipArea();
}

void TextField::mousePressed(MouseEvent& event) {
    if (event.getButton() == MouseEvent::LEFT) {
        // Adding scroll_ turns the pointer's x into a place in the whole text: x = 20 with scroll_
        // = 54 looks up 74.
        const int index = getFont()->getStringIndexAt(text_, static_cast<int>(event.getX()) + scroll_);
        // A negative index cast to unsigned would become huge and be clamped to the text's end, so
        // it is raised to 0 first.
        setCaretPosition(static_cast<unsigned>(std::max(index, 0)));
        fixScroll();
    }
    distributeTouchEvent(event, TOUCH_PRESS, isPointerInside());
}

void TextField::mouseDragged(MouseEvent& event) {
    distributeTouchEvent(event, TOUCH_DRAG, isPointerInside());
    event.consume();
}

void TextField::mouseReleased(MouseEvent& event) {
    if (editable_ && isFocused() && event.getButton() == MouseEvent::LEFT) {
        // For a password the hook gets the masked text, not the real one. It may also remove the
        // field, so that is checked before going on.
        callTextInputHook(this, password_ ? masked(text_) : text_, restrictionA_, restrictionB_);
        if (!widgetExists(this)) return;
    }
    distributeTouchEvent(event, TOUCH_RELEASE, isPointerInside());
    event.consume();
}

void TextField::mousePressReleased(MouseEvent& press, MouseEvent& release) {
    distributeSlideEvent(press, release, isPointerInside());
}

// Works on a local copy of the caret and stores it once at the end. Caret steps and deletions
// cover whole UTF-8 characters, so the offset can change by several bytes.
void TextField::keyPressed(KeyEvent& event) {
    const Key& key = event.getKey();
    const int value = key.getValue();
    const int length = static_cast<int>(text_.size());
    int caret = static_cast<int>(std::min(caret_, static_cast<unsigned>(length)));
    if (value == Key::LEFT) {
        if (caret > 0) caret -= utf8PrevCharLength(text_, caret);
    } else if (value == Key::RIGHT) {
        if (caret < length) caret += utf8CharLength(text_, caret);
    } else if (value == Key::DELETE) {
        if (caret < length && editable_) text_.erase(static_cast<size_t>(caret), utf8CharLength(text_, caret));
    } else if (value == Key::BACKSPACE) {
        if (caret > 0 && editable_) {
            const int back = utf8PrevCharLength(text_, caret);
            caret -= back;
            text_.erase(static_cast<size_t>(caret), static_cast<size_t>(back));
        }
    } else if (value == Key::ENTER) {
        distributeActionEvent();
        // An action listener may have removed the field.
        if (!widgetExists(this)) return;
    } else if (value == Key::HOME) {
        caret = 0;
    } else if (value == Key::END) {
        caret = length;
    } else if (key.isCharacter() && value != Key::TAB) {
        if (editable_) {
            const std::string typed = keyText(value);
            text_.insert(static_cast<size_t>(caret), typed);
            caret += static_cast<int>(typed.size());
        }
    } else if (key.hasText()) {
        if (editable_) {
            // setText limits caret_ to the new text, so the local caret is stored before the call
            // and read back after it. Caret 3 with the new text "hi" comes back as 2.
            caret_ = static_cast<unsigned>(caret);
            setText(key.getText());
            caret = static_cast<int>(caret_);
        }
    }
    // Clamped against the current text, since an action listener may have shortened it after
    // length was taken.
    caret_ = static_cast<unsigned>(std::clamp(caret, 0, static_cast<int>(text_.size())));
    // Tab inserts nothing here and stays unconsumed, free for another handler.
    if (value != Key::TAB) event.consume();
    layOut();
    fixScroll();
    // Sent last because a listener may remove the field; no member is used after it. Caret keys
    // reach this too, so the event does not prove that the text differs.
    distributeTextChangedEvent();
}

}  // namespace gui
