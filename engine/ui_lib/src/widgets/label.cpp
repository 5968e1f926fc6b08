/*
 * Shows a caption over an optional background, an icon and image layers, and turns mouse presses
 * and releases into touch and action events. The caption is measured and laid out when it or the
 * font changes, so drawing only places the finished text by the stored alignment. Setting a
 * caption does not resize the label; adjustSize does that from the laid-out text and so has to
 * come after it.
 */
#include "gui/widgets/label.h"

#include "gui/font.h"
#include "gui/graphics.h"

namespace gui {

Label::Label() {
    setWidgetType("Label");
    addMouseListener(this);
    addWidgetListener(this);
}

Label::Label(const std::string& caption) : Label() {
    setCaption(caption);
    adjustSize();
}

Label::~Label() = default;

void Label::setCaption(const std::string& caption) {
    layoutCaption(caption, getFont()->getWidth(caption), getFont()->getHeight(), true);
}

void Label::fontChanged() {
    // Measured again with the new font: the pieces' widths come from the font as well as the heights.
    captionText_.setText(captionText_.getText(), getFont());
    CaptionWidget::fontChanged();
}

void Label::adjustAlignment() {
    centreCaption(true);
}

void Label::setCaptionWithY(int offset) {
    const int dh = getHeight() - captionText_.getHeight();
    // Centres the caption and shifts it by offset: height 30 and text 20 leave 10, so an offset of
    // 3 gives y 8. With less than 2 to spare, y is 0 and the offset is dropped.
    setAlign(getAlign().x, dh >= 2 ? offset + dh / 2 : 0, getAlign().kind);
}

void Label::adjustSize() {
    setSize(captionText_.getWidth(), captionText_.getHeight());
}

void Label::draw(Graphics* graphics) {
    const int W = getWidth();
    const int H = getHeight();
    const int r = static_cast<int>(cornerRadius_);
    const ViewFactors* f = getDrawFactors();
    if (opaque_) {
        if (!drawImageLayers_ || images_.empty()) {
            graphics->setColor(getBackgroundColor());
            graphics->fillRectangle(Rectangle(0, 0, static_cast<float>(W), static_cast<float>(H)), f, r);
        } else {
            drawLayer(graphics, 0);
        }
    }
    drawIcon(graphics, 0);
    // Starts at 1 because layer 0 serves as the background above.
    for (size_t i = 1; i < images_.size(); ++i) drawLayerPlain(graphics, i, 0, 0);
    graphics->setFont(getFont());
    graphics->setColor(getForegroundColor());
    const Align& a = getAlign();
    captionText_.draw(graphics, a.kind, f, a.x, a.y);
    if (isFocused()) {
        graphics->drawRectangle(Rectangle(0, 0, static_cast<float>(W), static_cast<float>(H)), f, r);
        // The inner focus frame is inset by 2 on each side, hence 4 off both sizes.
        graphics->drawRectangle(Rectangle(2, 2, static_cast<float>(W - 4), static_cast<float>(H - 4)), f, r);
    }
}

void Label::mousePressed(MouseEvent& event) {
    handlePress(event);
    distributeTouchEvent(event, TOUCH_PRESS, isPointerInside());
    event.consume();
}

void Label::mouseReleased(MouseEvent& event) {
    handleRelease(event);
    distributeActionEvent();
    // An action listener may have deleted the label, so no member may be touched before this test.
    if (!widgetExists(this)) return;
    distributeTouchEvent(event, TOUCH_RELEASE, isPointerInside());
    event.consume();
}

}  // namespace gui
