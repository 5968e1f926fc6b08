// Text box: laid-out rows, growth to the text, the caret, row editing keys and the keyboard hook.
//
// Sections: text and layout; caret; drawing; input.
#include "gui/widgets/textbox.h"

#include <algorithm>

#include "engine_util/Clock.h"
#include "gui/font.h"
#include "gui/graphics.h"
#include "gui/guitext.h"
#include "gui/widgets/textinputhook.h"
#include "textediting.h"

namespace gui {

// The box registers itself as its own mouse and key listener, so the handlers at the end of this
// class receive its input.
TextBox::TextBox(const std::string& text) {
    setWidgetType("TextBox");
    setText(text);
    setFocusable(true);
    addMouseListener(this);
    addKeyListener(this);
    adjustSize();
}

// Text and layout

int TextBox::fontHeight() const {
    // At least 1, because mousePressed and the page keys divide by it.
    return std::max(getFont()->getHeight(), 1);
}

// The resize event goes out only when the parent's type is exactly "AdjustContainer"; under other
// parents a size change stays silent here.
void TextBox::tellAdjustingParent() {
    if (getParent() != nullptr && getParent()->getWidgetType() == "AdjustContainer")
        distributeWidgetEvent(&WidgetListener::widgetResized, 0);
}

// Replaces the text, puts the caret back at the start and lets the box grow to fit. Code that
// wants to keep the caret must save it first, as applyEditedRows does.
void TextBox::setText(const std::string& text) {
    caretRow_ = 0;
    caretColumn_ = 0;
    text_ = text;
    rows_.clear();
    excerpt_.setSize(getWidth(), getHeight());
    excerpt_.setText(text, getFont());
    if (wrap_) {
        if (excerpt_.getHeight() > 0 && excerpt_.getHeight() > getHeight()) setHeight(excerpt_.getHeight());
    } else {
        adjustSize();
    }
    // Takes the larger of old and needed size on both axes, so shorter text never shrinks the box
    // here.
    setSize(std::max(getWidth(), excerpt_.getWidth()), std::max(getHeight(), excerpt_.getHeight()));
    // rows_ is a copy of the laid-out lines that the caret and editing code index, so it has to be
    // taken after the last layout.
    rows_ = excerpt_.lines();
    tellAdjustingParent();
    // The resize event just above runs listeners that may remove the box, hence the check before
    // using it again.
    if (widgetExists(this)) distributeTextChangedEvent();
}

std::string TextBox::getText() const {
    std::string joined;
    for (const std::string& row : rows_) joined += row;
    return joined;
}

// The flag chooses the branch in setText: with wrap the height follows the laid-out block, without
// it adjustSize measures unwrapped lines.
void TextBox::setCaptionWrap(bool wrap, int width) {
    Widget::setCaptionWrap(wrap, width);
    wrap_ = wrap;
    wrapWidth_ = width;
    excerpt_.setWrap(wrap, width);
}

// Measures text_ without wrapping and grows the box where it is too small. Text 100 wide in a box
// 80 wide, with a space of 4, gives a width of 104; height gets no such margin.
void TextBox::adjustSize() {
    // One line per paragraph: the block keeps its wrap setting for the next setText.
    const bool wrap = excerpt_.isWrap();
    const int preferred = excerpt_.getPreferredWidth();
    excerpt_.setWrap(false, preferred);
    excerpt_.setText(text_, getFont());
    excerpt_.setWrap(wrap, preferred);
    if (getWidth() < excerpt_.getWidth()) setWidth(excerpt_.getWidth() + getFont()->getWidth(" "));
    if (getHeight() < excerpt_.getHeight()) setHeight(excerpt_.getHeight());
    tellAdjustingParent();
}

// A smaller font leaves the size as it was, since adjustSize only grows the box.
void TextBox::fontChanged() {
    excerpt_.remeasure();
    adjustSize();
}

void TextBox::addRow(const std::string& row) {
    rows_.push_back(row);
    adjustSize();
}

// Both values are just stored here; mouseReleased hands them to the text input hook.
void TextBox::setTextRestrict(int a, int b) {
    restrictionA_ = a;
    restrictionB_ = b;
}

// Caret

void TextBox::setCaretRow(int row) {
    // With no rows the last index would be -1; raising it to 0 keeps the clamp range valid.
    const int last = std::max(static_cast<int>(rows_.size()) - 1, 0);
    caretRow_ = std::clamp(row, 0, last);
    // The new row may be shorter than the old one, so the column is clamped again against it.
    setCaretColumn(caretColumn_);
}

// The column is a byte offset into the caret's row, not a character count. caretRow_ must already
// be valid, so set the row before the column.
void TextBox::setCaretColumn(int column) {
    const int length = rows_.empty() ? 0 : static_cast<int>(rows_[static_cast<size_t>(caretRow_)].size());
    caretColumn_ = std::clamp(column, 0, length);
}

void TextBox::caretToEnd() {
    caretRow_ = std::max(excerpt_.lastLineIndex(), 0);
    // rows_ can hold fewer entries than the layout has lines, so the index is limited to rows_
    // before it is used.
    if (caretRow_ >= static_cast<int>(rows_.size())) caretRow_ = std::max(static_cast<int>(rows_.size()) - 1, 0);
    caretColumn_ = rows_.empty() ? 0 : static_cast<int>(rows_[static_cast<size_t>(caretRow_)].size());
}

// Moves a column that falls inside a multi-byte character to that character's end. In "aé" (3
// bytes) column 2 becomes 3. Needs at least one row, which keyPressed guarantees.
void TextBox::snapColumn() {
    const std::string& row = rows_[static_cast<size_t>(caretRow_)];
    const size_t column = static_cast<size_t>(caretColumn_);
    caretColumn_ = static_cast<int>(column < row.size() ? characterEndAtOrAfter(row, column) : row.size());
}

void TextBox::scrollToCaret() {
    Font* font = getFont();
    const std::string row = rows_.empty() ? std::string() : rows_[static_cast<size_t>(caretRow_)];
    // The area asked for is one space wide at the caret and 2 pixels taller than a row. The width
    // is measured over the bytes before the caret.
    showPart(Rectangle(static_cast<float>(font->getWidth(row.substr(0, static_cast<size_t>(caretColumn_)))),
                       static_cast<float>(fontHeight() * caretRow_), static_cast<float>(font->getWidth(" ")),
                       static_cast<float>(fontHeight() + 2)));
}

void TextBox::drawCaret(Graphics* graphics, int x, int y) {
    if (!caretShown(blinkTime_, getTickCount())) return;
    graphics->drawLine(x + 1, y, x + 1, y + getFont()->getHeight(), getDrawFactors());
}

// Drawing

void TextBox::draw(Graphics* graphics) {
    const ViewFactors* f = getDrawFactors();
    if (opaque_) {
        // An image layer replaces the plain background; a box that is not opaque draws neither,
        // but still draws its text.
        if (isDrawImageLayers() && !images_.empty()) {
            drawLayer(graphics, 0);
        } else {
            graphics->setColor(getBackgroundColor());
            graphics->fillRectangle(Rectangle(0, 0, dimension_.width, dimension_.height), f,
                                    static_cast<int>(getCornerRadius()));
        }
    }
    Font* font = getFont();
    graphics->setColor(getForegroundColor());
    graphics->setFont(font);
    // adjustAlignment_ wins when both alignment flags are set.
    if (adjustAlignment_) {
        excerpt_.drawAligned(graphics, 0, 2, f, getWidth(), getHeight());
    } else if (adjustVerAlignment_) {
        excerpt_.drawAligned(graphics, 0, 3, f, getWidth(), getHeight());
    } else {
        excerpt_.draw(graphics, 0, f, 1, 0);
    }
    // Keyboard input always continues at the end.
    caretToEnd();
    if (isFocused() && editable_) {
        const std::string row = rows_.empty() ? std::string() : rows_[static_cast<size_t>(caretRow_)];
        drawCaret(graphics, font->getWidth(row), fontHeight() * caretRow_);
    }
    drawIcon(graphics, 0);
}

// Input

void TextBox::mousePressed(MouseEvent& event) {
    if (event.getButton() == MouseEvent::LEFT) {
        // A press above the first row or below the last picks the nearest row. With a font height
        // of 16, y = 35 gives row 2 if there are that many.
        caretRow_ = rows_.empty() ? 0 : std::clamp(static_cast<int>(event.getY() / static_cast<float>(fontHeight())), 0,
                                                   static_cast<int>(rows_.size()) - 1);
        const std::string row = rows_.empty() ? std::string() : rows_[static_cast<size_t>(caretRow_)];
        caretColumn_ = std::clamp(getFont()->getStringIndexAt(row, static_cast<int>(event.getX())), 0,
                                  static_cast<int>(row.size()));
    }
    distributeTouchEvent(event, TOUCH_PRESS, isPointerInside());
}

void TextBox::mouseDragged(MouseEvent& event) {
    distributeTouchEvent(event, TOUCH_DRAG, isPointerInside());
    event.consume();
}

void TextBox::mouseReleased(MouseEvent& event) {
    if (editable_ && isFocused() && event.getButton() == MouseEvent::LEFT) {
        callTextInputHook(this, getText(), restrictionA_, restrictionB_);
        // The hook may have removed the box, so no member is touched after that and the event
        // stays unconsumed.
        if (!widgetExists(this)) return;
    }
    distributeTouchEvent(event, TOUCH_RELEASE, isPointerInside());
    event.consume();
}

void TextBox::mousePressReleased(MouseEvent& press, MouseEvent& release) {
    distributeSlideEvent(press, release, isPointerInside());
}

// Rebuilds the text from the edited rows, joined by line breaks, and lays it out again. setText
// resets the caret, so its place is saved before and restored after, row first because the column
// is clamped against it.
void TextBox::applyEditedRows() {
    const int row = caretRow_;
    const int column = caretColumn_;
    std::string joined;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += rows_[i];
    }
    setText(joined);
    if (!widgetExists(this)) return;
    setCaretRow(row);
    setCaretColumn(column);
}

void TextBox::keyPressed(KeyEvent& event) {
    // Keys act from the end of the text, wherever a click had put the caret.
    caretToEnd();
    // With no rows the caret is at 0, 0, so one empty row makes the reference to the caret's row
    // below valid.
    if (rows_.empty()) rows_.emplace_back();
    const Key& key = event.getKey();
    const int value = key.getValue();
    std::string& row = rows_[static_cast<size_t>(caretRow_)];
    const int length = static_cast<int>(row.size());
    // c and r are references to the members, so changing them moves the caret directly.
    int& c = caretColumn_;
    int& r = caretRow_;
    const int lastRow = static_cast<int>(rows_.size()) - 1;
    if (value == Key::LEFT) {
        if (c > 0) c -= utf8PrevCharLength(row, c);
    } else if (value == Key::RIGHT) {
        if (c < length) c += utf8CharLength(row, c);
    } else if (value == Key::DOWN || value == Key::UP) {
        // The byte column carries over to the other row, where it may land inside a character;
        // snapColumn corrects that.
        setCaretRow(r + (value == Key::DOWN ? 1 : -1));
        snapColumn();
    } else if (value == Key::HOME) {
        c = 0;
    } else if (value == Key::END) {
        c = length;
    } else if (value == Key::ENTER) {
        if (editable_) {
            // The tail is cut off before the insert, because inserting into rows_ can move its
            // strings and leave row dangling.
            std::string tail = row.substr(static_cast<size_t>(c));
            row.erase(static_cast<size_t>(c));
            rows_.insert(rows_.begin() + r + 1, std::move(tail));
            ++r;
            c = 0;
        }
    } else if (value == Key::BACKSPACE) {
        if (editable_ && c > 0) {
            const int back = utf8PrevCharLength(row, c);
            c -= back;
            row.erase(static_cast<size_t>(c), static_cast<size_t>(back));
        } else if (editable_ && r > 0) {
            // The join point is the upper row's length before appending. With rows "ab" and "" the
            // caret goes from row 1, column 0 to row 0, column 2.
            const int joinAt = static_cast<int>(rows_[static_cast<size_t>(r - 1)].size());
            rows_[static_cast<size_t>(r - 1)] += row;
            rows_.erase(rows_.begin() + r);
            --r;
            c = joinAt;
        }
    } else if (value == Key::DELETE) {
        if (editable_ && c < length) {
            row.erase(static_cast<size_t>(c), static_cast<size_t>(utf8CharLength(row, c)));
        } else if (editable_ && r < lastRow) {
            row += rows_[static_cast<size_t>(r + 1)];
            rows_.erase(rows_.begin() + r + 1);
        }
    } else if (value == Key::PAGE_UP || value == Key::PAGE_DOWN) {
        if (getParent() != nullptr) {
            // A page is the number of whole rows that fit in the parent's children area: 200 high
            // with a font height of 16 gives 12. setCaretRow stops the move at the first or last
            // row.
            const int page = static_cast<int>(getParent()->getChildrenArea().height / static_cast<float>(fontHeight()));
            setCaretRow(r + (value == Key::PAGE_DOWN ? page : -page));
            snapColumn();
        }
    } else if (value == Key::TAB) {
        if (editable_) {
            row.insert(static_cast<size_t>(c), "    ");
            c += 4;
        }
    } else if (key.isCharacter()) {
        if (editable_) {
            const std::string typed = keyText(value);
            row.insert(static_cast<size_t>(c), typed);
            // The caret moves by bytes, and a typed character can take two.
            c += static_cast<int>(typed.size());
        }
    } else if (key.hasText()) {
        // Text carried by a key replaces the whole content rather than going in at the caret.
        if (editable_) setText(key.getText());
    }
    // Runs for caret keys as well as edits, so the layout and rows_ are rebuilt before
    // scrollToCaret measures them. Listeners called on the way may remove the box, hence the check
    // that follows.
    applyEditedRows();
    if (!widgetExists(this)) return;
    scrollToCaret();
    event.consume();
}

}  // namespace gui
