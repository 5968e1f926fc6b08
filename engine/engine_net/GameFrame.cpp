/*
 * Builds and recognises game frames: a start byte, a four-byte big-endian body length, the body
 * and an end byte. A head writer leaves the length zero, the caller appends the rest of the body,
 * and a finisher adds the end byte, fills in the length and enciphers the body in mode 2. Incoming
 * bytes pass through the recogniser, which reports one whole frame at a time, and a body's command
 * byte selects its priority in a shared table.
 */
#include "engine_net/GameFrame.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "engine_net/PacketCipher.h"
#include "engine_net/SocketSession.h"
#include "engine_util/ByteBufferOutStream.h"

namespace {

// Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would reach
// the sign bit.
uint32_t readBigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void patchBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// A published table is never changed, only replaced. Readers copy the pointer under the lock and
// look up outside it, keeping their table alive meanwhile.
struct PriorityGlobals {
    std::mutex mutex;
    std::shared_ptr<const PacketPriorityTable> table = std::make_shared<PacketPriorityTable>();
};

PriorityGlobals& priorities() {
    static PriorityGlobals g;
    return g;
}

std::shared_ptr<const PacketPriorityTable> priorityTable() {
    auto& g = priorities();
    std::lock_guard lock(g.mutex);
    return g.table;
}

// Trailer, length at frameOffset + 1 and the mode-2 cipher over the body.
void finishAt(ByteBufferOutStream& stream, uint32_t frameOffset) {
    stream.writeByte(kFrameEnd);
    const uint32_t total = static_cast<uint32_t>(stream.size());
    if (total < frameOffset + 6 || !stream.data()) return;
    // The 6 are start byte, length and end byte. With a 2-byte prefix and a 10-byte body, total is
    // 18 and 18 - 2 - 6 gives 10.
    const uint32_t bodyLength = total - frameOffset - 6;
    // The stream owns a plain heap buffer; the finisher patches it in place.
    uint8_t* bytes = const_cast<uint8_t*>(stream.data());
    patchBigEndian32(bytes + frameOffset + 1, bodyLength);
    // Only the body is enciphered, so a receiver can read the length first. Finishing twice would
    // add a second end byte and encipher again.
    if (cipherSnapshot()->mode == 2) packetCipher(bytes + frameOffset + kFrameHeadSize, bodyLength);
}

}  // namespace

int recognizeFrame(FrameFallback fallback, const uint8_t* buffer, uint32_t length, uint32_t* headerSize,
                   uint32_t* bodyLength, uint32_t* consumed, void* user) {
    // The smallest frame is 7 bytes; wait until that much is there, even when byte 0 is wrong.
    if (!buffer || length < 7) return 0;
    auto bad = [&]() {
        if (fallback) fallback(buffer, length, headerSize, bodyLength, consumed, user);
        return 0;
    };
    if (buffer[0] != kFrameStart) return bad();
    const uint32_t bodyLen = readBigEndian32(buffer + 1);
    if (bodyLen == 0 || bodyLen > kMaxFrameBody) return bad();
    // A 10-byte body needs 16 bytes in all: 16 - 5 = 11 covers body and end byte. The subtraction
    // cannot wrap, as length is at least 7 here.
    if (length - kFrameHeadSize < bodyLen + 1) return 0;
    if (buffer[kFrameHeadSize + bodyLen] != kFrameEnd) return bad();
    if (headerSize) *headerSize = kFrameHeadSize;
    if (bodyLength) *bodyLength = bodyLen;
    if (consumed) *consumed = bodyLen + 6;
    return 1;
}

int GameDecoder::decode(RCSession* session, const uint8_t* buffer, uint32_t length, uint32_t* headerSize,
                        uint32_t* bodyLength, uint32_t* consumed, void* user) {
    return recognizeFrame(closeBadFrameSession, buffer, length, headerSize, bodyLength, consumed, session);
}

int closeBadFrameSession(const uint8_t*, uint32_t, uint32_t*, uint32_t*, uint32_t*, void* user) {
    if (auto* session = static_cast<RCSession*>(user)) session->close();
    return 0;
}

void writePacketHead(ByteBufferOutStream& stream, int64_t command, int subcommand) {
    stream.writeByte(kFrameStart);
    stream.writeInt(0);
    stream.writeLong(command);
    stream.writeByte(subcommand & 0xFF);
}

void writeQdProxyPacketHead(ByteBufferOutStream& stream, int64_t command, int subcommand, int proxyA,
                            int proxyB, int withPrefix, uint32_t* frameOffset) {
    if (withPrefix) {
        stream.writeByte(proxyA & 0xFF);
        stream.writeByte(proxyB & 0xFF);
    }
    // The finisher needs this offset, since the prefix counts neither in the length nor in the
    // cipher. On an empty stream it is 2 with the prefix, 0 without.
    if (frameOffset) *frameOffset = static_cast<uint32_t>(stream.size());
    writePacketHead(stream, command, subcommand);
}

void writeTxProxyPacketHead(ByteBufferOutStream& stream, int64_t command, int subcommand, int proxyB,
                            int withPrefix, uint32_t* frameOffset) {
    if (withPrefix) {
        stream.writeByte(0x01);
        stream.writeInt(proxyB);
        stream.writeInt(0);
        stream.writeInt(0);
    }
    if (frameOffset) *frameOffset = static_cast<uint32_t>(stream.size());
    writePacketHead(stream, command, subcommand);
}

void finishPacket(ByteBufferOutStream& stream) {
    finishAt(stream, 0);
}

void finishProxyPacket(ByteBufferOutStream& stream, uint32_t frameOffset) {
    finishAt(stream, frameOffset);
}

// The match is exact and case-sensitive; null and unknown names give the plain head.
PacketHeadKind packetHeadKindFor(const char* decoderName) {
    if (!decoderName) return PacketHeadKind::Plain;
    if (std::strcmp(decoderName, "DECODER_QD_PROXY") == 0) return PacketHeadKind::QdProxy;
    if (std::strcmp(decoderName, "DECODER_TX_PROXY") == 0) return PacketHeadKind::TxProxy;
    return PacketHeadKind::Plain;
}

void setPacketPriorities(const PacketPriorityTable& table) {
    auto fresh = std::make_shared<const PacketPriorityTable>(table);
    auto& g = priorities();
    std::lock_guard lock(g.mutex);
    g.table = std::move(fresh);
}

PacketPriorityTable getPacketPriorities() {
    return *priorityTable();
}

int32_t packetPriority(const uint8_t* body, uint32_t length) {
    if (!body || length == 0) return 0;
    // One snapshot serves the whole lookup, so mode and key material belong together even if the
    // cipher is changed meanwhile.
    const auto snap = cipherSnapshot();
    uint8_t command = body[0];
    // The first body byte is XORed with the first keystream byte for every width, so the lookup
    // needs one generator step rather than a deciphered copy of the whole body.
    if (snap->mode == 2)
        command ^= firstKeystreamByte(snap->state);
    else if (snap->mode == 1)
        command ^= static_cast<uint8_t>(snap->mask);
    return (*priorityTable())[command];
}

int32_t plainPacketPriority(const uint8_t* body, uint32_t length) {
    if (!body || length == 0) return 0;
    return (*priorityTable())[body[0]];
}
