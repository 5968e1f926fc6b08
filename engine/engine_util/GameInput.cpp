/*
 * Carries input events through three queues, each locked on its own so that a burst in one does
 * not hold up the others. A push builds its event first and takes the mutex only to queue it; a
 * pop transfers the oldest event into that queue's slot and removes it. When a queue is empty the
 * pop answers the shared empty_ event, whose kind is 0.
 */
#include "engine_util/GameInput.h"

#include <algorithm>

#include "engine_util/CanvasScale.h"
#include "engine_util/FloatToInt.h"

GameInput::GameInput() = default;

GameInput::~GameInput() {
    clearTextEvents();
    clearPointerEvents();
    clearKeyEvents();
}

void GameInput::clear(Queue& queue, std::mutex& mutex) {
    std::lock_guard<std::mutex> lock(mutex);
    queue.clear();
}

void GameInput::clearKeyEvents() {
    clear(keyQueue_, keyMutex_);
}
void GameInput::clearPointerEvents() {
    clear(pointerQueue_, pointerMutex_);
}
void GameInput::clearTextEvents() {
    clear(textQueue_, textMutex_);
}

// Erasing the first match is enough for moves, because each push of a move removes the earlier
// one. Takes no lock: pushPointerEvent already holds pointerMutex_, and locking a std::mutex twice
// in one thread is undefined.
void GameInput::removePointerEvent(int32_t kind, int32_t pointerId) {
    auto it = std::find_if(
        pointerQueue_.begin(), pointerQueue_.end(),
        [&](const std::unique_ptr<GameEvent>& e) { return e->kind == kind && e->pointerId == pointerId; });
    if (it != pointerQueue_.end()) pointerQueue_.erase(it);
}

void GameInput::pushPointerEvent(int32_t x, int32_t y, int32_t kind, int32_t pointerId) {
    float scale = getCanvasScale();
    auto event = std::make_unique<GameEvent>();
    event->kind = kind;
    // Truncated, computed in single precision, stored in 16 bits; a quotient outside the int range
    // saturates first.
    event->x = static_cast<int16_t>(truncateToInt(static_cast<float>(x) / scale));
    event->y = static_cast<int16_t>(truncateToInt(static_cast<float>(y) / scale));
    event->pointerId = pointerId;
    std::lock_guard<std::mutex> lock(pointerMutex_);
    // The new move goes to the back, behind a press queued since the old one: with move(1),
    // press(1) waiting, another move(1) leaves press(1), move(1).
    if (kind == kPointerMoved) removePointerEvent(kPointerMoved, pointerId);
    pointerQueue_.push_back(std::move(event));
}

void GameInput::pushKeyEvent(int32_t kind, int32_t code) {
    auto event = std::make_unique<GameEvent>();
    event->kind = kind;
    event->code = code;
    std::lock_guard<std::mutex> lock(keyMutex_);
    keyQueue_.push_back(std::move(event));
}

void GameInput::pushTextEvent(int32_t kind, const std::string& text, int32_t value) {
    auto event = std::make_unique<GameEvent>();
    event->kind = kind;
    event->text = text;
    event->value = value;
    std::lock_guard<std::mutex> lock(textMutex_);
    textQueue_.push_back(std::move(event));
}

const GameInput::GameEvent& GameInput::popKeyEvent() {
    std::lock_guard<std::mutex> lock(keyMutex_);
    if (keyQueue_.empty()) return empty_;
    currentKey_.kind = keyQueue_.front()->kind;
    currentKey_.code = keyQueue_.front()->code;
    keyQueue_.pop_front();
    return currentKey_;
}

const GameInput::GameEvent& GameInput::popPointerEvent() {
    std::lock_guard<std::mutex> lock(pointerMutex_);
    if (pointerQueue_.empty()) return empty_;
    const GameEvent& head = *pointerQueue_.front();
    currentPointer_.kind = head.kind;
    currentPointer_.x = head.x;
    currentPointer_.y = head.y;
    currentPointer_.pointerId = head.pointerId;
    pointerQueue_.pop_front();
    // The slot is read after the lock is gone, so only one thread at a time may pop this queue and
    // use the result.
    return currentPointer_;
}

const GameInput::GameEvent& GameInput::popTextEvent() {
    std::lock_guard<std::mutex> lock(textMutex_);
    if (textQueue_.empty()) return empty_;
    currentText_.kind = textQueue_.front()->kind;
    // The queued event is destroyed just below, so its text is moved out rather than copied.
    currentText_.text = std::move(textQueue_.front()->text);
    currentText_.value = textQueue_.front()->value;
    textQueue_.pop_front();
    return currentText_;
}

size_t GameInput::pointerQueueSize() {
    std::lock_guard<std::mutex> lock(pointerMutex_);
    return pointerQueue_.size();
}
