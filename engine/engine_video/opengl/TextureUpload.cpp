/*
 * Moves the pixels of texture records into GL and deletes GL names and records at a time when no
 * queued draw needs them. installGlTextureUploader remembers the calling thread as the GL thread,
 * and makeTexture refuses to work anywhere else. Deletions asked for on other threads are
 * collected in lists under one mutex and carried out by the renderer after its flush. A second
 * mutex, recordReadMutex, is held by the flush while it reads records, so other threads change
 * them between frames.
 */
#include "engine_video/opengl/TextureUpload.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <mutex>
#include <thread>
#include <vector>

#include "engine_util/PlatformServices.h"
#include "engine_video/opengl/GlErrors.h"
#include "engine_video/opengl/gles_graphics.h"

namespace {

constexpr const char* kSourceFile = "engine/engine_video/opengl/gles_graphics";
constexpr const char* kRecordSourceFile = "engine/engine_util/define";

struct UploadFormat {
    GLenum format;
    GLenum type;
    uint32_t bytesPerPixel;
};

UploadFormat formatOf(uint32_t pixelType) {
    switch (pixelType) {
        case GL_UNSIGNED_BYTE:
            return {GL_RGBA, GL_UNSIGNED_BYTE, 4};
        case kPixelRGB888:
            return {GL_RGB, GL_UNSIGNED_BYTE, 3};
        case GL_UNSIGNED_SHORT_4_4_4_4:
            return {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2};
        case GL_UNSIGNED_SHORT_5_6_5:
            return {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
        case GL_UNSIGNED_SHORT_5_5_5_1:
            return {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2};
        // A pixel type not listed here is handed to GL as it is and counted as 4 bytes per pixel.
        default:
            return {GL_RGBA, static_cast<GLenum>(pixelType), 4};
    }
}

// The identity of the GL thread and the work other threads have left for it, guarded by mutex.
// While known is false no thread counts as the GL thread.
struct GlThreadState {
    std::mutex mutex;
    std::thread::id glThread;
    bool known = false;
    std::vector<uint32_t> deferred;
    std::vector<TextureData*> deferredRecords;

    // At exit nothing draws any more: the records left are deleted without the uploader.
    ~GlThreadState() {
        setTextureUploader(nullptr);
        for (TextureData* record : deferredRecords) delete record;
    }
};

GlThreadState& glThreadState() {
    static GlThreadState state;
    return state;
}

GlTextureUploader& uploader() {
    static GlTextureUploader instance;
    return instance;
}

// The renderer enables texturing for each image batch itself, so an upload leaves it disabled and
// nothing bound.
void finishUpload() {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

}  // namespace

bool onGlThread() {
    GlThreadState& s = glThreadState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.known && s.glThread == std::this_thread::get_id();
}

void installGlTextureUploader() {
    {
        GlThreadState& s = glThreadState();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.glThread = std::this_thread::get_id();
        s.known = true;
    }
    setTextureUploader(&uploader());
}

void deleteDeferredTextureNames() {
    std::vector<uint32_t> names;
    {
        GlThreadState& s = glThreadState();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The list is taken out under the lock and worked through without it: deleteTextureName
        // calls onGlThread, which locks the same mutex and would deadlock here.
        names.swap(s.deferred);
    }
    for (uint32_t name : names) uploader().deleteTextureName(name);
}

std::mutex& recordReadMutex() {
    static std::mutex mutex;
    return mutex;
}

void deleteDeferredTextureRecords() {
    std::vector<TextureData*> records;
    {
        GlThreadState& s = glThreadState();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Swapped out for the same reason as the names: uploader calls made while a record is
        // deleted need this mutex.
        records.swap(s.deferredRecords);
    }
    for (TextureData* record : records) delete record;
}

int makeTexture(TextureData* record) {
    if (!record || !onGlThread()) return 0;
    const UploadFormat f = formatOf(record->pixelType);
    // Widened to 64 bits before multiplying, since 65536 x 65536 x 4 would wrap to 0 in 32 bits
    // and pass the length check.
    const uint64_t needed = uint64_t{record->textureWidth} * record->textureHeight * f.bytesPerPixel;
    const uint8_t* pixels = record->pixels();
    if (record->textureWidth == 0 || record->textureHeight == 0 || !pixels || record->length < needed) {
        platformLog("makeTexture: record %lld has %u bytes for %ux%u pixels\n",
                    static_cast<long long>(record->resourceId), record->length, record->textureWidth,
                    record->textureHeight);
        return 0;
    }
    glEnable(GL_TEXTURE_2D);
    if (reportGlError(kSourceFile, "makeTexture", __LINE__) != 0) return 0;
    // Rows are tightly packed. Three RGB888 pixels take 9 bytes, and with an alignment of 4 GL
    // would read 12 per row; rows of 4-byte pixels are multiples of 4 anyway.
    glPixelStorei(GL_UNPACK_ALIGNMENT, record->pixelType == GL_UNSIGNED_BYTE ? 4 : 1);

    GLuint name = 0;
    glGenTextures(1, &name);
    if (reportGlError(kSourceFile, "glGenTextures", __LINE__) != 0) {
        platformLog("glGenTexture faile");
        glDeleteTextures(1, &name);
        finishUpload();
        return 0;
    }
    glBindTexture(GL_TEXTURE_2D, name);
    if (reportGlError(kSourceFile, "glBindTexture", __LINE__) != 0) {
        glDeleteTextures(1, &name);
        finishUpload();
        return 0;
    }
    // The filter is fixed when the texture is made; a later setTextureLinearFilter does not change
    // it.
    const GLint filter = getTextureLinearFilter() ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.format), static_cast<GLsizei>(record->textureWidth),
                 static_cast<GLsizei>(record->textureHeight), 0, f.format, f.type, pixels);
    const bool ok = reportGlError(kSourceFile, "TexImage2D", __LINE__) == 0;
    if (ok) {
        record->colorTexture = name;
    } else {
        // colorTexture is left as it was, so a caller that tests it for 0 can try again.
        glDeleteTextures(1, &name);
        platformLog("~~~~~create !TexImage2D(bitmapData) failed-----------------------");
    }
    finishUpload();
    return ok ? 1 : 0;
}

// Writes into whichever texture is bound, so the caller binds the record's texture first, as
// renderImages does. The dirty mark is cleared even when nothing can be sent, which avoids a new
// attempt on every batch.
void TexSubImage2D(TextureData* record) {
    if (!record) return;
    record->dirty = 0;
    const uint8_t* pixels = record->pixels();
    const UploadFormat f = formatOf(record->pixelType);
    // Only the rows in use are sent: 41 rows of a 1024 wide RGBA atlas are 167,936 bytes instead
    // of 4 MB. Rows go out at full width because the source pixels are laid out at that width.
    const uint32_t rows =
        record->updateHeight < record->textureHeight ? record->updateHeight : record->textureHeight;
    const uint64_t needed = uint64_t{record->textureWidth} * rows * f.bytesPerPixel;
    if (!pixels || rows == 0 || record->length < needed) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, record->pixelType == GL_UNSIGNED_BYTE ? 4 : 1);
    const GLenum format = record->pixelType == GL_UNSIGNED_SHORT_5_6_5 ? GL_RGB : GL_RGBA;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(record->textureWidth),
                    static_cast<GLsizei>(rows), format, record->pixelType, pixels);
    reportGlError(kSourceFile, "TexSubImage2D", __LINE__);
}

bool GlTextureUploader::makeTexture(TextureData& record) {
    return ::makeTexture(&record) == 1;
}

bool GlTextureUploader::makeLevelTexture(TextureData& record, const TextureLevelChain& chain) {
    if (!onGlThread() || chain.levelCount < 1 || chain.levelCount > TextureLevelChain::kMaxLevels)
        return false;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    reportGlError(kSourceFile, "makeLevelTexture", __LINE__);
    bool ok = true;
    // Stops at the first level that fails. The half-filled texture is then deleted and the record
    // keeps its previous colorTexture.
    for (int i = 0; i < chain.levelCount && ok; ++i) {
        const TextureLevel& level = chain.levels[i];
        const auto w = static_cast<GLsizei>(level.width), h = static_cast<GLsizei>(level.height);
        if (chain.compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, i, chain.internalFormat, w, h, 0,
                                   static_cast<GLsizei>(level.size), level.data);
        } else {
            glTexImage2D(GL_TEXTURE_2D, i, static_cast<GLint>(chain.internalFormat), w, h, 0, chain.format,
                         chain.type, level.data);
        }
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            platformLog("texture level %d upload failed: OpenGL error 0x%04X\n", i, error);
            ok = false;
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!ok) {
        glDeleteTextures(1, &name);
        return false;
    }
    record.colorTexture = name;
    return true;
}

bool GlTextureUploader::hasCompressedFormat(uint32_t internalFormat) {
    GLint count = 0;
    // The count is asked for first because GL writes the whole list into the array without a size
    // check.
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
    if (count <= 0) return false;
    std::vector<GLint> formats(static_cast<size_t>(count));
    glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    for (GLint f : formats) {
        if (static_cast<uint32_t>(f) == internalFormat) return true;
    }
    return false;
}

GlTextureUploader::~GlTextureUploader() {
    // Another uploader may have been installed in the meantime; that one is left in place.
    if (getTextureUploader() == this) setTextureUploader(nullptr);
}

void GlTextureUploader::forgetRecord(const TextureData* record) {
    // The command queue belongs to the GL thread. On other threads deferRecordDeletion keeps the
    // record alive instead, so its queued draws stay valid.
    if (onGlThread()) dropQueuedDrawsOfRecord(record);
}

// True means the record now belongs to the deferred list and the caller must not delete it; false
// leaves the deletion to the caller. onGlThread has to be asked before the lock, because it takes
// the same mutex.
bool GlTextureUploader::deferRecordDeletion(TextureData* record) {
    if (onGlThread()) return false;
    GlThreadState& s = glThreadState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.known) return false;
    s.deferredRecords.push_back(record);
    return true;
}

// The GL thread skips the lock because its flush may already hold this mutex, which is not
// recursive. The matching unlock has to come from the same thread.
void GlTextureUploader::lockRecordChanges() {
    if (!onGlThread()) recordReadMutex().lock();
}

void GlTextureUploader::unlockRecordChanges() {
    if (!onGlThread()) recordReadMutex().unlock();
}

void GlTextureUploader::deleteTextureName(uint32_t name) {
    if (name == 0) return;
    // GL calls need the context, which is current on the GL thread, so the name waits in the list
    // for deleteDeferredTextureNames.
    if (!onGlThread()) {
        GlThreadState& s = glThreadState();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.deferred.push_back(name);
        return;
    }
    // Must come before the deletion: GL may give a freed name to a new texture, which a draw still
    // in the queue would then show.
    dropQueuedDrawsOfTexture(name);
    const GLuint glName = name;
    glDeleteTextures(1, &glName);
    reportGlError(kRecordSourceFile, "deleteTexture", __LINE__);
}
