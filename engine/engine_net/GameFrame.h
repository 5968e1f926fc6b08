#pragma once

// Game-server frame: 0xAE, body length (u32 big-endian), body, 0xAF. The recogniser runs on the network
// thread over the bytes a session has buffered; the writers build outgoing packets on the game thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class RCSession;
class ByteBufferOutStream;

inline constexpr uint8_t kFrameStart = 0xAE;
inline constexpr uint8_t kFrameEnd = 0xAF;
inline constexpr uint32_t kFrameHeadSize = 5;
inline constexpr uint32_t kMaxFrameBody = 30720;
// Largest outgoing packet (prefix and frame) the event thread sends.
inline constexpr uint32_t kMaxOutgoingPacket = 30720;

// Called by the recogniser for a malformed frame; returns what the recogniser then returns (0).
using FrameFallback = int (*)(const uint8_t* buffer, uint32_t length, uint32_t* headerSize,
                              uint32_t* bodyLength, uint32_t* consumed, void* user);

// 1 with the three outputs filled when a whole valid frame starts the buffer; 0 to wait for more bytes
// or after the fallback handled a malformed frame. A length field of 0 or above 30720 is malformed as
// soon as the head is buffered, so a bad length never makes the session wait for bytes.
int recognizeFrame(FrameFallback fallback, const uint8_t* buffer, uint32_t length, uint32_t* headerSize,
                   uint32_t* bodyLength, uint32_t* consumed, void* user);

// Finds one frame in a session's receive buffer.
class RequestDecoder {
public:
    virtual ~RequestDecoder() = default;
    virtual int decode(RCSession* session, const uint8_t* buffer, uint32_t length, uint32_t* headerSize,
                       uint32_t* bodyLength, uint32_t* consumed, void* user) = 0;
};

// The game's frames; a malformed one closes the session.
class GameDecoder : public RequestDecoder {
public:
    int decode(RCSession* session, const uint8_t* buffer, uint32_t length, uint32_t* headerSize,
               uint32_t* bodyLength, uint32_t* consumed, void* user) override;
};

// Fallback of GameDecoder: closes the session passed as user and returns 0.
int closeBadFrameSession(const uint8_t* buffer, uint32_t length, uint32_t* headerSize, uint32_t* bodyLength,
                         uint32_t* consumed, void* user);

// Outgoing heads. The command is 8 bytes, the subcommand 1; the length is patched by the finisher.
void writePacketHead(ByteBufferOutStream& stream, int64_t command, int subcommand);
void writeQdProxyPacketHead(ByteBufferOutStream& stream, int64_t command, int subcommand, int proxyA,
                            int proxyB, int withPrefix, uint32_t* frameOffset);
void writeTxProxyPacketHead(ByteBufferOutStream& stream, int64_t command, int subcommand, int proxyB,
                            int withPrefix, uint32_t* frameOffset);
// Trailer, length and (cipher mode 2) the ciphered body.
void finishPacket(ByteBufferOutStream& stream);
void finishProxyPacket(ByteBufferOutStream& stream, uint32_t frameOffset);

// How a packet is headed and finished, chosen from the decoder name when the packet is started.
enum class PacketHeadKind { Plain, QdProxy, TxProxy };
PacketHeadKind packetHeadKindFor(const char* decoderName);

// Received-packet priorities by command byte; lower is dispatched first.
using PacketPriorityTable = std::array<int32_t, 256>;
void setPacketPriorities(const PacketPriorityTable& table);
PacketPriorityTable getPacketPriorities();
// Priority of a received body with the current cipher mode; 0 for an empty body.
int32_t packetPriority(const uint8_t* body, uint32_t length);
// Priority of plain bytes: the table entry of the first byte, no mask and no cipher.
int32_t plainPacketPriority(const uint8_t* body, uint32_t length);
