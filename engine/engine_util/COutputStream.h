#pragma once
// Big-endian output stream of files. Writes return the bytes written or -1; a failed or refused
// write also marks the stream failed, and close then reports the failure.

#include <cstdint>

class COutputStream {
public:
    // 0, or -1 when closing failed or any write since open failed.
    virtual int close() = 0;
    // One byte: the low 8 bits of value.
    virtual int write(int value) = 0;
    virtual int writeByte(int value);
    virtual int writeShort(int value);
    virtual int writeInt(int32_t value);
    virtual int writeLong(int64_t value);
    // length bytes from buffer + offset; 0 for a length below 1.
    virtual int write(const void* buffer, int32_t offset, int32_t length) = 0;
    // A 16-bit length, then the bytes. A length outside 0..65535 is refused: nothing is written.
    virtual int writeUTF(const char* text, int32_t length);
    virtual ~COutputStream();
    virtual bool open(const char* path) = 0;

    bool failed() const { return failed_; }

protected:
    int fail(const char* what);
    bool failed_ = false;
};
