// The crash reporter: fatal signals (segmentation fault, bus error, illegal instruction, arithmetic
// fault, abort) write a small text report into the reporter's folder before the process dies of the
// signal; at the next start the stored reports are posted to the report URL, and each one the server
// took (a 2xx reply) is deleted.
//
// A report is plain text: the signal, the faulting address, the process id, the description given at
// install and the frames of the crashing thread, one a line. The handler uses only async-signal-safe
// calls and memory prepared at install; it writes "<folder>/crash-<pid>-<n>.tmp" and renames it to
// ".crash" once whole, so a half-written report is never sent.
//
// Threads: install and the other operations on the main thread; sendAllReports posts on a worker
// thread and calls its completion on the given run loop. The handlers themselves run on whichever
// thread crashed.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

class RunLoop;

class CrashReporter {
public:
    CrashReporter(std::string directory, std::string reportUrl);
    // Waits for a send still under way.
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    const std::string& directory() const { return directory_; }
    const std::string& reportUrl() const { return reportUrl_; }

    // Makes the folder and installs the process's fatal-signal handlers, which write into it from
    // now on (a later install moves them to its folder). description (program, version) goes into
    // every report, cut to 1 KiB. False, with nothing installed, when the folder cannot be made.
    bool install(const std::string& description = "");

    // Paths of the complete reports in the folder, oldest name first.
    std::vector<std::string> storedReports() const;

    // sent: the paths of the reports the server took (now deleted); error: why the first report that
    // was not taken failed ("" when every one was).
    using Completion = std::function<void(const std::vector<std::string>& sent, const std::string& error)>;
    // Posts the stored reports one after the other (text/plain), on a worker thread; done runs on
    // loop when all have been tried. A send while one is under way waits for that one first.
    void sendAllReports(RunLoop& loop, Completion done);

private:
    std::string directory_;
    std::string reportUrl_;
    std::thread sender_;
};
