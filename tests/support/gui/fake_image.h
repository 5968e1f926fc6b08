#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_res/ImageRegion.h"
#include "gui/image.h"

namespace gui::test {

// A GUI image over an optional engine excerpt: a name, a size and an area, the tag and a region stored as
// given.
class FakeImage : public Image {
public:
    FakeImage(std::string name, int width, int height);

    void freeSource() override {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    Color pixel(int x, int y) override { return Color(); }
    void setPixel(int x, int y, const Color& color) override {}
    void prepare() override {}
    const std::string& name() const override { return name_; }
    void setTag(int64_t tag) override { tag_ = tag; }
    int tag() const override { return static_cast<int>(tag_); }
    void setAlphaAll(int alpha) override {}
    void setX(int x) override { area_.x = static_cast<float>(x); }
    int x() const override { return static_cast<int>(area_.x); }
    void setY(int y) override { area_.y = static_cast<float>(y); }
    int y() const override { return static_cast<int>(area_.y); }
    void setSize(int width, int height) override;
    void setAreaWidth(int width) override { area_.width = static_cast<float>(width); }
    void setAreaHeight(int height) override { area_.height = static_cast<float>(height); }
    void setArea(const Rectangle& area) override { area_ = area; }
    Rectangle& area() override { return area_; }
    void setRegion(const ImageRegion* region) override;
    const ImageRegion* region() const override { return region_ ? &*region_ : nullptr; }
    ResExcerpt* excerpt() override { return excerpt_; }
    // The engine excerpt the image stands for (not owned).
    void setExcerpt(ResExcerpt* excerpt) { excerpt_ = excerpt; }
    void setSourceKind(int kind) { sourceKind_ = kind; }

private:
    std::string name_;
    int width_;
    int height_;
    Rectangle area_;
    int64_t tag_ = 0;
    ResExcerpt* excerpt_ = nullptr;
    std::optional<ImageRegion> region_;
};

// A fake image that counts its destruction in *deaths.
class CountedImage : public FakeImage {
public:
    CountedImage(const std::string& name, int* deaths, int width = 8, int height = 8)
        : FakeImage(name, width, height), deaths_(deaths) {}
    ~CountedImage() override { ++*deaths_; }

private:
    int* deaths_;
};

// An image loader that records the names asked for. Names holding ".dt0" load as still images, ".dt1" as
// animations (counted images of kind 1 and 2, 8 x 8, without excerpt), unless listed as missing.
class FakeImageLoader : public ImageLoader {
public:
    std::unique_ptr<Image> load(const std::string& name, bool flag) override;

    std::vector<std::string> asked;
    std::vector<std::string> missing;
    int deaths = 0;  // of the images it made
};

// Installs a loader as the process-wide one for its lifetime.
class ScopedImageLoader {
public:
    explicit ScopedImageLoader(ImageLoader* loader) : previous_(Image::getImageLoader()) {
        Image::setImageLoader(loader);
    }
    ~ScopedImageLoader() { Image::setImageLoader(previous_); }
    ScopedImageLoader(const ScopedImageLoader&) = delete;
    ScopedImageLoader& operator=(const ScopedImageLoader&) = delete;

private:
    ImageLoader* previous_;
};

}  // namespace gui::test
