#pragma once

// The game's one server connection: connect and close, packet building and reading for the scripts,
// received packets queued by priority and connection states, both drained once per frame.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine_net/GameFrame.h"
#include "engine_net/SessionAcceptorHandler.h"
#include "engine_net/SocketSession.h"

class ByteBufferOutStream;
class ByteBufferInputStream;

// Receives every dispatched packet's command, on the game thread.
class PacketExec {
public:
    virtual ~PacketExec() = default;
    virtual void OnCommand(int command) = 0;
};

// What the connection manager tells the scripts besides commands (game thread).
class NetScriptNotifier {
public:
    virtual ~NetScriptNotifier() = default;
    virtual void notifyConnectState(int state) = 0;
    virtual void notifyScriptString(const char* tag, const char* text) = 0;
};

// Connection states as the scripts see them.
enum ConnectState : int {
    kStateConnectError = 0,
    kStateConnected = 1,
    kStateClosed = 2,
    kStateException = 3
};

// Command byte of the packet most recently dispatched.
extern std::atomic<int> lastCommand;

inline constexpr uint32_t kDispatchByteBudget = 256;
inline constexpr uint32_t kSendByteBudget = 256;

class ConnectionManager : public SessionAcceptorHandler {
public:
    ConnectionManager();
    ~ConnectionManager() override;
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    void setGame(PacketExec* game) { game_ = game; }
    void setNotifier(NetScriptNotifier* notifier) { notifier_ = notifier; }
    // The four pool figures of the scripts are not used.
    void init(int = 0, int = 0, int = 0, int = 0) {}
    int createPacketStream();

    // Game thread.
    int connectToHost(const char* host, int port, const char* decoderName);
    void closeSession();
    int getHostIP(const char* host, char* out, std::size_t outSize);

    void preparePacket(int64_t command, int subcommand, int proxyA, int proxyB);
    void packetAddInt(int64_t value, int width);
    void packetAddString(const char* bytes, int32_t length);
    void packetAddChars(const char* bytes, int32_t length);
    void sendPacket();

    int64_t unpackInt(int width);
    void unpackString(std::string& out);
    void unpackChars(std::string& out, int n);
    int unpackBytes(uint8_t* buffer, int n);
    // Bytes left to read in the packet being dispatched; 0 outside a dispatch.
    int unpackRemaining() const;
    // Reads a 16-bit length n and then n bytes, of which at most capacity are stored (none without a
    // buffer); the rest is skipped. Returns (and puts in length) the count stored, or n when n <= 0.
    int unpackStream(uint8_t* buffer, int capacity, int& length);
    void pushPacket(const uint8_t* bytes, uint32_t length);

    void clearPackets();
    void update();

    // Received packets waiting, and states waiting.
    std::size_t receivedCount();
    std::size_t stateCount();
    bool hasCurrentPacket() const { return static_cast<bool>(currentPacket_); }
    // The finished bytes of the packet stream.
    const uint8_t* packetData() const;
    uint32_t packetSize() const;
    Session currentSession();

    // SessionAcceptorHandler.
    void sessionAccepted(const Session& session) override;
    void connectError(const char* reason, uint32_t tag) override;
    void connectionClose(const Session& session) override;
    void connectionException(const Session& session) override;
    void packetReceived(const Session& session, const uint8_t* bytes, uint32_t length) override;

    struct PacketRecord;
    struct RecordDeleter {
        void operator()(PacketRecord* record) const;
    };
    using RecordPtr = std::unique_ptr<PacketRecord, RecordDeleter>;

private:
    static RecordPtr makeRecord(const uint8_t* bytes, uint32_t length, bool plain);
    bool isStale(const Session& session) const;
    void pushState(int state);
    void finishOnce();

    PacketExec* game_ = nullptr;
    NetScriptNotifier* notifier_ = nullptr;
    std::mutex sessionMutex_;  // current session and decoder name
    Session current_;
    std::string decoderName_ = "GAME_DECODER";
    std::atomic<uint32_t> connectTag_{0};
    std::multimap<int32_t, RecordPtr> received_;
    std::deque<RecordPtr> pending_;
    std::string host_;
    int port_ = 0;
    std::unique_ptr<ByteBufferOutStream> stream_;
    bool packetFinished_ = false;
    PacketHeadKind headKind_ = PacketHeadKind::Plain;
    uint32_t packetFrameOffset_ = 0;
    bool prefixWritten_ = false;
    std::unique_ptr<ByteBufferInputStream> currentPacket_;
    std::deque<int> states_;
    std::map<std::string, RequestDecoder*> decoders_;
    std::unique_ptr<GameDecoder> decoder_;
    bool proxyPrefixPending_ = false;
    uint32_t frameOffset_ = 0;
    std::mutex queueMutex_;
    std::mutex stateMutex_;
};
