/*
 * Gives GUI tests images without pixel data, and a loader that picks the image kind from the name
 * alone.
 */
#include "support/gui/fake_image.h"

namespace gui::test {

FakeImage::FakeImage(std::string name, int width, int height)
    : UiImage(nullptr, std::move(name), false), width_(width), height_(height) {
    setArea(Rectangle(0, 0, static_cast<float>(width), static_cast<float>(height)));
}

void FakeImage::setRegion(const ImageRegion* region) {
    if (region == nullptr) {
        region_.reset();
    } else {
        // Keeps a copy, so the caller's region need not outlive the call.
        region_ = *region;
    }
}

std::unique_ptr<Image> FakeImageLoader::load(const std::string& name, bool flag) {
    // Recorded first, so refused names are listed too.
    asked.push_back(name);
    for (const std::string& m : missing) {
        if (name == m) return nullptr;
    }
    int kind = Image::NONE;
    if (name.find(".dt0") != std::string::npos) kind = Image::IMAGE_EXCERPT;
    // A name holding both marks ends up as an animation.
    if (name.find(".dt1") != std::string::npos) kind = Image::ANIMATION_EXCERPT;
    if (kind == Image::NONE) return nullptr;
    // Each image keeps a pointer to deaths, so the loader must outlive its images.
    auto image = std::make_unique<CountedImage>(name, &deaths, width, height);
    image->setSourceKind(kind);
    return image;
}

}  // namespace gui::test
