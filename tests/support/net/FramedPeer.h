#pragma once

// A game-server peer on 127.0.0.1 for tests: accepts connections, records every byte it receives on
// each, and sends the bytes a test scripts. Written on plain sockets, apart from the code under test.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace support_net {

using Bytes = std::vector<uint8_t>;

// 0xAE, the body length big-endian, the body, 0xAF.
Bytes frame(const Bytes& body);
// A frame head with any length field and no body.
Bytes frameHead(uint32_t length);
Bytes concat(std::initializer_list<Bytes> parts);

class FramedPeer {
public:
    FramedPeer();
    ~FramedPeer();
    FramedPeer(const FramedPeer&) = delete;
    FramedPeer& operator=(const FramedPeer&) = delete;

    int port() const { return port_; }
    // Connections accepted so far, and those the client has not closed.
    int acceptedCount();
    int openCount();
    bool waitAccepted(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // True once the client has closed connection index (end of stream seen).
    bool waitClosedByClient(int index, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits until connection index has received at least count bytes.
    bool waitReceived(int index, std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));
    Bytes received(int index);
    // Writes bytes on connection index in one write.
    bool send(int index, const Bytes& bytes);
    // Closes connection index from the server side (done by the peer's thread; returns once closed).
    void close(int index);

private:
    struct Connection {
        int fd = -1;
        Bytes received;
        bool clientClosed = false;
        bool closeRequested = false;
    };
    void loop();
    template <typename Pred>
    bool waitFor(std::chrono::milliseconds timeout, Pred pred);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Connection> connections_;
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (bound, then closed).
int refusedPort();

// A listener whose accept queue is full, so further connects to it get no answer.
class StalledListener {
public:
    StalledListener();
    ~StalledListener();
    int port() const { return port_; }

private:
    int listenFd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

// An HTTP server on 127.0.0.1 that reads a request and then sends the start of a reply one byte per
// interval, never finishing it, for at most the given total; the destructor stops it.
class TricklingServer {
public:
    explicit TricklingServer(std::chrono::milliseconds interval,
                             std::chrono::milliseconds total = std::chrono::seconds(20));
    ~TricklingServer();
    TricklingServer(const TricklingServer&) = delete;
    TricklingServer& operator=(const TricklingServer&) = delete;
    int port() const { return port_; }
    // Bytes of the reply sent so far.
    std::size_t sent() const { return sent_.load(); }

private:
    void loop(std::chrono::milliseconds interval, std::chrono::milliseconds total);
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> sent_{0};
    std::thread thread_;
};

}  // namespace support_net
