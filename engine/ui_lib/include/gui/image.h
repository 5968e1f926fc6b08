#pragma once

#include <cstdint>
#include <string>

#include "gui/color.h"
#include "gui/rectangle.h"

class ResExcerpt;

namespace gui {

// A picture the GUI draws: an engine excerpt (image or animation) with a name, an area whose x and y
// offset the drawing position, and a tag that holds the flip code (0 none, 1 h, 2 v, 3 both).
class Image {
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
    virtual ResExcerpt* excerpt() = 0;
    virtual int sourceKind() const { return sourceKind_; }

protected:
    int sourceKind_ = NONE;
};

}  // namespace gui
