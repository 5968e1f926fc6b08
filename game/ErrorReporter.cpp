/*
 * Remembers script errors and hands new ones to a single posting thread. report filters repeats,
 * stores the text, starts the worker on first need and queues a job, which run takes out and
 * posts. The queue, the flags and both counters are shared under mutex_; the remembered texts are
 * touched without it and belong to the reporting thread.
 */
#include "game/ErrorReporter.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "engine_net/HttpPost.h"
#include "engine_util/EngineLog.h"

ErrorReporter::ErrorReporter(Limits limits) : limits_(limits) {}

ErrorReporter::~ErrorReporter() {
    {
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

// The containment runs one way: after "a: nil value", "nil value" counts as reported, but a longer
// text around a known one is new.
bool ErrorReporter::isReported(const std::string& text) const {
    return std::any_of(texts_.begin(), texts_.end(),
                       [&](const std::string& known) { return known.find(text) != std::string::npos; });
}

ErrorReporter::Outcome ErrorReporter::report(const std::string& text, const std::string& url,
                                             const std::string& body) {
    if (isReported(text)) return Outcome::AlreadyReported;
    if (texts_.size() >= limits_.texts || textBytes_ + text.size() > limits_.textBytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++unremembered_;
        return Outcome::ListFull;
    }
    // Remembered before any posting, so a text whose report is later dropped answers
    // AlreadyReported next time and is not queued again.
    texts_.push_back(text);
    textBytes_ += text.size();
    if (url.empty()) return Outcome::Remembered;
    if (!startWorker()) return Outcome::NoThread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (jobs_.size() >= limits_.queued) {
            ++dropped_;
            return Outcome::QueueFull;
        }
        jobs_.push_back({url, body});
    }
    wake_.notify_one();
    return Outcome::Posted;
}

bool ErrorReporter::startWorker() {
    if (worker_.joinable()) return true;
    // One failed start is final, so the failure is logged once.
    if (workerFailed_) return false;
    try {
        worker_ = std::thread(&ErrorReporter::run, this);
        return true;
    } catch (const std::system_error& e) {
        workerFailed_ = true;
        const std::string message = std::string("Create ViewThread error:") + e.code().message();
        logError(message.c_str(), "misc/logserver/init.log", 1);
        return false;
    }
}

void ErrorReporter::run() {
    HttpPostOptions options = httpPostDefaults();
    options.timeoutMs = std::min(options.timeoutMs, limits_.postTimeoutMs);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_) break;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Set in the same locked stretch as the pop; otherwise waitIdle could see an empty queue
        // while a report is still to be posted.
        posting_ = true;
        // The lock is released during the POST so that report can go on queueing.
        lock.unlock();
        std::printf("url:%s====data:%s\n", job.url.c_str(), job.body.c_str());
        std::fflush(stdout);
        httpPostSyncWith(job.url.c_str(), nullptr, job.body.c_str(), options);
        lock.lock();
        posting_ = false;
        idle_.notify_all();
    }
    posting_ = false;
    idle_.notify_all();
}

bool ErrorReporter::waitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, timeout, [&] { return jobs_.empty() && !posting_; });
}

uint64_t ErrorReporter::unrememberedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unremembered_;
}

uint64_t ErrorReporter::droppedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}
