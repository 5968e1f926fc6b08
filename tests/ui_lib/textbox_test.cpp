/*
 * Tests a multi-row text box and the bridge that carries keyboard typing into a text widget. Key
 * events are handed straight to the box, so no focus or event loop takes part, and the results are
 * read back as rows, caret and size. The bridge tests compare two texts that can drift apart: the
 * bridge's own copy and the text of the widget it is bound to.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/guitext.h"
#include "gui/widgets/adjustingcontainer.h"
#include "gui/widgets/container.h"
#include "gui/widgets/guitextwidget.h"
#include "gui/widgets/textbox.h"
#include "gui/widgets/textfield.h"
#include "support/gui/fixed_font.h"
#include "support/gui/probe_listener.h"
#include "support/gui/probe_widget.h"

namespace gui {
namespace {

using test::ProbeListener;
using test::ProbeWidget;
using ::testing::ElementsAre;

KeyEvent keyEvent(Widget* source, const Key& key) {
    return KeyEvent(source, false, false, false, false, KeyEvent::PRESSED, false, key);
}

// Widgets measured with 10-pixel characters 16 high.
class TextBoxTest : public ::testing::Test {
protected:
    TextBoxTest() {
        // The font member exists before this body runs and outlives the destructor body, so the
        // global pointer refers to a live font for as long as it is set.
        Widget::setGlobalFont(&font);
        GuiText::resetTables();
    }
    ~TextBoxTest() override { Widget::setGlobalFont(nullptr); }
    void type(TextBox& box, const Key& key) {
        KeyEvent e = keyEvent(&box, key);
        box.keyPressed(e);
    }

    test::FixedFont font;
};

TEST_F(TextBoxTest, RowsFollowTheLineBreaksAndReadingLeavesThemAlone) {
    TextBox box;
    box.setText("two\nwords");
    EXPECT_EQ(box.getNumberOfRows(), 2);
    // Plain reading joins the rows without their breaks; getSourceText below keeps them.
    EXPECT_EQ(box.getText(), "twowords");
    EXPECT_EQ(box.getText(), "twowords");
    EXPECT_EQ(box.getNumberOfRows(), 2) << "reading the text changes nothing";
    EXPECT_EQ(box.getSourceText(), "two\nwords");
    EXPECT_EQ(box.getHeight(), 32);
    EXPECT_EQ(box.getWidth(), 50 + 10) << "the widest line and a space";
    box.setText("a");
    EXPECT_EQ(box.getHeight(), 32) << "the box grows, never shrinks";
}

TEST_F(TextBoxTest, EditingKeysSplitJoinAndIndentRows) {
    TextBox box;
    box.setText("hello\nworld");
    // Every key acts at the end of the last row, where the keyboard's text goes.
    type(box, Key(Key::LEFT));
    // The LEFT before this does not matter: the break goes after "world", not before its "d", and
    // opens an empty third row.
    type(box, Key(Key::ENTER));
    EXPECT_THAT(box.getRows(), ElementsAre("hello", "world", ""));
    type(box, Key('x'));
    EXPECT_THAT(box.getRows(), ElementsAre("hello", "world", "x"));
    type(box, Key(Key::BACKSPACE));
    EXPECT_THAT(box.getRows(), ElementsAre("hello", "world", ""));
    type(box, Key(Key::BACKSPACE));
    EXPECT_THAT(box.getRows(), ElementsAre("hello", "world")) << "backspace at a row's start joins it up";
    type(box, Key(Key::TAB));
    EXPECT_THAT(box.getRows(), ElementsAre("hello", "world    "));
    type(box, Key(Key::DELETE));
    EXPECT_THAT(box.getRows(), ElementsAre("hello", "world    ")) << "nothing after the end to delete";
    // A key that carries a string replaces the whole text instead of adding to it, and its line
    // break splits the new text into rows.
    type(box, Key(std::string("new\ntext")));
    EXPECT_THAT(box.getRows(), ElementsAre("new", "text"));

    box.setEditable(false);
    type(box, Key(Key::BACKSPACE));
    type(box, Key(Key::ENTER));
    type(box, Key(Key::TAB));
    EXPECT_THAT(box.getRows(), ElementsAre("new", "text"));
}

TEST_F(TextBoxTest, UpAndDownKeepTheColumnOnACharacterBoundary) {
    TextBox box;
    box.setText("你好你好\nabcdefgh");  // the caret starts at byte 8 of the last row
    KeyEvent up = keyEvent(&box, Key(Key::UP));
    box.keyPressed(up);
    // Byte 8 lies inside the third character (bytes 6..8): the column moves to its end.
    EXPECT_EQ(box.getCaretRow(), 0);
    EXPECT_EQ(box.getCaretColumn(), 9);
    KeyEvent down = keyEvent(&box, Key(Key::DOWN));
    box.keyPressed(down);
    EXPECT_EQ(box.getCaretRow(), 1) << "down from the last row stays there";
    EXPECT_EQ(box.getCaretColumn(), 8);
    box.setCaretRow(0);
    // Setting the column directly does no rounding: 7 lies inside the third character and stays,
    // whereas the UP key moved 8 on to 9.
    box.setCaretColumn(7);
    EXPECT_EQ(box.getCaretColumn(), 7);
    box.setCaretRow(5);
    EXPECT_EQ(box.getCaretRow(), 1);
    TextBox empty;
    empty.setText("");
    // A row past the end is cut to the last one; an empty box still has row 0 to type into.
    empty.setCaretRow(3);
    EXPECT_EQ(empty.getCaretRow(), 0);
    KeyEvent typed = keyEvent(&empty, Key('q'));
    empty.keyPressed(typed);
    EXPECT_THAT(empty.getRows(), ElementsAre("q"));
}

TEST_F(TextBoxTest, AGrowingBoxLaysItsAdjustContainerOutAgain) {
    AdjustContainer grid;
    grid.setNumberOfColumns(2);
    TextBox box;
    ProbeWidget neighbour("n", Rectangle(0, 0, 10, 10));
    grid.add(&box, false, 0, 0);
    grid.add(&neighbour, false, 0, 0);
    // Seventeen characters of 10 pixels and the extra space make the box 180 wide. The test asks
    // for no layout, so setText alone must move the second column.
    box.setText("a much wider text");
    EXPECT_EQ(neighbour.getX(), box.getWidth());
    box.setText("a\nb\nc\nd");
    EXPECT_EQ(grid.getHeight(), 64);
    // The grid is destroyed last of the three, so it gives up both widgets while they still exist.
    grid.remove(&box);
    grid.remove(&neighbour);
}

class HeightProbe : public GuiTextWidgetDelegate {
public:
    void heightChanged(GuiTextWidget& bridge, int64_t difference) override { differences.push_back(difference); }
    std::vector<int64_t> differences;
};

TEST_F(TextBoxTest, BridgeWritesTypingIntoAFieldAndReportsABoxsGrowth) {
    TextField field;
    field.setText("ab");
    field.setCaretPosition(1);
    GuiTextWidget toField(&field);
    EXPECT_EQ(toField.currentText(), "ab");
    // The caret stands between "a" and "b", so from here on the field and the bridge's copy hold
    // different texts.
    toField.insertText("X");
    EXPECT_EQ(field.getText(), "aXb") << "inserted at the field's caret";
    EXPECT_EQ(toField.currentText(), "abX") << "the bridge's own copy appends";
    toField.setText("\xFF");
    EXPECT_EQ(toField.currentText(), "\xFF");
    EXPECT_EQ(field.getText(), "aXb") << "text that is not UTF-8 changes only the copy";

    TextBox box;
    box.setText("line");
    GuiTextWidget toBox(&box);
    HeightProbe heights;
    toBox.setDelegate(&heights);
    toBox.insertText("\nnext");
    EXPECT_THAT(box.getRows(), ElementsAre("line", "next"));
    // At 31 pixels the box is one short of its two rows and grows back on the next insert; the
    // delegate hears only of the earlier growth from 16 to 32.
    box.setHeight(box.getHeight() - 1);
    toBox.insertText("!");
    EXPECT_THAT(heights.differences, ElementsAre(16)) << "a growth of one pixel is not reported";

    ProbeWidget other("other");
    GuiTextWidget unbound(&other);
    EXPECT_EQ(unbound.widget(), nullptr);
    unbound.insertText("z");
    EXPECT_EQ(unbound.currentText(), "z");
}

TEST_F(TextBoxTest, BridgeBackspaceRemovesWholeComposedCharacters) {
    TextField field;
    // The thumb and its skin tone are two code points of four bytes each, and one backspace has to
    // take all eight bytes.
    field.setText("a👍🏽");
    GuiTextWidget bridge(&field);
    bridge.deleteBackward();
    EXPECT_EQ(bridge.currentText(), "a");
    EXPECT_EQ(field.getText(), "a");
    // The letter and its combining accent form one visible character of three bytes, again removed
    // by a single call.
    bridge.insertText("e\xCC\x81");
    bridge.deleteBackward();
    EXPECT_EQ(field.getText(), "a");
    bridge.deleteBackward();
    bridge.deleteBackward();
    EXPECT_EQ(field.getText(), "");
}

TEST_F(TextBoxTest, BridgeLetsGoOfADeletedWidgetAndSumsPositions) {
    Container outer;
    outer.setPosition(100, 50);
    Container inner;
    inner.setPosition(10, 5);
    outer.add(&inner);
    auto field = std::make_unique<TextField>();
    field->setDimension(Rectangle(3, 4, 80, 20));
    inner.add(field.get());
    GuiTextWidget bridge(field.get());
    // The offsets of both containers are added to the field's own: 100 + 10 + 3 across and 50 + 5
    // + 4 down.
    EXPECT_EQ(bridge.getX(), 113);
    EXPECT_EQ(bridge.getY(), 59);
    EXPECT_EQ(bridge.getWidth(), 80);
    field.reset();  // a window closed by a script while the keyboard is up
    // With the widget gone, these calls change only the bridge's copy, and the position falls back
    // to 0.
    bridge.insertText("typed");
    bridge.deleteBackward();
    bridge.setText("more");
    EXPECT_EQ(bridge.currentText(), "more");
    EXPECT_EQ(bridge.widget(), nullptr);
    EXPECT_EQ(bridge.getX(), 0);
}

}  // namespace
}  // namespace gui
