/*
 * Measures and rasterises texts with one shared font. Both functions hold g_mutex for their whole
 * run, because the pixel size is state of that font and another thread could change it between
 * setting, wrapping and drawing. Both wrap through wrapOf, so lines break by the same rule.
 */
#include "platform/TextRenderer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "engine_video/opengl/SystemFont.h"

namespace {

std::mutex g_mutex;

// The font, opened on first use (caller holds g_mutex); null when none can be opened.
SystemFont* font() {
    static std::unique_ptr<SystemFont> f;
    static bool tried = false;
    if (!tried) {
        // Set before opening, so a failure is remembered and later calls get null without trying
        // again.
        tried = true;
        f = SystemFont::open();
    }
    return f.get();
}

int clampSize(float size) {
    // Rounds to whole pixels, halves away from zero: 16.5 becomes 17, and 0.3 is raised from 0 to
    // 1.
    const long s = std::lround(size);
    return static_cast<int>(std::clamp<long>(s, 1, SystemFont::kMaxPixelSize));
}

// No wrap: wider than any text (the font's wrap takes finite widths only).
double wrapOf(float width) {
    return width > 0 ? width : 1e9;
}

}  // namespace

TextSize measureText(const std::string& text, float fontSize, float wrapWidth) {
    std::lock_guard<std::mutex> lock(g_mutex);
    SystemFont* f = font();
    if (!f || text.empty() || !f->setPixelSize(clampSize(fontSize))) return {};
    const std::vector<std::string_view> lines = f->wrap(text, wrapOf(wrapWidth));
    double widest = 0;
    for (std::string_view line : lines) widest = std::max(widest, f->lineWidth(line));
    return {static_cast<float>(std::ceil(widest)), static_cast<float>(lines.size() * f->lineHeight())};
}

TextBitmap rasterizeText(const std::string& text, int pixelSize, uint32_t argb, int wrapPixels) {
    std::lock_guard<std::mutex> lock(g_mutex);
    TextBitmap out;
    SystemFont* f = font();
    if (!f || text.empty() || !f->setPixelSize(std::clamp(pixelSize, 1, SystemFont::kMaxPixelSize))) return out;
    const double wrap = wrapOf(static_cast<float>(wrapPixels));
    const std::vector<std::string_view> lines = f->wrap(text, wrap);
    double widest = 0;
    for (std::string_view line : lines) widest = std::max(widest, f->lineWidth(line));
    out.width = std::max(1, static_cast<int>(std::ceil(widest)));
    out.height = std::max(1, static_cast<int>(lines.size()) * f->lineHeight());
    constexpr int kMaxSide = 4096;
    // A text too large on either side gives an empty bitmap, before any pixels are allocated.
    if (out.width > kMaxSide || out.height > kMaxSide) return {};
    out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    f->draw(text, 0, 0, wrap, argb, {out.rgba.data(), out.width, out.height, out.width * 4});
    return out;
}
