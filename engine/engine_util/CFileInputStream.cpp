/*
 * Reads numbers and blocks from a C file. Multi-byte reads ask available first, so a request
 * larger than the rest of the file is turned down without moving the position. available returns
 * -1 for a closed file, and the same test then also keeps a null file_ away from fread.
 */
#include "engine_util/CFileInputStream.h"

#include <climits>

#include "engine_util/BigEndian.h"

CFileInputStream::~CFileInputStream() {
    close();
}

bool CFileInputStream::open(const char* path) {
    close();
    if (!path) return false;
    file_ = std::fopen(path, "rb");
    return file_ != nullptr;
}

// Measures the rest by seeking to the end and back, so the position is unchanged on success. Rests
// above INT32_MAX are reported as INT32_MAX.
int32_t CFileInputStream::available() {
    if (!file_) return -1;
    long here = std::ftell(file_);
    if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(file_);
    if (std::fseek(file_, here, SEEK_SET) != 0 || end < 0) return -1;
    long left = end - here;
    if (left < 0) return 0;
    return left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
}

void CFileInputStream::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

int CFileInputStream::read() {
    if (!file_) return -1;
    int c = std::fgetc(file_);
    return c == EOF ? -1 : c;
}

int8_t CFileInputStream::readByte() {
    int c = read();
    // Bytes from 128 up turn negative, 200 becoming -56; a byte FF therefore looks the same as the
    // end of the file.
    return static_cast<int8_t>(c < 0 ? -1 : c);
}

// Fills the start of scratch_, which holds 4 bytes, so count must not exceed 4. The next call
// overwrites it.
bool CFileInputStream::readScratch(int count) {
    if (available() < count) {
        be::logShortRead("CFileInputStream");
        return false;
    }
    return std::fread(scratch_, 1, static_cast<size_t>(count), file_) == static_cast<size_t>(count);
}

int16_t CFileInputStream::readShort() {
    if (!readScratch(2)) return -1;
    return static_cast<int16_t>(be::load16(scratch_));
}

int16_t CFileInputStream::readShortLE() {
    if (!readScratch(2)) return -1;
    return static_cast<int16_t>(static_cast<uint16_t>(scratch_[1] << 8 | scratch_[0]));
}

int32_t CFileInputStream::readInt() {
    if (!readScratch(4)) return -1;
    return static_cast<int32_t>(be::load32(scratch_));
}

int64_t CFileInputStream::readLong() {
    if (available() < 8) {
        be::logShortRead("CFileInputStream::readLong");
        return -1;
    }
    // Eight bytes are known to remain, so the masking of missing bytes in longMasked matters only
    // if the file fails during the read.
    return be::longMasked([this] { return read(); });
}

int32_t CFileInputStream::read(void* buffer, int32_t length) {
    if (!buffer || length < 1 || available() < length) return -1;
    if (std::fread(buffer, 1, static_cast<size_t>(length), file_) != static_cast<size_t>(length)) return -1;
    return length;
}
