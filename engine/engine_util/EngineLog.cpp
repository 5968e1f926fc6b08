/*
 * Formats a message into one line and appends it to a log file that is opened and closed again
 * within the call. The level functions differ only in the tag they hand to writeLine, which builds
 * the line, makes the directories and writes. No file stays open from one call to the next.
 */
#include "engine_util/EngineLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine_util/BufferString.h"
#include "engine_util/Clock.h"
#include "engine_util/FileUtil.h"

namespace {

std::string logPath(const char* logName) {
    char when[64] = {};
    formatLocalTime(when, sizeof(when), "%Y-%m-%d-%H$%M-%S");
    return std::string(getLogDirectory()) + "/" + logName + "." + when;
}

int openLog(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
}

void writeLine(const char* tag, const char* message, const char* logName, int stamp) {
    if (!message || !logName) return;
    BufferString line;
    if (stamp) {
        char when[512] = {};
        formatLocalTime(when, sizeof(when), "%Y-%m-%d %H:%M:%S");
        line.append(when).append(tag);
    }
    line.append(message);
    // Tested before the newline is added, so an empty message without a stamp creates no file.
    if (line.empty()) return;
    line.append("\n");

    std::string path = logPath(logName);
    makeDirectories(path.c_str());
    int fd = openLog(path);
    if (fd < 0) return;
    struct stat st;
    // 0x20000 is 131072 bytes; a file of exactly that size is still appended to.
    if (fstat(fd, &st) == 0 && st.st_size > kLogReopenSize) {
        ::close(fd);
        fd = openLog(logPath(logName));
        if (fd < 0) return;
    }
    // One write per line, so lines of different threads never interleave within a line.
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        // An error or a zero count ends the loop, and the rest of the line is dropped.
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
}

}  // namespace

void logInfo(const char* message, const char* logName, int stamp) {
    writeLine("|INFO|", message, logName, stamp);
}

void logWarn(const char* message, const char* logName, int stamp) {
    writeLine("|WAR|", message, logName, stamp);
}

void logError(const char* message, const char* logName, int stamp) {
    writeLine("|ERROR|", message, logName, stamp);
}
