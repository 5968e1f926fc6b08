/*
 * Turns a resource stream or encoded bytes into one texture record plus a table of frame
 * rectangles, and draws the image or parts of it. load and the constructors fill the record, then
 * try makeTexture, which refuses while a group loads or on the loader thread. The pixels then wait
 * in the record until drawRegion, the single path for draw, drawFrame and region drawing, tries
 * again. A failed upload drops the record, after which the sizes are 0 and drawing does nothing.
 */
#include "engine_res/GameImage.h"

#include <cstring>

#include "engine_res/ImageDecoder.h"
#include "engine_res/LoaderFlag.h"
#include "engine_res/TexturePVR.h"
#include "engine_util/CInputStream.h"
#include "engine_util/COutputStream.h"
#include "engine_util/PlatformServices.h"
#include "engine_util/QD_AllocManager.h"
#include "engine_video/opengl/Graphic.h"

GameImage::GameImage() = default;

GameImage::GameImage(const std::string& name, std::unique_ptr<TextureData> record)
    : record_(std::move(record)) {
    setName(name);
    makeTexture();
}

GameImage::GameImage(const std::string& name, const uint8_t* bytes, int32_t length, int64_t id) {
    setName(name);
    id_ = id;
    // Null bytes or a length of 0 or less leave no record. makeTexture then returns false, and
    // only the name and id are set.
    if (bytes != nullptr && length > 0) record_ = decodeTextureImage(bytes, uint32_t(length));
    if (record_) record_->resourceId = id;
    makeTexture();
}

GameImage::~GameImage() {
    dropRecord();
}

// The texture data must be destroyed while the record still exists, so the reset comes second. The
// id and the frame table stay.
void GameImage::dropRecord() {
    if (record_) destroyTextureData(*record_);
    record_.reset();
    textureMade_ = false;
}

int GameImage::width() const {
    // The size is cut to 16 bits, so a record 65537 wide would report 1.
    return record_ ? uint16_t(record_->imageWidth) : 0;
}
int GameImage::height() const {
    return record_ ? uint16_t(record_->imageHeight) : 0;
}

void GameImage::load(CInputStream& in, const char* name) {
    if (name != nullptr) setName(name);
    // The old texture and frames go before anything is read, so a reload that fails leaves an
    // empty image and not a mix of old and new.
    dropRecord();
    frames_.clear();
    id_ = in.readLong();
    int16_t count = in.readShort();
    // A negative count means no table; a count beyond the bytes there is cut to the whole records left.
    if (count > 0) {
        // A table record is five shorts, 10 bytes. With count 5 and 25 bytes left, two records are
        // read and the last 5 bytes go to readImageData.
        int32_t whole = in.available() / 10;
        int n = whole < 0 ? 0 : (count < whole ? count : whole);
        frames_.reserve(n);
        for (int i = 0; i < n; ++i) {
            // The first short of each record is not kept, but it must be read to keep the next
            // four aligned.
            in.readShort();
            ImageRegion r;
            r.x = uint16_t(in.readShort());
            r.y = uint16_t(in.readShort());
            r.width = uint16_t(in.readShort());
            r.height = uint16_t(in.readShort());
            frames_.push_back(r);
        }
    }
    readImageData(in);
}

void GameImage::readImageData(CInputStream& in) {
    int32_t size = in.available();
    if (size <= 0) return;
    QD_AllocManager& scratch = QD_AllocManager::getInstance();
    // One byte more than the data is taken so that a zero can follow it.
    auto* buffer = static_cast<uint8_t*>(scratch.alloc(size_t(size) + 1));
    if (buffer == nullptr) {
        platformLog("GameImage load data failed!!!readImageData buff is null resid = %lld", (long long)id_);
        return;
    }
    buffer[size] = 0;
    // A short read is not decoded; the image then has no record.
    if (in.read(buffer, size) == size) {
        record_ = decodeTextureImage(buffer, uint32_t(size));
        if (record_) {
            record_->resourceId = id_;
            // On the loader thread this returns at once, and the first draw after the group has
            // loaded makes the texture.
            makeTexture();
        }
    }
    // The read and decode failures above also come through here, so the scratch buffer is given
    // back in each case.
    scratch.free(&buffer);
}

void GameImage::save(COutputStream* out) {
    if (out != nullptr && record_) out->writeLong(id_);
}

bool GameImage::makeTexture() {
    // These tests come before any upload, so a refused call changes nothing and can be repeated
    // later.
    if (!record_ || isLoaderLoading() || onLoaderThread()) return false;
    bool made = false;
    if (!record_->uploaded && record_->pixels() != nullptr) {
        TextureUploader* uploader = getTextureUploader();
        bool ok = false;
        // PVR records have their own upload and do not need the uploader; other records fail here
        // while there is none.
        if (record_->pvrData) {
            ok = CCTexturePVR::getInstance().makeTexture(*record_);
        } else if (uploader != nullptr) {
            ok = uploader->makeTexture(*record_);
        }
        if (!ok) {
            if (uploader == nullptr) return false;  // nothing to upload with yet: keep the pixels
            // The upload itself failed, so the record goes and later draws do not try again.
            // Callers must test record_ after this call.
            dropRecord();
            return false;
        }
        // The pixels are freed once uploaded, except for a dirty record, which keeps them.
        if (!record_->dirty) freeTexturePixels(*record_);
        record_->uploaded = 1;
        made = true;
    }
    // This also runs when the texture was there already; the result is then false although
    // textureMade_ is true.
    updateTextureMemory(*record_);
    textureMade_ = record_->uploaded != 0;
    return made;
}

const ImageRegion* GameImage::getFrame(int index) const {
    if (index < 0 || index >= int(frames_.size())) return nullptr;
    return &frames_[index];
}

bool GameImage::hasAlphaTexture() const {
    return record_ && record_->alphaTexture != 0 && record_->hasAlpha;
}

void GameImage::draw(Graphic* graphic, const float* view, int pivotX, int pivotY, int flip, int blendKind,
                     float x, float y, float anchorX, float anchorY, float scaleX, float scaleY, float angle,
                     float secondAngle) {
    drawRegion(graphic, nullptr, view, pivotX, pivotY, flip, blendKind, x, y, anchorX, anchorY, scaleX,
               scaleY, angle, secondAngle);
}

void GameImage::drawRegion(Graphic* graphic, const ImageRegion* region, const float* view, int pivotX,
                           int pivotY, int flip, int blendKind, float x, float y, float anchorX,
                           float anchorY, float scaleX, float scaleY, float angle, float secondAngle) {
    if (graphic == nullptr || !record_) return;
    if (!record_->uploaded) {
        makeTexture();
        // record_ is tested again because a failed makeTexture drops it.
        if (!record_ || !record_->uploaded) return;
    }
    SourceRect source;
    if (region != nullptr) source = SourceRect{region->x, region->y, region->width, region->height};
    graphic->drawImage(record_.get(), region != nullptr ? &source : nullptr, view, pivotX, pivotY, flip,
                       blendKind, x, y, anchorX, anchorY, scaleX, scaleY, angle, secondAngle);
}

void GameImage::drawFrame(Graphic* graphic, int index, const float* view, int pivotX, int pivotY, int flip,
                          int blendKind, float x, float y, float anchorX, float anchorY, float scaleX,
                          float scaleY, float angle, float secondAngle) {
    drawRegion(graphic, getFrame(index), view, pivotX, pivotY, flip, blendKind, x, y, anchorX, anchorY,
               scaleX, scaleY, angle, secondAngle);
}
