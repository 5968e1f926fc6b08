/*
 * Checks the packet cipher from its parts up to whole packets: the keystream step on a given
 * state, the key scrambler and key schedule against fixed bytes, and then setPacketCode followed
 * by packetCipher or decipherReceived. The settings and the current state are shared by the whole
 * process, so the fixture sets them up before each test and resets them after it. Within a test
 * the order of the setPacketCode calls matters, because some arguments left out keep earlier
 * values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine_net/PacketCipher.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The textbook key schedule, so that the output step can be checked against published vectors.
CipherState textbookSchedule(const std::string& key) {
    // This is the RC4 key setup. The sum wraps at 256 through the uint8_t cast, and the key
    // repeats when it is shorter than 256 bytes; it must not be empty, as the index is taken
    // modulo its size.
    CipherState st;
    for (int i = 0; i < 256; ++i) st.s[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<uint8_t>(j + st.s[i] + static_cast<uint8_t>(key[i % key.size()]));
        std::swap(st.s[i], st.s[j]);
    }
    return st;
}

Bytes hexBytes(const char* hex) {
    Bytes out;
    // Reads two digits per byte and stops at the terminator; a single digit left at the end is
    // dropped.
    for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

class Cipher : public ::testing::Test {
protected:
    void SetUp() override {
        // The defaults go in first, so that the reset and the initialisation run with them in
        // place; PacketCodeArguments expects these same two numbers back.
        setCipherDefaults(CipherDefaults{0x9E3779B9u, 5});
        resetPacketCipher();
        initPacketCipher();
    }
    void TearDown() override {
        // Puts back value-initialised defaults, so that the ones installed above do not reach
        // other tests in the process.
        setCipherDefaults(CipherDefaults{});
        resetPacketCipher();
    }
};

TEST_F(Cipher, WideUnitsArePlainKeystream) {
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Vector vectors[] = {
        {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
        {"Wiki", "pedia", "1021BF0420"},
        {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
    };
    for (const auto& v : vectors) {
        const CipherState st = textbookSchedule(v.key);
        // Both widths must give the same bytes as plain RC4. The texts are 9, 5 and 14 bytes long,
        // none a multiple of 4 or 8, so a partial last unit is tested as well.
        for (int width : {4, 8}) {
            Bytes buf(v.plain, v.plain + std::strlen(v.plain));
            applyKeystream(st, width, buf.data(), buf.size());
            EXPECT_EQ(buf, hexBytes(v.cipher)) << v.key << " width " << width;
        }
    }
}

TEST_F(Cipher, NarrowUnitsSkipOutputs) {
    const CipherState st = textbookSchedule("Secret");
    // XOR with zero bytes leaves the keystream itself in the buffer. 64 bytes are enough, as the
    // highest index read below is 32.
    Bytes stream(64, 0);
    applyKeystream(st, 4, stream.data(), stream.size());  // the raw output bytes
    Bytes w1(9, 0), w2(9, 0);
    applyKeystream(st, 1, w1.data(), w1.size());
    applyKeystream(st, 2, w2.data(), w2.size());
    // Width 1 uses one output byte of every four: w1[2] is stream[8].
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(w1[i], stream[4 * i]) << i;
    // Width 2 uses the first two output bytes of every four: w2[3] is stream[4 * 1 + 1], that is
    // stream[5].
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(w2[i], stream[4 * (i / 2) + i % 2]) << i;
    EXPECT_EQ(w2[8], stream[16]) << "odd last byte takes one step";
}

TEST_F(Cipher, TwiceGivesBackTheBytesAndZeroStateChangesNothing) {
    std::mt19937 rng(7);
    const uint8_t key[] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};
    Bytes original(257);
    // The generator has a fixed seed, so each run tests the same bytes.
    for (auto& b : original) b = static_cast<uint8_t>(rng());
    // No key yet: the zero state gives zero keystream in mode 2.
    setPacketCode(PacketCodeArgs{2, 11, {}, {}, {}}, nullptr, 0);
    Bytes untouched = original;
    packetCipher(untouched.data(), untouched.size());
    EXPECT_EQ(untouched, original);

    for (int width : {1, 2, 4, 8}) {
        setPacketCode(PacketCodeArgs{2, 11, width, 42, 0}, key, sizeof key);
        // The lengths lie on both sides of 8, the widest unit, and 257 leaves one byte after 32
        // full units of 8.
        for (std::size_t len : {0u, 1u, 7u, 8u, 9u, 257u}) {
            Bytes buf(original.begin(), original.begin() + len);
            packetCipher(buf.data(), buf.size());
            // Short buffers are left out: an empty one cannot change, and a keystream of a single
            // byte may happen to be zero.
            if (len > 4) {
                EXPECT_NE(buf, Bytes(original.begin(), original.begin() + len));
            }
            // The second pass restores the bytes only if it starts from the same keystream
            // position as the first, so a packet must not advance the state for the next one.
            packetCipher(buf.data(), buf.size());
            EXPECT_EQ(buf, Bytes(original.begin(), original.begin() + len)) << width << "/" << len;
        }
    }
}

TEST_F(Cipher, ScramblerVectors) {
    // Worked out separately from the scrambler's rules.
    Bytes key14;
    for (int i = 1; i <= 14; ++i) key14.push_back(static_cast<uint8_t>(i));
    const struct {
        int width;
        Bytes expected;
    } cases[] = {
        {1, {0x49, 0x19, 0x01, 0x05, 0x09, 0x13, 0x05, 0x4B, 0x19, 0x0B, 0x35, 0x1F, 0x00, 0x03}},
        {2, {0x2C, 0x4A, 0x25, 0xDD, 0x04, 0x07, 0x04, 0x3B, 0x0C, 0x03, 0x27, 0xF3, 0x04, 0x03}},
        {4, {0x72, 0xFE, 0x2E, 0x4C, 0x0C, 0x0C, 0x0C, 0x0B, 0x08, 0x08, 0xA3, 0xC3, 0x96, 0x89}},
        {8, {0x94, 0x03, 0x04, 0x0C, 0x0C, 0x03, 0x0C, 0x04, 0xAF, 0xCF, 0x78, 0xF0, 0x20, 0x46}},
    };
    for (const auto& c : cases) {
        // The scrambler works in place, so each width gets a fresh copy of the bytes 1 to 14.
        // Widths 4 and 8 leave tails of 2 and 6 bytes.
        Bytes k = key14;
        scrambleKeyWith(k.data(), k.size(), 0x1234ABCD, c.width, 0x9E3779B9u);
        EXPECT_EQ(k, c.expected) << "width " << c.width;
    }
    Bytes key30;
    // The cast wraps the value at 256: i = 7 gives 264, stored as 8.
    for (int i = 0; i < 30; ++i) key30.push_back(static_cast<uint8_t>(i * 37 + 5));
    // A negative third argument and a last argument with its top bit set show up any change in how
    // signed and unsigned values are widened. The 30 bytes make three units of 8 and a tail of 6.
    scrambleKeyWith(key30.data(), key30.size(), -5, 8, 0x80000001u);
    EXPECT_EQ(key30, (Bytes{0x05, 0x2A, 0x4F, 0x74, 0x66, 0x41, 0x1C, 0xE8, 0x78, 0x28,
                            0xE8, 0x58, 0x28, 0xE8, 0x38, 0x69, 0x50, 0x50, 0xD0, 0xB0,
                            0x0F, 0x4F, 0x2F, 0xB9, 0x38, 0x37, 0x47, 0xFC, 0x11, 0xCE}));
    Bytes key10{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    scrambleKeyWith(key10.data(), key10.size(), 77, 4, 0);
    EXPECT_EQ(key10, (Bytes{0x06, 0x0B, 0x04, 0x04, 0x0C, 0x47, 0xF9, 0xF8, 0xF7, 0xFC}));
}

TEST_F(Cipher, ScramblerOrderShowsInDependencies) {
    // Width 4, 14 bytes: words 0 and 2, then word 1, then the last two bytes with a fresh chain.
    Bytes a(14, 0x10), b = a;
    b[0] = 0x99;  // word 0 feeds the chain of word 2 only
    scrambleKeyWith(a.data(), a.size(), 5, 4, 1);
    scrambleKeyWith(b.data(), b.size(), 5, 4, 1);
    // Bytes 8 to 11 are word 2, the only part expected to follow the change in word 0. Word 1 and
    // the two tail bytes must stay equal, which pins both the order of the words and the fresh
    // chain of the tail.
    EXPECT_NE(Bytes(a.begin() + 8, a.begin() + 12), Bytes(b.begin() + 8, b.begin() + 12));
    EXPECT_EQ(Bytes(a.begin() + 4, a.begin() + 8), Bytes(b.begin() + 4, b.begin() + 8));
    EXPECT_EQ(Bytes(a.begin() + 12, a.end()), Bytes(b.begin() + 12, b.end()));

    // Keys up to 11 bytes go through the byte routine whole, whatever the width up to 8.
    Bytes k4(11), k8(11), k2(11);
    for (int i = 0; i < 11; ++i) k4[i] = k8[i] = k2[i] = static_cast<uint8_t>(i * 3);
    scrambleKeyWith(k4.data(), 11, 9, 4, 3);
    scrambleKeyWith(k8.data(), 11, 9, 8, 3);
    scrambleKeyWith(k2.data(), 11, 9, 2, 3);
    EXPECT_EQ(k4, k8);
    // Width 2 still gives other bytes at this length, so the width matters for short keys too.
    EXPECT_NE(k4, k2);
}

TEST_F(Cipher, KeyScheduleVectors) {
    CipherState st;
    const uint8_t key5[] = {1, 2, 3, 4, 5};
    buildCipherState(st, key5, 5);
    // Compares the first 16 of the 256 entries. The state comes from buildCipherState itself, not
    // from textbookSchedule.
    EXPECT_EQ(Bytes(st.s.begin(), st.s.begin() + 16),
              (Bytes{0x02, 0x53, 0x6D, 0x11, 0x81, 0x4B, 0x6E, 0x54, 0xFE, 0xFF, 0x8F, 0x82, 0xE4, 0xC6, 0xC4,
                     0x86}));
    const uint8_t key1[] = {0xFF};
    buildCipherState(st, key1, 1);
    EXPECT_EQ(Bytes(st.s.begin(), st.s.begin() + 16),
              (Bytes{0xFE, 0x02, 0xB4, 0x0A, 0xE2, 0x32, 0x92, 0xD2, 0x5A, 0x4A, 0xE9, 0x2A, 0x06, 0xC2, 0x62,
                     0x22}));
    // Kept from the one-byte key, so the call with length 0 has a filled state that it could
    // spoil.
    const CipherState before = st;
    buildCipherState(st, key1, 0);
    EXPECT_EQ(st.s, before.s) << "an empty key keeps the state";
}

TEST_F(Cipher, PacketCodeArguments) {
    const uint8_t key[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    // The five arguments are the mode, the key value, the width, the seed and the count, as the
    // checks below read them back. The later steps build on these values, so the calls must stay
    // in this order.
    setPacketCode(PacketCodeArgs{2, 0x77, 8, 123, 456}, key, sizeof key);
    CipherParameters p = cipherParameters();
    EXPECT_EQ(p.mode, 2);
    EXPECT_EQ(p.width, 8);
    EXPECT_EQ(p.seed, 123u);
    EXPECT_EQ(p.count, 456u);
    EXPECT_EQ(p.keyValue, 0x77);

    // A width without seed and count keeps the earlier width, seed, count and key value.
    setPacketCode(PacketCodeArgs{1, 0x5A, 2, {}, {}}, key, sizeof key);
    p = cipherParameters();
    EXPECT_EQ(p.mode, 1);
    // In mode 1 the second argument arrives as the mask, while the key value stays 0x77 from the
    // call before.
    EXPECT_EQ(p.mask, 0x5Au);
    EXPECT_EQ(p.width, 8);
    EXPECT_EQ(p.seed, 123u);
    EXPECT_EQ(p.keyValue, 0x77);

    // Mode and key value alone: width 4 and the installed defaults.
    setPacketCode(PacketCodeArgs{2, 0x66, {}, {}, {}}, key, sizeof key);
    p = cipherParameters();
    // The width 8, seed 123 and count 456 of the first call are gone here: leaving out all three
    // resets them, unlike giving a width alone.
    EXPECT_EQ(p.width, 4);
    EXPECT_EQ(p.seed, 0x9E3779B9u);
    EXPECT_EQ(p.count, 5u);
    EXPECT_EQ(p.keyValue, 0x66);

    // A missing key value keeps the mode.
    setPacketCode(PacketCodeArgs{0, {}, {}, {}, {}}, key, sizeof key);
    EXPECT_EQ(cipherParameters().mode, 2);

    // Widths outside 1, 2 and 8 select 4.
    for (int64_t w : {0, 3, 5, 7, 9, -1}) EXPECT_EQ(cipherWidthFor(w), 4) << w;
}

TEST_F(Cipher, RepeatedPacketCodeDoesNotScrambleTwice) {
    const uint8_t key[] = {5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    setPacketCode(PacketCodeArgs{2, 9, {}, {}, {}}, key, sizeof key);
    // This snapshot has to keep its contents when the next call installs a state; otherwise the
    // comparison would be of a state with itself. If the second call scrambled the key left by the
    // first, the two would differ.
    const auto first = cipherSnapshot();
    setPacketCode(PacketCodeArgs{2, 9, {}, {}, {}}, key, sizeof key);
    EXPECT_EQ(cipherSnapshot()->state.s, first->state.s);
}

TEST_F(Cipher, OversizedKeyBlockIsCut) {
    Bytes big(1000, 0x42);
    // kCipherKeyCapacity must stay below the 1000 bytes of big, or nothing would be cut. All bytes
    // are equal, so the last two calls can differ only in the length used.
    setPacketCode(PacketCodeArgs{2, 9, {}, {}, {}}, big.data(), big.size());
    EXPECT_EQ(cipherParameters().keyLength, kCipherKeyCapacity);
    setPacketCode(PacketCodeArgs{2, 9, {}, {}, {}}, big.data(), kCipherKeyCapacity);
    const auto cut = cipherSnapshot();
    setPacketCode(PacketCodeArgs{2, 9, {}, {}, {}}, big.data(), big.size());
    EXPECT_EQ(cipherSnapshot()->state.s, cut->state.s);
}

TEST_F(Cipher, OnlyModeTwoDeciphersReceived) {
    const uint8_t key[] = {1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144};
    setPacketCode(PacketCodeArgs{2, 3, {}, {}, {}}, key, sizeof key);
    Bytes body{1, 2, 3, 4};
    decipherReceived(body.data(), body.size());
    EXPECT_NE(body, (Bytes{1, 2, 3, 4}));
    // The key and the second argument are the same as before, so the mode alone decides that the
    // received bytes stay unchanged.
    setPacketCode(PacketCodeArgs{1, 3, {}, {}, {}}, key, sizeof key);
    Bytes same{1, 2, 3, 4};
    decipherReceived(same.data(), same.size());
    EXPECT_EQ(same, (Bytes{1, 2, 3, 4}));
}

}  // namespace
