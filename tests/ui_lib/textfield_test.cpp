/*
 * Tests a single-line text field through key events, mouse input and recorded drawing calls. Key
 * tests pass events straight to the field and read back its text and its caret, which is a byte
 * offset into UTF-8. Drawing and click tests go through the harness, whose graphics log calls as
 * strings. A hand-set clock drives the blinking caret, and the text input hook appends to a global
 * list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/guitext.h"
#include "gui/widgets/textfield.h"
#include "gui/widgets/textinputhook.h"
#include "support/gui/fixed_font.h"
#include "support/gui/gui_harness.h"
#include "support/gui/mouse_event.h"
#include "support/gui/probe_listener.h"
#include "support/gui/test_clock.h"

namespace gui {
namespace {

using test::ProbeListener;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct HookCall {
    Widget* widget;
    std::string text;
    int a;
    int b;
};
// Global because the hook is registered as a plain function address and cannot carry the fixture.
// The fixture's constructor clears it, or calls from an earlier test would be counted.
std::vector<HookCall> hookCalls;
void recordHook(Widget* widget, const std::string& text, int a, int b) {
    hookCalls.push_back({widget, text, a, b});
}

KeyEvent keyEvent(Widget* source, const Key& key) {
    return KeyEvent(source, false, false, false, false, KeyEvent::PRESSED, false, key);
}

// A 100 x 20 field at (10, 10) of the GUI; characters are 10 wide and 16 high.
class TextFieldTest : public ::testing::Test, public test::GuiHarness {
protected:
    TextFieldTest() {
        Widget::setGlobalFont(&font);
        GuiText::resetTables();
        hookCalls.clear();
        setTextInputHook(&recordHook);
        field.setId("field");
        field.setDimension(Rectangle(10, 10, 100, 20));
        field.addActionListener(&probe);
        field.addWidgetListener(&probe);
        top.add(&field);
    }
    // The parent and the global font setting must let go of the field and the font here, because
    // the members are destroyed right after this body.
    ~TextFieldTest() override {
        setTextInputHook(nullptr);
        top.remove(&field);
        Widget::setGlobalFont(nullptr);
    }
    void type(const Key& key) {
        KeyEvent e = keyEvent(&field, key);
        field.keyPressed(e);
    }

    test::TestClock clock{100000};
    test::FixedFont font;
    TextField field;
    ProbeListener probe;
};

TEST_F(TextFieldTest, CaretKeysAndDeletionsStepOverWholeCharacters) {
    // The key pressed, then the text and caret expected after it; the steps of a case build on
    // each other.
    struct Step {
        int key;
        std::string text;
        unsigned caret;
    };
    struct Case {
        const char* name;
        std::string text;
        unsigned caret;
        std::vector<Step> steps;
    };
    const int L = Key::LEFT, R = Key::RIGHT, B = Key::BACKSPACE, D = Key::DELETE, H = Key::HOME, E = Key::END;
    // Valid characters move the caret by their full length, such as from 5 to 1 over the emoji.
    // Broken UTF-8 goes byte by byte: in the truncated case LEFT stops at 3, between the two stray
    // bytes, and BACKSPACE removes just the first. Some literals are split because a following "a"
    // or "b" is a hex digit and would join the escape.
    const Case cases[] = {
        {"latin", "abc", 3, {{L, "abc", 2}, {B, "ac", 1}, {D, "a", 1}, {R, "a", 1}, {H, "a", 0}, {B, "a", 0}}},
        {"cjk", "你好", 6, {{L, "你好", 3}, {B, "好", 0}, {R, "好", 3}, {D, "好", 3}, {B, "", 0}}},
        {"emoji", "x😀y", 6, {{L, "x😀y", 5}, {L, "x😀y", 1}, {R, "x😀y", 5}, {B, "xy", 1}, {E, "xy", 2}}},
        {"lone 0xFF", "a\xFF", 2, {{L, "a\xFF", 1}, {D, "a", 1}, {L, "a", 0}, {R, "a", 1}, {R, "a", 1}}},
        {"truncated at the end", "ab\xE4\xB8", 4, {{L, "ab\xE4\xB8", 3}, {B, "ab\xB8", 2}, {E, "ab\xB8", 3}, {B, "ab", 2}}},
        {"lone continuation", "\x80" "b", 0, {{R, "\x80" "b", 1}, {R, "\x80" "b", 2}, {R, "\x80" "b", 2}, {B, "\x80", 1}}},
        {"lead byte claiming more than is there", "\xF0" "a", 2, {{L, "\xF0" "a", 1}, {L, "\xF0" "a", 0}, {D, "a", 0}}},
    };
    for (const Case& c : cases) {
        field.setText(c.text);
        // Comes after setText, which pulls a caret beyond the new text back to its end.
        field.setCaretPosition(c.caret);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            type(Key(c.steps[i].key));
            EXPECT_EQ(field.getText(), c.steps[i].text) << c.name << " step " << i;
            EXPECT_EQ(field.getCaretPosition(), c.steps[i].caret) << c.name << " step " << i;
            EXPECT_LE(field.getCaretPosition(), field.getText().size()) << c.name;
        }
    }
}

TEST_F(TextFieldTest, TypingInsertsAtTheCaretAndReadOnlyFieldsOnlyMoveIt) {
    field.setText("ac");
    field.setCaretPosition(1);
    type(Key('b'));
    EXPECT_EQ(field.getText(), "abc");
    EXPECT_EQ(field.getCaretPosition(), 2u);
    type(Key(0xE9));  // a Latin-1 key value goes in as UTF-8
    EXPECT_EQ(field.getText(), "ab\xC3\xA9" "c");
    EXPECT_EQ(field.getCaretPosition(), 4u);
    type(Key(Key::TAB));
    EXPECT_EQ(field.getText(), "ab\xC3\xA9" "c") << "tab types nothing";
    type(Key(std::string("replaced")));
    EXPECT_EQ(field.getText(), "replaced") << "a key carrying a text replaces the text";

    field.setEditable(false);
    field.setCaretPosition(8);
    // The casts give the braced list one element type, which the loop needs to deduce it.
    for (int key : {static_cast<int>(Key::BACKSPACE), static_cast<int>(Key::DELETE), static_cast<int>('x')})
        type(Key(key));
    EXPECT_EQ(field.getText(), "replaced");
    type(Key(Key::LEFT));
    EXPECT_EQ(field.getCaretPosition(), 7u);

    probe.clear();
    // Enter reports an action and a text change even though the read-only text stays the same.
    type(Key(Key::ENTER));
    EXPECT_THAT(probe.log(), ElementsAre("action field", "textChanged field"));
}

TEST_F(TextFieldTest, ColourEscapesStayInTheTextAndColourTheDrawing) {
    // The escape ^1 picks entry 1, whose hex bytes 11, 22 and 33 are the 17, 34 and 51 expected
    // right before the text.
    GuiText::setTable(std::vector<uint32_t>{0xFF000000u, 0xFF112233u}, 0, 1);
    field.setText("^1ab");
    EXPECT_EQ(field.getText(), "^1ab");
    gui.draw();
    const auto calls = graphics.texts();
    auto at = std::find(calls.begin(), calls.end(), "text ab at 3,2");
    ASSERT_NE(at, calls.end());
    EXPECT_EQ(*std::prev(at), "color 17,34,51,255");
    field.setText("#12");
    EXPECT_EQ(field.getLaidOutText().getPlainText(), "#12") << "typed text is never an image escape";
}

TEST_F(TextFieldTest, PasswordFieldsShowAndHandOverStars) {
    field.setPassword(true);
    field.setText("abc");
    field.setTextRestrict(4, 5);
    field.requestFocus();
    clock.advance(2000);
    gui.draw();
    EXPECT_THAT(graphics.texts("text"), ElementsAre("text *** at 3,2"));
    // The point lies in the field, which covers 10 to 110 across and 10 to 30 down. A press and
    // its release make one hook call between them.
    press(20, 20);
    release(20, 20);
    ASSERT_EQ(hookCalls.size(), 1u);
    EXPECT_EQ(hookCalls[0].widget, &field);
    EXPECT_EQ(hookCalls[0].text, "***");
    EXPECT_EQ(hookCalls[0].a, 4);
    EXPECT_EQ(hookCalls[0].b, 5);

    // The hook opens the keyboard only for an editable, focused field and the left button.
    field.setEditable(false);
    press(20, 20);
    release(20, 20);
    EXPECT_EQ(hookCalls.size(), 1u);
    field.setEditable(true);
    pointer(GameInput::kRightPressed, 20, 20);
    pointer(GameInput::kRightReleased, 20, 20);
    EXPECT_EQ(hookCalls.size(), 1u);
}

TEST_F(TextFieldTest, ScrollKeepsTheCaretInView) {
    field.setText("abcdefghijkl");  // 120 pixels
    field.requestFocus();
    // Twelve characters put the caret at pixel 120; a scroll of 24 brings it to 96, inside the
    // 100-pixel field.
    field.setCaretPosition(12);
    field.fixScroll();
    EXPECT_EQ(field.getScroll(), 24);
    // The caret is now at pixel 10, left of the scroll of 24; 10 - 50 is negative, so the scroll
    // stops at 0.
    field.setCaretPosition(1);
    field.fixScroll();
    EXPECT_EQ(field.getScroll(), 0) << "back before the view: half a field back, not below 0";
    field.setCaretPosition(8);
    field.fixScroll();
    EXPECT_EQ(field.getScroll(), 0);

    field.setText("abc");
    field.setCaretPosition(3);
    field.setText("a");
    EXPECT_EQ(field.getCaretPosition(), 1u) << "a shorter text brings the caret to its end";
    field.adjustSize();
    EXPECT_EQ(field.getWidth(), 10 + 7);
    EXPECT_EQ(field.getHeight(), 16 + 4);
}

TEST_F(TextFieldTest, CaretBlinksWithA1500MillisecondPeriod) {
    field.setText("ab");
    field.requestFocus();
    auto caretDrawn = [&] {
        graphics.reset();
        gui.draw();
        // The text starts at 3 and is 20 wide, with the caret line just behind it at 24; another
        // text would need another number here.
        return !graphics.texts("line 24,").empty();
    };
    EXPECT_TRUE(caretDrawn()) << "the first draw starts a period and shows the caret";
    // Read after the first draw, so that the offsets below count from the period which that draw
    // started.
    const uint32_t start = clock.now();
    struct Case {
        uint32_t at;
        bool shown;
    };
    // The order matters, because the draw at 1501 starts a new period. Counted from the old start,
    // 2000 would be 500 into a second period and shown; it is hidden because it is only 499 after
    // 1501.
    for (const Case c : {Case{1, false}, Case{499, false}, Case{500, true}, Case{1500, true}, Case{1501, true},
                         Case{1501 + 499, false}, Case{1501 + 500, true}}) {
        clock.set(start + c.at);
        EXPECT_EQ(caretDrawn(), c.shown) << c.at;
    }
}

TEST_F(TextFieldTest, OnlyAMoveOfMoreThanTenPixelsIsASlide) {
    ProbeListener touches;
    field.addMouseEventListener(&touches);
    field.setPointerInside(true);
    // The releases are at x 15 and 16. Only the second is far enough, and the x reported for it is
    // the distance 11, not the position.
    for (int dx : {10, 11}) {
        MouseEvent from = test::mouseEvent(&field, MouseEvent::PRESSED, MouseEvent::LEFT, 5, 5, 1000);
        MouseEvent to = test::mouseEvent(&field, MouseEvent::RELEASED, MouseEvent::LEFT, 5.0f + dx, 5, 1250);
        field.mousePressReleased(from, to);
    }
    ASSERT_EQ(touches.entries().size(), 1u);
    EXPECT_EQ(touches.entries()[0].x, 11);
    EXPECT_EQ(touches.entries()[0].type, MouseEvent::TOUCH_SLIDE);
}

}  // namespace
}  // namespace gui
