/*
 * Runs downloads one after another over an HttpClient and sums their progress over a round. An
 * entry in round_ keeps a download's request, size and handler; waiting_ holds just the ids still
 * to run, and current_ ties the running id to the client's request. A download's end arrives in
 * onDone, which starts the next, so a started queue keeps itself going. Client callbacks carry the
 * entry's id and look it up again, since the entry may have been dropped meanwhile.
 */
#include "platform/DownloadQueue.h"

#include <algorithm>

DownloadQueue::DownloadQueue(HttpClient& client) : client_(client) {}

DownloadQueue::~DownloadQueue() { cancelAll(); }

DownloadQueue::Id DownloadQueue::add(HttpRequest request, std::string destination, std::int64_t expectedBytes,
                                     HttpClient::Completion done) {
    // With nothing queued or running the last round is over, so its ended entries are forgotten
    // and progress starts again from 0.
    if (pendingCount() == 0) {
        round_.clear();
        reported_ = 0.0;
    }
    const Id id = nextId_++;
    round_.push_back(Entry{id, std::move(request), std::move(destination), expectedBytes > 0 ? expectedBytes : -1,
                           0.0, std::move(done)});
    waiting_.push_back(id);
    if (started_ && !current_) runNext();
    return id;
}

void DownloadQueue::start() {
    started_ = true;
    if (!current_) runNext();
}

void DownloadQueue::stop() { started_ = false; }

void DownloadQueue::cancel(Id id) {
    if (current_ && current_->id == id) {
        client_.cancel(current_->request);
        // Cleared before dropFromRound, whose pendingCount() would otherwise still count this
        // download and keep a finished round alive.
        current_.reset();
        dropFromRound(id);
        if (started_) runNext();
        return;
    }
    const auto it = std::find(waiting_.begin(), waiting_.end(), id);
    if (it == waiting_.end()) return;
    waiting_.erase(it);
    dropFromRound(id);
}

void DownloadQueue::cancelAll() {
    if (current_) client_.cancel(current_->request);
    current_.reset();
    waiting_.clear();
    round_.clear();
    reported_ = 0.0;
}

void DownloadQueue::runNext() {
    if (waiting_.empty()) return;
    const Id id = waiting_.front();
    waiting_.pop_front();
    // The entry exists for every waiting id: add() puts both in, and the cancel paths take both
    // out.
    Entry* e = find(id);
    // The request is copied: the entry stays in the round for the progress sums.
    const HttpRequestId request = client_.download(
        e->request, e->destination, [this, id](const HttpProgress& p) { onProgress(id, p); },
        [this, id](const HttpResponse& r) { onDone(id, r); });
    current_ = Running{id, request};
}

void DownloadQueue::onProgress(Id id, const HttpProgress& progress) {
    Entry* e = find(id);
    if (!e) return;
    // The size the server announces replaces the caller's estimate.
    if (progress.expected > 0) e->weight = progress.expected;
    if (e->weight > 0)
        e->done = std::min(1.0, static_cast<double>(progress.received) / static_cast<double>(e->weight));
    report();
}

void DownloadQueue::onDone(Id id, const HttpResponse& response) {
    current_.reset();
    Entry* e = find(id);
    HttpClient::Completion done;
    if (e) {
        // A download whose size was never known is weighed by what actually arrived.
        if (e->weight <= 0 && response.bodyBytes > 0) e->weight = response.bodyBytes;
        e->done = 1.0;
        // Moved out of the entry because the round may be cleared before the handler is called.
        done = std::move(e->completion);
        report();
    }
    // The handler may add to the queue, cancel or destroy it; nothing of this object is touched afterwards
    // but through a fresh look at the queue's state.
    if (started_) runNext();
    if (done) done(response);
}

DownloadQueue::Entry* DownloadQueue::find(Id id) {
    for (Entry& e : round_)
        if (e.id == id) return &e;
    return nullptr;
}

void DownloadQueue::dropFromRound(Id id) {
    std::erase_if(round_, [id](const Entry& e) { return e.id == id; });
    if (pendingCount() == 0) {
        round_.clear();
        reported_ = 0.0;
    }
}

void DownloadQueue::report() {
    // Downloads of unknown size weigh as much as the mean of those with one (1 when none has one).
    double known = 0.0;
    int knownCount = 0;
    for (const Entry& e : round_) {
        if (e.weight > 0) {
            known += static_cast<double>(e.weight);
            ++knownCount;
        }
    }
    // With known sizes 100 and 300, an unknown one weighs 200; once the first is done, the round
    // stands at 100 / 600.
    const double unknownWeight = knownCount ? known / knownCount : 1.0;
    double total = 0.0;
    double done = 0.0;
    for (const Entry& e : round_) {
        const double w = e.weight > 0 ? static_cast<double>(e.weight) : unknownWeight;
        total += w;
        done += w * e.done;
    }
    const double fraction = total > 0.0 ? std::min(1.0, done / total) : 1.0;
    // Adding a download or learning a larger size can lower the sum. With 100 of 200 bytes done,
    // 200 more bytes turn 0.5 into 0.25, which stays unreported until the sum is back at 0.5.
    if (fraction < reported_) return;
    reported_ = fraction;
    if (onProgress_) onProgress_(fraction);
}
