/*
 * Reads big-endian data from memory through MemoryInputStream and adds the one little-endian read.
 */
#include "engine_util/CByteArrayInputStream.h"

#include "engine_util/BigEndian.h"

// A null pointer or a length below 1 gives an empty stream, so a negative length never becomes a
// huge unsigned size.
CByteArrayInputStream::CByteArrayInputStream(const void* data, int32_t length)
    : MemoryInputStream(data && length > 0 ? static_cast<const uint8_t*>(data) : nullptr,
                        data && length > 0 ? static_cast<uint32_t>(length) : 0,
                        {"CByteArrayInputStream::readShort", "CByteArrayInputStream::readInt",
                         "CByteArrayInputStream::readLong"}) {}

CByteArrayInputStream::~CByteArrayInputStream() = default;

// The bytes 34 12 give 0x1234. The bytes FF FF also give -1, so the result alone does not show a
// short read.
int16_t CByteArrayInputStream::readShortLE() {
    return be::shortLEOrMinusOne([this] { return read(); }, "CByteArrayInputStream::readShortLE");
}
