// demo-frame-assets DIR LAYOUT: writes the demo frame's asset archive DIR/assets.zip: the GUI window's
// layout file (LAYOUT, as "assets/ui/demo_window.xml") and the UI images it names, drawn here.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoPng.h"
#include "res/ResWriters.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kPanelImage = 0x7d000201;
constexpr int64_t kIconImage = 0x7d000202;
constexpr int64_t kCoinImage = 0x7d000203;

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo-frame-assets DIR LAYOUT\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const Bytes layout = testres::readFile(argv[2]);
    const Bytes panel = picture(32, panelPixel), icon = picture(16, iconPixel), coin = picture(16, coinPixel);
    if (layout.empty() || panel.empty() || icon.empty() || coin.empty()) {
        std::fprintf(stderr, "demo-frame-assets: the layout %s or the pictures could not be made\n", argv[2]);
        return 1;
    }
    testres::ArchiveBuilder archive;
    archive.add("assets/ui/demo_window.xml", layout);
    archive.add("assets/image/ui_image/panel.dt0", testres::makeDt0(kPanelImage, {}, panel));
    archive.add("assets/image/ui_image/tick.dt0", testres::makeDt0(kIconImage, {}, icon));
    archive.add("assets/image/ui_image/coin.dt0", testres::makeDt0(kCoinImage, {}, coin));
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (!archive.write(dir / "assets.zip")) {
        std::fprintf(stderr, "demo-frame-assets: cannot write %s\n", (dir / "assets.zip").c_str());
        return 1;
    }
    return 0;
}
