/*
 * Carries game packets between the network layer and the game. Outgoing packets are built in one
 * reused stream by preparePacket, the packetAdd calls and sendPacket, which sends them at once or
 * queues them in pending_. The network handlers only queue received packets and connection states,
 * under their own mutexes; update() later takes them out and calls the game and the notifier.
 * While the game handles a command, the unpack calls read from currentPacket_, which exists only
 * for that time. Connect tags keep events of superseded connect requests out of the queues.
 */
#include "engine_net/ConnectionManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine_net/NetLayer.h"
#include "engine_net/NetUtil.h"
#include "engine_net/PacketCipher.h"
#include "engine_util/ByteBufferInputStream.h"
#include "engine_util/ByteBufferOutStream.h"
#include "engine_util/PlatformServices.h"
#include "engine_util/QD_AllocManager.h"

// Command byte of the packet update() dispatched last, or 0 if none could be read. unpackString
// puts it in its error text.
std::atomic<int> lastCommand{0};

struct ConnectionManager::PacketRecord {
    uint8_t* bytes = nullptr;  // length + 1 bytes of scratch memory, zero-filled
    uint32_t length = 0;
    // True for packets from pushPacket, which update() dispatches as they are; received ones are
    // deciphered first.
    bool plain = false;
};

// The bytes come from QD_AllocManager and must go back to it; delete releases only the record
// itself.
void ConnectionManager::RecordDeleter::operator()(PacketRecord* record) const {
    if (!record) return;
    if (record->bytes) QD_AllocManager::getInstance().free(&record->bytes);
    delete record;
}

namespace {

// Scratch bytes given back when the holder goes.
struct Scratch {
    uint8_t* p = nullptr;
    // When the allocation fails p stays null, so a holder has to test it before use.
    explicit Scratch(std::size_t size) {
        p = static_cast<uint8_t*>(QD_AllocManager::getInstance().alloc(size));
        if (p) std::memset(p, 0, size);
    }
    ~Scratch() {
        if (p) QD_AllocManager::getInstance().free(&p);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

// Appends bytes up to the first NUL.
void appendToNul(std::string& out, const uint8_t* bytes, std::size_t n) {
    // For "ab", NUL, "cd" with n = 5, keep is 2; without a NUL all n bytes are appended.
    const void* nul = std::memchr(bytes, 0, n);
    const std::size_t keep = nul ? static_cast<const uint8_t*>(nul) - bytes : n;
    out.append(reinterpret_cast<const char*>(bytes), keep);
}

// Removes every 4-byte sequence that starts F0 9F (fewer bytes where the text ends sooner).
std::size_t removeEmoji(uint8_t* bytes, std::size_t n) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < n;) {
        if (bytes[i] == 0xF0 && i + 1 < n && bytes[i + 1] == 0x9F) {
            i += 4;
            continue;
        }
        bytes[out++] = bytes[i++];
    }
    return out;
}

}  // namespace

ConnectionManager::ConnectionManager() {
    initNet(this, 1, 0);
    decoder_ = std::make_unique<GameDecoder>();
    // The three names share one decoder, and the table holds plain pointers to it while decoder_
    // owns it. sessionAccepted closes a session whose decoder name is not in the table.
    for (const char* name : {"GAME_DECODER", "DECODER_TX_PROXY", "DECODER_QD_PROXY"})
        decoders_[name] = decoder_.get();
}

ConnectionManager::~ConnectionManager() {
    // The event thread is stopped first, so that no handler call runs while the queues go.
    shutdownNet();
    std::lock_guard lock(queueMutex_);
    stream_.reset();
    currentPacket_.reset();
    received_.clear();
    pending_.clear();
    decoders_.clear();
    decoder_.reset();
    {
        std::lock_guard sessionLock(sessionMutex_);
        current_.reset();
    }
}

// Has to run before the first preparePacket; without a stream the building and sending calls do
// nothing. Another call replaces the stream and drops the packet being built.
int ConnectionManager::createPacketStream() {
    stream_ = std::make_unique<ByteBufferOutStream>();
    return 1;
}

ConnectionManager::RecordPtr ConnectionManager::makeRecord(const uint8_t* bytes, uint32_t length,
                                                           bool plain) {
    // The sum is taken in size_t, so the largest 32-bit length does not wrap to 0 where size_t is
    // 64 bits. The extra byte holds a closing NUL that length does not count. Callers drop the
    // packet when this returns null.
    auto* bytesCopy = static_cast<uint8_t*>(QD_AllocManager::getInstance().alloc(std::size_t{length} + 1));
    if (!bytesCopy) return nullptr;
    std::memcpy(bytesCopy, bytes, length);
    bytesCopy[length] = 0;
    RecordPtr record(new PacketRecord);
    record->bytes = bytesCopy;
    record->length = length;
    record->plain = plain;
    return record;
}

// Callers work on the returned copy, so sessionMutex_ is not held while they send or close.
Session ConnectionManager::currentSession() {
    std::lock_guard lock(sessionMutex_);
    return current_;
}

bool ConnectionManager::isStale(const Session& session) const {
    // A session made for an older connect request than the latest one feeds nothing.
    const uint32_t tag = session ? session->getTag() : 0;
    // Tag 0 is never stale, and a null session counts as tag 0. After a newer request has moved
    // connectTag_ from 5 to 6, a session tagged 5 is stale.
    return tag != 0 && tag != connectTag_.load();
}

void ConnectionManager::pushState(int state) {
    std::lock_guard lock(stateMutex_);
    states_.push_back(state);
}

int ConnectionManager::connectToHost(const char* host, int port, const char* decoderName) {
    if (!host || port < 1) return 0;
    // The first proxy packet finished after a connect request has to carry the prefix again.
    proxyPrefixPending_ = true;
    host_ = host;
    port_ = port;
    closeSession();
    {
        std::lock_guard lock(sessionMutex_);
        // A null name is stored as empty text, which is not one of the names the constructor
        // registers.
        decoderName_ = decoderName ? decoderName : "";
    }
    // A request still connecting from an earlier call is closed quietly when it connects.
    const uint32_t tag = connectTag_.fetch_add(1) + 1;
    return connectRemote(host_, port_, tag);
}

void ConnectionManager::closeSession() {
    Session s = currentSession();
    if (s && s->isConnected()) s->close();
}

// Returns 1 with the address as text, or 0 on bad arguments or a failed lookup. A 16-byte buffer
// holds the longest dotted address, 15 characters and the NUL.
int ConnectionManager::getHostIP(const char* host, char* out, std::size_t outSize) {
    std::string address;
    if (!host || !out || outSize == 0 || !lookupIPv4(host, address)) return 0;
    std::snprintf(out, outSize, "%s", address.c_str());
    return 1;
}

// Starts a new packet and discards whatever the stream held, so the previous packet must have gone
// through sendPacket first.
void ConnectionManager::preparePacket(int64_t command, int subcommand, int proxyA, int proxyB) {
    if (!stream_) return;
    packetFinished_ = false;
    stream_->reset();
    std::string name;
    {
        std::lock_guard lock(sessionMutex_);
        name = decoderName_;
    }
    // The finisher and the frame offset are fixed here, so a decoder change before the send cannot
    // patch the length at the wrong place.
    headKind_ = packetHeadKindFor(name.c_str());
    packetFrameOffset_ = 0;
    prefixWritten_ = false;
    switch (headKind_) {
        case PacketHeadKind::QdProxy:
            writeQdProxyPacketHead(*stream_, command, subcommand, proxyA, proxyB, proxyPrefixPending_,
                                   &packetFrameOffset_);
            // Only noted here; finishOnce clears the pending flag. A packet that is prepared but
            // never sent therefore leaves the prefix due for the next one.
            prefixWritten_ = proxyPrefixPending_;
            break;
        case PacketHeadKind::TxProxy:
            writeTxProxyPacketHead(*stream_, command, subcommand, proxyB, proxyPrefixPending_,
                                   &packetFrameOffset_);
            prefixWritten_ = proxyPrefixPending_;
            break;
        case PacketHeadKind::Plain:
            writePacketHead(*stream_, command, subcommand);
            break;
    }
    frameOffset_ = packetFrameOffset_;
}

// Writes the low bytes of value: -1 with width 1 is passed on as 255, and 0x1FFFFFFFF with width 4
// as -1. A width other than 1, 2, 4 or 8 adds nothing.
void ConnectionManager::packetAddInt(int64_t value, int width) {
    if (!stream_) return;
    switch (width) {
        case 1:
            stream_->writeByte(static_cast<int>(value & 0xFF));
            break;
        case 2:
            stream_->writeShort(static_cast<int>(value & 0xFFFF));
            break;
        case 4:
            stream_->writeInt(static_cast<int32_t>(static_cast<uint32_t>(value)));
            break;
        case 8:
            stream_->writeLong(value);
            break;
        default:
            break;
    }
}

void ConnectionManager::packetAddString(const char* bytes, int32_t length) {
    if (stream_ && bytes) stream_->writeUTF(bytes, length);
}

void ConnectionManager::packetAddChars(const char* bytes, int32_t length) {
    if (stream_ && bytes && length > 0) stream_->write(bytes, length);
}

// Completes the packet a single time per preparePacket, so sending it twice does not finish it
// twice. The caller must have checked stream_.
void ConnectionManager::finishOnce() {
    if (packetFinished_) return;
    packetFinished_ = true;
    if (headKind_ == PacketHeadKind::Plain) {
        finishPacket(*stream_);
        return;
    }
    if (prefixWritten_) proxyPrefixPending_ = false;
    finishProxyPacket(*stream_, packetFrameOffset_);
}

const uint8_t* ConnectionManager::packetData() const {
    return stream_ ? stream_->data() : nullptr;
}
uint32_t ConnectionManager::packetSize() const {
    return stream_ ? stream_->size() : 0;
}

void ConnectionManager::sendPacket() {
    if (!stream_) return;
    finishOnce();
    Session s = currentSession();
    // A packet goes out directly only when none is waiting; otherwise it would overtake the queued
    // ones.
    if (s && s->isConnected() && pending_.empty()) {
        if (stream_->size() && stream_->data()) s->send(stream_->data(), stream_->size());
        return;
    }
    if (!stream_->data() || stream_->size() == 0) return;
    // The queue needs its own copy, because the next preparePacket resets the stream.
    if (RecordPtr record = makeRecord(stream_->data(), stream_->size(), false))
        pending_.push_back(std::move(record));
}

// A result of 0 may be the value read, a missing packet or an unsupported width; the caller cannot
// tell them apart.
int64_t ConnectionManager::unpackInt(int width) {
    if (!currentPacket_) return 0;
    switch (width) {
        case 1:
            return currentPacket_->readByte();
        case 2:
            return currentPacket_->readShort();
        case 4:
            return currentPacket_->readInt();
        case 8:
            return currentPacket_->readLong();
        default:
            return 0;
    }
}

// Reads a 16-bit length and then the text, and appends to out without clearing it. A negative
// length is reported to the notifier and leaves out unchanged. The text is cut at its first NUL,
// but the bytes behind it are still consumed, so the next read starts after the field.
void ConnectionManager::unpackString(std::string& out) {
    if (!currentPacket_) return;
    const int n = currentPacket_->readShort();
    if (n < 0) {
        char text[64];
        std::snprintf(text, sizeof text, "UnpackString error! protocol = %d\n", lastCommand.load());
        if (notifier_) notifier_->notifyScriptString("1", text);
        return;
    }
    if (n == 0) return;
    // The read gives at most the bytes left in the packet, so no more are set aside.
    const int take = std::min(n, std::max(currentPacket_->available(), 0));
    if (take == 0) return;
    Scratch scratch(static_cast<std::size_t>(take) + 1);
    if (!scratch.p) return;
    const int32_t got = currentPacket_->read(scratch.p, take);
    if (got <= 0) return;
    const void* nul = std::memchr(scratch.p, 0, got);
    const std::size_t kept =
        nul ? static_cast<const uint8_t*>(nul) - scratch.p : static_cast<std::size_t>(got);
    const std::size_t left = removeEmoji(scratch.p, kept);
    out.append(reinterpret_cast<const char*>(scratch.p), left);
}

// Takes the length from the caller instead of from the packet, and unlike unpackString leaves
// emoji in place.
void ConnectionManager::unpackChars(std::string& out, int n) {
    if (!currentPacket_ || n <= 0) return;
    // n may come from the wire: the read gives at most the bytes left, so no more are set aside.
    const int take = std::min(n, std::max(currentPacket_->available(), 0));
    if (take == 0) return;
    Scratch scratch(static_cast<std::size_t>(take) + 1);
    if (!scratch.p) return;
    const int32_t got = currentPacket_->read(scratch.p, take);
    if (got > 0) appendToNul(out, scratch.p, static_cast<std::size_t>(got));
}

int ConnectionManager::unpackBytes(uint8_t* buffer, int n) {
    if (!currentPacket_ || !buffer || n <= 0) return 0;
    const int32_t got = currentPacket_->read(buffer, n);
    return got > 0 ? got : 0;
}

int ConnectionManager::unpackRemaining() const {
    return currentPacket_ ? std::max(currentPacket_->available(), 0) : 0;
}

// For a 10-byte field and a capacity of 4, 4 bytes are stored, 6 are skipped, and both length and
// the result are 4. A null buffer skips all 10 and gives 0. A zero or negative field length is
// handed back as it was read.
int ConnectionManager::unpackStream(uint8_t* buffer, int capacity, int& length) {
    length = 0;
    if (!currentPacket_) return 0;
    const int n = currentPacket_->readShort();
    if (n <= 0) {
        length = n;
        return n;
    }
    // At most capacity bytes are kept (none without a buffer); the rest of the field is skipped so later
    // reads stay in step.
    const int room = buffer ? std::clamp(capacity, 0, n) : 0;
    const int32_t got = room > 0 ? currentPacket_->read(buffer, room) : 0;
    const int stored = got > 0 ? got : 0;
    // Also stops when read() reports the end, so a field length larger than the packet cannot keep
    // it looping.
    for (int skip = n - room; skip > 0 && currentPacket_->read() >= 0; --skip) {
    }
    length = stored;
    return stored;
}

void ConnectionManager::pushPacket(const uint8_t* bytes, uint32_t length) {
    if (!bytes || length == 0) return;
    RecordPtr record = makeRecord(bytes, length, true);
    if (!record) return;
    const int32_t priority = plainPacketPriority(bytes, length);
    std::lock_guard lock(queueMutex_);
    // The hint places the packet ahead of those with equal priority, whereas packetReceived adds
    // behind them. With A and B waiting at one priority, a pushed C gives C, A, B, and a received
    // D then gives C, A, B, D.
    received_.emplace_hint(received_.lower_bound(priority), priority, std::move(record));
}

// Drops packets in both directions; connection states already queued are still delivered.
void ConnectionManager::clearPackets() {
    platformLog("ConnectionManager clearPackets ... ");
    std::lock_guard lock(queueMutex_);
    received_.clear();
    pending_.clear();
}

// Sends waiting packets, dispatches received ones, then reports at most one connection state. Both
// byte budgets bound the work of one call, and the remainder waits for the next.
void ConnectionManager::update() {
    if (!pending_.empty()) {
        Session s = currentSession();
        if (s && s->isConnected()) {
            uint32_t sum = 0;
            // The budget is tested before each packet, so the last one may exceed it and a large
            // packet still gets through: with a budget of 100 and three packets of 60, two go out.
            while (!pending_.empty() && sum < kSendByteBudget) {
                RecordPtr record = std::move(pending_.front());
                pending_.pop_front();
                if (record && record->length) {
                    s->send(record->bytes, record->length);
                    sum += record->length;
                }
            }
        }
    }

    uint32_t sum = 0;
    while (sum < kDispatchByteBudget) {
        RecordPtr record;
        {
            // The lock covers only the removal, so deciphering and OnCommand run without it and a
            // command handler can itself call pushPacket or clearPackets.
            std::lock_guard lock(queueMutex_);
            if (received_.empty()) break;
            auto first = received_.begin();
            record = std::move(first->second);
            received_.erase(first);
        }
        if (!record) continue;
        // Works on the record's own bytes and has to come before the stream is made, since the
        // command is the first byte read.
        if (!record->plain) decipherReceived(record->bytes, record->length);
        currentPacket_ = std::make_unique<ByteBufferInputStream>(record->bytes, record->length);
        const int command = currentPacket_->read();
        lastCommand.store(command < 0 ? 0 : command);
        if (game_) game_->OnCommand(lastCommand.load());
        sum += record->length;
        // Ends the time in which the unpack calls have data, before the record and its bytes are
        // released.
        currentPacket_.reset();
    }

    // With three states queued, three calls are needed to report them. The state is removed even
    // when there is no notifier.
    int state = -1;
    {
        std::lock_guard lock(stateMutex_);
        if (!states_.empty()) {
            state = states_.front();
            states_.pop_front();
        }
    }
    if (state >= 0 && notifier_) notifier_->notifyConnectState(state);
}

std::size_t ConnectionManager::receivedCount() {
    std::lock_guard lock(queueMutex_);
    return received_.size();
}

std::size_t ConnectionManager::stateCount() {
    std::lock_guard lock(stateMutex_);
    return states_.size();
}

// Runs in a fixed order: a stale session is closed first, then the decoder is looked up, and
// current_ changes only if one is found. The decoder is set before the connected state is queued,
// so the game is not told of a session that has none.
void ConnectionManager::sessionAccepted(const Session& session) {
    if (!session) return;
    if (isStale(session)) {
        session->close();
        return;
    }
    RequestDecoder* decoder = nullptr;
    std::string name;
    {
        std::lock_guard lock(sessionMutex_);
        name = decoderName_;
        auto it = decoders_.find(name);
        if (it != decoders_.end()) {
            decoder = it->second;
            current_ = session;
        }
    }
    if (!decoder) {
        platformLog("session Accepted ERROR,NO DECODER:/%s, %s\n", session->getName(), name.c_str());
        session->close();
        return;
    }
    session->setDecoder(decoder);
    platformLog("session Accepted OK:/%s\n", session->getName());
    pushState(kStateConnected);
}

// No session exists yet, so the request's tag is compared directly; tag 0 is always let through.
void ConnectionManager::connectError(const char* reason, uint32_t tag) {
    if (tag != 0 && tag != connectTag_.load()) return;
    platformLog("connect error...\n");
    pushState(kStateConnectError);
}

// current_ keeps its session, so senders rely on isConnected() to notice the close.
void ConnectionManager::connectionClose(const Session& session) {
    if (isStale(session)) return;
    platformLog("connection close...\n");
    pushState(kStateClosed);
}

void ConnectionManager::connectionException(const Session& session) {
    if (isStale(session)) return;
    platformLog("connection exception...\n");
    pushState(kStateException);
}

void ConnectionManager::packetReceived(const Session& session, const uint8_t* bytes, uint32_t length) {
    if (!bytes || length == 0 || isStale(session)) return;
    // The priority is taken from the bytes as they arrived, since deciphering waits until
    // update().
    const int32_t priority = packetPriority(bytes, length);
    RecordPtr record = makeRecord(bytes, length, false);
    if (!record) return;
    std::lock_guard lock(queueMutex_);
    // Goes behind packets of equal priority, so these keep their order of arrival.
    received_.emplace(priority, std::move(record));
}
