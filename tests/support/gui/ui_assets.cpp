/*
 * Gives GUI tests their own resource directory and image loader, and makes small images and
 * animations to put there. The constructor empties the shared caches and redirects the resource
 * path and the loader; the destructor takes this back. Entries gathered by add reach the disk only
 * through write, so a test adds, writes and then loads.
 */
#include "support/gui/ui_assets.h"

#include "engine_res/ResourceManager.h"
#include "engine_util/PlatformServices.h"
#include "gui/uiimagecache.h"
#include "res/AnimMapWriters.h"

namespace gui::test {

UiAssets::UiAssets() : previousLoader_(Image::getImageLoader()) {
    // Both are dropped before the path changes, so nothing loaded from the former directory is
    // served to the test.
    UiImageCache::destroy();
    ResourceManager::destroyInstance();
    setResourcesPathOverride(dir_.path().c_str());
    Image::setImageLoader(&loader_);
}

UiAssets::~UiAssets() {
    // The cache and the manager go first, while the fixture's loader and directory still exist.
    UiImageCache::destroy();
    ResourceManager::destroyInstance();
    Image::setImageLoader(previousLoader_);
    setResourcesPathOverride(nullptr);
}

UiAssets& UiAssets::add(const std::string& name, const testres::Bytes& data, int64_t id) {
    archive_.add(name, data);
    if (id > 0) table_.push_back({id, name, std::nullopt});
    return *this;
}

bool UiAssets::write() {
    // The id table goes into a copy, so write can be called again after further adds without a
    // second table entry in archive_.
    testres::ArchiveBuilder archive = archive_;
    archive.add("assets/resource_map", testres::makeResourceMap(table_));
    // A manager made before the archive existed would keep its empty id table.
    ResourceManager::destroyInstance();
    return archive.write(dir_.path() / "assets.zip");
}

testres::Bytes UiAssets::solidPng(uint32_t width, uint32_t height, uint32_t argb) {
    testres::PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.color = testres::PngColor::Rgba;
    // Reorders the packed value to red, green, blue, alpha: 0x80FF0000 becomes FF 00 00 80.
    const uint8_t px[4] = {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
    for (uint32_t i = 0; i < width * height; ++i) spec.pixels.insert(spec.pixels.end(), px, px + 4);
    return testres::makePng(spec);
}

testres::Bytes UiAssets::solidDt0(int64_t id, uint32_t width, uint32_t height, uint32_t argb) {
    return testres::makeDt0(id, {}, solidPng(width, height, argb));
}

testres::Bytes UiAssets::framesDt1(int64_t id, int64_t imageId, int frames, int16_t frameMs, int16_t width,
                                   int16_t height) {
    testres::Dt1Anim anim;
    anim.id = id;
    for (int i = 0; i < frames; ++i) {
        testres::ImageRecord piece;
        piece.imageId = imageId;
        piece.scaleX = piece.scaleY = 100;
        piece.scale = 100;
        testres::Dt1Frame frame;
        frame.scaleX = frame.scaleY = 100;
        frame.excerpts = {testres::imagePiece(piece)};
        frame.width = width;
        frame.height = height;
        frame.duration = frameMs;
        anim.frames.push_back(frame);
    }
    return testres::makeDt1(anim);
}

}  // namespace gui::test
