#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/uiimageloader.h"
#include "res/ResWriters.h"

namespace gui::test {

// A temporary resource directory holding an assets.zip that the test fills, made the resource directory
// for the fixture's lifetime, with the GUI image loader installed. The resource manager and the UI image
// cache start and end empty.
class UiAssets {
public:
    UiAssets();
    ~UiAssets();
    UiAssets(const UiAssets&) = delete;
    UiAssets& operator=(const UiAssets&) = delete;

    // Adds an archive entry; an id above 0 also enters the name in the id table, so that animation frames
    // can name the image.
    UiAssets& add(const std::string& name, const testres::Bytes& data, int64_t id = 0);
    // Writes assets.zip with the entries and the id table; false when that fails.
    bool write();

    // An RGBA PNG of one colour.
    static testres::Bytes solidPng(uint32_t width, uint32_t height, uint32_t argb);
    // A ".dt0" image of one colour without frames.
    static testres::Bytes solidDt0(int64_t id, uint32_t width, uint32_t height, uint32_t argb);
    // A ".dt1" animation whose frames each show the whole image imageId at (0, 0) for frameMs.
    static testres::Bytes framesDt1(int64_t id, int64_t imageId, int frames, int16_t frameMs, int16_t width,
                                    int16_t height);

    const testres::TempDir& dir() const { return dir_; }

private:
    testres::TempDir dir_;
    testres::ArchiveBuilder archive_;
    std::vector<testres::MapEntry> table_;
    UiImageLoader loader_;
    ImageLoader* previousLoader_;
};

}  // namespace gui::test
