#include "engine_util/OutputStream.h"

#include "engine_util/BigEndian.h"
#include "engine_util/PlatformServices.h"

OutputStream::~OutputStream() = default;

int OutputStream::fail(const char* what) {
    platformLog("OutputStream: %s\n", what);
    failed_ = true;
    return -1;
}

int OutputStream::writeByte(int value) {
    return write(value);
}

int OutputStream::writeShort(int value) {
    return be::putBigEndian(static_cast<uint64_t>(value), 2, [this](int b) { return write(b); });
}

int OutputStream::writeInt(int32_t value) {
    return be::putBigEndian(static_cast<uint32_t>(value), 4, [this](int b) { return write(b); });
}

int OutputStream::writeLong(int64_t value) {
    return be::putBigEndian(static_cast<uint64_t>(value), 8, [this](int b) { return write(b); });
}

int OutputStream::writeUTF(const char* text, int32_t length) {
    return be::putUtf(
        text, length, [this](const char* why) { return fail(why); }, [this](int n) { return writeShort(n); },
        [this](const char* t, int32_t n) { return write(t, n); });
}
