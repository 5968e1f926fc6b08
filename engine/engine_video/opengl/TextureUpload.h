// GL side of texture records: uploads, re-uploads of changed pixels and deletion of GL names.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine_util/TextureData.h"

// Creates the GL texture of a bitmap record (texture width x height in its pixel type) and stores its
// name as the record's colour texture. Returns 1 on success, 0 on failure. Game thread only.
int makeTexture(TextureData* record);

// Uploads rows 0 .. update height of a changed record (the text atlas) and clears its dirty mark.
void TexSubImage2D(TextureData* record);

// The renderer's implementation of the record's upload interface; InitGraphics installs it.
class GlTextureUploader : public TextureUploader {
public:
    ~GlTextureUploader() override;
    bool makeTexture(TextureData& record) override;
    bool makeLevelTexture(TextureData& record, const TextureLevelChain& chain) override;
    bool hasCompressedFormat(uint32_t internalFormat) override;
    // Queued draws of a texture that is deleted mid-frame are dropped, so the flush never reads a
    // record that its owner is about to free. A call from another thread is deferred to the next flush.
    void deleteTextureName(uint32_t name) override;
    // On the GL thread: drops the queued draws of a record that is being destroyed.
    void forgetRecord(const TextureData* record) override;
    // Off the GL thread a record may still be drawn by the frame in progress: it is kept until the
    // flush has drawn it and deleted then.
    bool deferRecordDeletion(TextureData* record) override;
    // Off the GL thread: waits for a flush in progress and holds the next one off.
    void lockRecordChanges() override;
    void unlockRecordChanges() override;
};

// Installs the uploader and takes the calling thread as the GL thread.
void installGlTextureUploader();
// True on the thread that owns the GL context.
bool onGlThread();
// Deletes names whose deletion was asked for on other threads (called by the flush).
void deleteDeferredTextureNames();
// Held by the flush while it reads records; other threads change records under it.
std::mutex& recordReadMutex();
// Deletes records whose deletion was asked for on other threads (called after the flush).
void deleteDeferredTextureRecords();
