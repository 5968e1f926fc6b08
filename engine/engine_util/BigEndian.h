#pragma once
// Byte-order helpers shared by the stream classes.

#include <cstdint>
#include <cstring>

namespace be {

// A log line for a read that ran past the end of the data (nothing for a null name).
void logShortRead(const char* what);

// Two bytes from next(), first high; 0 when either is missing.
template <class Next>
int16_t shortOrZero(Next&& next, const char* what = nullptr) {
    int hi = next();
    int lo = next();
    if (hi < 0 || lo < 0) {
        logShortRead(what);
        return 0;
    }
    return static_cast<int16_t>(static_cast<uint16_t>(hi << 8 | lo));
}

// Two bytes from next(), first low; -1 when either is missing.
template <class Next>
int16_t shortLEOrMinusOne(Next&& next, const char* what = nullptr) {
    int lo = next();
    int hi = next();
    if (hi < 0 || lo < 0) {
        logShortRead(what);
        return -1;
    }
    return static_cast<int16_t>(static_cast<uint16_t>(hi << 8 | lo));
}

// Four bytes from next(), first highest; 0 when any is missing.
template <class Next>
int32_t intOrZero(Next&& next, const char* what = nullptr) {
    uint32_t v = 0;
    bool missing = false;
    for (int i = 0; i < 4; ++i) {
        int b = next();
        missing |= b < 0;
        v = v << 8 | static_cast<uint32_t>(b & 0xFF);
    }
    if (missing) {
        logShortRead(what);
        return 0;
    }
    return static_cast<int32_t>(v);
}

// Eight bytes from next(), first highest, each masked to 8 bits (a missing byte counts as 0xFF).
template <class Next>
int64_t longMasked(Next&& next, const char* what = nullptr) {
    uint64_t v = 0;
    bool missing = false;
    for (int i = 0; i < 8; ++i) {
        int b = next();
        missing |= b < 0;
        v = v << 8 | static_cast<uint64_t>(b & 0xFF);
    }
    if (missing) logShortRead(what);
    return static_cast<int64_t>(v);
}

inline uint16_t load16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Puts the low `bytes` bytes of value through put(int), highest first; stops at the first failure.
// Returns bytes, or -1.
template <class Put>
int putBigEndian(uint64_t value, int bytes, Put&& put) {
    for (int i = bytes - 1; i >= 0; --i) {
        if (put(static_cast<int>((value >> (8 * i)) & 0xFF)) < 0) return -1;
    }
    return bytes;
}

// A text as a 16-bit length, then the bytes. A length outside 0..65535 or a null text is refused
// through fail(reason), so that no reader is left out of step. Returns length + 2, or -1.
template <class Fail, class PutShort, class PutBlock>
int putUtf(const char* text, int32_t length, Fail&& fail, PutShort&& putShort, PutBlock&& putBlock) {
    if (length < 0 || length > 0xFFFF) return fail("writeUTF length outside 0..65535 refused");
    if (length > 0 && !text) return fail("writeUTF of a null text refused");
    if (putShort(length) < 0) return -1;
    if (length > 0 && putBlock(text, length) < 0) return -1;
    return length + 2;
}

}  // namespace be
