#include "engine_util/COutputStream.h"

#include "engine_util/BigEndian.h"
#include "engine_util/PlatformServices.h"

COutputStream::~COutputStream() = default;

int COutputStream::fail(const char* what) {
    platformLog("COutputStream: %s\n", what);
    failed_ = true;
    return -1;
}

int COutputStream::writeByte(int value) {
    return write(value);
}

int COutputStream::writeShort(int value) {
    return be::putBigEndian(static_cast<uint64_t>(value), 2, [this](int b) { return write(b); });
}

int COutputStream::writeInt(int32_t value) {
    return be::putBigEndian(static_cast<uint32_t>(value), 4, [this](int b) { return write(b); });
}

int COutputStream::writeLong(int64_t value) {
    return be::putBigEndian(static_cast<uint64_t>(value), 8, [this](int b) { return write(b); });
}

int COutputStream::writeUTF(const char* text, int32_t length) {
    return be::putUtf(
        text, length, [this](const char* why) { return fail(why); }, [this](int n) { return writeShort(n); },
        [this](const char* t, int32_t n) { return write(t, 0, n); });
}
