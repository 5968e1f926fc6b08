#pragma once

#include <cstdint>
#include <string>

#include "gui/guitext.h"
#include "gui/listeners.h"
#include "gui/widget.h"

namespace gui {

// A one-line text entry. Its text may carry colour escapes and is drawn as one colour-text line, scrolled
// so that the caret stays in view; a password field shows a "*" for every byte. A tap on the editable,
// focused field opens the platform keyboard through the text-input hook. Main thread only.
class TextField : public Widget, public MouseListener, public KeyListener {
public:
    explicit TextField(const std::string& text = "");

    // The caret moves back to the new end when the text became shorter.
    void setText(const std::string& text);
    const std::string& getText() const { return text_; }
    // Inserts at the caret, which moves past the inserted text.
    void insertText(const std::string& text);
    void setEditable(bool editable) { editable_ = editable; }
    bool isEditable() const { return editable_; }
    // While focused: scrolls so that the caret lies inside the field.
    void fixScroll();
    virtual void setPassword(bool password) { password_ = password; }
    bool isPassword() const { return password_; }
    // Two numbers handed to the text-input hook (-1, -1 until set).
    virtual void setTextRestrict(int a, int b);
    int getRestrictionA() const { return restrictionA_; }
    int getRestrictionB() const { return restrictionB_; }
    // A vertical line at x + 4, shown from 500 to 1500 ms of each 1500 ms blink period.
    virtual void drawCaret(Graphics* graphics, int x);

    unsigned getCaretPosition() const { return caret_; }
    void setCaretPosition(unsigned position);
    int getScroll() const { return scroll_; }
    const GuiText& getLaidOutText() const { return laidOut_; }

    void draw(Graphics* graphics) override;
    // Lays the text out with the new font; the height follows it.
    void fontChanged() override;
    void setCaptionWithY(int offset) override {}
    // The laid-out text plus a margin: width + 7, height + 4.
    void adjustSize() override;

    void mousePressed(MouseEvent& event) override;
    void mouseDragged(MouseEvent& event) override;
    void mouseReleased(MouseEvent& event) override;
    void mousePressReleased(MouseEvent& press, MouseEvent& release) override;
    void mouseEntered(MouseEvent& event) override { setPressMayClick(true); }
    void mouseExited(MouseEvent& event) override { setPressMayClick(false); }
    // Caret keys, deletions over whole characters, Enter as the action; editing keys only while editable.
    void keyPressed(KeyEvent& event) override;

private:
    void layOut();
    std::string masked(const std::string& text) const { return std::string(text.size(), '*'); }

    std::string text_;
    GuiText laidOut_;
    unsigned caret_ = 0;
    bool editable_ = true;
    int scroll_ = 0;
    uint32_t blinkTime_ = 0;
    bool password_ = false;
    int restrictionA_ = -1;
    int restrictionB_ = -1;
};

}  // namespace gui
