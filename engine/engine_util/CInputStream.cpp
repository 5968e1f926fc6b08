/*
 * Reads length-prefixed texts for all input streams through their virtual reads. A null result
 * still leaves the length consumed if it was there.
 */
#include "engine_util/CInputStream.h"

#include "engine_util/PlatformServices.h"
#include "engine_util/QD_AllocManager.h"

CInputStream::~CInputStream() = default;

char* CInputStream::readUTF() {
    if (available() < 2) {
        platformLog("readUTF: no length at the end of the data\n");
        return nullptr;
    }
    // Taken as unsigned: the bytes FF F0 mean 65520, not -16.
    int32_t length = static_cast<uint16_t>(readShort());
    if (available() < length) {
        platformLog("readUTF: declared length %d past the end of the data\n", length);
        return nullptr;
    }
    QD_AllocManager& scratch = QD_AllocManager::getInstance();
    char* text = static_cast<char*>(scratch.alloc(static_cast<size_t>(length) + 1));
    if (!text) return nullptr;
    // An empty text skips the block read, since a stream may answer -1 to a length of 0, as
    // CFileInputStream does.
    if (length > 0 && read(text, length) != length) {
        platformLog("readUTF: short read of %d bytes\n", length);
        scratch.free(&text);
        return nullptr;
    }
    text[length] = '\0';
    return text;
}
