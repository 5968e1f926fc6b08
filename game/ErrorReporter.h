// Script-error reports: a text is reported unless a text reported before contains it, and each report is
// posted by HTTP on one worker thread, so that the game thread never waits for the network.
// Bounded on both sides: past `texts` remembered texts (or `textBytes` of them) new texts are only
// counted; past `queued` waiting reports further ones are dropped and counted.
// report() is called on one thread (the game thread); the counters may be read from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ErrorReporter {
public:
    struct Limits {
        size_t texts = 512;
        size_t textBytes = 256 * 1024;
        size_t queued = 16;
        int postTimeoutMs = 10000;  // bound on one POST, so that shutdown waits at most this long
    };

    enum class Outcome {
        Posted,           // remembered and queued for the worker
        Remembered,       // remembered; there is no URL to post to
        AlreadyReported,  // contained in a text reported before
        ListFull,         // new, but no room is left to remember it: counted only
        QueueFull,        // remembered, but too many reports are waiting: dropped
        NoThread,         // remembered, but the worker could not be started (logged)
    };

    explicit ErrorReporter(Limits limits);
    ErrorReporter() : ErrorReporter(Limits{}) {}
    // Stops the worker once the post in progress ends; reports still waiting are dropped.
    ~ErrorReporter();
    ErrorReporter(const ErrorReporter&) = delete;
    ErrorReporter& operator=(const ErrorReporter&) = delete;

    // Whether a text reported before contains this one.
    bool isReported(const std::string& text) const;
    // The body is posted to url (form content type) as it is.
    Outcome report(const std::string& text, const std::string& url, const std::string& body);

    // Waits until no report is waiting or being posted; false on time-out.
    bool waitIdle(std::chrono::milliseconds timeout);

    const std::vector<std::string>& reportedTexts() const { return texts_; }
    uint64_t unrememberedCount() const;
    uint64_t droppedCount() const;

private:
    struct Job {
        std::string url;
        std::string body;
    };
    bool startWorker();
    void run();

    const Limits limits_;
    std::vector<std::string> texts_;
    size_t textBytes_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool posting_ = false;
    bool stopping_ = false;
    uint64_t unremembered_ = 0;
    uint64_t dropped_ = 0;
    std::thread worker_;
    bool workerFailed_ = false;
};
