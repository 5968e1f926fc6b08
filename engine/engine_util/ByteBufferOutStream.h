#pragma once
// OutputStream into a growable heap buffer (1024 bytes at first, grown in steps of 1024).

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine_util/OutputStream.h"

class ByteBufferOutStream : public OutputStream {
public:
    ByteBufferOutStream();
    ~ByteBufferOutStream() override;
    ByteBufferOutStream(const ByteBufferOutStream&) = delete;
    ByteBufferOutStream& operator=(const ByteBufferOutStream&) = delete;

    void close() override;
    int write(int value) override;
    using OutputStream::write;
    int write(const void* buffer, int32_t length) override;
    int writeShort(int value) override;
    int writeInt(int32_t value) override;
    int writeLong(int64_t value) override;

    // Size 0, the buffer zeroed, the capacity kept, the failed mark cleared (a released buffer stays
    // released).
    void reset();
    const uint8_t* data() const { return buffer_.get(); }
    uint32_t size() const { return size_; }
    uint32_t capacity() const { return capacity_; }

private:
    struct FreeDeleter {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    bool reserve(uint32_t extra);
    // The low `bytes` bytes of value, highest first.
    int putBigEndian(uint64_t value, int bytes);

    std::unique_ptr<uint8_t, FreeDeleter> buffer_;
    uint32_t capacity_ = 0;
    uint32_t size_ = 0;
};
