/*
 * Packs the measurements of a drawable into a fixed record, trying the image cast first and the
 * animation cast second. The record starts as zeros, so the slots a branch skips stay 0, and so
 * does the whole record for null or another type.
 */
#include "game/ExcerptRecord.h"

#include "engine_res/AnimExcerpt.h"
#include "engine_res/AnimObject.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_util/FloatToInt.h"

namespace {
// Keeps the low 16 bits and widens them with their sign, so 40000 comes out as -25536.
int32_t short16(int value) {
    return static_cast<int16_t>(value);
}
}  // namespace

ExcerptRecord excerptRecord(Excerpt* excerpt) {
    ExcerptRecord record{};
    if (auto* image = dynamic_cast<ImageExcerpt*>(excerpt)) {
        record[0] = short16(truncateToInt(image->getBoundsLeft()));
        record[1] = short16(truncateToInt(image->getBoundsTop()));
        record[2] = short16(image->getWidth());
        record[3] = short16(image->getHeight());
        record[6] = short16(image->frameIndex());
    } else if (auto* anim = dynamic_cast<AnimExcerpt*>(excerpt)) {
        record[0] = short16(truncateToInt(anim->getBoundsLeft()));
        record[1] = short16(truncateToInt(anim->getBoundsTop()));
        record[2] = short16(anim->getAnimWidth());
        record[3] = short16(anim->getHeight());
        record[4] = short16(anim->getAnimWidth());
        record[5] = short16(anim->getAnimHeight());
        AnimObject* object = anim->animation();
        // An animation excerpt without an animation object counts 0 frames.
        record[7] = short16(object ? object->frameCount() : 0);
    }
    return record;
}
