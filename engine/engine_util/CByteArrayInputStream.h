#pragma once
// CInputStream over bytes already in memory; the bytes are not owned.

#include "engine_util/CInputStream.h"
#include "engine_util/MemoryRead.h"

class CByteArrayInputStream : public MemoryInputStream<CInputStream> {
public:
    CByteArrayInputStream(const void* data, int32_t length);
    ~CByteArrayInputStream() override;

    int16_t readShortLE() override;
    using CInputStream::readUTF;

    int32_t position() const { return static_cast<int32_t>(pos_); }
};
