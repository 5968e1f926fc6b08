#pragma once
// The engine's clocks: milliseconds since first use, the wall clock for log names and stamps,
// sleeping. Tests replace either clock with a fixed source.

#include <cstddef>
#include <cstdint>
#include <ctime>

// Milliseconds since the first call (which returns 0), from the monotonic uptime.
uint32_t getTickCount();
void sleepMs(uint32_t milliseconds);
// The current local time formatted with strftime into buffer ("" on failure).
void formatLocalTime(char* buffer, size_t size, const char* format);
// The wall-clock seconds that formatLocalTime and the logs use.
time_t currentWallTime();

// A replacement source: getTickCount returns source() while it is set. Null restores the clock.
using TickSource = uint32_t (*)();
void setTickSource(TickSource source);
// A replacement wall clock for formatLocalTime. Null restores time().
using WallClockSource = time_t (*)();
void setWallClockSource(WallClockSource source);
