// The resource set-up of the resource harnesses: a private temporary directory with an asset archive of
// small images (ids 1 to 4: plain 8 x 8 images, 100: a 4 x 4 image with two frames), installed as the
// resource and Documents directories, and a texture uploader that hands out names without a GL. Made on
// first use and removed when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>

class Graphic;

namespace fuzzing {

inline constexpr int64_t kFramedImage = 100;

// Makes the fixture once; later calls do nothing.
void useResourceFixture();

// A drawing facade without a window: draws queue render commands, which dropQueuedDraws throws away
// (nothing is drawn without a GL).
Graphic& queueingGraphic();
void dropQueuedDraws();

// Calls read with the current file layout and then with the legacy one.
void readInBothLayouts(void (*read)(const uint8_t* data, size_t size), const uint8_t* data, size_t size);

}  // namespace fuzzing
