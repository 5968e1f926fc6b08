#include "engine_util/CByteArrayInputStream.h"

#include "engine_util/BigEndian.h"
#include "engine_util/MemoryRead.h"

CByteArrayInputStream::CByteArrayInputStream(const void* data, int32_t length)
    : data_(static_cast<const uint8_t*>(data)) {
    if (data_ && length > 0) {
        length_ = length;
        end_ = length;
    } else {
        data_ = nullptr;
    }
}

CByteArrayInputStream::~CByteArrayInputStream() = default;

int32_t CByteArrayInputStream::available() {
    return end_ - pos_;
}

void CByteArrayInputStream::close() {
    data_ = nullptr;
    length_ = 0;
    pos_ = 0;
    end_ = 0;
}

int CByteArrayInputStream::read() {
    if (!data_ || pos_ >= end_) return -1;
    return data_[pos_++];
}

int8_t CByteArrayInputStream::readByte() {
    return static_cast<int8_t>(read());
}

int16_t CByteArrayInputStream::readShort() {
    return be::shortOrZero([this] { return read(); }, "CByteArrayInputStream::readShort");
}

int16_t CByteArrayInputStream::readShortLE() {
    return be::shortLEOrMinusOne([this] { return read(); }, "CByteArrayInputStream::readShortLE");
}

int32_t CByteArrayInputStream::readInt() {
    return be::intOrZero([this] { return read(); }, "CByteArrayInputStream::readInt");
}

int64_t CByteArrayInputStream::readLong() {
    if (!data_) return -1;
    return be::longMasked([this] { return read(); }, "CByteArrayInputStream::readLong");
}

int32_t CByteArrayInputStream::read(void* buffer, int32_t length) {
    uint32_t pos = static_cast<uint32_t>(pos_);
    int32_t n = memoryBlockRead(data_, static_cast<uint32_t>(end_), pos, buffer, length);
    pos_ = static_cast<int32_t>(pos);
    return n;
}
