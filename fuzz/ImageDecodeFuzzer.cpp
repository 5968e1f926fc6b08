// PNG, JPEG and legacy PVR bytes, as an image received at run time: decoded into a texture record and
// made into a texture through the GL-less uploader (a PVR chain in a compressed format takes the
// software decoder), then queued for drawing.
#include <cstddef>
#include <cstdint>

#include "ResourceFixture.h"
#include "engine_res/GameImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::useResourceFixture();
    GameImage image("fuzz", data, static_cast<int32_t>(size), 7);
    image.draw(&fuzzing::queueingGraphic(), nullptr, 0, 0, 0, 0, 10, 10, 10, 10, 1, 1, 0, 0);
    fuzzing::dropQueuedDraws();
    return 0;
}
