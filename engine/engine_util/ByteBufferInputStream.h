#pragma once
// InputStream over a received packet body; the bytes are not owned.

#include "engine_util/InputStream.h"

class ByteBufferInputStream : public InputStream {
public:
    ByteBufferInputStream(const void* data, uint32_t size);
    ~ByteBufferInputStream() override;

    int32_t available() override;
    void close() override;
    int read() override;
    int8_t readByte() override;
    int16_t readShort() override;
    int32_t readInt() override;
    int64_t readLong() override;
    int32_t read(void* buffer, int32_t length) override;
    bool readUTF(std::string& text) override;

    uint32_t position() const { return pos_; }

private:
    const uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t pos_ = 0;
};
