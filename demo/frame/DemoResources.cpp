/*
 * Builds PNG images and big-endian animation and map records in memory and passes them to the
 * engine's loaders. The constructor registers the images under fixed ids, which the records then
 * name, and binds two excerpts to the one loaded animation. A step that fails its check leaves
 * ready_ false, and draw then does nothing. The destructor takes things down from user to used:
 * excerpts, map, animation, and last the resource manager.
 */
#include "DemoResources.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "DemoPng.h"
#include "engine_res/AnimExcerpt.h"
#include "engine_res/AnimObject.h"
#include "engine_res/Map.h"
#include "engine_res/ResourceManager.h"
#include "engine_util/CByteArrayInputStream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Big-endian writer of the file records.
struct Writer {
    Bytes data;
    // Keeps the low 8 bits and returns the writer, so the wider calls are chains of this one:
    // i16(400) gives 01 90 and i16(-1) gives FF FF.
    Writer& u8(int v) {
        data.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Writer& i16(int v) { return u8(v >> 8).u8(v); }
    Writer& i32(int32_t v) { return i16(v >> 16).i16(v); }
    Writer& i64(int64_t v) { return i32(static_cast<int32_t>(v >> 32)).i32(static_cast<int32_t>(v)); }
};

constexpr int kTile = 16;
// Image ids: four tile colours, then the two animation frames.
constexpr int64_t kFirstImage = 0x7d000001;
// Must stay clear of the six image ids, which run from kFirstImage to kFirstImage + 5.
constexpr int64_t kAnimId = 0x7d000100;

// A 16 x 16 PNG; pattern 0 is solid, 1 a ring, 2 a cross.
Bytes makePng(uint8_t r, uint8_t g, uint8_t b, int pattern) {
    std::vector<uint8_t> pixels(kTile * kTile * 4);
    for (int y = 0; y < kTile; ++y) {
        for (int x = 0; x < kTile; ++x) {
            // Doubled coordinates put the centre between pixels 7 and 8 without fractions, so dx
            // takes the odd numbers from -15 to 15. The ring's limits 60 and 200 are then squared
            // radii of about 3.9 and 7.1 pixels, and the cross covers columns and rows 6 to 9.
            const int dx = 2 * x - 15, dy = 2 * y - 15, d = dx * dx + dy * dy;
            bool on = true;
            if (pattern == 1) on = d >= 60 && d <= 200;
            if (pattern == 2) on = std::abs(dx) <= 3 || std::abs(dy) <= 3;
            uint8_t* p = &pixels[(y * kTile + x) * 4];
            p[0] = on ? r : 0;
            p[1] = on ? g : 0;
            p[2] = on ? b : 0;
            p[3] = on ? 255 : 0;
        }
    }
    return encodeRgbaPng(kTile, kTile, pixels);
}

// An image piece at (x, y): the wide record of version 3, or the narrow one of version 0.
void imageRecord(Writer& w, int64_t image, int x, int y, bool wide) {
    w.i16(x).i16(y).i64(image).i16(-1).u8(0).u8(0).u8(0).u8(0);
    if (wide) {
        w.i16(100).i16(100).u8(0).u8(0).i16(0).u8(1).u8(1);
    } else {
        w.u8(10).i16(0);
    }
}

// The frames show images 4 and 5 of the set, the ring and the cross. The count 2 in the header has
// to match the loop, and the constructor tests frameCount() against it.
Bytes animationFile() {
    Writer w;
    w.i64(1).i64(kAnimId).u8(3).i16(2);
    for (int frame = 0; frame < 2; ++frame) {
        w.i16(0).i16(100).i16(100).i16(1).u8(1);
        imageRecord(w, kFirstImage + 4 + frame, 0, 0, true);
        w.i16(kTile).i16(kTile).i16(400).i16(0).i16(0);
    }
    w.i16(0).i16(100).i16(100);
    return w.data;
}

// A 2 x 2 ground of the four tile colours.
Bytes mapFile() {
    Writer w;
    w.i64(0).u8(kTile).u8(kTile).i16(2).i16(2).i16(0).i16(0).i16(0).i16(0).i16(0).u8(kTile).u8(kTile);
    for (int cell = 0; cell < 4; ++cell) {
        w.u8(0).u8(1).u8(0).u8(1);
        // Cells run row by row: cell 3 is column 1, row 1, so its image lands at (16, 16).
        imageRecord(w, kFirstImage + cell, (cell % 2) * kTile, (cell / 2) * kTile, false);
        w.u8(1);  // no animated tile
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int cell = 0; cell < 4; ++cell) w.u8(1);
    }
    for (int i = 0; i < 4 + 2 + 2; ++i) w.i32(0);  // lists, two values, elements, handles
    return w.data;
}

// The result of a load is judged later, by the constructor, through frameCount() and complete().
template <typename T>
std::unique_ptr<T> load(const Bytes& bytes) {
    CByteArrayInputStream in(bytes.data(), static_cast<int32_t>(bytes.size()));
    auto object = std::make_unique<T>();
    object->load(in, nullptr);
    return object;
}

}  // namespace

DemoResources::DemoResources() {
    struct Colour {
        uint8_t r, g, b;
        int pattern;
    };
    const Colour colours[] = {{230, 90, 60, 0},  {90, 200, 90, 0},   {70, 120, 230, 0},
                              {230, 210, 90, 0}, {250, 240, 120, 1}, {120, 230, 240, 2}};
    ResourceManager* manager = ResourceManager::getInstance();
    for (int i = 0; i < 6; ++i) {
        const Bytes png = makePng(colours[i].r, colours[i].g, colours[i].b, colours[i].pattern);
        if (png.empty() ||
            !manager->createImageFromData(kFirstImage + i, png.data(), static_cast<int32_t>(png.size()))) {
            return;
        }
    }
    anim_ = load<AnimObject>(animationFile());
    map_ = load<Map>(mapFile());
    if (anim_->frameCount() != 2 || !map_->complete()) return;
    running_ = std::make_unique<AnimExcerpt>();
    running_->bindResource(anim_.get());
    running_->setFrameIndex(0);
    second_ = std::make_unique<AnimExcerpt>();
    second_->bindResource(anim_.get());
    // Stays on frame 1, since draw() updates running_ alone.
    second_->setFrameIndex(1);
    ready_ = true;
}

DemoResources::~DemoResources() {
    running_.reset();
    second_.reset();
    map_.reset();
    anim_.reset();
    // The images go while the GL context is still there.
    ResourceManager::destroyInstance();
}

void DemoResources::draw(Graphic& graphic, float x, float y) {
    if (!ready_) return;
    // For x = 440 and y = 244 the map fills 32 x 32 pixels from there; the animation row starts at
    // y = 282, 6 below the map, with second_ at x = 460.
    map_->draw(&graphic, static_cast<int>(x), static_cast<int>(y), 0, 0, 2 * kTile, 2 * kTile);
    running_->update();
    running_->draw(&graphic, 0, nullptr, x, y + 2 * kTile + 6, 1, 1, 0);
    second_->draw(&graphic, 0, nullptr, x + kTile + 4, y + 2 * kTile + 6, 1, 1, 0);
}
