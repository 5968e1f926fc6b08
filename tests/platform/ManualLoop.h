// Fixture of the platform tests that run on a manual clock: a main run loop over it, and stepping to a
// given time in seconds.
#pragma once

#include <gtest/gtest.h>

#include "platform/RunLoop.h"

class ManualMainLoopTest : public ::testing::Test {
protected:
    // Runs the loop until the clock shows seconds (one turn when it already does).
    void runTo(double seconds) {
        const LoopTime target = LoopTime(loopSeconds(seconds));
        if (target > loop.now()) {
            loop.runFor(target - loop.now());
        } else {
            loop.runPending();
        }
    }
    double nowSeconds() const { return std::chrono::duration<double>(loop.now()).count(); }

    ManualLoopClock clock;
    RunLoop loop{clock};
    ScopedMainRunLoop scope{loop};
};
