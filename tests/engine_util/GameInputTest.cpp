/*
 * Exercises GameInput's key, pointer and text queues from push to pop. A pop returns a reference
 * that stays readable until the same queue yields its next event, and kind 0 means there was
 * nothing to pop. Pointer positions are also divided by the canvas scale, which is global state
 * shared by all inputs, so the fixture sets it back to 1 after each test. The last test fills the
 * queues from one thread while another drains them, using kind 0 to tell when they are dry.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "engine_util/CanvasScale.h"
#include "engine_util/GameInput.h"

namespace {

using Event = GameInput::GameEvent;

class GameInputTest : public CleanStateTest {
protected:
    void TearDown() override { setCanvasScale(1.0f); }
    GameInput input_;
};

// Leaves code, text and value unchecked; a test that cares about those fields has to compare them
// itself.
void expectPointer(const Event& e, int kind, int x, int y, int id) {
    EXPECT_EQ(e.kind, kind);
    EXPECT_EQ(e.x, x);
    EXPECT_EQ(e.y, y);
    EXPECT_EQ(e.pointerId, id);
}

}  // namespace

// Besides kind 0, the other fields must be blank too, so that nothing of an earlier event shows
// through an empty answer.
void expectEmpty(const Event& e) {
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.x, 0);
    EXPECT_EQ(e.y, 0);
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(e.pointerId, 0);
    EXPECT_TRUE(e.text.empty());
}

TEST_F(GameInputTest, EmptyQueuesAnswerTheEmptyEventAndKeepTheSlot) {
    input_.pushKeyEvent(GameInput::kKeyPressed, 65);
    input_.pushPointerEvent(12, 34, GameInput::kPointerPressed, 5);
    input_.pushTextEvent(GameInput::kText, "ab", 9);
    const Event& key = input_.popKeyEvent();
    const Event& pointer = input_.popPointerEvent();
    const Event& text = input_.popTextEvent();

    const Event& noKey = input_.popKeyEvent();
    const Event& noPointer = input_.popPointerEvent();
    const Event& noText = input_.popTextEvent();
    expectEmpty(noKey);
    expectEmpty(noPointer);
    expectEmpty(noText);
    // The empty answer is a different object from the queue's slot, so polling a dry queue does
    // not wipe the event handed out last.
    EXPECT_NE(&noKey, &key);

    // The earlier answers still hold their events.
    EXPECT_EQ(key.kind, GameInput::kKeyPressed);
    EXPECT_EQ(key.code, 65);
    expectPointer(pointer, GameInput::kPointerPressed, 12, 34, 5);
    EXPECT_EQ(text.kind, GameInput::kText);
    EXPECT_EQ(text.text, "ab");
    EXPECT_EQ(text.value, 9);

    // The next event of the queue lands in the same slot.
    input_.pushKeyEvent(GameInput::kKeyReleased, 66);
    const Event& next = input_.popKeyEvent();
    // Same address as the first key, so `key` now reads as the release of 66. A caller that needs
    // an event beyond the next successful pop has to copy it.
    EXPECT_EQ(&next, &key);
    EXPECT_EQ(next.kind, GameInput::kKeyReleased);
    EXPECT_EQ(next.code, 66);
}

// Move replacement: a new move of a pointer removes the queued move of the same id.
TEST_F(GameInputTest, MoveReplacesTheQueuedMoveOfTheSamePointer) {
    // The kinds appear as plain numbers in the table: 4 is a press, 7 a move and 3 a release.
    struct Push {
        int x, y, kind, id;
    };
    struct Case {
        const char* name;
        std::vector<Push> pushes;
        std::vector<Push> expected;  // in pop order
    };
    // In "latest move goes to the end", the move of pointer 1 to (1,1) is removed and (9,9) is
    // appended behind the press of pointer 2, so the press comes out first. "move across a
    // release" shows that a release of the same pointer in between does not protect the older
    // move.
    const Case cases[] = {
        {"press then two moves", {{1, 1, 4, 1}, {2, 2, 7, 1}, {3, 3, 7, 1}}, {{1, 1, 4, 1}, {3, 3, 7, 1}}},
        {"moves of two pointers", {{1, 1, 7, 1}, {2, 2, 7, 2}}, {{1, 1, 7, 1}, {2, 2, 7, 2}}},
        {"latest move goes to the end",
         {{1, 1, 7, 1}, {5, 5, 4, 2}, {9, 9, 7, 1}},
         {{5, 5, 4, 2}, {9, 9, 7, 1}}},
        {"presses and releases are kept",
         {{1, 1, 4, 1}, {1, 1, 3, 1}, {2, 2, 4, 1}, {2, 2, 3, 1}},
         {{1, 1, 4, 1}, {1, 1, 3, 1}, {2, 2, 4, 1}, {2, 2, 3, 1}}},
        {"move across a release", {{1, 1, 7, 1}, {1, 1, 3, 1}, {4, 4, 7, 1}}, {{1, 1, 3, 1}, {4, 4, 7, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameInput input;
        for (const Push& p : c.pushes) input.pushPointerEvent(p.x, p.y, p.kind, p.id);
        // Checked before the first pop: the replaced move must already be gone from the queue, not
        // merely skipped when popping.
        EXPECT_EQ(input.pointerQueueSize(), c.expected.size());
        for (const Push& p : c.expected) expectPointer(input.popPointerEvent(), p.kind, p.x, p.y, p.id);
        EXPECT_EQ(input.popPointerEvent().kind, 0);
    }
}

TEST_F(GameInputTest, PointerCoordinatesAreDividedByTheCanvasScaleAndTruncated) {
    setCanvasScale(2.0f);
    // 301 / 2 is 150.5 and becomes 150; -301 / 2 is -150.5 and becomes -150. Rounding down would
    // give -151 for the second.
    input_.pushPointerEvent(301, -301, GameInput::kPointerPressed, 1);
    expectPointer(input_.popPointerEvent(), 4, 150, -150, 1);
    setCanvasScale(1.0f);
    input_.pushPointerEvent(70000, 5, GameInput::kPointerPressed, 2);  // kept in 16 bits
    // 70000 does not fit 16 bits and wraps: 70000 - 65536 = 4464.
    EXPECT_EQ(input_.popPointerEvent().x, static_cast<int16_t>(70000));
}

// A scale input could not be divided by is refused and the one in use stays.
TEST_F(GameInputTest, UnusableCanvasScalesAreRefused) {
    // NaN is false in every ordering comparison, so a plain `scale <= 0` check would let it
    // through; it needs a case of its own.
    const float refused[] = {0.0f,
                             -0.0f,
                             -2.0f,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    setCanvasScale(2.0f);
    for (float scale : refused) {
        SCOPED_TRACE(scale);
        // Emptied on each round, so the message found below comes from this scale and not from the
        // one before.
        log_.clear();
        setCanvasScale(scale);
        EXPECT_EQ(getCanvasScale(), 2.0f);
        EXPECT_TRUE(log_.contains("setCanvasScale"));
        input_.pushPointerEvent(301, -301, GameInput::kPointerPressed, 1);
        expectPointer(input_.popPointerEvent(), GameInput::kPointerPressed, 150, -150, 1);
    }
    // A usable scale is still accepted after the refusals.
    setCanvasScale(0.5f);
    EXPECT_EQ(getCanvasScale(), 0.5f);
}

// Quotients beyond the int range saturate before they are cut to 16 bits.
TEST_F(GameInputTest, HugeQuotientsSaturate) {
    struct Case {
        int32_t x;
        float scale;
        int16_t expected;
    };
    // INT32_MAX / 1e-30 is about 2e39 and saturates to INT32_MAX, whose low 16 bits are all ones:
    // -1. INT32_MIN saturates likewise and leaves 0. 100000 / 0.5 = 200000 stays within int and
    // wraps to 200000 - 3 * 65536 = 3392.
    const Case cases[] = {
        {INT32_MAX, 1e-30f, static_cast<int16_t>(INT32_MAX)},
        {INT32_MIN, 1e-30f, static_cast<int16_t>(INT32_MIN)},
        {INT32_MAX, std::numeric_limits<float>::denorm_min(), static_cast<int16_t>(INT32_MAX)},
        {100000, 0.5f, static_cast<int16_t>(200000)},
        {-7, 2.0f, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        setCanvasScale(c.scale);
        input_.pushPointerEvent(c.x, c.x, GameInput::kPointerMoved, 1);
        const Event& e = input_.popPointerEvent();
        EXPECT_EQ(e.x, c.expected);
        EXPECT_EQ(e.y, c.expected);
    }
}

// All three queues hold an event before the first pop, so a field leaking from one queue's answer
// into another's would show. The text is one three-byte UTF-8 character and must come back byte
// for byte.
TEST_F(GameInputTest, EachPopCopiesOnlyItsQueuesFields) {
    input_.pushTextEvent(GameInput::kText, "\xe4\xbd\xa0", 7);
    input_.pushKeyEvent(GameInput::kKeyCode, 13);
    input_.pushPointerEvent(10, 20, GameInput::kPointerPressed, 3);
    const Event& text = input_.popTextEvent();
    EXPECT_EQ(text.kind, 10);
    EXPECT_EQ(text.text, "\xe4\xbd\xa0");
    EXPECT_EQ(text.value, 7);
    EXPECT_EQ(text.code, 0);
    const Event& key = input_.popKeyEvent();
    EXPECT_EQ(key.code, 13);
    EXPECT_TRUE(key.text.empty());
    const Event& pointer = input_.popPointerEvent();
    expectPointer(pointer, 4, 10, 20, 3);
    EXPECT_EQ(pointer.code, 0);
    EXPECT_TRUE(pointer.text.empty());
    EXPECT_EQ(pointer.value, 0);
}

TEST_F(GameInputTest, ClearEmptiesEachQueue) {
    input_.pushKeyEvent(2, 1);
    input_.pushTextEvent(10, "a", 0);
    input_.pushPointerEvent(1, 1, 4, 1);
    input_.clearPointerEvents();
    EXPECT_EQ(input_.popPointerEvent().kind, 0);
    // The key pushed before the pointer queue was cleared is still there.
    EXPECT_EQ(input_.popKeyEvent().kind, 2);
    input_.clearTextEvents();
    EXPECT_EQ(input_.popTextEvent().kind, 0);
}

// A producer thread pushes while the frame thread pops, each queue on its own lock.
TEST_F(GameInputTest, PushAndPopOnTwoThreads) {
    constexpr int kEvents = 20000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < kEvents; ++i) {
            input_.pushPointerEvent(i % 1000, i % 700,
                                    i % 3 == 0 ? GameInput::kPointerPressed : GameInput::kPointerMoved,
                                    1 + i % 4);
            if (i % 5 == 0) input_.pushTextEvent(GameInput::kText, "t" + std::to_string(i), i);
            if (i % 7 == 0) input_.pushKeyEvent(GameInput::kKeyPressed, i);
        }
        done = true;
    });
    int presses = 0, texts = 0, keys = 0;
    int lastText = -1, lastKey = -1;
    while (true) {
        // Read before the pops on purpose. If it were read after them, the producer could push its
        // last events between an empty pop and the check, and the loop would end with those events
        // still queued.
        bool finished = done.load();
        const Event& p = input_.popPointerEvent();
        if (p.kind == GameInput::kPointerPressed) ++presses;
        if (p.kind != 0) {
            EXPECT_TRUE(p.pointerId >= 1 && p.pointerId <= 4);
        }
        const Event& t = input_.popTextEvent();
        if (t.kind != 0) {
            ++texts;
            // Texts carry their loop index, so rising values prove first-in, first-out order;
            // starting from -1 lets index 0 pass.
            EXPECT_GT(t.value, lastText);  // in order
            EXPECT_EQ(t.text, "t" + std::to_string(t.value));
            lastText = t.value;
        }
        const Event& k = input_.popKeyEvent();
        if (k.kind != 0) {
            ++keys;
            EXPECT_GT(k.code, lastKey);
            lastKey = k.code;
        }
        if (finished && p.kind == 0 && t.kind == 0 && k.kind == 0) break;
    }
    producer.join();
    // Presses come at i = 0, 3, ..., 19998, which is 6667 = 20002 / 3. Moves are not counted,
    // because how many get replaced depends on timing.
    EXPECT_EQ(presses, (kEvents + 2) / 3);  // presses are never coalesced
    EXPECT_EQ(texts, kEvents / 5);
    // Multiples of 7 from 0 to 19999 make 2858, hence the rounding up by 6.
    EXPECT_EQ(keys, (kEvents + 6) / 7);
}
