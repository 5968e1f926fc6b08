#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_res/ImageRegion.h"
#include "gui/image.h"
#include "gui/uiimage.h"

namespace gui::test {

// A GUI image of a fixed size over an optional engine excerpt that it does not own; the tag, area and a
// region are stored as given.
class FakeImage : public UiImage {
public:
    FakeImage(std::string name, int width, int height);

    int width() const override { return width_; }
    int height() const override { return height_; }
    void setRegion(const ImageRegion* region) override;
    const ImageRegion* region() const override { return region_ ? &*region_ : nullptr; }
    ResExcerpt* excerpt() override { return excerpt_; }
    // The engine excerpt the image stands for (not owned).
    void setExcerpt(ResExcerpt* excerpt) { excerpt_ = excerpt; }
    void setSourceKind(int kind) { sourceKind_ = kind; }

private:
    int width_;
    int height_;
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
// animations (counted images of kind 1 and 2, of the size set, without excerpt), unless listed as
// missing.
class FakeImageLoader : public ImageLoader {
public:
    std::unique_ptr<Image> load(const std::string& name, bool flag) override;

    std::vector<std::string> asked;
    std::vector<std::string> missing;
    int deaths = 0;  // of the images it made
    int width = 8;   // of the images it makes
    int height = 8;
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
