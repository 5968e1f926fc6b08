#pragma once
// MD5 digest (RFC 1321), printed as 32 lower-case hexadecimal characters.

#include <cstddef>
#include <cstdint>
#include <string>

class MD5 {
public:
    MD5();
    void update(const void* data, size_t length);
    // The 16-byte digest; the object is spent afterwards.
    void finish(uint8_t digest[16]);

    static std::string toHex(const uint8_t digest[16]);

private:
    void block(const uint8_t* p);

    uint32_t state_[4];
    uint64_t length_ = 0;  // bytes
    uint8_t buffer_[64];
    size_t buffered_ = 0;
};

std::string md5HexString(const char* text);
std::string md5HexBytes(const void* bytes, size_t length);
