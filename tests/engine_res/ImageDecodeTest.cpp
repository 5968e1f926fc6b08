// Decoding of PNG and JPEG bytes into texture records, the colour packing and the memory estimate.
#include <gmock/gmock.h>

#include <cstring>

#include "ResTestSupport.h"
#include "engine_res/ImageDecoder.h"

using testres::PngColor;
// The support library names the PNG description type; this file calls it a shape.
using PngShape = testres::PngSpec;

namespace {

// RGBA bytes of texel (x, y) of a 4-byte record.
std::array<int, 4> texel(const TextureData& r, uint32_t x, uint32_t y) {
    // Rows are textureWidth texels apart, not imageWidth. For an image 100 wide in a 128 wide
    // buffer, row 1 starts at byte 512. The size_t cast keeps the product out of 32-bit
    // arithmetic.
    const uint8_t* p = r.pixels() + (size_t(y) * r.textureWidth + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Copies the packed value with memcpy, because reading a uint16_t through a byte pointer could
// break alignment and aliasing rules.
uint16_t texel565(const TextureData& r, uint32_t x, uint32_t y) {
    uint16_t v;
    std::memcpy(&v, r.pixels() + (size_t(y) * r.textureWidth + x) * 2, 2);
    return v;
}

// The pixels hold one byte per sample at depths up to 8, even when the PNG packs them tighter: a 5
// x 2 grey image of 4 bits takes 10 bytes. At 16 bits a sample takes two.
PngShape pngShape(uint32_t w, uint32_t h, PngColor color, int depth, Bytes pixels) {
    PngShape s;
    s.width = w;
    s.height = h;
    s.color = color;
    s.bitDepth = depth;
    s.pixels = std::move(pixels);
    return s;
}

std::unique_ptr<TextureData> decode(const Bytes& b) {
    return decodeTextureImage(b.data(), uint32_t(b.size()));
}

}  // namespace

TEST(ImageDecode, RgbaPngIsPremultipliedInAPowerOfTwoBuffer) {
    Bytes pixels;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Blue carries the column number, so a shifted or wrongly strided row shows up in the
            // texel checks. Column 0 alone is half transparent.
            pixels.insert(pixels.end(),
                          {uint8_t(200), uint8_t(100), uint8_t(x), uint8_t(x == 0 ? 128 : 255)});
        }
    }
    auto r = decode(testres::makePng(pngShape(100, 60, PngColor::Rgba, 8, pixels)));
    ASSERT_NE(r, nullptr);
    // Each side is rounded up to a power of two on its own, 100 to 128 and 60 to 64, while the
    // image size and the centre keep to the real picture.
    EXPECT_EQ(r->textureWidth, 128u);
    EXPECT_EQ(r->textureHeight, 64u);
    EXPECT_EQ(r->imageWidth, 100u);
    EXPECT_EQ(r->imageHeight, 60u);
    EXPECT_EQ(r->pixelType, kPixelRGBA8888);
    EXPECT_EQ(r->hasAlpha, 1);
    EXPECT_FLOAT_EQ(r->centerX, 50);
    EXPECT_FLOAT_EQ(r->centerY, 30);
    EXPECT_EQ(r->color, 0xFFFFFFFFu);
    EXPECT_EQ(r->length, 128u * 64 * 4);
    EXPECT_EQ(r->pvrData, 0);
    EXPECT_EQ(r->colorTexture, 0u);
    // Half-transparent texel: colour times alpha.
    auto t = texel(*r, 0, 0);
    // 200 * 128 / 255 is about 100.4. The tolerance of 1 accepts either way of rounding. Alpha
    // itself is not scaled.
    EXPECT_NEAR(t[0], 200 * 128 / 255.0, 1);
    EXPECT_NEAR(t[1], 100 * 128 / 255.0, 1);
    EXPECT_EQ(t[3], 128);
    EXPECT_THAT(texel(*r, 99, 59), ::testing::ElementsAre(200, 100, 99, 255));
    // The image sits at the top left; the rest of the buffer is cleared.
    EXPECT_THAT(texel(*r, 100, 0), ::testing::ElementsAre(0, 0, 0, 0));
    // Row 60 is the first one below the picture, as column 100 above is the first one to its
    // right.
    EXPECT_THAT(texel(*r, 0, 60), ::testing::ElementsAre(0, 0, 0, 0));
}

TEST(ImageDecode, InterlacedPngMatchesThePlainOne) {
    Bytes pixels;
    // The channels differ for each pixel index, and i * 3 is meant to wrap at 256. Sides of 13 and
    // 9 are not multiples of 8, so the interlace passes also have to handle incomplete blocks at
    // the edges.
    for (int i = 0; i < 13 * 9; ++i)
        pixels.insert(pixels.end(), {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)});
    PngShape plain = pngShape(13, 9, PngColor::Rgb, 8, pixels);
    PngShape interlaced = plain;
    interlaced.interlaced = true;
    auto a = decode(testres::makePng(plain));
    auto b = decode(testres::makePng(interlaced));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The lengths must agree before memcmp runs, or it could read past the shorter buffer. The
    // comparison includes the padding, so that has to be cleared the same way in both.
    ASSERT_EQ(a->length, b->length);
    EXPECT_EQ(std::memcmp(a->pixels(), b->pixels(), a->length), 0);
    // Last pixel: index 8 * 13 + 12 = 116, giving 116, 348 - 256 = 92 and 255 - 116 = 139.
    EXPECT_THAT(texel(*b, 12, 8), ::testing::ElementsAre(116, 348 % 256, 139, 255));
}

struct PixelCase {
    const char* label;
    PngShape png;
    uint32_t pixelType;
    bool hasAlpha;
    std::array<int, 4> firstTexel;  // RGBA; for RGB 565 the packed value in [0]
};

class PngPixelTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PngPixelTest, DecodesToTheExpectedTypeAndPixels) {
    const PixelCase& c = GetParam();
    auto r = decode(testres::makePng(c.png));
    ASSERT_NE(r, nullptr) << c.label;
    EXPECT_EQ(r->pixelType, c.pixelType) << c.label;
    EXPECT_EQ(r->hasAlpha, c.hasAlpha ? 1 : 0) << c.label;
    EXPECT_EQ(r->textureWidth, nextPowerOfTwo(c.png.width)) << c.label;
    // An RGB 565 record has two bytes per texel, so the 4-byte texel helper would read two
    // neighbours as one. Its white is also packed in the record's own type, 0xFFFF instead of
    // 0xFFFFFFFF.
    if (c.pixelType == kPixelRGB565) {
        EXPECT_EQ(r->length, r->textureWidth * r->textureHeight * 2) << c.label;
        EXPECT_EQ(texel565(*r, 0, 0), c.firstTexel[0]) << c.label;
        EXPECT_EQ(r->color, 0xFFFFu) << c.label;
    } else {
        EXPECT_THAT(texel(*r, 0, 0), ::testing::ElementsAreArray(c.firstTexel)) << c.label;
    }
}

// Three pixels with the indices 1, 0, 1, so the first texel shows entry 1, (200, 100, 50). With
// tRNS its alpha is 51, a fifth of 255, and premultiplying gives (40, 20, 10, 51).
PngShape paletteShape(int depth, bool trns) {
    PngShape s = pngShape(3, 1, PngColor::Palette, depth, {1, 0, 1});
    s.palette = {10, 20, 30, 200, 100, 50};
    if (trns) s.trns = {255, 51};
    return s;
}

// In the 4-bit mid grey case, 8 of 15 widens to 136, which is 17 in five bits and 34 in six. The
// grey with alpha 0 comes out as all zeros because its colour is multiplied by alpha.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PngPixelTest,
    ::testing::Values(
        PixelCase{"rgb 8",
                  pngShape(3, 1, PngColor::Rgb, 8, {10, 20, 30, 0, 0, 0, 0, 0, 0}),
                  kPixelRGBA8888,
                  false,
                  {10, 20, 30, 255}},
        PixelCase{"rgb 16",
                  pngShape(1, 1, PngColor::Rgb, 16, {0x00, 0xff, 0x00, 0x80, 0x00, 0x10}),
                  kPixelRGBA8888,
                  false,
                  {255, 128, 16, 255}},
        // Fewer than 8 bits and no alpha: RGB 565.
        PixelCase{"grey 4", pngShape(5, 2, PngColor::Grey, 4, Bytes(10, 15)), kPixelRGB565, false, {0xFFFF}},
        PixelCase{"grey 4 mid",
                  pngShape(2, 1, PngColor::Grey, 4, {8, 8}),
                  kPixelRGB565,
                  false,
                  {(17 << 11) | (34 << 5) | 17}},
        PixelCase{"grey 1", pngShape(9, 1, PngColor::Grey, 1, Bytes(9, 0)), kPixelRGB565, false, {0}},
        PixelCase{
            "grey 8", pngShape(1, 1, PngColor::Grey, 8, {77}), kPixelRGBA8888, false, {77, 77, 77, 255}},
        PixelCase{"grey alpha",
                  pngShape(1, 1, PngColor::GreyAlpha, 8, {200, 0}),
                  kPixelRGBA8888,
                  true,
                  {0, 0, 0, 0}},
        PixelCase{"palette with tRNS", paletteShape(8, true), kPixelRGBA8888, true, {40, 20, 10, 51}},
        // Palette colours are 8-bit, whatever the index depth.
        PixelCase{"palette 4, opaque", paletteShape(4, false), kPixelRGBA8888, false, {200, 100, 50, 255}},
        PixelCase{"palette 2 with tRNS", paletteShape(2, true), kPixelRGBA8888, true, {40, 20, 10, 51}}));

TEST(ImageDecode, JpegRgbAndGrey) {
    Bytes rgb;
    for (int i = 0; i < 16 * 16; ++i) rgb.insert(rgb.end(), {uint8_t(250), uint8_t(10), uint8_t(10)});
    auto r = decode(testres::makeJpeg(16, 16, 3, rgb));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->pixelType, kPixelRGBA8888);
    EXPECT_EQ(r->hasAlpha, 0);
    auto t = texel(*r, 5, 5);
    // JPEG is lossy, so the colours are compared with a margin. Alpha is filled in by the decoder
    // and must be exact.
    EXPECT_NEAR(t[0], 250, 6);
    EXPECT_NEAR(t[1], 10, 6);
    EXPECT_NEAR(t[2], 10, 6);
    EXPECT_EQ(t[3], 255);

    // A single-component JPEG of 20 x 3 must be spread to equal red, green and blue, in a buffer
    // of 32 x 4.
    auto g = decode(testres::makeJpeg(20, 3, 1, Bytes(60, 90)));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->textureWidth, 32u);
    EXPECT_EQ(g->textureHeight, 4u);
    auto gt = texel(*g, 19, 2);
    EXPECT_NEAR(gt[0], 90, 3);
    EXPECT_EQ(gt[0], gt[1]);
    EXPECT_EQ(gt[3], 255);
    EXPECT_THAT(texel(*g, 20, 0), ::testing::ElementsAre(0, 0, 0, 0));
}

TEST(ImageDecode, DimensionCap) {
    // The cap is inclusive: a side of exactly kMaxImageDimension decodes and one more does not.
    // One row at 1 bit per pixel keeps the PNG small at that width. The cases below cover height
    // and JPEG.
    EXPECT_NE(decode(testres::makePng(
                  pngShape(kMaxImageDimension, 1, PngColor::Grey, 1, Bytes(kMaxImageDimension, 1)))),
              nullptr);
    EXPECT_EQ(decode(testres::makePng(
                  pngShape(kMaxImageDimension + 1, 1, PngColor::Grey, 1, Bytes(kMaxImageDimension + 1, 1)))),
              nullptr);
    EXPECT_EQ(decode(testres::makePng(pngShape(1, 20000, PngColor::Grey, 1, Bytes(20000, 0)))), nullptr);
    EXPECT_EQ(decode(testres::makeJpeg(kMaxImageDimension + 8, 8, 1, Bytes((kMaxImageDimension + 8) * 8, 0))),
              nullptr);
}

TEST(ImageDecode, TruncatedOrForeignBytesGiveNoRecord) {
    Bytes png = solidPng(30, 20, 1, 2, 3);
    Bytes jpeg = testres::makeJpeg(32, 32, 1, Bytes(32 * 32, 128), 90);
    for (const Bytes* image : {&png, &jpeg}) {
        // The cuts run from one byte to all but the last. Even the longest must give null, so a
        // partly decoded picture is not returned as a record.
        for (size_t n : {size_t(1), size_t(8), size_t(30), image->size() / 2, image->size() - 1}) {
            Bytes cut(image->begin(), image->begin() + long(n));
            EXPECT_EQ(decode(cut), nullptr) << n;
        }
    }
    Bytes junk(100, 0x42);
    EXPECT_EQ(decode(junk), nullptr);
    // A null pointer is refused even with a nonzero length, and a valid pointer with length 0 as
    // well.
    EXPECT_EQ(decodeTextureImage(nullptr, 10), nullptr);
    EXPECT_EQ(decodeTextureImage(png.data(), 0), nullptr);
    // A damaged chunk fails its CRC.
    Bytes bad = png;
    // Offset 40 is the last byte of the second chunk's type: 8 bytes of signature, 25 of IHDR and
    // 4 of length come before the type at 37 to 40. The CRC covers the type, so the stored value
    // no longer matches.
    bad[40] ^= 0xff;
    EXPECT_EQ(decode(bad), nullptr);
}

// The 16-bit types put red in the highest bits, whereas the 8-bit types put it in the lowest byte:
// 0x12, 0x34, 0x56, 0x78 packs to 0x78563412. RGB 888 keeps alpha in the top byte. RGBA 5551 takes
// the top bit of alpha, so 0x80 sets it and 0 clears it.
TEST(TextureRecord, PackColor) {
    struct Case {
        uint8_t r, g, b, a;
        uint32_t type, packed;
    } cases[] = {
        {255, 255, 255, 255, kPixelRGB565, 0xFFFF},
        {255, 255, 255, 255, kPixelRGBA8888, 0xFFFFFFFF},
        {0x12, 0x34, 0x56, 0x78, kPixelRGBA8888, 0x78563412},
        {0xF0, 0x80, 0x10, 0xFF, kPixelRGBA4444, 0xF81F},
        {0xFF, 0x00, 0xFF, 0x80, kPixelRGBA5551, 0xF83F},
        {0xFF, 0x00, 0x00, 0x00, kPixelRGBA5551, 0xF800},
        {0x00, 0xFF, 0x00, 0x00, kPixelRGB565, 0x07E0},
        {1, 2, 3, 4, kPixelRGB888, 0x04030201},
    };
    for (const Case& c : cases)
        EXPECT_EQ(packColor(c.r, c.g, c.b, c.a, c.type), c.packed) << std::hex << c.packed;
}

// The estimate rounds sides up to powers of two, so 100 x 30 counts as 128 x 32. RGBA 5551 counts
// four bytes per texel, and PVR data a quarter byte whatever the pixel type.
TEST(TextureRecord, MemoryEstimate) {
    struct Case {
        uint32_t type, width, height;
        bool pvr;
        double bytes;
    } cases[] = {
        {kPixelRGBA8888, 128, 64, false, 128 * 64 * 4}, {kPixelRGB565, 64, 64, false, 64 * 64 * 2},
        {kPixelRGBA4444, 32, 32, false, 32 * 32 * 2},   {kPixelRGBA5551, 32, 32, false, 32 * 32 * 4},
        {kPixelRGB888, 100, 30, false, 128 * 32 * 3},   {kPixelRGBA8888, 256, 256, true, 256 * 256 / 4}};
    // The total is shared by the whole process and may not start at 0, so the checks use the
    // difference from this value.
    float start = getTextureMemoryMB();
    for (const Case& c : cases) {
        TextureData r;
        r.pixelType = c.type;
        r.textureWidth = c.width;
        r.textureHeight = c.height;
        r.pvrData = c.pvr;
        updateTextureMemory(r);
        EXPECT_EQ(r.estimatedMB, 0.0f);  // no texture yet
        r.colorTexture = 5;
        // Updating again replaces the record's earlier share of the total instead of adding to it,
        // which is why the calls can be repeated. For the first case the share is 32768 / 1048576
        // = 0.03125.
        updateTextureMemory(r);
        EXPECT_FLOAT_EQ(r.estimatedMB, float(c.bytes / 1048576)) << c.type;
        EXPECT_FLOAT_EQ(getTextureMemoryMB() - start, float(c.bytes / 1048576)) << c.type;
        // Excluded records count 0 while the debug-client switch is on.
        r.exclude = 1;
        setTextureDebugClient(true);
        updateTextureMemory(r);
        EXPECT_EQ(r.estimatedMB, 0.0f);
        // The switch is global, so it must be off again for the cases that follow. With it off the
        // record counts once more, although exclude is still 1.
        setTextureDebugClient(false);
        updateTextureMemory(r);
        EXPECT_GT(r.estimatedMB, 0.0f);
        // Texture 5 was never created, so the name is cleared before destruction.
        // destroyTextureData still has to take the record's share out of the total.
        r.colorTexture = 0;
        destroyTextureData(r);
        EXPECT_NEAR(getTextureMemoryMB(), start, 1e-6);
    }
}

TEST(TextureRecord, BorrowedPixelsAreOnlyForgotten) {
    uint8_t buffer[16] = {7};
    TextureData r;
    // The record points at a stack buffer it does not own. Freeing may drop the pointer and the
    // length, but must neither release the memory nor write to it.
    r.borrowedPixels = buffer;
    r.length = 16;
    EXPECT_EQ(r.pixels(), buffer);
    freeTexturePixels(r);
    EXPECT_EQ(r.pixels(), nullptr);
    EXPECT_EQ(r.length, 0u);
    EXPECT_EQ(buffer[0], 7);
}
