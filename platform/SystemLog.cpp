/*
 * Formats one message into a string of its exact length, strips trailing line feeds and hands it
 * to the installed sink, or to standard error without one.
 */
#include "platform/SystemLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<SystemLogSink> g_sink{nullptr};

}  // namespace

void systemLog(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up its argument list while measuring, so the second needs one of
    // its own.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (n > 0) {
        line.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(line.data(), line.size(), format, args);
        line.resize(static_cast<size_t>(n));
    }
    va_end(args);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    if (SystemLogSink sink = g_sink.load()) {
        sink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void setSystemLogSink(SystemLogSink sink) {
    g_sink.store(sink);
}
