/*
 * Checks the input path from raw platform events to the event objects widgets work with. Events
 * pushed into UiInput are translated by kind and code and land in one of two queues, from which
 * key and mouse records are taken in the order they arrived. Taking from an empty queue throws, so
 * a caller asks isKeyQueueEmpty or isMouseQueueEmpty first. The event and key classes are tested
 * apart from the queues, for their time stamp, copy, consumption and character rules.
 */
#include <gtest/gtest.h>

#include "gui/events.h"
#include "gui/exception.h"
#include "gui/uiinput.h"
#include "support/gui/probe_widget.h"
#include "support/gui/test_clock.h"

namespace gui {
namespace {

TEST(MouseEventTest, TimeStampZeroTakesTheTickCount) {
    // The fake clock has to exist before the first event, because a time stamp of 0 is replaced by
    // the current tick count while the event is built.
    test::TestClock clock(4321);
    MouseEvent now(nullptr, false, false, false, false, MouseEvent::PRESSED, 1, 0, 0, 1, 0, 1);
    EXPECT_EQ(now.getTimeStamp(), 4321);
    MouseEvent given(nullptr, false, false, false, false, MouseEvent::PRESSED, 1, 0, 0, 1, 1234, 1);
    EXPECT_EQ(given.getTimeStamp(), 1234);
}

TEST(MouseEventTest, CopyFromKeepsSourceModifiersAndConsumed) {
    test::ProbeWidget s("S");
    test::ProbeWidget t("T");
    MouseEvent target(&s, true, false, true, false, MouseEvent::MOVED, 0, 1, 2, 1, 10, 1);
    target.consume();
    MouseEvent other(&t, false, true, false, true, MouseEvent::DRAGGED, 3, 7.5f, 8.5f, 4, 99, 2);
    // copyFrom overwrites the distributor, type, button, position, touch id, click count and time
    // stamp. The source, the modifiers and the consumed flag stay as the target had them: shift
    // stays true although the other event has it false.
    target.copyFrom(other);
    EXPECT_EQ(target.getSource(), &s);
    EXPECT_EQ(target.getDistributor(), &t);
    EXPECT_TRUE(target.isShiftPressed());
    EXPECT_FALSE(target.isControlPressed());
    EXPECT_TRUE(target.isConsumed());
    EXPECT_EQ(target.getType(), MouseEvent::DRAGGED);
    EXPECT_EQ(target.getButton(), 3);
    EXPECT_EQ(target.getX(), 7.5f);
    EXPECT_EQ(target.getY(), 8.5f);
    EXPECT_EQ(target.getTouchId(), 2);
    EXPECT_EQ(target.getClickCount(), 4);
    EXPECT_EQ(target.getTimeStamp(), 99);
}

TEST(InputEventTest, ConsumedSticks) {
    KeyEvent e(nullptr, false, false, false, false, KeyEvent::PRESSED, false, Key(65));
    EXPECT_FALSE(e.isConsumed());
    e.consume();
    e.consume();
    EXPECT_TRUE(e.isConsumed());
}

TEST(KeyTest, CharacterAndTextRules) {
    // Characters are 9, 32 to 126 and 162 to 255, and the cases sit on both sides of those edges.
    // 160 and 161 fall in the gap, and 1039 is a translated control key. A key built from a number
    // still returns a tab from getText, so hasText has to be asked first.
    struct Case {
        int value;
        bool character;
    } cases[] = {{65, true},   {9, true},   {32, true},  {126, true},  {127, false}, {160, false},
                 {161, false}, {162, true}, {255, true}, {256, false}, {31, false},  {1039, false}};
    for (const Case& c : cases) {
        const Key k(c.value);
        EXPECT_EQ(k.isCharacter(), c.character) << c.value;
        EXPECT_FALSE(k.hasText());
        EXPECT_EQ(k.getText(), "\t");
    }
    // A key built from text has the value 0, which lies outside the character ranges, so
    // isCharacter is false even for plain letters.
    const Key text(std::string("abc"));
    EXPECT_EQ(text.getValue(), 0);
    EXPECT_TRUE(text.hasText());
    EXPECT_FALSE(text.isCharacter());
}

TEST(UiInputTest, KeyCodeTable) {
    struct Case {
        int code, charValue, expected;
    } cases[] = {
        {1, 0, 1039},    {2, 0, 1040},    {3, 0, 1041},    {4, 0, 1042},    {9, 0, 9},       {10, 0, 10},
        {32, 0, 32},     {1000, 0, 1000}, {1001, 0, 1002}, {1002, 0, 1004}, {1003, 0, 1006}, {1004, 0, 1007},
        {1005, 0, 1010}, {1015, 0, 1020}, {1025, 0, 1030}, {1026, 55, 55},  {1030, 48, 48},  {1035, 57, 57},
        {1036, 0, 1034}, {1039, 0, 1037}, {65, 97, 97},    {1040, 7, 7},
    };
    // The table covers both ends of each run of codes. 1005, 1015 and 1025 move up by 5, while
    // 1036 and 1039 move down by 2. For 1026 to 1035 the character value is the result, so code
    // 1030 with 48 gives 48.
    for (const Case& c : cases) EXPECT_EQ(UiInput::convertKeyCode(c.code, c.charValue), c.expected) << c.code;
}

TEST(UiInputTest, PlatformEventsBecomeInputRecords) {
    UiInput input;
    auto push = [&](int kind, int code, int16_t x = 0, int16_t y = 0, int charValue = 0,
                    std::string text = "", int pointer = 1) {
        input.pushGameEvent({kind, code, x, y, charValue, std::move(text), pointer});
    };
    push(2, 9);   // tab press: dropped
    push(2, 32);  // space press: dropped
    EXPECT_TRUE(input.isKeyQueueEmpty());
    // Kind 1 is a key release, and tab gets through here although its press was dropped above.
    // Space arrives as a press through kind 11 instead of kind 2.
    push(1, 9);
    push(11, 32);
    push(2, 1030, 0, 0, 48);
    push(10, 0, 0, 0, 0, "abc");
    push(12, 5);  // unknown kind: nothing

    KeyInput k = input.dequeueKeyInput();
    EXPECT_EQ(k.getType(), KeyInput::RELEASED);
    EXPECT_EQ(k.getKey().getValue(), 9);
    k = input.dequeueKeyInput();
    EXPECT_EQ(k.getType(), KeyInput::PRESSED);
    EXPECT_EQ(k.getKey().getValue(), 32);
    EXPECT_FALSE(k.isNumericPad());
    k = input.dequeueKeyInput();
    // The numeric pad flag comes from the raw code 1030, since the translated value 48 is the same
    // as for the ordinary digit key.
    EXPECT_TRUE(k.isNumericPad());
    EXPECT_EQ(k.getKey().getValue(), 48);
    EXPECT_FALSE(k.isShiftPressed() || k.isControlPressed() || k.isAltPressed() || k.isMetaPressed());
    k = input.dequeueKeyInput();
    EXPECT_EQ(k.getKey().getValue(), 0);
    EXPECT_EQ(k.getKey().getText(), "abc");
    EXPECT_TRUE(input.isKeyQueueEmpty());

    struct MouseCase {
        int kind, type, button;
    } mice[] = {{3, 2, 1}, {4, 1, 1}, {5, 2, 2}, {6, 1, 2}, {7, 0, 0}, {8, 4, 3}, {9, 3, 3}};
    for (const MouseCase& m : mice) push(m.kind, 0, -5, 300, 0, "", 2);
    for (const MouseCase& m : mice) {
        const MouseInput mi = input.dequeueMouseInput();
        EXPECT_EQ(mi.getType(), m.type) << m.kind;
        EXPECT_EQ(mi.getButton(), m.button) << m.kind;
        EXPECT_EQ(mi.getX(), -5);
        EXPECT_EQ(mi.getY(), 300);
        EXPECT_EQ(mi.getTouchId(), 2);
        // Mouse records carry a time stamp of 0, the value that MouseEvent replaces with the tick
        // count.
        EXPECT_EQ(mi.getTimeStamp(), 0);
    }
    EXPECT_TRUE(input.isMouseQueueEmpty());
}

TEST(UiInputTest, EmptyQueuesRaise) {
    UiInput input;
    try {
        // The call must throw before ADD_FAILURE is reached. The message, file name and line are
        // fixed values the exception carries, so they are compared exactly.
        input.dequeueKeyInput();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Key queue is empty.");
        EXPECT_EQ(e.getFilename(), "engine/ui_lib/src/game/UiInput");
        EXPECT_EQ(e.getLine(), 156);
    }
    try {
        input.dequeueMouseInput();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Mouse queue is empty.");
        EXPECT_EQ(e.getLine(), 171);
    }
}

}  // namespace
}  // namespace gui
