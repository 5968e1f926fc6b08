#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/listeners.h"
#include "gui/stringexcerpt.h"
#include "gui/widget.h"

namespace gui {

// A multi-line text laid out by a text block, wrapped to a width or one line per paragraph, editable or
// read-only, opaque or transparent. It grows (never shrinks) to its text, and tells an adjust container
// it sits in to lay out again. A tap on the editable, focused box opens the platform keyboard through
// the text-input hook. Main thread only.
class TextBox : public Widget, public MouseListener, public KeyListener {
public:
    explicit TextBox(const std::string& text = "");

    // Lays the text out; the caret goes to the start.
    void setText(const std::string& text);
    // The rows run together (no line breaks, no colour escapes); the box is left as it is.
    std::string getText() const;
    const std::string& getSourceText() const { return text_; }
    void setEditable(bool editable) { editable_ = editable; }
    bool isEditable() const { return editable_; }
    void setOpaque(bool opaque) override { opaque_ = opaque; }
    bool isOpaque() const override { return opaque_; }
    int getNumberOfRows() const { return static_cast<int>(rows_.size()); }
    const std::vector<std::string>& getRows() const { return rows_; }
    // Stored and handed to the text block; it takes effect at the next setText.
    void setCaptionWrap(bool wrap, int width) override;
    void setWrapWidth(int width) { wrapWidth_ = width; }
    int getWrapWidth() const { return wrapWidth_; }
    bool isWrap() const { return wrap_; }
    // Clamped to the rows, the column to the row.
    void setCaretRow(int row);
    int getCaretRow() const { return caretRow_; }
    int getCaretColumn() const { return caretColumn_; }
    void setCaretColumn(int column);
    void adjustAlignment() override { adjustAlignment_ = true; }
    void adjustVerAlignment() override { adjustVerAlignment_ = true; }

    // Brings the caret's place into view.
    virtual void scrollToCaret();
    // A row of its own, not laid out in the text block.
    virtual void addRow(const std::string& row);
    void keyPressed(KeyEvent& event) override;
    void mousePressed(MouseEvent& event) override;
    void mouseDragged(MouseEvent& event) override;
    void mouseReleased(MouseEvent& event) override;
    void mousePressReleased(MouseEvent& press, MouseEvent& release) override;
    void mouseEntered(MouseEvent& event) override { setPressMayClick(true); }
    void mouseExited(MouseEvent& event) override { setPressMayClick(false); }
    virtual void setTextRestrict(int a, int b);
    int getRestrictionA() const { return restrictionA_; }
    int getRestrictionB() const { return restrictionB_; }
    // A vertical line at x + 1 from y over one font height, with the text field's blink.
    virtual void drawCaret(Graphics* graphics, int x, int y);

    void draw(Graphics* graphics) override;
    void fontChanged() override;
    void adjustSize() override;
    const StringExcerpt& getExcerpt() const { return excerpt_; }

private:
    int fontHeight() const;
    // Caret at the end of the last laid-out line.
    void caretToEnd();
    // The column after up, down or a page: the first character end at or after it, or the row's end.
    void snapColumn();
    // Rows may have been edited: the text becomes them, one per line, and the caret stays.
    void applyEditedRows();
    void tellAdjustingParent();

    std::string text_;
    std::vector<std::string> rows_;
    StringExcerpt excerpt_;
    int caretColumn_ = 0;
    int caretRow_ = 0;
    bool editable_ = true;
    bool opaque_ = true;
    bool wrap_ = false;
    int wrapWidth_ = 0;
    uint32_t blinkTime_ = 0;
    int restrictionA_ = -1;
    int restrictionB_ = -1;
};

}  // namespace gui
