// Frame-rate statistics, the debug overlay's text and the statistics log "pm-log-<name>.txt".
// Game thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Frames counted per second of ticks. A second's figure above 65 only changes the current figure; one of
// 15 or below counts as 15.
class FrameRate {
public:
    explicit FrameRate(uint32_t startTick) : lastTick_(startTick) {}
    // Counts one frame at tick now; after 1000 ms or more the figures are computed anew.
    void frame(uint32_t now);
    // Minimum, maximum and average back to 0 (the next second sets all three).
    void resetExtremes() { minimum_ = maximum_ = average_ = 0; }

    int current() const { return current_; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int average() const { return average_; }

private:
    uint32_t lastTick_;
    int frames_ = 0;
    int current_ = 0, minimum_ = 0, maximum_ = 0, average_ = 0;
};

// The figures of the overlay line.
struct StatisticsFigures {
    int fpsCurrent = 0, fpsMinimum = 0, fpsAverage = 0;
    int drawCalls = 0, drawCallsMax = 0, drawCallsAverage = 0;
    int resources = 0;
    int packets = 0;
    float textureMB = 0, textureMBPeak = 0;
};
// The overlay line, written into out (cut to its size); answers out.
const char* formatStatistics(const StatisticsFigures& figures, char* out, size_t size);

// The tab-separated statistics log in the Documents directory.
class StatisticsLog {
public:
    StatisticsLog() = default;
    ~StatisticsLog() { close(); }
    StatisticsLog(const StatisticsLog&) = delete;
    StatisticsLog& operator=(const StatisticsLog&) = delete;

    // Opens <documents>/pm-log-<name>.txt with its header line; an empty name uses the tick count. The
    // same path as the open one does nothing. A name that would leave the directory (a '/' or a NUL) is
    // refused with a log line.
    void open(const std::string& documents, const std::string& name, uint32_t now);
    void close();
    // A row of current, minimum and average FPS and the texture figures, at most every 5000 ms; none
    // while memory checking is on.
    void writeRow(uint32_t now, bool checkingMemory, int fpsCurrent, int fpsMinimum, int fpsAverage,
                  float textureMB, float textureMBPeak);

    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

private:
    FILE* file_ = nullptr;
    std::string path_;
    bool rowClockStarted_ = false;
    uint32_t lastRow_ = 0;
};
