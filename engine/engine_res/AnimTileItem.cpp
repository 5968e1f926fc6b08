/*
 * Steps an image through frames 0 to 7 by the clock, one frame per update at most, and stores the
 * step interval after the image's own record.
 */
#include "engine_res/AnimTileItem.h"

#include "engine_res/ResourceManager.h"
#include "engine_util/CInputStream.h"
#include "engine_util/COutputStream.h"
#include "engine_util/Clock.h"

void AnimTileItem::readTile(CInputStream& in) {
    in.read();
    read(in, nullptr);
    interval_ = uint16_t(in.readShort());
}

void AnimTileItem::write(COutputStream& out) {
    ImageExcerpt::write(out);
    out.writeShort(interval_);
}

int AnimTileItem::update() {
    if (ResourceManager::getInstance()->getImageById(imageId_) == nullptr) return 0;
    const uint32_t now = getTickCount();
    // With the default interval, 15 elapsed ticks still wait and 16 step.
    if (uint32_t(now - uint32_t(lastStep_)) <= interval_) return -1;
    int next = frameIndex_ + 1;
    const bool wrapped = next > 7;
    if (wrapped) next = 0;
    frameIndex_ = int16_t(next);
    lastStep_ = now;
    return wrapped ? 0 : -1;
}
