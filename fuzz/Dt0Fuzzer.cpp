// ".dt0" images: loaded from the bytes, then every frame of the table (and one past it) queued for
// drawing, mirrored and turned.
#include <cstddef>
#include <cstdint>

#include "ResourceFixture.h"
#include "engine_res/GameImage.h"
#include "engine_util/CByteArrayInputStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::useResourceFixture();
    CByteArrayInputStream in(data, static_cast<int32_t>(size));
    GameImage image;
    image.load(in, "fuzz.dt0");
    Graphic& graphic = fuzzing::queueingGraphic();
    for (int i = -1; i <= image.frameCount() && i < 64; ++i) {
        image.drawFrame(&graphic, i, nullptr, 4, 4, i % 2 ? 'h' : '~', i & 7, 20, 20, 20, 20, 1.5f, 0.5f,
                        static_cast<float>(i * 37), static_cast<float>(i * 11));
    }
    fuzzing::dropQueuedDraws();
    return 0;
}
