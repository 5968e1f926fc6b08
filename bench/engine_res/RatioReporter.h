// Console reporter that also keeps the mean real time per iteration of each benchmark, so a program
// can print ratios between the runs it made. Colours only on a terminal.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints "ratio: <label> = <time of numerator / time of denominator>", the line tools/bench shows;
    // nothing when either benchmark did not run. Names are the reported ones (with any /arguments).
    void printRatio(const std::string& numerator, const std::string& denominator, const char* label) {
        const double n = times[numerator], d = times[denominator];
        if (n > 0 && d > 0) std::printf("ratio: %s = %.3f\n", label, n / d);
    }

    std::map<std::string, double> times;
};
