#include "support/gui/fake_image.h"

namespace gui::test {

FakeImage::FakeImage(std::string name, int width, int height)
    : name_(std::move(name)),
      width_(width),
      height_(height),
      area_(0, 0, static_cast<float>(width), static_cast<float>(height)) {}

void FakeImage::setSize(int width, int height) {
    area_.width = static_cast<float>(width);
    area_.height = static_cast<float>(height);
}

}  // namespace gui::test
