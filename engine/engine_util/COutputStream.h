#pragma once
// Big-endian output stream of files. Writes return the bytes written or -1; a failed or refused
// write also marks the stream failed, and close then reports the failure.

#include <cstdint>

#include "engine_util/BigEndianWriter.h"

class COutputStream : public BigEndianWriter {
public:
    COutputStream() : BigEndianWriter("COutputStream") {}
    // 0, or -1 when closing failed or any write since open failed.
    virtual int close() = 0;
    // One byte: the low 8 bits of value.
    int write(int value) override = 0;
    // length bytes from buffer + offset; 0 for a length below 1.
    virtual int write(const void* buffer, int32_t offset, int32_t length) = 0;
    ~COutputStream() override;
    virtual bool open(const char* path) = 0;

protected:
    int writeText(const char* text, int32_t length) override { return write(text, 0, length); }
};
