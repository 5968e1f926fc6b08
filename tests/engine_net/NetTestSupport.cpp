/*
 * Lets tests observe the network layer from outside. The handler turns each callback into an event
 * in a list, under one mutex, and wakes the waiting test; tests wait for a condition on that list
 * and then read copies. The engine's logs go to a temporary directory for the whole run, and
 * readEngineLog gathers them from there.
 */
#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine_util/FileUtil.h"

namespace nettest {

namespace {

// Engine logs of the tests go to a temporary directory, removed at the end.
class LogDirectory : public ::testing::Environment {
public:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it cannot be a string constant. If it
        // fails, dir_ stays empty and the log directory is left as it was.
        char pattern[] = "/tmp/engine_net_logs_XXXXXX";
        if (char* dir = mkdtemp(pattern)) {
            dir_ = dir;
            setLogDirectory(dir_.c_str());
        }
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing at the end of the run.
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
};

// Registered during static initialisation, hence before the tests run. GoogleTest owns the object
// and deletes it.
[[maybe_unused]] LogDirectory* g_logs =
    static_cast<LogDirectory*>(::testing::AddGlobalTestEnvironment(new LogDirectory));

}  // namespace

void RecordingHandler::add(NetEvent e) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
    }
    // Notifies after the lock is released, so a woken waiter does not at once block on the mutex.
    cv_.notify_all();
}

void RecordingHandler::sessionAccepted(const Session& session) {
    // The session gets a pointer to the handler's own decoder, so the handler must outlive its
    // sessions. last_ is stored before the event is added: a test that has seen "accepted" can
    // then rely on lastSession.
    session->setDecoder(&decoder_);
    {
        std::lock_guard lock(mutex_);
        last_ = session;
    }
    add({"accepted", session->getId(), {}});
}

void RecordingHandler::connectError(const char* reason, uint32_t) {
    {
        std::lock_guard lock(mutex_);
        reason_ = reason ? reason : "";
    }
    // The id is 0 because no session belongs to this event. The reason is stored first, so it is
    // in place once the event is seen.
    add({"connectError", 0, {}});
}

void RecordingHandler::connectionClose(const Session& session) {
    add({"close", session->getId(), {}});
}

void RecordingHandler::connectionException(const Session& session) {
    add({"exception", session->getId(), {}});
}

void RecordingHandler::packetReceived(const Session& session, const uint8_t* bytes, uint32_t length) {
    // Copies the bytes, so the event does not depend on the caller's buffer.
    add({"packet", session->getId(), Bytes(bytes, bytes + length)});
}

std::vector<NetEvent> RecordingHandler::events() {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> RecordingHandler::kinds() {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.kind);
    return out;
}

bool RecordingHandler::waitFor(const std::function<bool(const std::vector<NetEvent>&)>& pred,
                               std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // pred runs with the mutex held and must not call the handler's own methods, which would lock
    // it again. On time-out the result is that of a last check.
    return cv_.wait_for(lock, timeout, [&] { return pred(events_); });
}

bool RecordingHandler::waitKinds(std::size_t count, std::chrono::milliseconds timeout) {
    // At least count events since the handler was made, not exactly that many.
    return waitFor([&](const std::vector<NetEvent>& e) { return e.size() >= count; }, timeout);
}

Session RecordingHandler::lastSession() {
    std::lock_guard lock(mutex_);
    return last_;
}

void RecordingHandler::clearSessions() {
    std::lock_guard lock(mutex_);
    last_.reset();
}

std::string RecordingHandler::lastReason() {
    std::lock_guard lock(mutex_);
    return reason_;
}

std::string readEngineLog(const std::string& logName) {
    namespace fs = std::filesystem;
    const fs::path full = fs::path(getLogDirectory()) / logName;
    // For "net/init.log" this matches files in net whose names start with "init.log.". The texts
    // are joined in no set order and include what earlier tests of the run logged.
    const std::string prefix = full.filename().string() + ".";
    std::string all;
    std::error_code ec;
    // With the error code given, a missing directory yields no entries, and the result is an empty
    // string.
    for (const auto& entry : fs::directory_iterator(full.parent_path(), ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
        std::ifstream in(entry.path());
        std::stringstream ss;
        ss << in.rdbuf();
        all += ss.str();
    }
    return all;
}

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the deadline, so it is checked at least once, even with a
    // time-out of 0.
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace nettest
