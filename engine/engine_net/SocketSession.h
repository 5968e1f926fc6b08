#pragma once

// One TCP connection of the network layer, and the reference-holding handle through which every
// other part of the system keeps it.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine_util/RCObject.h"

struct bufferevent;
struct BlockPool;
class EventThread;
class RequestDecoder;
class RCSession;

// Told of a session's error and close; the system sets none.
class SessionListener {
public:
    virtual ~SessionListener() = default;
    virtual void sessionError(RCSession* session) = 0;
    virtual void sessionClosed(RCSession* session) = 0;
};

class RCSession : public RCObject {
public:
    ~RCSession() override = default;
    virtual void setListener(SessionListener* listener) = 0;
    virtual void setDecoder(RequestDecoder* decoder) = 0;
    virtual void send(const uint8_t* bytes, uint32_t length) = 0;
    virtual const char* getName() const = 0;
    virtual void close() = 0;
    virtual int isConnected() const = 0;
    virtual uint32_t getId() const = 0;
    // The tag of the connect request that made the session (0 for accepted ones).
    virtual uint32_t getTag() const = 0;
};

// Holds one reference; the last handle to go deletes the session.
class Session {
public:
    Session() = default;
    explicit Session(RCSession* session);
    Session(const Session& other);
    Session(Session&& other) noexcept;
    Session& operator=(const Session& other);
    Session& operator=(Session&& other) noexcept;
    virtual ~Session();

    RCSession* get() const { return session_; }
    RCSession* operator->() const { return session_; }
    explicit operator bool() const { return session_ != nullptr; }
    void reset();

private:
    RCSession* session_ = nullptr;
};

inline constexpr uint32_t kReceiveBufferSize = 0x20000;
// Bytes one read callback takes from the socket beyond what the library read for it.
inline constexpr std::size_t kDirectReadBudget = 0x100000;

class SocketSession : public RCSession {
public:
    // peer is null for an outgoing connection.
    SocketSession(EventThread* owner, const sockaddr_in* peer, uint32_t peerLength, uint32_t tag);
    ~SocketSession() override;

    void setListener(SessionListener* listener) override;
    void setDecoder(RequestDecoder* decoder) override;
    void send(const uint8_t* bytes, uint32_t length) override;
    const char* getName() const override { return name_.c_str(); }
    void close() override;
    int isConnected() const override { return connected_.load(); }
    uint32_t getId() const override { return id_; }
    uint32_t getTag() const override { return tag_; }

    // Event thread only.
    void readAvailable();
    // One decode step over the buffered bytes (hold is a handle on this session): 1 when bytes remain
    // after a frame was taken.
    int decode(const Session& hold);
    // First caller of a close or an error path wins; later ones do nothing.
    bool beginClose();
    bool isClosing() const { return closing_.load(); }
    void markClosing() { closing_.store(true); }
    void clearConnected();
    // Frees the buffered socket (closing the descriptor) and the receive buffer, once.
    void releaseResources();
    void attach(bufferevent* bev, std::string name);
    bufferevent* bufferEvent() const { return bev_; }
    EventThread* owner() const { return owner_; }
    const sockaddr_in& peer() const { return peer_; }

    // Sessions made so far in this process; the next id is this plus 1.
    static uint32_t lastId();

private:
    std::atomic<int> connected_{1};
    const uint32_t id_;
    SessionListener* listener_ = nullptr;
    std::atomic<RequestDecoder*> decoder_{nullptr};
    sockaddr_in peer_{};
    uint32_t peerLength_ = 0;
    bufferevent* bev_ = nullptr;
    EventThread* owner_;
    BlockPool* pool_ = nullptr;
    std::string name_;
    uint8_t* receive_ = nullptr;
    uint32_t start_ = 0;     // first unconsumed byte
    uint32_t buffered_ = 0;  // end of the buffered bytes
    std::atomic<bool> closing_{false};
    std::atomic<bool> closeStarted_{false};
    bool released_ = false;
    std::mutex mutex_;
    const uint32_t tag_;
};
