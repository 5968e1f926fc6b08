/*
 * Breaks numbers into single bytes and hands each to the stream's own write, so a subclass that
 * supplies write and writeText gets the rest.
 */
#include "engine_util/BigEndianWriter.h"

#include "engine_util/BigEndian.h"
#include "engine_util/PlatformServices.h"

BigEndianWriter::~BigEndianWriter() = default;

// The constant -1 lets a write log, mark the stream and report failure in one return statement.
int BigEndianWriter::fail(const char* what) {
    platformLog("%s: %s\n", streamName_, what);
    failed_ = true;
    return -1;
}

int BigEndianWriter::writeByte(int value) {
    return write(value);
}

int BigEndianWriter::writeShort(int value) {
    return be::putBigEndian(static_cast<uint64_t>(value), 2, [this](int b) { return write(b); });
}

// writeInt(258) puts 00 00 01 02. A failure part way leaves the bytes already written in the
// stream.
int BigEndianWriter::writeInt(int32_t value) {
    return be::putBigEndian(static_cast<uint32_t>(value), 4, [this](int b) { return write(b); });
}

int BigEndianWriter::writeLong(int64_t value) {
    return be::putBigEndian(static_cast<uint64_t>(value), 8, [this](int b) { return write(b); });
}

int BigEndianWriter::writeUTF(const char* text, int32_t length) {
    return be::putUtf(
        text, length, [this](const char* why) { return fail(why); }, [this](int n) { return writeShort(n); },
        [this](const char* t, int32_t n) { return writeText(t, n); });
}
