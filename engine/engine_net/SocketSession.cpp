#include "engine_net/SocketSession.h"

#include <event2/bufferevent.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine_net/EventThread.h"
#include "engine_net/GameFrame.h"
#include "engine_util/BlockPool.h"
#include "engine_util/EngineLog.h"

namespace {
std::atomic<uint32_t> g_lastSessionId{0};
}

Session::Session(RCSession* session) : session_(session) {
    if (session_) session_->addRef();
}

Session::Session(const Session& other) : Session(other.session_) {}

Session::Session(Session&& other) noexcept : session_(other.session_) {
    other.session_ = nullptr;
}

Session& Session::operator=(const Session& other) {
    if (this != &other) {
        Session copy(other);
        std::swap(session_, copy.session_);
    }
    return *this;
}

Session& Session::operator=(Session&& other) noexcept {
    if (this != &other) {
        reset();
        session_ = other.session_;
        other.session_ = nullptr;
    }
    return *this;
}

Session::~Session() {
    reset();
}

void Session::reset() {
    RCSession* s = session_;
    session_ = nullptr;
    if (s && s->release() <= 0) delete s;
}

SocketSession::SocketSession(EventThread* owner, const sockaddr_in* peer, uint32_t peerLength, uint32_t tag)
    : id_(++g_lastSessionId), owner_(owner), tag_(tag) {
    if (peer) {
        peer_ = *peer;
        peerLength_ = peerLength;
    }
    pool_ = createBlockPool(kReceiveBufferSize + 1024);
    if (pool_) receive_ = static_cast<uint8_t*>(blockPoolAlloc(pool_, kReceiveBufferSize));
}

SocketSession::~SocketSession() {
    // The event thread frees the buffered socket before the last handle goes; only memory is left here.
    if (pool_) destroyBlockPool(pool_);
}

uint32_t SocketSession::lastId() {
    return g_lastSessionId.load();
}

void SocketSession::setListener(SessionListener* listener) {
    listener_ = listener;
}

void SocketSession::setDecoder(RequestDecoder* decoder) {
    decoder_.store(decoder);
}

void SocketSession::attach(bufferevent* bev, std::string name) {
    bev_ = bev;
    name_ = std::move(name);
}

void SocketSession::send(const uint8_t* bytes, uint32_t length) {
    if (!owner_ || !bytes || length == 0 || closing_.load()) return;
    owner_->sendPacket(this, bytes, length);
}

bool SocketSession::beginClose() {
    return !closeStarted_.exchange(true);
}

void SocketSession::clearConnected() {
    connected_.store(0);
    if (listener_) listener_->sessionClosed(this);
}

void SocketSession::close() {
    if (!beginClose()) return;
    clearConnected();
    if (owner_ && !owner_->onThisThread()) {
        // Waits for a read callback in progress, so that no body is handed on after the close reports.
        // On the event thread the close comes from inside that callback or between callbacks.
        std::lock_guard lock(mutex_);
        closing_.store(true);
    } else {
        closing_.store(true);
    }
    if (owner_) owner_->closeSession(this);
}

void SocketSession::releaseResources() {
    closing_.store(true);
    std::lock_guard lock(mutex_);
    if (released_) return;
    released_ = true;
    if (bev_) {
        bufferevent_setcb(bev_, nullptr, nullptr, nullptr, nullptr);
        bufferevent_free(bev_);
        bev_ = nullptr;
    }
    if (pool_) {
        destroyBlockPool(pool_);
        pool_ = nullptr;
    }
    receive_ = nullptr;
    start_ = buffered_ = 0;
    peerLength_ = 0;
}

void SocketSession::readAvailable() {
    if (!bev_ || closing_.load()) return;
    // One handle for the whole callback keeps the session alive through a close from the decoder and
    // is what the handler is given for every body.
    const Session hold(this);
    short endEvent = 0;
    {
        std::lock_guard lock(mutex_);
        // The library reads a few KiB per wake-up; while more is waiting the socket is read directly,
        // so that a stream is not paced by one loop turn per small read. The budget lets the loop serve
        // the other events in between.
        std::size_t budget = kDirectReadBudget;
        bool fromLibrary = true;
        while (bev_ && receive_ && !closing_.load()) {
            if (buffered_ == kReceiveBufferSize && start_ > 0) {
                // Move the unconsumed tail to the front once, not after every frame.
                std::memmove(receive_, receive_ + start_, buffered_ - start_);
                buffered_ -= start_;
                start_ = 0;
            }
            const std::size_t room = kReceiveBufferSize - buffered_;
            std::size_t n = 0;
            if (fromLibrary) {
                n = bufferevent_read(bev_, receive_ + buffered_, room);
                if (n == 0) {
                    fromLibrary = false;
                    continue;
                }
            } else {
                if (budget == 0 || room == 0) break;
                const ssize_t got = ::recv(bufferevent_getfd(bev_), receive_ + buffered_, room, MSG_DONTWAIT);
                if (got == 0) {
                    endEvent = BEV_EVENT_READING | BEV_EVENT_EOF;
                    break;
                }
                if (got < 0) {
                    if (errno == EINTR) continue;
                    if (errno != EAGAIN && errno != EWOULDBLOCK)
                        endEvent = BEV_EVENT_READING | BEV_EVENT_ERROR;
                    break;
                }
                n = static_cast<std::size_t>(got);
                budget -= std::min(budget, n);
            }
            buffered_ += static_cast<uint32_t>(n);
            // Decode after each read, so that the buffer only fills when no frame can be cut from it.
            while (decode(hold)) {
            }
        }
        if (receive_ && start_ > 0 && start_ < buffered_) {
            std::memmove(receive_, receive_ + start_, buffered_ - start_);
            buffered_ -= start_;
            start_ = 0;
        }
    }
    // An end of stream or error met by the direct read is reported as the library reports its own.
    if (endEvent && owner_ && !closing_.load()) owner_->sessionEvent(this, endEvent);
}

int SocketSession::decode(const Session& hold) {
    // Caller holds mutex_.
    if (closing_.load() || !bev_ || !receive_) return 0;
    const uint32_t count = buffered_ - start_;
    RequestDecoder* decoder = decoder_.load();
    if (!decoder) {
        if (count > 0) logWarn("too large data,clear buffer.", "net/decoder.log", 1);
        start_ = buffered_ = 0;
        return 0;
    }
    if (count == 0) return 0;
    uint32_t headerSize = 0;
    uint32_t bodyLength = 0;
    uint32_t consumed = 0;
    const int found =
        decoder->decode(this, receive_ + start_, count, &headerSize, &bodyLength, &consumed, nullptr);
    if (!found) {
        // A full buffer is only thrown away when no frame could be cut from it.
        if (count >= kReceiveBufferSize && !closing_.load()) {
            logWarn("too large data,clear buffer.", "net/decoder.log", 1);
            start_ = buffered_ = 0;
        }
        return 0;
    }
    const uint64_t end = uint64_t{headerSize} + bodyLength;
    if (end > count || headerSize >= count || consumed > count || consumed < end) {
        start_ = buffered_ = 0;
        logWarn("error decode data", "net/decoder.log", 1);
        return 0;
    }
    if (owner_) owner_->deliver(hold, receive_ + start_ + headerSize, bodyLength);
    start_ += consumed;
    if (start_ >= buffered_) {
        start_ = buffered_ = 0;
        return 0;
    }
    return closing_.load() ? 0 : 1;
}
