/*
 * Decodes one texture level in two passes. The first unpacks the two colours of every 8-byte block
 * into row-major tables; the second blends, for each pixel, the colours of the four nearest blocks
 * and mixes the two results by the weight in the pixel's own block. The low word of a block holds
 * the weights, the high word the colours and the mode bit. Nothing is kept between calls, and out
 * is written only after all size checks have passed.
 */
#include "engine_res/PvrtcDecoder.h"

#include <algorithm>
#include <vector>

namespace {

struct Color {
    int r, g, b, a;  // 8 bits each
};

int expand5(int v) {
    // Repeating the top bits below fills the full range: 31 becomes 248 | 7 = 255, and 0 stays 0.
    return (v << 3) | (v >> 2);
}
int expand4(int v) {
    return (v << 4) | v;
}

// Colour A: bits 0-15 of the colour word (bit 0 is the modulation mode).
Color colorA(uint32_t word) {
    uint32_t c = word & 0xffff;
    if (c & 0x8000) {  // opaque: RGB 554
        // Blue has only four bits here, so its top bit is repeated as the fifth: 1000 becomes
        // 10001.
        return {expand5((c >> 10) & 0x1f), expand5((c >> 5) & 0x1f),
                expand5(((c >> 1) & 0xf) << 1 | ((c >> 4) & 1)), 255};
    }
    // ARGB 3443
    int a = ((c >> 12) & 0x7) << 1;
    int r = ((c >> 8) & 0xf) << 1 | ((c >> 11) & 1);
    int g = ((c >> 4) & 0xf) << 1 | ((c >> 7) & 1);
    // Three bits of blue grow to five by repeating the top two: 101 becomes 10110.
    int b = ((c >> 1) & 0x7) << 2 | ((c >> 2) & 0x3);
    // The three alpha bits were doubled to an even value of at most 14, so this form reaches 238
    // at most; only the opaque form gives 255.
    return {expand5(r), expand5(g), expand5(b), expand4(a)};
}

// Colour B: bits 16-31.
Color colorB(uint32_t word) {
    // Laid out like colour A, except that no bit goes to the mode, so blue has one bit more.
    uint32_t c = word >> 16;
    if (c & 0x8000) {  // opaque: RGB 555
        return {expand5((c >> 10) & 0x1f), expand5((c >> 5) & 0x1f), expand5(c & 0x1f), 255};
    }
    // ARGB 3444
    int a = ((c >> 12) & 0x7) << 1;
    int r = ((c >> 8) & 0xf) << 1 | ((c >> 11) & 1);
    int g = ((c >> 4) & 0xf) << 1 | ((c >> 7) & 1);
    int b = (c & 0xf) << 1 | ((c >> 3) & 1);
    return {expand5(r), expand5(g), expand5(b), expand4(a)};
}

bool isPowerOfTwo(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// Block index in the twiddled (Morton) order: y in the even bits, x in the odd bits, up to the smaller
// dimension; the rest of the larger coordinate above that.
uint32_t twiddle(uint32_t x, uint32_t y, uint32_t countX, uint32_t countY) {
    // With 4 x 2 blocks, x = 3 and y = 1 interleave one bit each to 3; the rest of x, 3 >> 1 = 1,
    // goes above them as 4, giving index 7.
    uint32_t minDim = std::min(countX, countY);
    uint32_t rest = countX < countY ? y : x;
    uint32_t out = 0, bit = 1, dst = 1, shift = 0;
    while (bit < minDim) {
        if (y & bit) out |= dst;
        if (x & bit) out |= dst << 1;
        bit <<= 1;
        dst <<= 2;
        ++shift;
    }
    return out | ((rest >> shift) << (2 * shift));
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Modulation weight in eighths (0..8) of colour B, and whether the pixel is punched through.
struct Mod {
    int weight;
    bool punch;
};

}  // namespace

uint64_t pvrtcLevelBytes(uint32_t width, uint32_t height, bool twoBitsPerPixel) {
    // A 4 x 4 level at 4 bits still takes 2 x 2 blocks, 32 bytes.
    uint64_t bx = std::max<uint32_t>(width / (twoBitsPerPixel ? 8 : 4), 2);
    uint64_t by = std::max<uint32_t>(height / 4, 2);
    return bx * by * 8;
}

bool decodePvrtc(const uint8_t* data, uint64_t size, uint32_t width, uint32_t height, bool twoBitsPerPixel,
                 uint8_t* out) {
    const uint32_t bw = twoBitsPerPixel ? 8 : 4, bh = 4;
    const uint32_t countX = std::max<uint32_t>(width / bw, 2), countY = std::max<uint32_t>(height / bh, 2);
    if (data == nullptr || out == nullptr || width == 0 || height == 0) return false;
    if (!isPowerOfTwo(countX) || !isPowerOfTwo(countY)) return false;
    // The counts were rounded down, so a width of 10 gives two blocks of 4 and is refused; sizes
    // below two blocks pass.
    if (width > countX * bw || height > countY * bh) return false;
    if (size < uint64_t(countX) * countY * 8) return false;

    // Per block: its two colours, then the modulation of each of its pixels.
    const uint32_t blocks = countX * countY;
    std::vector<Color> aColors(blocks), bColors(blocks);
    for (uint32_t by = 0; by < countY; ++by) {
        for (uint32_t bx = 0; bx < countX; ++bx) {
            // Blocks are stored in twiddled order, but the tables are row-major, so the second
            // pass finds neighbours by plain indexing.
            const uint8_t* block = data + uint64_t(twiddle(bx, by, countX, countY)) * 8;
            uint32_t colors = le32(block + 4);
            aColors[by * countX + bx] = colorA(colors);
            bColors[by * countX + bx] = colorB(colors);
        }
    }

    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Interpolate the block colours between the centres of the four nearest blocks.
            int u = int(x) - int(bw / 2), v = int(y) - int(bh / 2);
            // Rounds down for negatives too: x = 0 with blocks 4 wide gives u = -2, block -1 and
            // fx = 2. Plain division would give block 0 and a negative fx.
            int bx0 = (u >= 0 ? u : u - int(bw) + 1) / int(bw),
                by0 = (v >= 0 ? v : v - int(bh) + 1) / int(bh);
            int fx = u - bx0 * int(bw), fy = v - by0 * int(bh);
            // Neighbours wrap around, so border pixels blend with blocks of the opposite edge.
            uint32_t x0 = uint32_t((bx0 + int(countX)) % int(countX)), x1 = (x0 + 1) % countX;
            uint32_t y0 = uint32_t((by0 + int(countY)) % int(countY)), y1 = (y0 + 1) % countY;
            // The four weights add up to bw * bh: for 4 x 4 blocks, fx = 1 and fy = 0 give 12, 4,
            // 0 and 0 of 16.
            int w00 = (int(bw) - fx) * (int(bh) - fy), w10 = fx * (int(bh) - fy), w01 = (int(bw) - fx) * fy,
                w11 = fx * fy;
            int total = int(bw * bh);
            auto mix = [&](const std::vector<Color>& c, int Color::*ch) {
                return (c[y0 * countX + x0].*ch * w00 + c[y0 * countX + x1].*ch * w10 +
                        c[y1 * countX + x0].*ch * w01 + c[y1 * countX + x1].*ch * w11 + total / 2) /
                       total;
            };
            Color a{mix(aColors, &Color::r), mix(aColors, &Color::g), mix(aColors, &Color::b),
                    mix(aColors, &Color::a)};
            Color b{mix(bColors, &Color::r), mix(bColors, &Color::g), mix(bColors, &Color::b),
                    mix(bColors, &Color::a)};

            // The modulation of this pixel comes from its own block.
            uint32_t bx = x / bw, byy = y / bh, px = x % bw, py = y % bh;
            const uint8_t* block = data + uint64_t(twiddle(bx, byy, countX, countY)) * 8;
            uint32_t bits = le32(block);
            bool mode = (le32(block + 4) & 1) != 0;
            Mod mod{0, false};
            if (!twoBitsPerPixel) {
                // Two bits a pixel, row by row from the lowest bit: px = 1, py = 2 starts at bit
                // 18.
                int value = (bits >> (2 * (py * 4 + px))) & 3;
                if (!mode) {
                    static const int kWeights[4] = {0, 3, 5, 8};
                    mod = {kWeights[value], false};
                } else {
                    static const int kWeights[4] = {0, 4, 4, 8};
                    // Value 2 mixes the colours half and half like value 1, but makes the pixel
                    // fully transparent.
                    mod = {kWeights[value], value == 2};
                }
            } else if (!mode) {
                mod = {((bits >> (py * 8 + px)) & 1) ? 8 : 0, false};
            } else {
                // Interpolated mode: 2-bit values of the pixels on a checkerboard, in order; the other
                // pixels take the mean of their stored neighbours inside the block.
                auto stored = [&](uint32_t sx, uint32_t sy) {
                    static const int kWeights[4] = {0, 3, 5, 8};
                    // Each row of eight stores four values, so sixteen fill the word: sx = 3, sy =
                    // 1 gives index 5.
                    uint32_t index = (sy * 8 + sx) / 2;
                    return kWeights[(bits >> (2 * index)) & 3];
                };
                if (((px + py) & 1) == 0) {
                    mod = {stored(px, py), false};
                } else {
                    // The neighbours of an odd pixel are all even, hence stored. n is at least 2,
                    // even in a corner; weights 3 and 8 give (11 + 1) / 2 = 6.
                    int sum = 0, n = 0;
                    if (px > 0) sum += stored(px - 1, py), ++n;
                    if (px + 1 < bw) sum += stored(px + 1, py), ++n;
                    if (py > 0) sum += stored(px, py - 1), ++n;
                    if (py + 1 < bh) sum += stored(px, py + 1), ++n;
                    mod = {(sum + n / 2) / n, false};
                }
            }
            uint8_t* p = out + (uint64_t(y) * width + x) * 4;
            // Adding 4 rounds to nearest: 100 and 200 at weight 3 give 1104 / 8 = 138.
            p[0] = uint8_t((a.r * (8 - mod.weight) + b.r * mod.weight + 4) / 8);
            p[1] = uint8_t((a.g * (8 - mod.weight) + b.g * mod.weight + 4) / 8);
            p[2] = uint8_t((a.b * (8 - mod.weight) + b.b * mod.weight + 4) / 8);
            p[3] = mod.punch ? 0 : uint8_t((a.a * (8 - mod.weight) + b.a * mod.weight + 4) / 8);
        }
    }
    return true;
}
