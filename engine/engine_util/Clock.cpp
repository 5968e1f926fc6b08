/*
 * Serves time from the system clocks unless a replacement source is set. The sources are atomic
 * pointers, loaded once per call, so one can be swapped while other threads ask for the time.
 */
#include "engine_util/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<TickSource> gTickSource{nullptr};
std::atomic<WallClockSource> gWallClock{nullptr};

double uptimeSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

uint32_t getTickCount() {
    if (TickSource source = gTickSource.load()) return source();
    static const double base = uptimeSeconds();
    double ms = (uptimeSeconds() - base) * 1000.0;
    // Going through 64 bits makes the count wrap to 0 after 4294967295 ms, about 49.7 days; a
    // direct cast of a larger double would be undefined.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

void sleepMs(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

time_t currentWallTime() {
    if (WallClockSource source = gWallClock.load()) return source();
    return std::time(nullptr);
}

void formatLocalTime(char* buffer, size_t size, const char* format) {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    if (!format) return;
    time_t now = currentWallTime();
    struct tm local;
    if (!localtime_r(&now, &local)) return;
    // strftime returns 0 when the text does not fit and leaves the buffer's contents undefined.
    if (std::strftime(buffer, size, format, &local) == 0) buffer[0] = '\0';
}

void setTickSource(TickSource source) {
    gTickSource.store(source);
}

void setWallClockSource(WallClockSource source) {
    gWallClock.store(source);
}
