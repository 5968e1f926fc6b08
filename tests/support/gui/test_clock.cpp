/*
 * Keeps the manual time in one file-wide count that the installed tick function reads, so making a
 * TestClock sets the time anew.
 */
#include "support/gui/test_clock.h"

namespace gui::test {

namespace {
uint32_t current = 0;
uint32_t tick() {
    return current;
}
}  // namespace

TestClock::TestClock(uint32_t start) {
    current = start;
    setTickSource(&tick);
}

TestClock::~TestClock() {
    setTickSource(nullptr);
}

void TestClock::set(uint32_t ms) {
    current = ms;
}
void TestClock::advance(uint32_t ms) {
    current += ms;
}
uint32_t TestClock::now() const {
    return current;
}

}  // namespace gui::test
