// A one-line text field: typed text, a placeholder, secure entry, side views, an input filter of the
// delegate, and an input view that stands in for the keyboard while the field is edited.
//
// Typing always edits the end of the text: the keyboard's text is inserted there and backspace
// removes the last character. Every change that typing makes (and a paste) is asked of the
// delegate first, with its range in UTF-16 units; a refused change leaves the text as it was.
// setText is the program's own change and asks nobody. Composed text (an input method at work) is
// shown after the text and offered to the delegate once it is committed.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/View.h"

class TextField;

// A range of a text in UTF-16 units.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
};

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual void textFieldDidEndEditing(TextField&) {}
    // The return key; the field inserts nothing for it.
    virtual bool textFieldShouldReturn(TextField&) { return true; }
    virtual bool shouldChangeCharacters(TextField&, TextRange, const std::string& /*replacement*/) {
        return true;
    }
};

class TextField : public View {
public:
    enum class ViewMode { kNever, kAlways };

    explicit TextField(Rect frame = {});
    ~TextField() override;

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string text) { placeholder_ = std::move(text); }
    Color placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(Color c) { placeholderColor_ = c; }
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    float fontSize() const { return fontSize_; }
    void setFontSize(float size) { fontSize_ = size; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool on) { secure_ = on; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    const std::string& markedText() const { return marked_; }
    // What the field shows for its text: the text, or one dot per character with secure entry.
    std::string displayedText() const;

    // Views at the left and right ends (owned by the field; placed by leftViewRect and rightViewRect).
    void setLeftView(std::shared_ptr<View> view);
    void setRightView(std::shared_ptr<View> view);
    View* leftView() const { return left_.get(); }
    View* rightView() const { return right_.get(); }
    void setLeftViewMode(ViewMode mode) {
        leftMode_ = mode;
        setNeedsLayout();
    }
    void setRightViewMode(ViewMode mode) {
        rightMode_ = mode;
        setNeedsLayout();
    }

    // Where the parts go, in the field's coordinates; subclasses move them.
    virtual Rect leftViewRect(Rect bounds) const;
    virtual Rect rightViewRect(Rect bounds) const;
    virtual Rect textRect(Rect bounds) const;
    virtual Rect editingRect(Rect bounds) const { return textRect(bounds); }

    // The delegate is not owned; it is dropped once it is gone.
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

    // Shown at the bottom of the window in place of the keyboard while the field is edited; the
    // keyboard notifications then report its height.
    void setInputView(std::shared_ptr<View> view) { inputView_ = std::move(view); }
    View* inputView() const { return inputView_.get(); }

    // Replaces range (UTF-16 units) with replacement when the delegate agrees; true when changed.
    bool replaceCharacters(TextRange range, const std::string& replacement);
    // Inserts the general pasteboard's text at the end, the same way.
    bool paste();

    bool canBecomeFirstResponder() const override { return enabled_; }
    bool becomeFirstResponder() override;
    void didResignFirstResponder() override;
    bool acceptsTextInput() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void setMarkedText(const std::string& text) override;
    void unmarkText() override;

    void touchesEnded(const std::vector<Touch*>& touches) override;
    bool handlesTaps() const override { return true; }
    void layoutSubviews() override;
    void draw(DrawList& list, Rect frameInWindow, float alpha) const override;

private:
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void removeInputView();

    std::string text_;
    std::string placeholder_;
    std::string marked_;
    Color placeholderColor_ = Color::rgb(199, 199, 205);
    Color textColor_{0, 0, 0, 1};
    float fontSize_ = 17;
    bool secure_ = false;
    bool enabled_ = true;
    std::shared_ptr<View> left_;
    std::shared_ptr<View> right_;
    ViewMode leftMode_ = ViewMode::kNever;
    ViewMode rightMode_ = ViewMode::kNever;
    std::weak_ptr<TextFieldDelegate> delegate_;
    std::shared_ptr<View> inputView_;
    bool inputViewShown_ = false;
    float keyboardHeightBefore_ = 0;
};
