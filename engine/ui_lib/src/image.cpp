/*
 * Loads images through one shared ImageLoader, which is not owned here. ImageHold joins the
 * existing owners of an image managed by a shared_ptr and otherwise takes sole ownership.
 */
#include "gui/image.h"

#include "gui/exception.h"

namespace gui {

namespace {
ImageLoader* imageLoader = nullptr;
}  // namespace

std::unique_ptr<Image> Image::load(const std::string& name, bool flag) {
    if (imageLoader == nullptr)
        throw Exception("Trying to load an image but no image loader is set.", "?", "engine/ui_lib/src/image",
                        86);
    return imageLoader->load(name, flag);
}

void Image::setImageLoader(ImageLoader* loader) {
    imageLoader = loader;
}

ImageLoader* Image::getImageLoader() {
    return imageLoader;
}

ImageHold::ImageHold(Image* image) {
    if (image == nullptr) return;
    shared_ = image->weak_from_this().lock();
    if (!shared_) owned_.reset(image);
}

Image* ImageHold::release() {
    if (owned_) return owned_.release();
    if (!shared_) return nullptr;
    Image* image = shared_.get();
    // With a count above 1 other owners keep the image alive and its pointer is returned; at 1 the
    // reset destroys it, hence the null.
    const bool last = shared_.use_count() == 1;
    shared_.reset();
    return last ? nullptr : image;
}

void ImageHold::reset() {
    owned_.reset();
    shared_.reset();
}

}  // namespace gui
