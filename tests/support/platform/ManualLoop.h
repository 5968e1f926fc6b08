// Fixture of the platform tests that run on a manual clock: a main run loop over it, and stepping to a
// given time in seconds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/RunLoop.h"

// Runs the loop until its clock shows seconds (one turn when it already does).
inline void runLoopTo(RunLoop& loop, double seconds) {
    const LoopTime target = LoopTime(loopSeconds(seconds));
    if (target > loop.now()) {
        loop.runFor(target - loop.now());
    } else {
        loop.runPending();
    }
}

// Runs the loop in steps of stepSeconds of its clock, while other threads post to it, until done() or
// realTimeout of real time; answers done().
inline bool runLoopWhileWaiting(RunLoop& loop, const std::function<bool()>& done, double stepSeconds = 0.05,
                                std::chrono::milliseconds realTimeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + realTimeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        loop.runFor(loopSeconds(stepSeconds));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

class ManualMainLoopTest : public ::testing::Test {
protected:
    void runTo(double seconds) { runLoopTo(loop, seconds); }
    double nowSeconds() const { return std::chrono::duration<double>(loop.now()).count(); }

    ManualLoopClock clock;
    RunLoop loop{clock};
    ScopedMainRunLoop scope{loop};
};
