#pragma once

#include <cstdint>

#include "engine_util/Clock.h"

namespace gui::test {

// Installs a manual source for the engine's tick count for its lifetime: time stands still until set or
// advanced.
class TestClock {
public:
    explicit TestClock(uint32_t start = 1000);
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    void set(uint32_t ms);
    void advance(uint32_t ms);
    uint32_t now() const;
};

}  // namespace gui::test
