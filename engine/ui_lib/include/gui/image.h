#pragma once
// GUI images: the abstract picture the widgets draw, the process-wide loader that makes them from file
// names, and the hold a widget keeps on an image it owns or shares. Game thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "gui/color.h"
#include "gui/rectangle.h"

class ResExcerpt;
struct ImageRegion;

namespace gui {

class ImageLoader;

// A picture the GUI draws: an engine excerpt (image or animation) with a name, an area whose x and y
// offset the drawing position, and a tag that holds the flip code (0 none, 1 h, 2 v, 3 both).
//
// An image is owned by one holder, or shared: once a std::shared_ptr manages it (the image cache's
// shared images), every holder that is handed the raw pointer takes a share of it instead of owning it,
// so that an image still drawn somewhere is never freed under it.
class Image : public std::enable_shared_from_this<Image> {
public:
    enum SourceKind { NONE = 0, IMAGE_EXCERPT = 1, ANIMATION_EXCERPT = 2 };

    virtual ~Image() = default;
    virtual void freeSource() = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual Color pixel(int x, int y) = 0;
    virtual void setPixel(int x, int y, const Color& color) = 0;
    virtual void prepare() = 0;
    virtual const std::string& name() const = 0;
    virtual void setTag(int64_t tag) = 0;
    virtual int tag() const = 0;
    virtual void setAlphaAll(int alpha) = 0;
    virtual void setPosition(int x, int y) {}
    virtual void setX(int x) = 0;
    virtual int x() const = 0;
    virtual void setY(int y) = 0;
    virtual int y() const = 0;
    virtual void setSize(int width, int height) = 0;
    virtual void setAreaWidth(int width) = 0;
    virtual void setAreaHeight(int height) = 0;
    virtual void setArea(const Rectangle& area) = 0;
    virtual Rectangle& area() = 0;
    // The sub-region of an image excerpt; other sources ignore it and report none.
    virtual void setRegion(const ImageRegion* region) = 0;
    virtual const ImageRegion* region() const = 0;
    virtual ResExcerpt* excerpt() = 0;
    virtual int sourceKind() const { return sourceKind_; }

    // Whether a std::shared_ptr manages the image.
    bool isShared() const { return !weak_from_this().expired(); }

    // A new image from the process-wide loader, or null. Raises gui::Exception when no loader is set.
    static std::unique_ptr<Image> load(const std::string& name, bool flag);
    // The loader is not owned; null removes it.
    static void setImageLoader(ImageLoader* loader);
    static ImageLoader* getImageLoader();

protected:
    int sourceKind_ = NONE;
};

// Makes images from file names.
class ImageLoader {
public:
    virtual ~ImageLoader() = default;
    virtual std::unique_ptr<Image> load(const std::string& name, bool flag) = 0;
    virtual int status() { return 0; }
};

// What a holder keeps of an image it was given: the image itself when nothing shares it, or a share of it
// when it is shared.
class ImageHold {
public:
    ImageHold() = default;
    // Shares an image that is shared, otherwise takes it over.
    explicit ImageHold(Image* image);
    ImageHold(ImageHold&&) noexcept = default;
    ImageHold& operator=(ImageHold&&) noexcept = default;

    Image* get() const { return owned_ ? owned_.get() : shared_.get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool isShare() const { return shared_ != nullptr; }
    // Gives the hold up without deleting what others may still use: an owned image goes back to the
    // caller, who owns it from then on; a share is dropped, and the image is returned only when others
    // still hold it (null when that share was the last and the image is gone).
    Image* release();
    // Drops the hold: an owned image is deleted, a share dropped.
    void reset();

private:
    std::unique_ptr<Image> owned_;
    std::shared_ptr<Image> shared_;
};

}  // namespace gui
