/*
 * Compares MD5 digests with known values through three routes: the C string helper, the helper
 * taking bytes and a length, and the MD5 object fed piece by piece with update and closed with
 * finish. The inputs are chosen around the 64-byte block, where padding and buffering change
 * course.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_util/MD5.h"

struct Md5Case {
    std::string input;
    const char* digest;
};

// RFC 1321, appendix A.5.
TEST(MD5, RfcTestSuite) {
    const Md5Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        // The first helper finds the length from the terminator, the second is told it; both must
        // agree.
        EXPECT_EQ(md5HexString(c.input.c_str()), c.digest) << '"' << c.input << '"';
        EXPECT_EQ(md5HexBytes(c.input.data(), c.input.size()), c.digest);
    }
    // Null counts as empty text and gives the digest of "".
    EXPECT_EQ(md5HexString(nullptr), "d41d8cd98f00b204e9800998ecf8427e");
}

// Lengths around the padding boundary and inputs of many blocks (digests from coreutils md5sum).
TEST(MD5, PaddingBoundariesAndManyBlocks) {
    // Padding adds one byte and an 8-byte length: 55 + 1 + 8 = 64 still fits one block, while 56
    // spills into a second.
    const std::pair<size_t, const char*> lengths[] = {
        {55, "c932e1b1a97de537d13e0dddd96da42b"}, {56, "266ea7b18061f04ebe140d63ce648567"},
        {63, "7b7cb022759a9f373ef24bf92c05204f"}, {64, "40bfc24c764552cb38083a62855664aa"},
        {65, "4f8d62f3cf50e436dfe277c67b321fbc"}, {1000, "eeff376d3cdf0eed91c5ffbd964dfc6d"},
    };
    for (const auto& [n, digest] : lengths) {
        std::string q(n, 'q');
        EXPECT_EQ(md5HexBytes(q.data(), q.size()), digest) << n;
    }
    std::vector<uint8_t> mib(1 << 20);
    for (size_t i = 0; i < mib.size(); ++i) mib[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(md5HexBytes(mib.data(), mib.size()), "d8a469bb35fb5fad7156842ba2242434");

    // Fed in uneven pieces, the digest is the same.
    MD5 md5;
    size_t at = 0;
    // Sizes run 1, 4, 13, 40, 121, 364, 93 and so on, between 1 and 1000, so pieces end inside
    // blocks and also span several. The + 1 keeps a piece from being empty, which would stall the
    // loop.
    for (size_t piece = 1; at < mib.size(); piece = piece * 3 % 1000 + 1) {
        size_t n = std::min(piece, mib.size() - at);
        md5.update(mib.data() + at, n);
        at += n;
    }
    uint8_t digest[16];
    md5.finish(digest);
    EXPECT_EQ(MD5::toHex(digest), "d8a469bb35fb5fad7156842ba2242434");

    // A million bytes are exactly 15625 blocks, so the padding takes a block of its own.
    std::string million(1000000, 'a');
    EXPECT_EQ(md5HexBytes(million.data(), million.size()), "7707d6ae4e027c70eea2a935c2296f21");
}
