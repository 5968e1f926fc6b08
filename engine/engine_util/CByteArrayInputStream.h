#pragma once
// CInputStream over bytes already in memory; the bytes are not owned.

#include "engine_util/CInputStream.h"

class CByteArrayInputStream : public CInputStream {
public:
    CByteArrayInputStream(const void* data, int32_t length);
    ~CByteArrayInputStream() override;

    int32_t available() override;
    void close() override;
    int read() override;
    int8_t readByte() override;
    int16_t readShort() override;
    int16_t readShortLE() override;
    int32_t readInt() override;
    int64_t readLong() override;
    int32_t read(void* buffer, int32_t length) override;
    using CInputStream::readUTF;

    int32_t position() const { return pos_; }

private:
    const uint8_t* data_ = nullptr;
    int32_t length_ = 0;
    int32_t pos_ = 0;
    int32_t end_ = 0;
};
