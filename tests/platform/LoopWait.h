#pragma once

// Waits of the HTTP tests: running a run loop until something that posts nothing to it has happened, or
// waiting while leaving the loop's work where it is.

#include <chrono>
#include <functional>
#include <thread>

#include "platform/RunLoop.h"

// Runs loop until done() (looked at every few milliseconds) or the time-out; answers done().
inline bool runLoopUntil(RunLoop& loop, const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        loop.runUntil(done, std::chrono::milliseconds(2));
    }
    return true;
}

// Waits until done() without running any loop; answers done().
inline bool waitWithoutRunning(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
