#include "engine_util/ByteBufferInputStream.h"

#include <cstring>

#include "engine_util/PlatformServices.h"

InputStream::~InputStream() = default;

ByteBufferInputStream::ByteBufferInputStream(const void* data, uint32_t size)
    : MemoryInputStream(static_cast<const uint8_t*>(data), data ? size : 0,
                        {"ByteBufferInputStream::readShort", "ByteBufferInputStream::readInt",
                         "ByteBufferInputStream::readLong"}) {}

ByteBufferInputStream::~ByteBufferInputStream() {
    close();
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
