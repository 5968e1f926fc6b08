#include "gui/uiimagefont.h"

#include "engine_video/opengl/SystemFont.h"
#include "gui/graphics.h"

namespace gui {

UiImagefont::UiImagefont(const std::string& fontName) {}

int UiImagefont::getStringIndexAt(const std::string& text, int x) const {
    int sum = 0;
    for (size_t i = 0; i < text.size();) {
        // Characters split as the system font reads them: a malformed sequence is one byte.
        size_t next = i;
        nextUtf8Char(text, next);
        sum += getWidth(text.substr(i, next - i));
        if (sum >= x) return static_cast<int>(i);
        i = next;
    }
    return static_cast<int>(text.size());
}

void UiImagefont::drawString(Graphics* graphics, const std::string& text, int x, int y, int unused) {
    // A graphics whose drawText hands text back to its font would come straight back here.
    if (graphics == nullptr || drawing_) return;
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(drawing_);
    graphics->setColor(graphics->getColor());
    graphics->drawText(text, x, y, nullptr, Graphics::LEFT);
}

}  // namespace gui
