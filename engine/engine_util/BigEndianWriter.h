#pragma once
// The writes the file and the packet output streams share: numbers in big-endian order through the
// stream's one-byte write, texts with a 16-bit length, and the failure mark a failed write leaves.

#include <cstdint>

class BigEndianWriter {
public:
    virtual ~BigEndianWriter();
    // One byte: the low 8 bits of value.
    virtual int write(int value) = 0;
    virtual int writeByte(int value);
    virtual int writeShort(int value);
    virtual int writeInt(int32_t value);
    virtual int writeLong(int64_t value);
    // A 16-bit length, then the bytes. A length outside 0..65535 is refused: nothing is written.
    virtual int writeUTF(const char* text, int32_t length);

    bool failed() const { return failed_; }

protected:
    // streamName starts the log line of a failure.
    explicit BigEndianWriter(const char* streamName) : streamName_(streamName) {}
    // Logs the failure, marks the stream failed and returns -1.
    int fail(const char* what);
    // The bytes of a text for writeUTF, through the stream's block write.
    virtual int writeText(const char* text, int32_t length) = 0;

    bool failed_ = false;

private:
    const char* streamName_;
};
