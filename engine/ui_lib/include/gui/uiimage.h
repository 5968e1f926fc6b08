#pragma once
// The GUI image of this system: an engine excerpt (an image excerpt over a ".dt0" image or an animation
// excerpt over a ".dt1" animation) with a name, a drawing area and a flip tag. Game thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "gui/image.h"

class ResExcerpt;

namespace gui {

class UiImage : public Image {
public:
    // The source kind is 2 for an animation excerpt, 1 for an image excerpt, else 0; the area is (0, 0,
    // width, height). owns: the image deletes the excerpt with itself.
    UiImage(ResExcerpt* excerpt, std::string name, bool owns);
    UiImage(std::unique_ptr<ResExcerpt> excerpt, std::string name);
    ~UiImage() override;
    UiImage(const UiImage&) = delete;
    UiImage& operator=(const UiImage&) = delete;

    // Deletes an owned excerpt; one it does not own is only forgotten.
    void freeSource() override;
    // The excerpt's size times its scale (an animation: its first frame times its scaled size), truncated.
    int width() const override;
    int height() const override;
    Color pixel(int x, int y) override { return Color(); }
    void setPixel(int x, int y, const Color& color) override {}
    void prepare() override {}
    const std::string& name() const override { return name_; }
    void setTag(int64_t tag) override { tag_ = tag; }
    int tag() const override { return static_cast<int>(tag_); }
    // Pixels cannot be read or written, so this changes nothing.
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
    const ImageRegion* region() const override;
    ResExcerpt* excerpt() override { return excerpt_; }

    bool ownsExcerpt() const { return owns_; }

private:
    std::pair<int, int> scaledSize() const;

    ResExcerpt* excerpt_;
    bool owns_;
    std::string name_;
    Rectangle area_;
    int64_t tag_ = 0;
};

}  // namespace gui
