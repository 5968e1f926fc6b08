#pragma once
// Big-endian output stream of network packets. Writes return the bytes written or -1; a refused
// or failed write marks the stream failed, so that a packet missing a field is never sent.

#include <cstdint>

class OutputStream {
public:
    virtual ~OutputStream();
    // Releases the buffer; later writes do nothing.
    virtual void close() = 0;
    virtual int write(int value) = 0;
    virtual int writeByte(int value);
    virtual int writeShort(int value);
    virtual int writeInt(int32_t value);
    virtual int writeLong(int64_t value);
    virtual int write(const void* buffer, int32_t length) = 0;
    // A 16-bit length, then the bytes. A length outside 0..65535 is refused: nothing is written.
    virtual int writeUTF(const char* text, int32_t length);

    bool failed() const { return failed_; }

protected:
    int fail(const char* what);
    bool failed_ = false;
};
