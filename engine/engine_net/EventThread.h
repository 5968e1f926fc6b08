#pragma once

// A network thread with its own event loop. It owns every libevent object of its sessions: other
// threads hand it connect requests, outgoing bytes and closes through two wake-up pipes.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_net/SocketSession.h"
#include "engine_util/CyclePool.h"
#include "engine_util/Thread.h"

struct event_base;
struct event;
struct bufferevent;
class SessionAcceptorHandler;

// A non-blocking pipe with a persistent read event on its read end.
class WakePipe {
public:
    ~WakePipe();
    // False when the pipe or its event cannot be made.
    bool open(event_base* base, void (*callback)(int, short, void*), void* arg, bool& pipeMade);
    // Writes one byte; a full pipe already wakes the reader, so EAGAIN is not an error.
    void wake();
    // Reads every pending byte; false when the read failed for another reason than an empty pipe.
    bool drain();
    void close();

private:
    int fds_[2] = {-1, -1};
    event* event_ = nullptr;
};

class EventThread : public Thread {
public:
    EventThread(SessionAcceptorHandler* handler);
    ~EventThread() override;

    // Makes the event base and pipes and starts the thread; false (logged) on failure.
    bool start();
    void run() override;

    // Any thread.
    void requestConnect(int descriptor, const std::string& host, int port, uint32_t tag);
    void requestAccept(int descriptor, const sockaddr_in& address, uint32_t addressLength);
    void sendPacket(SocketSession* session, const uint8_t* bytes, uint32_t length);
    // Reports the close and takes the session out of the thread's care.
    void closeSession(SocketSession* session);

    // Hands a decoded body to the handler (event thread, under the session's lock).
    void deliver(const Session& session, const uint8_t* body, uint32_t length);

    // A session's connect, end-of-stream, time-out or error event (event thread).
    void sessionEvent(SocketSession* session, short what);

    bool onThisThread() const;
    // Sessions in the session map and in the deferred-close list (for statistics and tests).
    std::size_t sessionCount();
    std::size_t deferredCount();

private:
    enum class CommandKind { Connect, Accept, Teardown, Stop };
    struct Command {
        CommandKind kind = CommandKind::Connect;
        int descriptor = -1;
        sockaddr_in peer{};
        uint32_t peerLength = 0;
        std::string host;
        int port = 0;
        uint32_t tag = 0;
        Session session;
    };
    struct OutgoingPacket {
        CyclePool::Buffer* buffer = nullptr;
        uint32_t length = 0;
        Session session;
    };

    static void onCommandPipe(int fd, short what, void* arg);
    static void onPacketPipe(int fd, short what, void* arg);
    static void onRead(bufferevent* bev, void* arg);
    static void onWrite(bufferevent* bev, void* arg);
    static void onEvent(bufferevent* bev, short what, void* arg);

    bool initEvent();
    void post(Command command);
    void runCommands();
    void runPackets();
    void createSession(bufferevent* bev, const Command& request);
    // The close step: reports the close and hands the teardown to the event thread.
    void removeSession(SocketSession* session);
    void teardown(const Session& session);
    void runDeferredCloses();
    void updateStatistics();
    void cleanUp();

    SessionAcceptorHandler* handler_;
    event_base* base_ = nullptr;
    WakePipe commandPipe_;
    WakePipe packetPipe_;
    std::mutex commandMutex_;
    std::deque<Command> commands_;
    std::mutex deferredMutex_;
    std::unique_ptr<CyclePool> pool_;
    std::mutex packetMutex_;
    std::vector<OutgoingPacket> packets_;
    std::mutex mapMutex_;  // guards the sizes read by other threads; the map is changed on this thread
    std::map<bufferevent*, Session> sessions_;
    std::vector<Session> deferred_;
    std::atomic<std::thread::id> threadId_{};
    bool started_ = false;
};
