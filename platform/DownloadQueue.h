#pragma once

// A queue of downloads to files that runs one download at a time, in the order they were added, over an
// HttpClient. One failing download does not stop the others. The queue reports the progress of the whole
// round (every download added since the queue was last empty) as one fraction of all their bytes.
//
// Main thread only, like the HttpClient under it; every handler runs on the main thread, and once
// cancel() or cancelAll() has returned no handler of the cancelled downloads runs.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/HttpClient.h"

class DownloadQueue {
public:
    using Id = std::uint64_t;
    // The fraction of the round's bytes done, 0.0 to 1.0; it never goes down within a round.
    using ProgressHandler = std::function<void(double fraction)>;

    explicit DownloadQueue(HttpClient& client);
    // Cancels every download of the queue.
    ~DownloadQueue();
    DownloadQueue(const DownloadQueue&) = delete;
    DownloadQueue& operator=(const DownloadQueue&) = delete;

    // Queues a download of request into destination. expectedBytes is the size the caller expects
    // (-1 when unknown); it weighs the download in the round's progress until the server announces one.
    // A started queue runs it in turn; otherwise it waits for start().
    Id add(HttpRequest request, std::string destination, std::int64_t expectedBytes,
           HttpClient::Completion done);
    // Runs the queued downloads. The queue stays started until stop().
    void start();
    // Queued downloads wait; the running one goes on.
    void stop();
    void cancel(Id id);
    void cancelAll();
    void setProgressHandler(ProgressHandler handler) { onProgress_ = std::move(handler); }

    // Downloads queued or running.
    std::size_t pendingCount() const { return waiting_.size() + (current_.has_value() ? 1 : 0); }
    bool started() const { return started_; }
    // The last fraction reported in this round.
    double fraction() const { return reported_; }

private:
    struct Entry {
        Id id = 0;
        HttpRequest request;
        std::string destination;
        std::int64_t weight = -1;  // expected bytes; -1 when unknown
        double done = 0.0;         // fraction of this download done
        HttpClient::Completion completion;
    };
    struct Running {
        Id id = 0;
        HttpRequestId request = 0;
    };

    void runNext();
    void onProgress(Id id, const HttpProgress& progress);
    void onDone(Id id, const HttpResponse& response);
    Entry* find(Id id);
    void dropFromRound(Id id);
    void report();

    HttpClient& client_;
    ProgressHandler onProgress_;
    std::deque<Entry> round_;    // every download of the round, ended ones included
    std::deque<Id> waiting_;     // queued, in order
    std::optional<Running> current_;
    bool started_ = false;
    Id nextId_ = 1;
    double reported_ = 0.0;
};
