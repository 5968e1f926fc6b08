#include "DemoScene.h"

#include <cmath>
#include <cstring>

#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/TextureUpload.h"

namespace {

// An RGBA 8888 record, premultiplied, of size x size pixels from a pixel function.
template <typename Fill>
std::unique_ptr<TextureData> makeSprite(uint32_t size, Fill fill) {
    auto record = std::make_unique<TextureData>();
    const uint32_t bytes = size * size * 4;
    auto pixels = std::make_unique<uint8_t[]>(bytes);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            uint8_t* p = &pixels[(y * size + x) * 4];
            float r, g, b, a;
            fill(x, y, r, g, b, a);
            p[0] = static_cast<uint8_t>(r * a * 255);
            p[1] = static_cast<uint8_t>(g * a * 255);
            p[2] = static_cast<uint8_t>(b * a * 255);
            p[3] = static_cast<uint8_t>(a * 255);
        }
    }
    record->setPixels(std::move(pixels), bytes);
    record->imageWidth = record->textureWidth = size;
    record->imageHeight = record->textureHeight = size;
    record->pixelType = kPixelRGBA8888;
    record->hasAlpha = 1;
    record->color = packColor(255, 255, 255, 255, kPixelRGBA8888);
    record->centerX = record->centerY = size / 2.0f;
    if (makeTexture(record.get()) != 1) return nullptr;
    record->uploaded = 1;
    freeTexturePixels(*record);
    return record;
}

// A rounded tile with four coloured quarters and an arrow pointing up, so flips and turns show.
void spritePixel(uint32_t x, uint32_t y, float& r, float& g, float& b, float& a) {
    const float cx = x - 31.5f, cy = y - 31.5f;
    const float corner = std::fmax(std::fabs(cx) - 22, 0) * std::fmax(std::fabs(cx) - 22, 0) +
                         std::fmax(std::fabs(cy) - 22, 0) * std::fmax(std::fabs(cy) - 22, 0);
    a = corner < 100 ? 1.0f : 0.0f;
    const bool left = cx < 0, top = cy < 0;
    r = top ? 0.95f : (left ? 0.15f : 0.95f);
    g = top ? (left ? 0.25f : 0.8f) : (left ? 0.55f : 0.95f);
    b = top ? (left ? 0.2f : 0.15f) : (left ? 0.95f : 0.95f);
    // Arrow: a triangle above a stem, in dark ink.
    const bool head = y >= 8 && y < 28 && std::fabs(cx) < (y - 8) * 0.7f;
    const bool stem = y >= 28 && y < 54 && std::fabs(cx) < 5;
    if (head || stem) r = g = b = 0.08f;
}

// A soft round glow, white in the middle.
void glowPixel(uint32_t x, uint32_t y, float& r, float& g, float& b, float& a) {
    const float dx = x - 31.5f, dy = y - 31.5f;
    const float d = std::sqrt(dx * dx + dy * dy) / 32.0f;
    a = d >= 1 ? 0.0f : (1 - d) * (1 - d);
    r = 1.0f;
    g = 0.85f;
    b = 0.5f;
}

}  // namespace

DemoScene::DemoScene(EGLWindow& window)
    : window_(window),
      gui_(*window.getGraphic(), window.getWidth(), window.getHeight(),
           gui::Rectangle(10, 326, static_cast<float>(window.getWidth() - 20), 104)) {
    sprite_ = makeSprite(64, spritePixel);
    glow_ = makeSprite(64, glowPixel);
}

DemoScene::~DemoScene() {
    if (sprite_) destroyTextureData(*sprite_);
    if (glow_) destroyTextureData(*glow_);
}

void DemoScene::render() {
    Graphic& g = *window_.getGraphic();
    const float w = window_.getWidth(), h = window_.getHeight();
    g.setClip(0, 0, w, h);

    // Background: bands from deep blue to violet.
    for (int i = 0; i < 32; ++i) {
        const uint32_t red = 20 + i * 2, green = 24 + i, blue = 70 + i * 3;
        g.setColor(0xFF000000 | red << 16 | green << 8 | blue);
        g.fillRect(0, h * i / 32, w, h / 32 + 1);
    }

    // Title bar with an outline.
    g.setColor(0xFF1E2A44);
    g.fillRect(10, 10, w - 20, 28);
    g.setColor(0xFFE8C060);
    g.drawRect(10, 10, w - 20, 28);

    // A burst of lines in changing colours (one batch).
    for (int i = 0; i < 24; ++i) {
        const float angle = i * 3.14159265f / 12;
        const uint32_t shade = static_cast<uint32_t>(128 + 127 * std::sin(angle));
        g.setColor(0xFF000000 | shade << 16 | (255 - shade) << 8 | 0xC0);
        g.drawLine(60, 100, 60 + 44 * std::cos(angle), 100 + 44 * std::sin(angle));
    }

    // Sprites: plain, mirrored, flipped, both, turned, scaled, turned about a pivot.
    TextureData* s = sprite_.get();
    g.drawImage(s, nullptr, nullptr, 0, 0, 0, 0, 120, 60, 120, 60, 0.75f, 0.75f, 0, 0);
    g.drawImage(s, nullptr, nullptr, 0, 0, 'h', 0, 180, 60, 180, 60, 0.75f, 0.75f, 0, 0);
    g.drawImage(s, nullptr, nullptr, 0, 0, 'v', 0, 240, 60, 240, 60, 0.75f, 0.75f, 0, 0);
    g.drawImage(s, nullptr, nullptr, 0, 0, '~', 0, 300, 60, 300, 60, 0.75f, 0.75f, 0, 0);
    g.drawImage(s, nullptr, nullptr, 0, 0, 0, 0, 360, 60, 360, 60, 0.75f, 0.75f, 30, 0);
    g.drawImage(s, nullptr, nullptr, 0, 0, 0, 0, 420, 60, 420, 60, 0.5f, 0.5f, -45, 0);

    // The six blend kinds of a glow over a striped panel.
    g.setColor(0xFF303848);
    g.fillRect(10, 150, w - 20, 80);
    for (int i = 0; i < 6; ++i) {
        g.setColor(i % 2 ? 0xFF2F8F6F : 0xFF8F3F2F);
        g.fillRect(20 + i * 75.0f, 160, 60, 60);
    }
    for (int kind = 0; kind < 6; ++kind) {
        g.drawImage(glow_.get(), nullptr, nullptr, 0, 0, 0, kind, 18 + kind * 75.0f, 158, 18 + kind * 75.0f,
                    158, 1, 1, 0, 0);
    }

    // Clipping: a large turned sprite seen through a window, then the clip restored.
    g.saveClip();
    g.clipRect(20, 245, 200, 64);
    g.setColor(0xFF101820);
    g.fillRect(0, 0, w, h);
    g.drawImage(s, nullptr, nullptr, 0, 0, 0, 0, 60, 220, 60, 220, 2.0f, 2.0f, 20, 0);
    g.restoreClip();
    g.setColor(0xFFE8C060);
    g.drawRect(19, 244, 202, 66);

    // A sprite turned about its top-left corner by the second angle, and a source region.
    g.drawImage(s, nullptr, nullptr, 260, 250, 0, 5, 260, 250, 260, 250, 0.75f, 0.75f, 0, 60);
    const SourceRect quarter{32, 32, 32, 32};
    g.drawImage(s, &quarter, nullptr, 0, 0, 0, 0, 380, 250, 380, 250, 1.5f, 1.5f, 0, 0);

    // A 2 x 2 tile map, and below it the running animation and its second frame.
    resources_.draw(g, 440, 244);

    // System-font text: a line of Chinese in the title bar, a line of Latin text with a shadow.
    g.setFontSize(18);
    g.drawString("系统字体：中文文本演示", 0, 0xFFF4E8C8, nullptr, 18, 14);
    g.drawShaderString("System font: Latin text", 0, 0xFFFFFFFF, 0xFF101018, nullptr, 130, 118, 0, 2, 2);

    // Below: a window of the GUI toolkit.
    gui_.draw();
}
