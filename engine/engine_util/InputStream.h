#pragma once
// Big-endian input stream of network packets.

#include <cstdint>
#include <string>

class InputStream {
public:
    virtual ~InputStream();
    virtual int32_t available() = 0;
    virtual void close() = 0;
    // One byte as 0..255, or -1 at the end.
    virtual int read() = 0;
    virtual int8_t readByte() = 0;
    virtual int16_t readShort() = 0;
    virtual int32_t readInt() = 0;
    virtual int64_t readLong() = 0;
    virtual int32_t read(void* buffer, int32_t length) = 0;
    // Appends a text with a 16-bit length to `text`. False (text unchanged, a log line) when the
    // length or the bytes it declares are not there.
    virtual bool readUTF(std::string& text) = 0;
};
