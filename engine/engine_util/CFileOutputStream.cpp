/*
 * Writes bytes to a C file and keeps a failure mark from the first failed write until the next
 * open. stdio buffers the data, so a write that returned success can still fail at close, and the
 * result of close has to be checked.
 */
#include "engine_util/CFileOutputStream.h"

CFileOutputStream::~CFileOutputStream() {
    close();
}

bool CFileOutputStream::open(const char* path) {
    close();
    // Cleared after close, so a failure on the previous file does not count against the new one.
    failed_ = false;
    if (!path) return false;
    file_ = std::fopen(path, "wb");
    return file_ != nullptr;
}

int CFileOutputStream::close() {
    if (!file_) return failed_ ? -1 : 0;
    // The error flag must be read before fclose, which ends the life of file_.
    bool bad = std::ferror(file_) != 0;
    bad |= std::fclose(file_) != 0;
    file_ = nullptr;
    if (bad) fail("closing the file failed");
    return failed_ ? -1 : 0;
}

int CFileOutputStream::write(int value) {
    if (!file_) return fail("write without an open file");
    if (std::fputc(value & 0xFF, file_) == EOF) return fail("write failed");
    return 1;
}

int CFileOutputStream::write(const void* buffer, int32_t offset, int32_t length) {
    if (length < 1) return 0;
    if (!file_) return fail("write without an open file");
    if (!buffer || offset < 0) return fail("block write from a null buffer or negative offset");
    const char* from = static_cast<const char*>(buffer) + offset;
    if (std::fwrite(from, 1, static_cast<size_t>(length), file_) != static_cast<size_t>(length)) {
        return fail("block write failed");
    }
    return length;
}
