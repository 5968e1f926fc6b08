// ".dt2" maps: loaded from the bytes (image records bind the fixture's images by id), then their
// elements collected and the map drawn for views near the origin, across the map and far out, and
// block tests made over the grid.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "ResourceFixture.h"
#include "engine_res/Map.h"
#include "engine_util/CByteArrayInputStream.h"

namespace {

void drawMap(const uint8_t* data, size_t size) {
    CByteArrayInputStream in(data, static_cast<int32_t>(size));
    Map map;
    map.load(in, nullptr);
    Graphic& graphic = fuzzing::queueingGraphic();
    struct View {
        int x, y, width, height;
    };
    const View views[] = {{0, 0, 480, 320},
                          {map.width() / 2, map.height() / 2, 480, 320},
                          {-40'000'000, -30'000'000, 80'000'000, 60'000'000},
                          {INT_MAX - 100, INT_MIN + 100, INT_MAX, INT_MAX}};
    for (const View& v : views) {
        map.collectVisibleElements(v.x, v.y, v.width, v.height);
        map.draw(&graphic, 7, 9, v.x, v.y, v.width, v.height);
        fuzzing::dropQueuedDraws();
    }
    for (int i = 0; i < 16; ++i) map.isBlocked(i * 37 - 100, i * 53 - 100);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::useResourceFixture();
    fuzzing::readInBothLayouts(drawMap, data, size);
    return 0;
}
