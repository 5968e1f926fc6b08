#pragma once
// Input queues from the platform side to the game: key, pointer and text events, each queue under
// its own mutex. The game pops at most one event of each queue per frame; a pop answers a slot
// inside GameInput that stays valid until the next pop of the same queue.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

class GameInput {
public:
    struct GameEvent {
        int32_t kind = 0;  // 0: no event; pointers: 4 press, 7 move, 3 release
        int32_t code = 0;
        int16_t x = 0;
        int16_t y = 0;
        int32_t value = 0;
        std::string text;
        int32_t pointerId = 0;
    };

    enum Kind {
        kKeyReleased = 1,
        kKeyPressed = 2,
        kPointerReleased = 3,
        kPointerPressed = 4,
        kRightReleased = 5,
        kRightPressed = 6,
        kPointerMoved = 7,
        kWheelUp = 8,
        kWheelDown = 9,
        kText = 10,
        kKeyCode = 11,
    };

    GameInput();
    ~GameInput();
    GameInput(const GameInput&) = delete;
    GameInput& operator=(const GameInput&) = delete;

    // x and y in pixels, divided by the canvas scale (truncated) and kept in 16 bits. A move
    // replaces the queued move of the same pointer id, so the queue holds one move per id.
    void pushPointerEvent(int32_t x, int32_t y, int32_t kind, int32_t pointerId);
    void pushKeyEvent(int32_t kind, int32_t code);
    void pushTextEvent(int32_t kind, const std::string& text, int32_t value);

    // Each answers the empty event when its queue is empty; otherwise it copies the head's fields
    // into its slot (key: kind, code; pointer: kind, x, y, pointer id; text: kind, text, value) and
    // answers the slot.
    const GameEvent& popKeyEvent();
    const GameEvent& popPointerEvent();
    const GameEvent& popTextEvent();

    void clearKeyEvents();
    void clearPointerEvents();
    void clearTextEvents();

    size_t pointerQueueSize();

private:
    using Queue = std::deque<std::unique_ptr<GameEvent>>;
    // Caller holds the pointer mutex.
    void removePointerEvent(int32_t kind, int32_t pointerId);
    static void clear(Queue& queue, std::mutex& mutex);

    Queue keyQueue_;
    Queue pointerQueue_;
    Queue textQueue_;
    const GameEvent empty_{};
    GameEvent currentKey_;
    GameEvent currentPointer_;
    GameEvent currentText_;
    std::mutex keyMutex_;
    std::mutex pointerMutex_;
    std::mutex textMutex_;
};
