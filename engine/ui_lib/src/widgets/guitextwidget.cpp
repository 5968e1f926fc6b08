/*
 * Gives text-editing code one way to set, extend and shorten the text of either a text field or a
 * text box. The constructor binds to the widget and listens for its death; edits change
 * currentText_ first and are then pushed to the widget. After the widget's death the edits still
 * change currentText_ but reach no widget, and sizes and positions read as 0.
 */
#include "gui/widgets/guitextwidget.h"

#include <cstdlib>

#include "gui/widgets/composedcharacters.h"
#include "gui/widgets/textbox.h"
#include "gui/widgets/textfield.h"
#include "textediting.h"

namespace gui {

GuiTextWidget::GuiTextWidget(Widget* widget) {
    if (widget == nullptr) return;
    if (auto* field = dynamic_cast<TextField*>(widget)) {
        textField_ = field;
        currentText_ = field->getText();
    } else if (auto* box = dynamic_cast<TextBox*>(widget)) {
        textBox_ = box;
        currentText_ = box->getText();
    } else {
        return;
    }
    bound_ = widget;
    // Registered only when bound_ is set, which is the same test the destructor uses before it
    // unregisters.
    widget->addDeathListener(this);
}

GuiTextWidget::~GuiTextWidget() {
    if (bound_ != nullptr) bound_->removeDeathListener(this);
}

// The dying widget is recognised by address: it is no longer a text field or box by now.
void GuiTextWidget::death(const Event& event) {
    if (event.getSource() != bound_ || bound_ == nullptr) return;
    bound_ = nullptr;
    textField_ = nullptr;
    textBox_ = nullptr;
}

void GuiTextWidget::writeToWidget(const std::string& text, bool append) {
    if (!isUtf8(text)) return;
    if (textField_ != nullptr) {
        if (append) {
            textField_->insertText(text);
        } else {
            textField_->setText(text);
        }
        return;
    }
    if (textBox_ == nullptr) return;
    TextBox* box = textBox_;
    const int before = box->getHeight();
    box->setText(append ? box->getText() + text : text);
    if (bound_ == nullptr) return;  // deleted by a listener of the change
    const int64_t difference = static_cast<int64_t>(box->getHeight()) - before;
    // A difference of one either way is not reported: growing from 40 to 41 stays silent, while 40
    // to 60 reports 20 and shrinking reports a negative number.
    if (std::llabs(difference) > 1 && delegate_ != nullptr) delegate_->heightChanged(*this, difference);
}

// currentText_ takes the text even when it is not valid UTF-8; the widget then keeps what it had.
// The delegate hears of no height change on this path.
void GuiTextWidget::setText(const std::string& text) {
    currentText_ = text;
    if (textField_ != nullptr) {
        if (isUtf8(text)) textField_->setText(text);
    } else if (textBox_ != nullptr && isUtf8(text)) {
        textBox_->setText(text);
    }
}

void GuiTextWidget::insertText(const std::string& text) {
    currentText_ += text;
    writeToWidget(text, true);
}

void GuiTextWidget::deleteBackward() {
    if (currentText_.empty()) return;
    // Cuts at the start of the last composed character, so one made of several bytes goes as a
    // whole. The widget then gets the full remaining text instead of an append.
    currentText_.erase(lastComposedCharacterStart(currentText_));
    writeToWidget(currentText_, false);
}

int64_t GuiTextWidget::getWidth() const {
    return bound_ != nullptr ? bound_->getWidth() : 0;
}

int64_t GuiTextWidget::getHeight() const {
    return bound_ != nullptr ? bound_->getHeight() : 0;
}

int64_t GuiTextWidget::getX() const {
    int64_t x = 0;
    // Adds the offsets of the widget and its ancestors: 5 inside a parent at 20 gives 25.
    for (const Widget* w = bound_; w != nullptr; w = w->getParent()) x += w->getX();
    return x;
}

int64_t GuiTextWidget::getY() const {
    int64_t y = 0;
    for (const Widget* w = bound_; w != nullptr; w = w->getParent()) y += w->getY();
    return y;
}

}  // namespace gui
