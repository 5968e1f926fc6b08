/*
 * Checks the byte layout of packets without any connection: how a received buffer is cut into
 * frames, how the head writers and finishers build a packet, and how a body's first byte leads to
 * its priority. A frame is 0xAE, a four-byte big-endian length, the body and 0xAF, and the length
 * counts the body alone. Writing takes two steps, a head and then a finish call that completes the
 * frame, with further fields written in between. Cipher and priority settings are shared between
 * tests, so the fixtures reset them before and after.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine_net/GameFrame.h"
#include "engine_net/PacketCipher.h"
#include "engine_util/ByteBufferOutStream.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct FallbackCount {
    int calls = 0;
};

// Returns 0, just as an incomplete frame does, so the result alone cannot tell waiting from
// rejection. The count, reached through the user pointer, can: 0 calls means wait, 1 means
// rejected.
int countingFallback(const uint8_t*, uint32_t, uint32_t*, uint32_t*, uint32_t*, void* user) {
    ++static_cast<FallbackCount*>(user)->calls;
    return 0;
}

// The length field is given apart from the number of body bytes, so a case can make either wrong.
// The result is bodyBytes + 6 bytes long.
Bytes frameOf(uint32_t length, std::size_t bodyBytes, uint8_t end = 0xAF) {
    Bytes b{0xAE, uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
    b.insert(b.end(), bodyBytes, 0x11);
    b.push_back(end);
    return b;
}

// The last two fields are compared only when the result is 1.
struct RecogniseCase {
    const char* name;
    Bytes bytes;
    int result;
    int fallbacks;
    uint32_t bodyLength;
    uint32_t consumed;
};

TEST(FrameRecogniser, CutsWaitsOrRejects) {
    Bytes followed = frameOf(1, 1);
    // Three bytes of a second frame follow the seven of the first. Only 7 may be reported as
    // consumed, so that the rest is kept for the next call.
    followed.insert(followed.end(), {0xAE, 0x00, 0x00});
    const Bytes largest = frameOf(30720, 30720);
    // Only the end byte is missing, which must still mean waiting and not a wrong end.
    const Bytes largestShort(largest.begin(), largest.end() - 1);
    const Bytes huge{0xAE, 0x00, 0x00, 0x78, 0x01, 0x00, 0x00};  // 30721
    // Seven bytes is the smallest whole frame: start, length, one body byte and end. Below that
    // nothing is judged, so six bytes with a wrong start wait and the seventh makes them fail. A
    // bad length is refused from the head, without waiting for the body.
    const std::vector<RecogniseCase> cases = {
        {"six bytes with a wrong start wait", {0x00, 1, 2, 3, 4, 5}, 0, 0, 0, 0},
        {"seventh byte makes a wrong start fatal", {0x00, 1, 2, 3, 4, 5, 6}, 0, 1, 0, 0},
        {"one-byte body", {0xAE, 0, 0, 0, 1, 0xCC, 0xAF}, 1, 0, 1, 7},
        {"largest body", frameOf(30720, 30720), 1, 0, 30720, 30726},
        {"largest body not all there waits", largestShort, 0, 0, 0, 0},
        {"length above the limit is rejected at once", huge, 0, 1, 0, 0},
        {"length 0 is rejected", {0xAE, 0, 0, 0, 0, 0xAF, 0}, 0, 1, 0, 0},
        {"length 0xFFFFFFFF is rejected", {0xAE, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 0, 1, 0, 0},
        {"wrong end byte", frameOf(2, 2, 0x00), 0, 1, 0, 0},
        {"frame followed by part of the next", followed, 1, 0, 1, 7},
        {"partial frame waits", {0xAE, 0, 0, 0, 5, 1, 2}, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        FallbackCount fb;
        // No case yields 99, so a value still at 99 was not written.
        uint32_t header = 99, body = 99, consumed = 99;
        const int r = recognizeFrame(countingFallback, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()),
                                     &header, &body, &consumed, &fb);
        EXPECT_EQ(r, c.result) << c.name;
        EXPECT_EQ(fb.calls, c.fallbacks) << c.name;
        if (c.result == 1) {
            EXPECT_EQ(header, 5u) << c.name;
            EXPECT_EQ(body, c.bodyLength) << c.name;
            EXPECT_EQ(consumed, c.consumed) << c.name;
        } else {
            EXPECT_EQ(consumed, 99u) << c.name << ": outputs must stay untouched";
        }
    }
}

TEST(FrameRecogniser, NullBufferWaits) {
    FallbackCount fb;
    uint32_t h, b, c;
    EXPECT_EQ(recognizeFrame(countingFallback, nullptr, 100, &h, &b, &c, &fb), 0);
    EXPECT_EQ(fb.calls, 0);
}

Bytes streamBytes(const ByteBufferOutStream& s) {
    return Bytes(s.data(), s.data() + s.size());
}

class PacketWriter : public ::testing::Test {
protected:
    void SetUp() override { resetPacketCipher(); }
    void TearDown() override { resetPacketCipher(); }
    ByteBufferOutStream stream;
};

// One start byte, four for the length, eight for the first argument, one for the command and one
// end byte make 15. The length says 9, and 0x1FF is written as its low byte 0xFF.
TEST_F(PacketWriter, SmallestPacketIsFifteenBytes) {
    writePacketHead(stream, 0x0102030405060708LL, 0x1FF);
    finishPacket(stream);
    EXPECT_EQ(streamBytes(stream), (Bytes{0xAE, 0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0xAF}));
}

TEST_F(PacketWriter, QdProxyPrefixAndLengthPlacement) {
    uint32_t offset = 99;
    writeQdProxyPacketHead(stream, 7, 1, 0x1AB, 0x2CD, 1, &offset);
    stream.writeByte(0x55);
    // The offset says where the frame starts behind the prefix. With 2, the length 10 lands after
    // 0xAE and not inside the prefix bytes 0xAB and 0xCD.
    finishProxyPacket(stream, offset);
    EXPECT_EQ(offset, 2u);
    EXPECT_EQ(streamBytes(stream),
              (Bytes{0xAB, 0xCD, 0xAE, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 7, 1, 0x55, 0xAF}));

    stream.reset();
    // With the flag at 0 there is no prefix, and the offset must be set to 0, not left at the 2 of
    // the packet before.
    writeQdProxyPacketHead(stream, 7, 1, 0x1AB, 0x2CD, 0, &offset);
    finishProxyPacket(stream, offset);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(streamBytes(stream), (Bytes{0xAE, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 7, 1, 0xAF}));
}

TEST_F(PacketWriter, TxProxyPrefix) {
    uint32_t offset = 0;
    writeTxProxyPacketHead(stream, 2, 3, 0x01020304, 1, &offset);
    finishProxyPacket(stream, offset);
    // One byte 0x01, the argument in four bytes and eight zeros come before the frame, so it
    // starts at 13.
    EXPECT_EQ(offset, 13u);
    EXPECT_EQ(streamBytes(stream), (Bytes{0x01, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0xAE,
                                          0,    0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 2, 3, 0xAF}));
}

TEST_F(PacketWriter, ModeTwoCiphersExactlyTheBody) {
    const Bytes key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    PacketCodeArgs args;
    args.mode = 2;
    args.keyValue = 0x1234;
    setPacketCode(args, key.data(), key.size());

    uint32_t offset = 0;
    writeQdProxyPacketHead(stream, 0x0A0B, 4, 9, 8, 1, &offset);
    stream.writeInt(0x31323334);
    finishProxyPacket(stream, offset);
    Bytes wire = streamBytes(stream);
    // Two prefix bytes, five head bytes, a body of 13 (eight, one and four) and the end byte.
    ASSERT_EQ(wire.size(), 2u + 5 + 13 + 1);
    // The prefix and the head stay readable, since the receiver needs the length before it can
    // decipher anything.
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 7), (Bytes{9, 8, 0xAE, 0, 0, 0, 13}));
    EXPECT_EQ(wire.back(), 0xAF);
    Bytes body(wire.begin() + 7, wire.end() - 1);
    EXPECT_NE(body, (Bytes{0, 0, 0, 0, 0, 0, 0x0A, 0x0B, 4, 0x31, 0x32, 0x33, 0x34}));
    // Ciphering again with the same parameters restores the body, which shows that it was covered
    // exactly from its first to its last byte.
    packetCipher(body.data(), body.size());
    EXPECT_EQ(body, (Bytes{0, 0, 0, 0, 0, 0, 0x0A, 0x0B, 4, 0x31, 0x32, 0x33, 0x34}));
}

TEST(PacketHeadKind, ByDecoderName) {
    EXPECT_EQ(packetHeadKindFor("GAME_DECODER"), PacketHeadKind::Plain);
    EXPECT_EQ(packetHeadKindFor("DECODER_QD_PROXY"), PacketHeadKind::QdProxy);
    EXPECT_EQ(packetHeadKindFor("DECODER_TX_PROXY"), PacketHeadKind::TxProxy);
    EXPECT_EQ(packetHeadKindFor(""), PacketHeadKind::Plain);
    // A null name is accepted and gives the plain head.
    EXPECT_EQ(packetHeadKindFor(nullptr), PacketHeadKind::Plain);
}

class Priority : public ::testing::Test {
protected:
    void SetUp() override {
        resetPacketCipher();
        PacketPriorityTable t{};
        // Each priority is 1000 plus its index, so a result shows which byte was looked up, and 0
        // can only mean that the table was not used.
        for (int i = 0; i < 256; ++i) t[i] = 1000 + i;
        setPacketPriorities(t);
    }
    void TearDown() override {
        resetPacketCipher();
        setPacketPriorities(PacketPriorityTable{});
    }
};

TEST_F(Priority, ByModeOfTheCipher) {
    const uint8_t body[] = {0x5B, 0x00};
    EXPECT_EQ(packetPriority(body, 2), 1000 + 0x5B);

    PacketCodeArgs mode1;
    mode1.mode = 1;
    mode1.keyValue = 0x5A;
    setPacketCode(mode1, nullptr, 0);
    // 0x5B ^ 0x5A is 0x01 in mode 1. The plain lookup next to it ignores the mode and uses 0x5B
    // itself.
    EXPECT_EQ(packetPriority(body, 2), 1000 + 0x01);
    EXPECT_EQ(plainPacketPriority(body, 2), 1000 + 0x5B);

    const uint8_t key[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8};
    PacketCodeArgs mode2;
    mode2.mode = 2;
    mode2.keyValue = 77;
    setPacketCode(mode2, key, sizeof key);
    for (int width : {1, 2, 4, 8}) {
        setCipherParameters(width, cipherParameters().seed, 0, 77);
        // The current seed is read back and passed in again with each width. The priority must
        // come from the deciphered 0x21 at every width, although the buffer handed over is still
        // ciphered.
        setPacketCode(PacketCodeArgs{2, 77, width, int64_t(cipherParameters().seed), 0}, key, sizeof key);
        uint8_t plain[5] = {0x21, 1, 2, 3, 4};
        uint8_t wire[5];
        std::copy(plain, plain + 5, wire);
        packetCipher(wire, 5);
        EXPECT_EQ(packetPriority(wire, 5), 1000 + 0x21) << "width " << width;
    }
}

TEST_F(Priority, TableReadBackWhole) {
    EXPECT_EQ(getPacketPriorities()[255], 1255);
    // An empty body gives 0 without a table lookup; entry 0 would have given 1000.
    EXPECT_EQ(packetPriority(nullptr, 0), 0);
}

}  // namespace
