#pragma once
// Reads shared by the in-memory input streams.

#include <cstdint>
#include <cstring>

#include "engine_util/BigEndian.h"

// Copies min(length, end - pos) bytes from data + pos and advances pos. -1 for a null buffer, a
// negative length, no data or a position at the end; 0 for length 0.
inline int32_t memoryBlockRead(const uint8_t* data, uint32_t end, uint32_t& pos, void* buffer,
                               int32_t length) {
    if (!buffer || length < 0 || !data || pos >= end) return -1;
    uint32_t n = end - pos;
    if (static_cast<uint32_t>(length) < n) n = static_cast<uint32_t>(length);
    std::memcpy(buffer, data + pos, n);
    pos += n;
    return static_cast<int32_t>(n);
}

// Names the log lines of a short read give, per read.
struct MemoryReadNames {
    const char* readShort;
    const char* readInt;
    const char* readLong;
};

// The reads of a stream over bytes in memory (not owned), for the packet and the asset stream
// interfaces alike. A number missing bytes at the end reads as 0 (a long as its bytes masked to 8
// bits) and leaves a log line.
template <class Interface>
class MemoryInputStream : public Interface {
public:
    int32_t available() override {
        const uint32_t left = pos_ < end_ ? end_ - pos_ : 0;
        return left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
    }
    void close() override {
        data_ = nullptr;
        end_ = 0;
        pos_ = 0;
    }
    int read() override {
        if (!data_ || pos_ >= end_) return -1;
        return data_[pos_++];
    }
    int8_t readByte() override { return static_cast<int8_t>(read()); }
    int16_t readShort() override {
        return be::shortOrZero([this] { return read(); }, names_.readShort);
    }
    int32_t readInt() override {
        return be::intOrZero([this] { return read(); }, names_.readInt);
    }
    int64_t readLong() override {
        if (!data_) return -1;
        return be::longMasked([this] { return read(); }, names_.readLong);
    }
    int32_t read(void* buffer, int32_t length) override {
        return memoryBlockRead(data_, end_, pos_, buffer, length);
    }

protected:
    MemoryInputStream(const uint8_t* data, uint32_t end, const MemoryReadNames& names)
        : data_(data), end_(end), names_(names) {}

    const uint8_t* data_;
    uint32_t end_;
    uint32_t pos_ = 0;

private:
    MemoryReadNames names_;
};
