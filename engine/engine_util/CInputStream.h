#pragma once
// Big-endian input stream of asset files.

#include <cstdint>

class CInputStream {
public:
    virtual ~CInputStream();
    // Bytes left to read.
    virtual int32_t available() = 0;
    // Forgets the source.
    virtual void close() = 0;
    // One byte as 0..255, or -1 at the end.
    virtual int read() = 0;
    virtual int8_t readByte() = 0;
    virtual int16_t readShort() = 0;
    virtual int16_t readShortLE() = 0;
    virtual int32_t readInt() = 0;
    virtual int64_t readLong() = 0;
    // Block read: the count read, or -1.
    virtual int32_t read(void* buffer, int32_t length) = 0;
    // A text with a 16-bit length, NUL-terminated in a buffer of QD_AllocManager that the caller
    // releases with QD_AllocManager::free. Null (and a log line) when fewer bytes remain than the
    // length or the text, or when the allocator has no memory.
    virtual char* readUTF();
};
