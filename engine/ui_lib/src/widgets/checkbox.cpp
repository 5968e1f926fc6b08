/*
 * Draws a check box with its caption and flips its state on a key press or a mouse click. Both
 * input paths end in toggleSelected, which changes the state and then tells the action listeners.
 * Drawing uses image layers where there are enough of them, and otherwise a bevelled square with a
 * tick made of lines.
 */
#include "gui/widgets/checkbox.h"

#include "bevel.h"
#include "gui/font.h"
#include "gui/graphics.h"
#include "shading.h"

namespace gui {

CheckBox::CheckBox() {
    setFocusable(true);
    addMouseListener(this);
    addKeyListener(this);
    setWidgetType("CheckBox");
    addWidgetListener(this);
}

CheckBox::CheckBox(const std::string& caption, bool selected) : CheckBox() {
    setCaption(caption);
    setSelected(selected);
    // Must follow setCaption, because the size is computed from the laid-out text.
    adjustSize();
}

CheckBox::~CheckBox() = default;

void CheckBox::setCaption(const std::string& caption) {
    layoutCaption(caption, getFont()->getWidth(caption), getFont()->getHeight(), false);
}

void CheckBox::adjustAlignment() {
    centreCaption(false);
}

void CheckBox::adjustSize() {
    const int t = captionText_.getHeight();
    // Square box, half a box as gap, then the text: height 16 and text width 40 give 64 x 16. draw
    // starts the caption at the same one and a half heights.
    setSize(t + t / 2 + captionText_.getWidth(), t);
}

void CheckBox::toggleSelected() {
    // The state flips before the event, so listeners read the new value. They may also delete the
    // box, so callers must check widgetExists before using it again.
    selected_ = !selected_;
    distributeActionEvent();
}

void CheckBox::drawBox(Graphics* graphics) {
    const int H = getHeight();
    const int b = H - 2;
    const int r = static_cast<int>(cornerRadius_);
    const ViewFactors* f = getDrawFactors();
    if (!drawImageLayers_ || images_.empty()) {
        const Color& face = getBaseColor();
        // The negative shade goes to the top and left, which makes the box look sunken.
        drawBevel(graphics, b, b, r, shaded(face, -0x30), shaded(face, 0x30), f);
        graphics->setColor(getBackgroundColor());
        graphics->fillRectangle(Rectangle(2, 2, static_cast<float>(H - 4), static_cast<float>(H - 4)), f, r);
    } else if (!selected_) {
        // Layer 0 is the clear state and layer 1 the ticked one, so a ticked box skips layer 0.
        drawLayer(graphics, 0);
    }
    graphics->setColor(getForegroundColor());
    if (!selected_) return;
    if (!drawImageLayers_ || images_.size() < 2) {
        graphics->drawLine(3, 5, 3, H - 4, f);
        graphics->drawLine(4, 5, 4, H - 4, f);
        graphics->drawLine(5, H - 5, H - 4, 4, f);
        graphics->drawLine(5, H - 6, H - 6, 5, f);
    } else {
        drawLayer(graphics, 1);
    }
}

void CheckBox::draw(Graphics* graphics) {
    drawBox(graphics);
    graphics->setFont(getFont());
    graphics->setColor(getForegroundColor());
    const int H = getHeight();
    // Without a caption offset the caption starts after the box; the offset is kept.
    if (getAlign().x < 1) setAlign(H + H / 2, getAlign().y, getAlign().kind);
    const Align& a = getAlign();
    if (images_.size() < 3) {
        captionText_.draw(graphics, a.kind, getDrawFactors(), a.x, a.y);
    } else {
        // From three images on, a layer replaces the caption text; layer 3 needs a fourth image
        // and a ticked box.
        drawLayerPlain(graphics, selected_ && images_.size() >= 4 ? 3 : 2, a.x, a.y);
    }
    drawIcon(graphics, 0);
}

void CheckBox::keyPressed(KeyEvent& event) {
    if (!isActivationKey(event)) return;
    event.consume();
    // Keys toggle on the press, not the release. Nothing touches the widget after this call.
    toggleSelected();
}

void CheckBox::mousePressed(MouseEvent& event) {
    handlePress(event);
    if (event.getButton() == MouseEvent::LEFT) event.consume();
    distributeTouchEvent(event, TOUCH_PRESS, isPointerInside());
}

void CheckBox::mouseReleased(MouseEvent& event) {
    handleRelease(event);
    if (event.getButton() == MouseEvent::LEFT) {
        event.consume();
        if (isClickable()) {
            toggleSelected();
            if (!widgetExists(this)) return;
        }
    }
    distributeTouchEvent(event, TOUCH_RELEASE, isPointerInside());
}

}  // namespace gui
