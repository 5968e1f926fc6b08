/*
 * Computes MD5 over data fed in pieces of any length. update gathers bytes into 64-byte blocks,
 * block folds each one into the four state words, and finish pads the tail through update and
 * writes the state out low byte first. Between updates buffered_ stays in 0..63, while length_
 * counts the bytes fed so far, from which finish takes the bit length. The two md5Hex functions
 * run the whole sequence for one input.
 */
#include "engine_util/MD5.h"

#include <cstring>

namespace {

constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// s must be 1 to 31, since shifting a 32-bit value by 32 is undefined; kShift holds 4 to 23.
inline uint32_t rotl(uint32_t v, int s) {
    return v << s | v >> (32 - s);
}

// One step of a round: a = b + rotl(a + f(b, c, d) + x[g] + t, s). Unrolled by the compiler: every
// index is a constant.
template <int I, class F>
inline void step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, const uint32_t* x, F f) {
    constexpr int round = I >> 4;
    // Picks the message word: step 17 lies in round 1 and reads x[(5 * 17 + 1) & 15], which is
    // x[6].
    constexpr int g = round == 0   ? I
                      : round == 1 ? (5 * I + 1) & 15
                      : round == 2 ? (3 * I + 5) & 15
                                   : (7 * I) & 15;
    a = b + rotl(a + f(b, c, d) + x[g] + kT[I], kShift[round][I & 3]);
}

template <int I>
inline void steps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t* x) {
    // The recursion goes in fours and ends at 64. Rounds change at multiples of 16, so the four
    // steps share one f, and after them the words are back in their starting roles.
    if constexpr (I < 64) {
        constexpr int round = I >> 4;
        auto f = [](uint32_t b, uint32_t c, uint32_t d) {
            if constexpr (round == 0) return (b & c) | (~b & d);
            if constexpr (round == 1) return (d & b) | (~d & c);
            if constexpr (round == 2) return b ^ c ^ d;
            return c ^ (b | ~d);
        };
        // The four words rotate roles each step: a, d, c, b.
        step<I>(a, b, c, d, x, f);
        step<I + 1>(d, a, b, c, x, f);
        step<I + 2>(c, d, a, b, x, f);
        step<I + 3>(b, c, d, a, x, f);
        steps<I + 4>(a, b, c, d, x);
    }
}

}  // namespace

MD5::MD5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void MD5::block(const uint8_t* p) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        // Assembled low byte first by shifts, so the result depends neither on the host's byte
        // order nor on the alignment of p.
        x[i] = static_cast<uint32_t>(p[4 * i]) | static_cast<uint32_t>(p[4 * i + 1]) << 8 |
               static_cast<uint32_t>(p[4 * i + 2]) << 16 | static_cast<uint32_t>(p[4 * i + 3]) << 24;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    steps<0>(a, b, c, d, x);
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void MD5::update(const void* data, size_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || length == 0) return;
    length_ += length;
    if (buffered_) {
        size_t take = 64 - buffered_ < length ? 64 - buffered_ : length;
        std::memcpy(buffer_ + buffered_, p, take);
        buffered_ += take;
        p += take;
        length -= take;
        if (buffered_ < 64) return;
        block(buffer_);
        buffered_ = 0;
    }
    for (; length >= 64; p += 64, length -= 64) block(p);
    std::memcpy(buffer_, p, length);
    buffered_ = length;
}

void MD5::finish(uint8_t digest[16]) {
    // Read before the padding goes through update, which adds to length_.
    uint64_t bits = length_ * 8;
    uint8_t pad[72] = {0x80};
    // Pads to 56 bytes modulo 64, leaving 8 for the bit length. With 3 bytes buffered padLen is 53
    // (3 + 53 + 8 = 64); with 60 it is 60 (60 + 60 + 8 = 128). The largest padLen, 64 at 56
    // buffered, just fits the 72 bytes of pad.
    size_t padLen = buffered_ < 56 ? 56 - buffered_ : 120 - buffered_;
    for (int i = 0; i < 8; ++i) pad[padLen + i] = static_cast<uint8_t>(bits >> (8 * i));
    update(pad, padLen + 8);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (8 * j));
    }
}

std::string MD5::toHex(const uint8_t digest[16]) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return text;
}

std::string md5HexBytes(const void* bytes, size_t length) {
    MD5 md5;
    md5.update(bytes, length);
    uint8_t digest[16];
    md5.finish(digest);
    return MD5::toHex(digest);
}

std::string md5HexString(const char* text) {
    // Null text counts as empty input, so the digest of no bytes comes back.
    return md5HexBytes(text, text ? std::strlen(text) : 0);
}
