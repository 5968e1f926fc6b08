#pragma once

#include "gui/font.h"

namespace gui::test {

// Every UTF-8 character is 10 wide; the height is 16. Draws by recording "text <s> at x,y".
class FixedFont : public Font {
public:
    static constexpr int kCharWidth = 10;
    static constexpr int kHeight = 16;

    int getWidth(const std::string& text) const override;
    int getHeight() const override { return kHeight; }
    void drawString(Graphics* graphics, const std::string& text, int x, int y, int unused) override;
    void setSize(int size) override { size_ = size; }
    int getSize() const override { return size_; }

private:
    int size_ = 14;
};

}  // namespace gui::test
