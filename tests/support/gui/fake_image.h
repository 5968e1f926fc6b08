#pragma once

#include <string>

#include "gui/image.h"

namespace gui::test {

// A GUI image over an optional engine excerpt: a name, a size and an area, the tag stored as given.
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
    ResExcerpt* excerpt() override { return excerpt_; }
    // The engine excerpt the image stands for (not owned).
    void setExcerpt(ResExcerpt* excerpt) { excerpt_ = excerpt; }

private:
    std::string name_;
    int width_;
    int height_;
    Rectangle area_;
    int64_t tag_ = 0;
    ResExcerpt* excerpt_ = nullptr;
};

}  // namespace gui::test
