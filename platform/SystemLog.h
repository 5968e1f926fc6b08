// The system log of the shell and the stand-in: one line per call, to standard error unless a sink
// is installed (tests capture the lines). Any thread.
#pragma once

#include <string>

void systemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Receives every line (without a trailing line feed) instead of standard error; null restores it.
using SystemLogSink = void (*)(const std::string& line);
void setSystemLogSink(SystemLogSink sink);
