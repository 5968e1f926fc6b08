/*
 * Collects packet bytes in a zero-filled heap buffer. Each write first checks that the buffer
 * exists, then has reserve make room, and only then stores bytes and moves size_. size_ never
 * passes capacity_, which the subtraction in reserve relies on. Once the buffer is released, by
 * close or by a failed growth, further writes fail and reset does not bring it back.
 */
#include "engine_util/ByteBufferOutStream.h"

#include <cstring>

namespace {
constexpr uint32_t kStep = 1024;
}

ByteBufferOutStream::ByteBufferOutStream() {
    buffer_.reset(static_cast<uint8_t*>(std::calloc(kStep, 1)));
    if (buffer_) {
        capacity_ = kStep;
    } else {
        fail("no memory for the packet buffer");
    }
}

ByteBufferOutStream::~ByteBufferOutStream() {
    close();
}

void ByteBufferOutStream::close() {
    if (buffer_) std::memset(buffer_.get(), 0, capacity_);
    buffer_.reset();
    capacity_ = 0;
    size_ = 0;
}

bool ByteBufferOutStream::reserve(uint32_t extra) {
    if (capacity_ - size_ >= extra) return true;
    // Computed in 64 bits so that size_ + extra cannot wrap. With capacity 1024, size 1000 and
    // extra 100, need is 1100, one step is added and the buffer grows to 2048.
    uint64_t need = static_cast<uint64_t>(size_) + extra;
    // Grown in whole steps of 1024 until the bytes fit.
    uint64_t steps = (need - capacity_ + kStep - 1) / kStep;
    uint64_t grown = capacity_ + steps * kStep;
    if (grown > UINT32_MAX) {
        fail("packet buffer would pass 4 GiB");
        return false;
    }
    auto* p = static_cast<uint8_t*>(std::realloc(buffer_.get(), static_cast<size_t>(grown)));
    if (!p) {
        // A failed realloc leaves the old block allocated, so close still has to free it.
        close();
        fail("packet buffer cannot grow; buffer dropped");
        return false;
    }
    (void)buffer_.release();
    // realloc has already dealt with the old block, so the pointer had to be released first; a
    // plain reset would free it a second time.
    buffer_.reset(p);
    // realloc leaves the added bytes undefined; this keeps the unused part zero.
    std::memset(p + capacity_, 0, static_cast<size_t>(grown - capacity_));
    capacity_ = static_cast<uint32_t>(grown);
    return true;
}

int ByteBufferOutStream::write(int value) {
    if (!buffer_) return fail("write after the buffer was released");
    if (!reserve(1)) return -1;
    buffer_.get()[size_++] = static_cast<uint8_t>(value & 0xFF);
    return 1;
}

int ByteBufferOutStream::write(const void* buffer, int32_t length) {
    // An empty write succeeds before the other checks, even with a null source or a released
    // buffer.
    if (length == 0) return 0;
    if (length < 0 || !buffer) return fail("block write of a negative length or null source refused");
    if (!buffer_) return fail("write after the buffer was released");
    if (!reserve(static_cast<uint32_t>(length))) return -1;
    std::memcpy(buffer_.get() + size_, buffer, static_cast<size_t>(length));
    size_ += static_cast<uint32_t>(length);
    return length;
}

// Reserves room for the whole number first, so it is stored completely or not at all. The value -2
// with 2 bytes gives FF FE.
int ByteBufferOutStream::putBigEndian(uint64_t value, int bytes) {
    if (!buffer_) return fail("write after the buffer was released");
    if (!reserve(static_cast<uint32_t>(bytes))) return -1;
    uint8_t* p = buffer_.get() + size_;
    for (int i = bytes - 1; i >= 0; --i) *p++ = static_cast<uint8_t>(value >> (8 * i));
    size_ += static_cast<uint32_t>(bytes);
    return bytes;
}

int ByteBufferOutStream::writeShort(int value) {
    return putBigEndian(static_cast<uint64_t>(value), 2);
}

int ByteBufferOutStream::writeInt(int32_t value) {
    return putBigEndian(static_cast<uint32_t>(value), 4);
}

int ByteBufferOutStream::writeLong(int64_t value) {
    return putBigEndian(static_cast<uint64_t>(value), 8);
}

void ByteBufferOutStream::reset() {
    size_ = 0;
    // A released buffer stays released: the stream keeps its failed mark.
    if (!buffer_) return;
    std::memset(buffer_.get(), 0, capacity_);
    failed_ = false;
}
