/*
 * Turns counted frames into FPS figures, formats them with other counters as one line of text, and
 * appends them to a log file. The three parts share no state: the figures and the millisecond tick
 * count come in as arguments. writeRow has no effect until open has succeeded.
 */
#include "game/FrameStatistics.h"

#include <algorithm>

#include "engine_util/FloatToInt.h"
#include "engine_util/PlatformServices.h"

void FrameRate::frame(uint32_t now) {
    ++frames_;
    // Unsigned subtraction gives the right span even when the tick counter wraps past zero between
    // two calls.
    const uint32_t elapsed = now - lastTick_;
    if (elapsed < 1000) return;
    const float seconds = static_cast<float>(elapsed / 1000.0);
    // 61 frames in 1016 ms give 60.04, cut to 60.
    int fps = truncateToInt(static_cast<float>(frames_) / seconds);
    current_ = fps;
    lastTick_ = now;
    frames_ = 0;
    if (fps > 65) return;
    if (fps <= 15) {
        fps = 15;
        current_ = fps;
    }
    // Three zeros mean that no figure has been taken yet. A figure that gets here is at least 15,
    // so it cannot be mistaken for that state.
    if (minimum_ == 0 && maximum_ == 0 && average_ == 0) {
        minimum_ = maximum_ = average_ = fps;
    } else {
        minimum_ = std::min(minimum_, fps);
        maximum_ = std::max(maximum_, fps);
        // A running mean that favours recent seconds: 60 followed by 31 gives 45.
        average_ = (average_ + fps) / 2;
    }
}

const char* formatStatistics(const StatisticsFigures& f, char* out, size_t size) {
    // Eight ints of at most 11 characters each and 38 fixed characters make 126, so head is not
    // cut; the caller's buffer may be.
    char head[160];
    std::snprintf(head, sizeof head, "%s: %d/%d/%d    %s: %d/%d/%d    %s: %d    pack:%d ", "Fps", f.fpsCurrent,
                  f.fpsMinimum, f.fpsAverage, "Draw", f.drawCalls, f.drawCallsMax, f.drawCallsAverage, "Res",
                  f.resources, f.packets);
    std::snprintf(out, size, "%s    %s: %0.2f/%0.2f", head, "Mem", static_cast<double>(f.textureMB),
                  static_cast<double>(f.textureMBPeak));
    return out;
}

void StatisticsLog::open(const std::string& documents, const std::string& name, uint32_t now) {
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
        platformLog("statistics log: name refused");
        return;
    }
    const std::string fileName = name.empty() ? std::to_string(now) : name;
    const std::string path = documents + "/pm-log-" + fileName + ".txt";
    // Opening with "w+" empties the file, so going on with the same path would lose the rows
    // already written.
    if (path == path_) return;
    close();
    path_ = path;
    file_ = std::fopen(path.c_str(), "w+");
    if (!file_) {
        platformLog("statistics log: cannot open %s", path.c_str());
        return;
    }
    std::fprintf(file_, "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", "fps_cur", "fps_min", "fps_avr", "client_mem",
                 "client_max_mem", "sys_mem_cur", "sys_mem_avali", "sys_mem_hold");
    std::fflush(file_);
}

void StatisticsLog::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    path_.clear();
}

void StatisticsLog::writeRow(uint32_t now, bool checkingMemory, int fpsCurrent, int fpsMinimum, int fpsAverage,
                             float textureMB, float textureMBPeak) {
    if (!file_) return;
    // The first call with an open file only starts the clock, so the first row comes more than
    // 5000 ms later.
    if (!rowClockStarted_) {
        rowClockStarted_ = true;
        lastRow_ = now;
    }
    if (now - lastRow_ <= 5000) return;
    if (!checkingMemory) {
        std::fprintf(file_, "%d\t%d\t%d\t%0.2f\t%0.2f\n", fpsCurrent, fpsMinimum, fpsAverage,
                     static_cast<double>(textureMB), static_cast<double>(textureMBPeak));
    }
    // Moved on even when memory checking holds the row back, so switching the checking off does
    // not bring an overdue row at once.
    lastRow_ = now;
    std::fflush(file_);
}
