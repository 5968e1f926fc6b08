// ".dt1" animations: loaded from the bytes (pieces bind the fixture's images by id), then played through
// an animation excerpt frame by frame, drawn plain, scaled and under view factors, and mirrored.
#include <cstddef>
#include <cstdint>

#include "ResourceFixture.h"
#include "engine_res/AnimExcerpt.h"
#include "engine_res/AnimObject.h"
#include "engine_util/CByteArrayInputStream.h"

namespace {

void playAnimation(const uint8_t* data, size_t size) {
    CByteArrayInputStream in(data, static_cast<int32_t>(size));
    AnimObject anim;
    anim.load(in, "fuzz.dt1");
    Graphic& graphic = fuzzing::queueingGraphic();
    static const float view[4] = {0.5f, 2.0f, 30, 40};
    for (int pass = 0; pass < 2; ++pass) {
        AnimExcerpt excerpt;
        excerpt.bindResource(&anim);
        for (int i = 0; i < anim.frameCount() && i < 32; ++i) {
            excerpt.setFrameIndex(i);
            excerpt.update();
            excerpt.draw(&graphic, 0, nullptr, 50, 60, 1, 1, 0);
            excerpt.draw(&graphic, 4, view, -30000, 30000, 3, 0.25f, 725);
        }
        excerpt.getAnimWidth();
        excerpt.getAnimHeight();
        fuzzing::dropQueuedDraws();
        anim.mirror();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::useResourceFixture();
    fuzzing::readInBothLayouts(playAnimation, data, size);
    return 0;
}
