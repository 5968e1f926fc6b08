#pragma once
// CInputStream over a file on disk.

#include <cstdio>

#include "engine_util/CInputStream.h"

class CFileInputStream : public CInputStream {
public:
    CFileInputStream() = default;
    ~CFileInputStream() override;
    CFileInputStream(const CFileInputStream&) = delete;
    CFileInputStream& operator=(const CFileInputStream&) = delete;

    // Opens the file for reading ("rb"), closing one that is open. False for a null path or failure.
    bool open(const char* path);

    int32_t available() override;
    void close() override;
    int read() override;
    int8_t readByte() override;
    int16_t readShort() override;
    int16_t readShortLE() override;
    int32_t readInt() override;
    int64_t readLong() override;
    int32_t read(void* buffer, int32_t length) override;

private:
    bool readScratch(int count);

    FILE* file_ = nullptr;
    uint8_t scratch_[4] = {};
};
