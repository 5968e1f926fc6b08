#include "DemoGui.h"

#include <cstdint>
#include <optional>
#include <string>

#include "DemoPng.h"
#include "engine_res/GameImage.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_res/ResourceManager.h"
#include "engine_video/opengl/Graphic.h"
#include "gui/guitext.h"
#include "gui/uiimage.h"
#include "gui/uiimagecache.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kPanelImage = 0x7d000201;
constexpr int64_t kIconImage = 0x7d000202;
constexpr int64_t kCoinImage = 0x7d000203;
// The text-table entry that names the coin for "#7".
constexpr int kCoinEntry = 7;

// A size x size RGBA picture from pixel(x, y, rgba).
template <typename Pixel>
Bytes picture(int size, Pixel pixel) {
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) pixel(x, y, &pixels[(size_t(y) * size + x) * 4]);
    return encodeRgbaPng(size, size, pixels);
}

void set(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

// 32 x 32 panel: a light frame with rounded corners around a dark centre with a faint grid, so that the
// tiled centre shows.
void panelPixel(int x, int y, uint8_t* p) {
    const int dx = std::min(x, 31 - x), dy = std::min(y, 31 - y);
    if (dx < 3 && dy < 3 && (3 - dx) * (3 - dx) + (3 - dy) * (3 - dy) > 9) return set(p, 0, 0, 0, 0);
    if (dx < 2 || dy < 2) return set(p, 232, 192, 96);
    if (dx < 8 || dy < 8) return set(p, 70, 56, 110);
    const bool line = x == 8 || y == 8;
    set(p, line ? 44 : 34, line ? 40 : 30, line ? 74 : 58);
}

// 16 x 16 icon: a green tick on a pale disc.
void iconPixel(int x, int y, uint8_t* p) {
    const int cx = 2 * x - 15, cy = 2 * y - 15;
    if (cx * cx + cy * cy > 225) return set(p, 0, 0, 0, 0);
    const bool tick = (y >= 8 && y <= 11 && std::abs(x - (y - 3)) <= 1) ||
                      (y >= 4 && y <= 11 && std::abs(x - (15 - y)) <= 1);
    if (tick) return set(p, 40, 160, 60);
    set(p, 236, 236, 220);
}

// 16 x 16 coin.
void coinPixel(int x, int y, uint8_t* p) {
    const int cx = 2 * x - 15, cy = 2 * y - 15, d = cx * cx + cy * cy;
    if (d > 225) return set(p, 0, 0, 0, 0);
    set(p, 250, d < 100 ? 220 : 180, 60);
}

// A GUI image over an image made from the PNG bytes under the id; null when that fails.
gui::Image* makeImage(int64_t id, const Bytes& png, const char* name) {
    ResourceManager* manager = ResourceManager::getInstance();
    if (png.empty() || !manager->createImageFromData(id, png.data(), static_cast<int32_t>(png.size())))
        return nullptr;
    auto excerpt = std::make_unique<ImageExcerpt>();
    excerpt->bindResource(manager->getImageById(id));
    return new gui::UiImage(std::move(excerpt), name);
}

}  // namespace

DemoGui::DemoGui(Graphic& graphic, int frameWidth, int frameHeight, gui::Rectangle window)
    : graphic_(graphic), graphics_(&graphic) {
    gui::Image* panel = makeImage(kPanelImage, picture(32, panelPixel), "panel.png");
    gui::Image* icon = makeImage(kIconImage, picture(16, iconPixel), "tick.png");
    gui::Image* coin = makeImage(kCoinImage, picture(16, coinPixel), "coin.png");
    if (panel == nullptr || icon == nullptr || coin == nullptr) {
        delete panel;
        delete icon;
        delete coin;
        return;
    }
    font_.setSize(14);
    font_.setRowHeight(16);
    gui::Widget::setGlobalFont(&font_);
    // The inline image of colour text comes from the image cache by its name in the text table.
    UiImageCache::getInstance()->addImage(coin, "coin.png");
    std::vector<std::optional<std::string>> names(kCoinEntry + 1);
    names[kCoinEntry] = "coin.png";
    gui::GuiText::setTable(names, kCoinEntry, kCoinEntry);
    gui::GuiText::setTable(std::vector<uint32_t>{0, 0xFFFFD060u, 0xFF80E880u}, 1, 2);

    top_.setDimension(gui::Rectangle(0, 0, static_cast<float>(frameWidth), static_cast<float>(frameHeight)));
    top_.setOpaque(false);
    window_.setDimension(window);
    window_.addImage(true, panel, true, 0, gui::Color(), 0, 1, 1, 0, 0);
    window_.setNineGrid(gui::Rectangle(8, 8, 16, 16));
    top_.add(&window_);

    button_.setCaption("确定");
    button_.setDimension(gui::Rectangle(16, 16, 96, 36));
    button_.setBaseColor(gui::Color(0x4A7AC8u, 255));
    button_.setForegroundColor(gui::Color(0xFFFFFFu, 255));
    button_.setIconImage(icon, true, 0, -1.0f);
    button_.setAlign(60, 10, 0);
    window_.add(&button_);

    check_.setCaption("声音开启");
    check_.setSelected(true);
    check_.setForegroundColor(gui::Color(0xF0E8D0u, 255));
    check_.setBaseColor(gui::Color(0x9090A8u, 255));
    check_.setBackgroundColor(gui::Color(0x202038u, 255));
    check_.adjustSize();
    check_.setPosition(132, 24);
    window_.add(&check_);

    text_.setCaption("^1金币^0 × ^02120^0 #7 colour text");
    text_.setForegroundColor(gui::Color(0xFFFFFFu, 255));
    text_.adjustSize();
    text_.setPosition(16, 62);
    window_.add(&text_);

    gui_.setTop(&top_);
    gui_.setGraphics(&graphics_);
    ready_ = true;
}

DemoGui::~DemoGui() {
    gui_.setTop(nullptr);
    window_.clear(false);
    top_.clear(false);
    if (ready_) gui::Widget::setGlobalFont(nullptr);
    gui::GuiText::resetTables();
    UiImageCache::destroy();
}

void DemoGui::draw() {
    if (!ready_) return;
    graphic_.setUiGraphics(&graphics_);
    gui_.draw();
    graphic_.setUiGraphics(nullptr);
}
