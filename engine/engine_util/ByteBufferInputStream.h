#pragma once
// InputStream over a received packet body; the bytes are not owned.

#include "engine_util/InputStream.h"
#include "engine_util/MemoryRead.h"

class ByteBufferInputStream : public MemoryInputStream<InputStream> {
public:
    ByteBufferInputStream(const void* data, uint32_t size);
    ~ByteBufferInputStream() override;

    bool readUTF(std::string& text) override;

    uint32_t position() const { return pos_; }
};
