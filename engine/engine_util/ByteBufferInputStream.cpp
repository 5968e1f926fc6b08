#include "engine_util/ByteBufferInputStream.h"

#include <climits>
#include <cstring>

#include "engine_util/BigEndian.h"
#include "engine_util/MemoryRead.h"
#include "engine_util/PlatformServices.h"

InputStream::~InputStream() = default;

ByteBufferInputStream::ByteBufferInputStream(const void* data, uint32_t size)
    : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

ByteBufferInputStream::~ByteBufferInputStream() {
    close();
}

int32_t ByteBufferInputStream::available() {
    uint32_t left = pos_ < size_ ? size_ - pos_ : 0;
    return left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
}

void ByteBufferInputStream::close() {
    data_ = nullptr;
    size_ = 0;
    pos_ = 0;
}

int ByteBufferInputStream::read() {
    if (!data_ || pos_ >= size_) return -1;
    return data_[pos_++];
}

int8_t ByteBufferInputStream::readByte() {
    return static_cast<int8_t>(read());
}

int16_t ByteBufferInputStream::readShort() {
    return be::shortOrZero([this] { return read(); }, "ByteBufferInputStream::readShort");
}

int32_t ByteBufferInputStream::readInt() {
    return be::intOrZero([this] { return read(); }, "ByteBufferInputStream::readInt");
}

int64_t ByteBufferInputStream::readLong() {
    if (!data_) return -1;
    return be::longMasked([this] { return read(); }, "ByteBufferInputStream::readLong");
}

int32_t ByteBufferInputStream::read(void* buffer, int32_t length) {
    return memoryBlockRead(data_, size_, pos_, buffer, length);
}

bool ByteBufferInputStream::readUTF(std::string& text) {
    if (available() < 2) {
        platformLog("ByteBufferInputStream::readUTF: no length at the end of the packet\n");
        return false;
    }
    int32_t length = static_cast<uint16_t>(readShort());
    if (available() < length) {
        platformLog("ByteBufferInputStream::readUTF: declared length %d, %d bytes left\n", length,
                    available());
        return false;
    }
    // Pieces of at most 1024 bytes, each cut at its first NUL; the stream passes every whole piece.
    // The length was checked against the bytes there, so every piece is complete.
    const char* from = reinterpret_cast<const char*>(data_ + pos_);
    for (int32_t done = 0; done < length; done += 1024) {
        size_t n = static_cast<size_t>(length - done < 1024 ? length - done : 1024);
        const char* piece = from + done;
        const void* nul = std::memchr(piece, 0, n);
        text.append(piece, nul ? static_cast<size_t>(static_cast<const char*>(nul) - piece) : n);
    }
    pos_ += static_cast<uint32_t>(length);
    return true;
}
