#pragma once

// Shared pieces of the network tests: a handler that records session events, log reading, waiting.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_net/GameFrame.h"
#include "engine_net/SessionAcceptorHandler.h"
#include "engine_net/SocketSession.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

struct NetEvent {
    std::string kind;  // accepted, connectError, close, exception, packet
    uint32_t sessionId = 0;
    Bytes body;
};

class RecordingHandler : public SessionAcceptorHandler {
public:
    void sessionAccepted(const Session& session) override;
    void connectError(const char* reason, uint32_t tag) override;
    void connectionClose(const Session& session) override;
    void connectionException(const Session& session) override;
    void packetReceived(const Session& session, const uint8_t* bytes, uint32_t length) override;

    std::vector<NetEvent> events();
    std::vector<std::string> kinds();
    // Waits until pred holds for the recorded events.
    bool waitFor(const std::function<bool(const std::vector<NetEvent>&)>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool waitKinds(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    Session lastSession();
    void clearSessions();
    std::string lastReason();

private:
    void add(NetEvent e);
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<NetEvent> events_;
    Session last_;
    std::string reason_;
    GameDecoder decoder_;
};

// Every line written so far to the engine log of that name (all its time-stamped files).
std::string readEngineLog(const std::string& logName);

// Polls pred every 2 ms until it holds or the timeout passes.
bool eventually(const std::function<bool()>& pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace nettest
