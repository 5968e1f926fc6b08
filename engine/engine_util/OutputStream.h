#pragma once
// Big-endian output stream of network packets. Writes return the bytes written or -1; a refused
// or failed write marks the stream failed, so that a packet missing a field is never sent.

#include <cstdint>

#include "engine_util/BigEndianWriter.h"

class OutputStream : public BigEndianWriter {
public:
    OutputStream() : BigEndianWriter("OutputStream") {}
    ~OutputStream() override;
    // Releases the buffer; later writes do nothing.
    virtual void close() = 0;
    int write(int value) override = 0;
    virtual int write(const void* buffer, int32_t length) = 0;

protected:
    int writeText(const char* text, int32_t length) override { return write(text, length); }
};
