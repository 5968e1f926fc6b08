#pragma once
// A rectangle in texture pixels: an image frame, an excerpt piece or an atlas text.

#include <cstdint>

struct ImageRegion {
    float x = 0, y = 0, width = 0, height = 0;
    int32_t flag = 0;
};
