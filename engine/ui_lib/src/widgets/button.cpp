/*
 * Draws a push button and turns mouse and key input into action events. The handlers keep one flag
 * for the mouse and one for the keyboard, isPressed folds them into a single state, and draw reads
 * that state to choose the image layer or bevel colours and the caption position. An action goes
 * out on release, and only if the matching press was seen first. Losing focus clears both flags,
 * so a release that arrives later triggers nothing.
 */
#include "gui/widgets/button.h"

#include "bevel.h"
#include "gui/font.h"
#include "gui/graphics.h"
#include "shading.h"

namespace gui {

Button::Button() {
    setFocusable(true);
    adjustSize();
    setFrameSize(1);
    setWidgetType("Button");
    addMouseListener(this);
    addKeyListener(this);
    addFocusListener(this);
    addWidgetListener(this);
}

Button::Button(const std::string& caption) : Button() {
    // setCaption lays out the text but leaves the widget size alone, hence the second adjustSize.
    setCaption(caption);
    adjustSize();
}

Button::~Button() = default;

void Button::setCaption(const std::string& caption) {
    layoutCaption(caption, getFont()->getWidth(caption), getFont()->getHeight(), true);
}

void Button::adjustAlignment() {
    centreCaption(true);
}

void Button::adjustSize() {
    // The spacing counts on both sides: a caption 40 wide with spacing 4 makes the button 48 wide.
    Font* font = getFont();
    setSize(font->getWidth(caption_) + 2 * static_cast<int>(spacing_),
            font->getHeight() + 2 * static_cast<int>(spacing_));
}

bool Button::isPressed() const {
    // While the mouse holds the button the look follows pressMayClick_; the key flag counts only
    // without a mouse press.
    return mousePressed_ ? pressMayClick_ : keyPressed_;
}

void Button::draw(Graphics* graphics) {
    const int W = getWidth();
    const int H = getHeight();
    const int r = static_cast<int>(cornerRadius_);
    const ViewFactors* f = getDrawFactors();
    const bool pressed = isPressed();
    const Rectangle focusBox(2, 2, static_cast<float>(W - 4), static_cast<float>(H - 4));
    const bool imageLook = drawImageLayers_ && !images_.empty();
    if (imageLook) {
        if (!pressed) {
            drawLayer(graphics, 0);
            if (isFocused()) graphics->drawRectangle(focusBox, f, r);
        } else if (images_.size() == 1) {
            // A single image has no pressed version, so layer 0 is drawn again with 1, 1 to set it
            // apart.
            drawLayer(graphics, 0, 1, 1);
        } else {
            drawLayer(graphics, 1);
        }
    } else {
        Color face = getBaseColor();
        Color highlight = shaded(face, 0x30);
        Color shadow = shaded(face, -0x30);
        if (pressed) {
            // The face must change first: highlight and shadow are then taken from the pressed
            // face, with their signs swapped so the bevel looks sunken.
            face = shaded(face, -0x30);
            highlight = shaded(face, -0x30);
            shadow = shaded(face, 0x30);
        }
        graphics->setColor(face);
        graphics->fillRectangle(Rectangle(0, 0, static_cast<float>(W), static_cast<float>(H)), f, r);
        drawBevel(graphics, W, H, r, highlight, shadow, f);
    }
    drawIcon(graphics, pressed ? 1 : 0);
    const Align& a = getAlign();
    if (drawImageLayers_ && images_.size() >= 3) {
        // Layers 2 and 3 stand in for the caption text. With exactly three images, layer 2 serves
        // both states.
        drawLayerPlain(graphics, pressed && images_.size() >= 4 ? 3 : 2, a.x, a.y);
        return;
    }
    graphics->setColor(getForegroundColor());
    graphics->setFont(getFont());
    if (pressed) {
        captionText_.draw(graphics, a.kind, f, a.x + 1, a.y + 1);
    } else {
        captionText_.draw(graphics, a.kind, f, a.x, a.y);
        if (isFocused()) graphics->drawRectangle(focusBox, f, r);
    }
}

void Button::focusLost(const Event& event) {
    keyPressed_ = false;
    mousePressed_ = false;
}

void Button::mousePressed(MouseEvent& event) {
    handlePress(event);
    if (event.getButton() == MouseEvent::LEFT) {
        mousePressed_ = true;
        event.consume();
    }
    distributeTouchEvent(event, TOUCH_PRESS, isPointerInside());
}

void Button::mouseReleased(MouseEvent& event) {
    handleRelease(event);
    if (event.getButton() == MouseEvent::LEFT) {
        const bool wasPressed = mousePressed_;
        mousePressed_ = false;
        event.consume();
        if (wasPressed) {
            distributeActionEvent();
            // An action listener may delete the button, so no member may be touched until this
            // check has passed.
            if (!widgetExists(this)) return;
        }
    }
    distributeTouchEvent(event, TOUCH_RELEASE, isPointerInside());
}

void Button::keyPressed(KeyEvent& event) {
    if (!isActivationKey(event)) return;
    keyPressed_ = true;
    event.consume();
}

void Button::keyReleased(KeyEvent& event) {
    if (!isActivationKey(event) || !keyPressed_) return;
    keyPressed_ = false;
    event.consume();
    distributeActionEvent();
}

}  // namespace gui
