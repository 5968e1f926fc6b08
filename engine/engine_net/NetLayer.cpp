/*
 * Starts and stops the network layer and spreads its work over the event threads. initNet makes
 * one listener thread and the requested event threads; accepted sockets and connect requests then
 * go to the event threads in turn. The running objects sit in one NetGlobals, whose mutex is taken
 * by each function that uses them, while shutdownNet moves them out under the lock and destroys
 * them outside it. The statistics and the session time-out are separate atomics and need no lock.
 */
#include "engine_net/NetLayer.h"

#include <arpa/inet.h>
#include <event2/event.h>
#include <event2/listener.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "engine_net/EventThread.h"
#include "engine_util/EngineLog.h"
#include "engine_util/Thread.h"

namespace {

std::atomic<uint32_t> g_accepted{0};
std::atomic<uint32_t> g_inMap{0};
std::atomic<uint32_t> g_deferred{0};
std::atomic<uint32_t> g_closed{0};
// 1800000 seconds times 1000 gives 1800000000 ms, computed in 64 bits.
std::atomic<int64_t> g_timeoutMs{int64_t{1800000} * 1000};

// The connection listener: its own event loop on its own thread; accepted sockets go to the event
// threads in turn.
class DispatchThread : public Thread {
public:
    DispatchThread(SessionAcceptorHandler* handler, int port) : handler_(handler), port_(port) {}

    // Also cleans up after a start that failed half way, so each part is checked first. The thread
    // must be joined before the listener and base are freed, because its loop uses both; the base
    // goes last because the others are attached to it.
    ~DispatchThread() override {
        if (running_) {
            stopPipe_.wake();
            joinThread();
        }
        if (listener_) {
            evconnlistener_disable(listener_);
            evconnlistener_free(listener_);
        }
        stopPipe_.close();
        if (base_) event_base_free(base_);
    }

    // Port <= 0: nothing to start.
    bool start(const char* address) {
        if (port_ <= 0) return true;
        base_ = event_base_new();
        bool made = false;
        if (!base_ || !stopPipe_.open(base_, &DispatchThread::onStop, this, made)) {
            logInfo("Can't create DispatchThread.", "net/init.log", 1);
            return false;
        }
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(static_cast<uint16_t>(port_));
        sin.sin_addr.s_addr = htonl(INADDR_ANY);
        // Only dotted IPv4 text is accepted; a host name fails the start. Null keeps the
        // any-address set above.
        if (address && inet_pton(AF_INET, address, &sin.sin_addr) != 1) {
            logInfo("Could not create a listener.", "net/init.log", 1);
            return false;
        }
        listener_ = evconnlistener_new_bind(base_, &DispatchThread::onAccept, this,
                                            LEV_OPT_CLOSE_ON_FREE | LEV_OPT_REUSEABLE, -1,
                                            reinterpret_cast<sockaddr*>(&sin), sizeof sin);
        if (!listener_) {
            logInfo("Could not create a listener.", "net/init.log", 1);
            return false;
        }
        // The port is read back from the socket, which makes it the one netListenPort reports; it
        // stays 0 if the query fails.
        sockaddr_in bound{};
        socklen_t len = sizeof bound;
        if (getsockname(evconnlistener_get_fd(listener_), reinterpret_cast<sockaddr*>(&bound), &len) == 0)
            boundPort_ = ntohs(bound.sin_port);
        logInfo("Start listener", "net/init.log", 1);
        if (!startThread()) {
            logInfo("Can't create DispatchThread.", "net/init.log", 1);
            return false;
        }
        // Set only once the thread exists, so the destructor never wakes or joins one that did not
        // start.
        running_ = true;
        logInfo("Start Dispatch Thread!", "net/init.log", 1);
        return true;
    }

    // Body of the listener thread: the dispatch blocks here until onStop breaks the loop.
    void run() override {
        setStopped(false);
        event_base_dispatch(base_);
        setStopped(true);
    }

    int boundPort() const { return boundPort_; }

private:
    // Runs on the listener thread when the destructor wakes the pipe, so the loop is broken from
    // its own thread.
    static void onStop(int, short, void* arg) {
        auto* self = static_cast<DispatchThread*>(arg);
        self->stopPipe_.drain();
        event_base_loopbreak(self->base_);
    }
    static void onAccept(evconnlistener*, evutil_socket_t fd, sockaddr* address, int length, void* arg);

    SessionAcceptorHandler* handler_;
    int port_;
    int boundPort_ = 0;
    event_base* base_ = nullptr;
    evconnlistener* listener_ = nullptr;
    WakePipe stopPipe_;
    bool running_ = false;
};

// The mutex guards the flag, the listener and the thread list. Accepting and connecting have a
// turn counter each, so neither shifts the other's rotation.
struct NetGlobals {
    std::mutex mutex;
    bool started = false;
    std::unique_ptr<DispatchThread> dispatch;
    std::vector<std::unique_ptr<EventThread>> threads;
    std::atomic<uint32_t> connectTurn{0};
    std::atomic<uint32_t> acceptTurn{0};
};

NetGlobals& net() {
    static NetGlobals g;
    return g;
}

// The caller must hold the mutex, since the list is read here. With three threads the turns 0, 1,
// 2, 3 pick threads 0, 1, 2, 0.
EventThread* pickThread(std::atomic<uint32_t>& turn) {
    auto& g = net();
    if (g.threads.empty()) return nullptr;
    const uint32_t pick = turn.fetch_add(1) % static_cast<uint32_t>(g.threads.size());
    return g.threads[pick].get();
}

void DispatchThread::onAccept(evconnlistener*, evutil_socket_t fd, sockaddr* address, int length, void*) {
    sockaddr_in peer{};
    if (address && address->sa_family == AF_INET && length >= static_cast<int>(sizeof peer))
        peer = *reinterpret_cast<sockaddr_in*>(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    const std::string line = std::string("listener:/") + text + ":" + std::to_string(ntohs(peer.sin_port));
    logInfo(line.c_str(), "net/sstat.log", 1);
    std::printf("%s\n", line.c_str());
    netstats::addAccepted();
    netstats::writeLine();
    EventThread* thread;
    {
        // The lock covers only the pick. The pointer stays valid afterwards because shutdownNet
        // joins this listener thread before it deletes the event threads.
        std::lock_guard lock(net().mutex);
        thread = pickThread(net().acceptTurn);
    }
    // An empty list, as during shutdownNet, gives null; the socket is then closed here because no
    // thread has taken it over.
    if (thread)
        thread->requestAccept(fd, peer, sizeof peer);
    else
        evutil_closesocket(fd);
}

}  // namespace

namespace netstats {
void addAccepted() {
    ++g_accepted;
}
void addClosed() {
    ++g_closed;
}
void setSessionCounts(uint32_t inMap, uint32_t deferred) {
    g_inMap = inMap;
    g_deferred = deferred;
}
void writeLine() {
    logInfo(netStatisticsLine().c_str(), "net/sinfo.log", 1);
}
}  // namespace netstats

std::string netStatisticsLine() {
    return std::to_string(g_accepted.load()) + "|" + std::to_string(g_inMap.load()) + "|" +
           std::to_string(g_deferred.load()) + "|" + std::to_string(g_closed.load());
}

// Zero and negative values become 1 ms, so the stored time-out is always positive.
void setSessionTimeoutMs(int64_t milliseconds) {
    g_timeoutMs = milliseconds > 0 ? milliseconds : 1;
}
int64_t sessionTimeoutMs() {
    return g_timeoutMs.load();
}

int initNet(SessionAcceptorHandler* handler, int eventThreadCount, int listenPort,
            const char* listenAddress) {
    auto& g = net();
    std::lock_guard lock(g.mutex);
    // The library's own locking stays off: every libevent object is used on its own thread only.
    logInfo("evthread_use_pthreads:OK.", "net/init.log", 1);
    if (g.started) {
        logError("Init Net:Net Using.", "net/init.log", 1);
        return 0;
    }
    // A connection accepted while the event threads are still being made waits in onAccept for the
    // mutex held here. With a port of 0 or less the object exists but runs no thread.
    auto dispatch = std::make_unique<DispatchThread>(handler, listenPort);
    if (!dispatch->start(listenAddress)) return 0;
    logInfo("Init DispatchThread :OK.", "net/init.log", 1);
    // A thread that fails to start is logged and left out: with four requested and one failing,
    // the layer runs on three.
    for (int i = 0; i < eventThreadCount; ++i) {
        auto thread = std::make_unique<EventThread>(handler);
        if (thread->start()) {
            g.threads.push_back(std::move(thread));
            logInfo("Init EventThread :OK.", "net/init.log", 1);
        } else {
            logError("Init EventThread :ERROR.", "net/init.log", 1);
        }
    }
    if (g.threads.empty()) {
        logError("Init Net:EventWorkder==0.", "net/init.log", 1);
        return 0;
    }
    g.dispatch = std::move(dispatch);
    g.started = true;
    logInfo("Init Net:OK.", "net/init.log", 1);
    return 1;
}

int shutdownNet() {
    std::unique_ptr<DispatchThread> dispatch;
    std::vector<std::unique_ptr<EventThread>> threads;
    {
        // Only the hand-over happens under the lock. Joining the listener while holding it could
        // deadlock, because onAccept may be waiting for the same mutex.
        auto& g = net();
        std::lock_guard lock(g.mutex);
        g.started = false;
        dispatch = std::move(g.dispatch);
        threads.swap(g.threads);
        // A later initNet then starts its rotation at the first thread again.
        g.connectTurn = 0;
        g.acceptTurn = 0;
    }
    // The listener goes first so that no accepted socket is handed to a thread being stopped.
    dispatch.reset();
    threads.clear();
    return 0;
}

int connectRemote(const std::string& host, int port, uint32_t tag) {
    auto& g = net();
    std::lock_guard lock(g.mutex);
    // dispatch is set even when no listening port was asked for, so outgoing connections work
    // without a listener. A result of 1 means queued, not connected.
    if (!g.started || !g.dispatch) return 0;
    EventThread* thread = pickThread(g.connectTurn);
    if (!thread) return 0;
    thread->requestConnect(-1, host, port, tag);
    return 1;
}

std::size_t netSessionCount() {
    auto& g = net();
    // shutdownNet needs this lock to take the list, so no thread is deleted while it is being
    // counted.
    std::lock_guard lock(g.mutex);
    std::size_t n = 0;
    for (const auto& thread : g.threads) n += thread->sessionCount();
    return n;
}

int netListenPort() {
    auto& g = net();
    std::lock_guard lock(g.mutex);
    return g.dispatch ? g.dispatch->boundPort() : 0;
}
