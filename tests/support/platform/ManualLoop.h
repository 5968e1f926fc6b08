// Fixture of the platform tests that run on a manual clock: a main run loop over it, and stepping to a
// given time in seconds.
#pragma once

#include <gtest/gtest.h>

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

class ManualMainLoopTest : public ::testing::Test {
protected:
    void runTo(double seconds) { runLoopTo(loop, seconds); }
    double nowSeconds() const { return std::chrono::duration<double>(loop.now()).count(); }

    ManualLoopClock clock;
    RunLoop loop{clock};
    ScopedMainRunLoop scope{loop};
};
