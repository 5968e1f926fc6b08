#pragma once
// COutputStream to a file on disk.

#include <cstdio>

#include "engine_util/COutputStream.h"

class CFileOutputStream : public COutputStream {
public:
    CFileOutputStream() = default;
    ~CFileOutputStream() override;
    CFileOutputStream(const CFileOutputStream&) = delete;
    CFileOutputStream& operator=(const CFileOutputStream&) = delete;

    // Closes an open file and opens path for writing ("wb"). False for a null path or failure.
    bool open(const char* path) override;
    int close() override;
    int write(int value) override;
    using COutputStream::write;
    int write(const void* buffer, int32_t offset, int32_t length) override;

private:
    FILE* file_ = nullptr;
};
