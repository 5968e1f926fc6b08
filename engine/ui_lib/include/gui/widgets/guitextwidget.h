#pragma once

#include <cstdint>
#include <string>

#include "gui/listeners.h"

namespace gui {

class GuiTextWidget;
class TextBox;
class TextField;
class Widget;

// Told when a bound text box changes height by more than a pixel.
class GuiTextWidgetDelegate {
public:
    virtual ~GuiTextWidgetDelegate() = default;
    virtual void heightChanged(GuiTextWidget& bridge, int64_t difference) {}
};

// The bridge between the platform keyboard and the one text field or text box being edited: it keeps its
// own copy of the whole text and writes the result of every insertion, backspace and composing-text change
// into the widget. A widget deleted while bound is let go: later typing changes only the copy. Main thread
// only.
class GuiTextWidget : public DeathListener {
public:
    // Binds a text field or text box (anything else binds nothing); the copy starts as its text.
    explicit GuiTextWidget(Widget* widget);
    ~GuiTextWidget() override;
    GuiTextWidget(const GuiTextWidget&) = delete;
    GuiTextWidget& operator=(const GuiTextWidget&) = delete;

    // The copy becomes the text, and so does the widget's text when the text is well-formed UTF-8.
    void setText(const std::string& text);
    // Appends to the copy and to the widget (at a field's caret; a box's text becomes its text and this).
    void insertText(const std::string& text);
    // Removes the last composed character (an emoji sequence or a letter with its marks, whole) from the
    // copy and writes the copy into the widget.
    void deleteBackward();

    // The bound widget's size, and the sums of its and its ancestors' x and y; 0 without a widget.
    int64_t getWidth() const;
    int64_t getHeight() const;
    int64_t getX() const;
    int64_t getY() const;

    GuiTextWidgetDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(GuiTextWidgetDelegate* delegate) { delegate_ = delegate; }
    const std::string& currentText() const { return currentText_; }
    void setCurrentText(const std::string& text) { currentText_ = text; }

    TextField* textField() const { return textField_; }
    TextBox* textBox() const { return textBox_; }
    Widget* widget() const { return bound_; }

    void death(const Event& event) override;

private:
    // Writes text into the bound widget, reporting a box's change of height.
    void writeToWidget(const std::string& text, bool append);

    Widget* bound_ = nullptr;
    TextField* textField_ = nullptr;
    TextBox* textBox_ = nullptr;
    std::string currentText_;
    GuiTextWidgetDelegate* delegate_ = nullptr;
};

}  // namespace gui
