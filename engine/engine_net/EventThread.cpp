/*
 * Runs a libevent loop on its own thread and moves connects, sends and closes from other threads
 * onto it. Callers append to a command or packet list under its mutex and write to a pipe, whose
 * read event empties that list on the loop. Sessions sit in a map keyed by their bufferevent until
 * a queued teardown moves them to a deferred list, which the next connection or the final clean-up
 * empties. The destructor joins the thread before freeing what the loop used.
 */
#include "engine_net/EventThread.h"

#include <arpa/inet.h>
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine_net/GameFrame.h"
#include "engine_net/NetLayer.h"
#include "engine_net/NetUtil.h"
#include "engine_net/SessionAcceptorHandler.h"
#include "engine_util/EngineLog.h"

namespace {

constexpr uint32_t kPoolBuffers = 50;

void logLine(void (*fn)(const char*, const char*, int), const char* log, const std::string& text) {
    fn(text.c_str(), log, 1);
}

// Splits milliseconds into the two fields libevent takes: 1500 ms gives tv_sec 1 and tv_usec 500 *
// 1000 = 500000.
timeval timeoutValue() {
    const int64_t ms = sessionTimeoutMs();
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return tv;
}

}  // namespace

WakePipe::~WakePipe() {
    close();
}

// pipeMade tells the caller which half failed: false for the pipe, true for its event. In the
// second case the descriptors stay open until close().
bool WakePipe::open(event_base* base, void (*callback)(int, short, void*), void* arg, bool& pipeMade) {
    pipeMade = false;
    if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) {
        fds_[0] = fds_[1] = -1;
        return false;
    }
    pipeMade = true;
    event_ = event_new(base, fds_[0], EV_READ | EV_PERSIST, callback, arg);
    if (!event_ || event_add(event_, nullptr) != 0) return false;
    return true;
}

void WakePipe::wake() {
    if (fds_[1] < 0) return;
    const char byte = 1;
    for (;;) {
        if (::write(fds_[1], &byte, 1) == 1) return;
        if (errno == EINTR) continue;
        return;  // EAGAIN: the reader has bytes to wake it already
    }
}

// Reads until the pipe is empty: 100 waiting bytes come as 64, then 36, then EAGAIN, which counts
// as success. This needs the non-blocking read end, or the last read would hang.
bool WakePipe::drain() {
    char bytes[64];
    bool readSome = false;
    for (;;) {
        const ssize_t n = ::read(fds_[0], bytes, sizeof bytes);
        if (n > 0) {
            readSome = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return readSome || (n < 0 && errno == EAGAIN);
    }
}

// The event goes first, so that libevent never watches a closed descriptor. The fields are reset,
// which makes a second call harmless.
void WakePipe::close() {
    if (event_) {
        event_free(event_);
        event_ = nullptr;
    }
    for (int& fd : fds_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

EventThread::EventThread(SessionAcceptorHandler* handler) : handler_(handler) {}

// Stop goes through the queue, so commands posted earlier still run, and a thread that has not
// reached its loop yet finds the byte waiting in the pipe. cleanUp() must follow the join, as it
// takes no turns with the loop.
EventThread::~EventThread() {
    if (started_) {
        Command stop;
        stop.kind = CommandKind::Stop;
        post(std::move(stop));
        joinThread();
    }
    cleanUp();
}

bool EventThread::initEvent() {
    base_ = event_base_new();
    if (!base_) return false;
    bool made = false;
    if (!commandPipe_.open(base_, &EventThread::onCommandPipe, this, made)) {
        logError(made ? "EventThread::initEvent:Can't monitor libevent conn notify pipe"
                      : "EventThread:Can't create conn notify pipe",
                 "net/init.log", 1);
        return false;
    }
    if (!packetPipe_.open(base_, &EventThread::onPacketPipe, this, made)) {
        logError(made ? "EventThread::initEvent:Can't monitor libevent packet notify pipe"
                      : "EventThread::initEvent:Can't create packet notify pipe",
                 "net/init.log", 1);
        return false;
    }
    logInfo("EventThread::initEvent ok", "net/init.log", 1);
    return true;
}

bool EventThread::start() {
    if (!initEvent()) {
        logInfo("EventThread:initEvent error!", "net/init.log", 1);
        return false;
    }
    // Made before the thread starts, because runPackets() uses the pool without a null check.
    // kMaxOutgoingPacket is also the limit sendPacket() enforces.
    pool_ = std::make_unique<CyclePool>(kPoolBuffers, kMaxOutgoingPacket);
    if (!startThread()) {
        logError("Can't create event thread!", "net/init.log", 1);
        return false;
    }
    started_ = true;
    logInfo("Start event thread.", "net/init.log", 1);
    return true;
}

// The persistent pipe events keep the dispatch from returning for lack of work; Stop ends it. The
// id is stored first so that onThisThread() holds for everything the loop calls.
void EventThread::run() {
    threadId_.store(std::this_thread::get_id());
    setStopped(false);
    event_base_dispatch(base_);
    setStopped(true);
}

bool EventThread::onThisThread() const {
    return threadId_.load() == std::this_thread::get_id();
}

void EventThread::post(Command command) {
    {
        std::lock_guard lock(commandMutex_);
        commands_.push_back(std::move(command));
    }
    commandPipe_.wake();
}

void EventThread::requestConnect(int descriptor, const std::string& host, int port, uint32_t tag) {
    Command c;
    c.kind = CommandKind::Connect;
    c.descriptor = descriptor;
    c.host = host;
    c.port = port;
    c.tag = tag;
    post(std::move(c));
}

void EventThread::requestAccept(int descriptor, const sockaddr_in& address, uint32_t addressLength) {
    Command c;
    c.kind = CommandKind::Accept;
    c.descriptor = descriptor;
    c.peer = address;
    c.peerLength = addressLength;
    post(std::move(c));
}

void EventThread::onCommandPipe(int, short, void* arg) {
    auto* self = static_cast<EventThread*>(arg);
    // The pipe is emptied before the queue. The other way round, the byte of a command posted in
    // between could be swallowed and the command left waiting.
    if (!self->commandPipe_.drain()) logError("Can't read from libevent conn pipe", "net/sstat.log", 1);
    self->runCommands();
}

// Drops the lock while a command runs, because handlers and removeSession() may post more from in
// here. The same pass picks those up, unless a Stop comes first; what lies behind a Stop is left
// to cleanUp().
void EventThread::runCommands() {
    for (;;) {
        Command c;
        {
            std::lock_guard lock(commandMutex_);
            if (commands_.empty()) return;
            c = std::move(commands_.front());
            commands_.pop_front();
        }
        switch (c.kind) {
            case CommandKind::Stop:
                event_base_loopbreak(base_);
                return;
            case CommandKind::Teardown:
                teardown(c.session);
                break;
            case CommandKind::Connect:
            case CommandKind::Accept: {
                if (!handler_) {
                    if (c.descriptor >= 0) ::close(c.descriptor);
                    break;
                }
                // BEV_OPT_CLOSE_ON_FREE gives the descriptor to the bufferevent, so it is closed
                // by hand only where none was made. With -1, libevent creates the socket when
                // connecting.
                bufferevent* bev = bufferevent_socket_new(base_, c.descriptor, BEV_OPT_CLOSE_ON_FREE);
                if (!bev) {
                    if (c.descriptor >= 0) ::close(c.descriptor);
                    if (c.kind == CommandKind::Connect) handler_->connectError("socket connect error", c.tag);
                    break;
                }
                createSession(bev, c);
                break;
            }
        }
    }
}

void EventThread::createSession(bufferevent* bev, const Command& request) {
    const bool outgoing = request.kind == CommandKind::Connect;
    auto* raw = new SocketSession(this, outgoing ? nullptr : &request.peer, request.peerLength, request.tag);
    Session session(raw);
    std::string name;
    if (outgoing) {
        name = request.host + ":" + std::to_string(request.port);
    } else {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &request.peer.sin_addr, text, sizeof text);
        name = std::string(text) + ":" + std::to_string(ntohs(request.peer.sin_port));
    }
    raw->attach(bev, name);
    bufferevent_setcb(bev, &EventThread::onRead, &EventThread::onWrite, &EventThread::onEvent, raw);
    bufferevent_enable(bev, EV_READ | EV_WRITE);
    const timeval tv = timeoutValue();
    bufferevent_set_timeouts(bev, &tv, &tv);
    bufferevent_setwatermark(bev, EV_READ, 0, 0);
    bufferevent_setwatermark(bev, EV_WRITE, 0, kMaxOutgoingPacket);
    // Let one read fill the receive buffer rather than the library's default 16 KiB.
    bufferevent_set_max_single_read(bev, kReceiveBufferSize);

    if (outgoing) {
        // Port 0 or 65536 ends here. The session is not in the map yet, so it is released directly
        // instead of through a teardown command.
        if (request.port < 1 || request.port > 65535) {
            logLine(logError, "net/sstat.log", "CreateRemoteSession,error:" + name);
            raw->markClosing();
            raw->releaseResources();
            handler_->connectError("socket connect error", request.tag);
            return;
        }
        // In the map before the connect: a failure reported from inside the call finds it there.
        {
            std::lock_guard lock(mapMutex_);
            sessions_[bev] = session;
        }
        logLine(logInfo, "net/sstat.log", "CreateRemoteSession,wating...:" + name);
        const std::string address = resolveHostAddress(request.host);
        // libevent may already have reported the failure through onEvent() when this returns.
        // sessionEvent() then drops the second report, as the session is closing by that time.
        if (bufferevent_socket_connect_hostname(bev, nullptr, AF_UNSPEC, address.c_str(), request.port) != 0)
            sessionEvent(raw, BEV_EVENT_ERROR);
        return;
    }
    updateStatistics();
    {
        std::lock_guard lock(mapMutex_);
        sessions_[bev] = session;
    }
    if (handler_) {
        handler_->sessionAccepted(session);
        runDeferredCloses();
    }
    logLine(logInfo, "net/sstat.log", "LocalSessionConnected:" + name);
}

void EventThread::onRead(bufferevent*, void* arg) {
    if (auto* s = static_cast<SocketSession*>(arg)) s->readAvailable();
}

void EventThread::onWrite(bufferevent*, void*) {}

void EventThread::onEvent(bufferevent*, short what, void* arg) {
    auto* s = static_cast<SocketSession*>(arg);
    if (!s) return;
    if (EventThread* self = s->owner()) self->sessionEvent(s, what);
}

// A connect is announced only while the session is still in the map. Any other event ends the
// session: connectionException() first, then connectionClose() from removeSession().
void EventThread::sessionEvent(SocketSession* raw, short what) {
    Session hold(raw);
    if (raw->isClosing()) return;
    const std::string name = raw->getName();
    if (what & BEV_EVENT_CONNECTED) {
        logLine(logInfo, "net/sstat.log", "RemoteSessionConnected:" + name);
        bool inMap;
        {
            std::lock_guard lock(mapMutex_);
            inMap = sessions_.count(raw->bufferEvent()) > 0;
        }
        if (inMap && handler_) handler_->sessionAccepted(hold);
        runDeferredCloses();
        return;
    }
    // libevent combines direction and cause, so a peer silent for too long arrives as
    // BEV_EVENT_READING | BEV_EVENT_TIMEOUT and is logged as a reading error. A refused connect
    // has no direction.
    if (what & BEV_EVENT_WRITING)
        logLine(logInfo, "net/sstat.log", "Session writing error:" + name);
    else if (what & BEV_EVENT_READING)
        logLine(logInfo, "net/sstat.log", "Session reading error:" + name);
    else
        logLine(logInfo, "net/sstat.log", "Session other error:" + name);
    if (!raw->beginClose()) return;
    raw->clearConnected();
    raw->markClosing();
    if (bufferevent* bev = raw->bufferEvent()) bufferevent_disable(bev, EV_READ | EV_WRITE);
    if (handler_) handler_->connectionException(hold);
    removeSession(raw);
}

void EventThread::closeSession(SocketSession* raw) {
    Session hold(raw);
    if (handler_) handler_->connectionClose(hold);
    removeSession(raw);
}

// Marked closing before the handler is told, so that a send made from inside that call is already
// dropped.
void EventThread::removeSession(SocketSession* raw) {
    Session hold(raw);
    raw->markClosing();
    if (handler_) handler_->connectionClose(hold);
    // The libevent objects are freed on this thread's loop, never inside a callback of the session or
    // on the game thread.
    Command c;
    c.kind = CommandKind::Teardown;
    c.session = hold;
    post(std::move(c));
}

void EventThread::teardown(const Session& session) {
    auto* raw = static_cast<SocketSession*>(session.get());
    if (!raw) return;
    {
        std::lock_guard lock(mapMutex_);
        auto it = sessions_.find(raw->bufferEvent());
        // The session is compared too: a freed bufferevent's address can be reused by a newer
        // session, whose entry must stay.
        if (it != sessions_.end() && it->second.get() == raw) {
            {
                // Taken while mapMutex_ is held; code that needs both locks must keep this order
                // to avoid a deadlock.
                std::lock_guard deferredLock(deferredMutex_);
                deferred_.push_back(it->second);
            }
            sessions_.erase(it);
        }
    }
    raw->releaseResources();
    updateStatistics();
}

// The list is swapped out so that the last references go without the lock held, and a session's
// destruction cannot block on it.
void EventThread::runDeferredCloses() {
    std::vector<Session> done;
    {
        std::lock_guard lock(deferredMutex_);
        done.swap(deferred_);
    }
    for (auto& s : done) {
        netstats::addClosed();
        netstats::writeLine();
        s.reset();
    }
}

void EventThread::updateStatistics() {
    uint32_t inMap;
    uint32_t deferred;
    {
        std::lock_guard lock(mapMutex_);
        inMap = static_cast<uint32_t>(sessions_.size());
    }
    {
        std::lock_guard lock(deferredMutex_);
        deferred = static_cast<uint32_t>(deferred_.size());
    }
    netstats::setSessionCounts(inMap, deferred);
    netstats::writeLine();
}

void EventThread::deliver(const Session& session, const uint8_t* body, uint32_t length) {
    if (handler_ && !static_cast<SocketSession*>(session.get())->isClosing())
        handler_->packetReceived(session, body, length);
}

// On the loop's thread the bytes go straight to the bufferevent; other threads copy them into a
// pool buffer and queue it. A direct write can therefore overtake queued packets. Oversized or
// null input is dropped with a warning, an empty packet silently.
void EventThread::sendPacket(SocketSession* session, const uint8_t* bytes, uint32_t length) {
    if (!session || !bytes || length > kMaxOutgoingPacket) {
        logWarn("too large packet:thread receivedPacket", "net/sstat.log", 1);
        return;
    }
    if (length == 0) return;
    if (onThisThread()) {
        if (!session->isClosing() && session->bufferEvent())
            bufferevent_write(session->bufferEvent(), bytes, length);
        return;
    }
    CyclePool::Buffer* buffer = pool_ ? pool_->take() : nullptr;
    if (!buffer || buffer->size < length) {
        if (pool_) pool_->giveBack(buffer);
        logWarn("too large packet:thread receivedPacket", "net/sstat.log", 1);
        return;
    }
    std::memcpy(buffer->data, bytes, length);
    // Read under the lock that runPackets() also holds while it empties the list, so the first
    // packet after each swap sees it empty and sends the wake-up.
    bool wasEmpty;
    {
        std::lock_guard lock(packetMutex_);
        wasEmpty = packets_.empty();
        packets_.push_back(OutgoingPacket{buffer, length, Session(session)});
    }
    // The drain takes the whole list, so one wake-up per non-empty list is enough.
    if (wasEmpty) packetPipe_.wake();
}

void EventThread::onPacketPipe(int, short, void* arg) {
    auto* self = static_cast<EventThread*>(arg);
    if (!self->packetPipe_.drain()) logError("Can't read from libevent packet pipe", "net/sstat.log", 1);
    self->runPackets();
}

void EventThread::runPackets() {
    std::vector<OutgoingPacket> batch;
    {
        std::lock_guard lock(packetMutex_);
        batch.swap(packets_);
    }
    for (auto& p : batch) {
        auto* raw = static_cast<SocketSession*>(p.session.get());
        bufferevent* bev = raw ? raw->bufferEvent() : nullptr;
        bool live = false;
        // A queued packet can outlast its session's map entry. Its bytes are then dropped, but the
        // buffer still returns to the pool.
        if (bev && !raw->isClosing()) {
            std::lock_guard lock(mapMutex_);
            auto it = sessions_.find(bev);
            live = it != sessions_.end() && it->second.get() == raw;
        }
        if (live) bufferevent_write(bev, p.buffer->data, p.length);
        pool_->giveBack(p.buffer);
    }
}

std::size_t EventThread::sessionCount() {
    std::lock_guard lock(mapMutex_);
    return sessions_.size();
}

std::size_t EventThread::deferredCount() {
    std::lock_guard lock(deferredMutex_);
    return deferred_.size();
}

// Order matters: sessions, descriptors and pool buffers are released first, then the pipe events,
// and only then the event base they belong to and the pool. It also runs after a start that failed
// halfway, so base and pool may be null. It makes no handler calls itself.
void EventThread::cleanUp() {
    // The loop has ended (or never ran): this thread is the only user now.
    std::map<bufferevent*, Session> sessions;
    {
        std::lock_guard lock(mapMutex_);
        sessions.swap(sessions_);
    }
    for (auto& [bev, s] : sessions) {
        auto* raw = static_cast<SocketSession*>(s.get());
        raw->beginClose();
        raw->clearConnected();
        raw->releaseResources();
    }
    sessions.clear();
    {
        std::lock_guard lock(commandMutex_);
        for (auto& c : commands_) {
            // No loop will run these commands any more, so waiting sessions and sockets without a
            // bufferevent are released here; -1 means no descriptor.
            if (c.kind == CommandKind::Teardown && c.session)
                static_cast<SocketSession*>(c.session.get())->releaseResources();
            if (c.descriptor >= 0) ::close(c.descriptor);
        }
        commands_.clear();
    }
    {
        std::lock_guard lock(packetMutex_);
        for (auto& p : packets_)
            if (pool_) pool_->giveBack(p.buffer);
        packets_.clear();
    }
    runDeferredCloses();
    commandPipe_.close();
    packetPipe_.close();
    if (base_) {
        event_base_free(base_);
        base_ = nullptr;
    }
    pool_.reset();
}
