// Legacy PVR containers: level chains, bad headers, and the software decoding of PVRTC for GLs that
// lack it.
#include <gmock/gmock.h>

#include "ResTestSupport.h"
#include "engine_res/GameImage.h"
#include "engine_res/ImageDecoder.h"
#include "engine_res/PvrtcDecoder.h"
#include "engine_res/TexturePVR.h"
#include "engine_util/CByteArrayInputStream.h"

namespace {

constexpr uint32_t kGlRgba = 0x1908, kGlUnsignedByte = 0x1401, kGlPvrtc4 = 0x8C02;

class PvrTest : public ::testing::Test {
protected:
    void SetUp() override { setTextureUploader(&uploader); }
    void TearDown() override { setTextureUploader(nullptr); }

    // A record for the container, uploaded through the PVR path.
    std::unique_ptr<TextureData> upload(const Bytes& pvr, bool* ok) {
        auto record = decodeTextureImage(pvr.data(), uint32_t(pvr.size()));
        EXPECT_NE(record, nullptr);
        if (!record) return nullptr;
        EXPECT_EQ(record->pvrData, 1);
        *ok = CCTexturePVR::getInstance().makeTexture(*record);
        return record;
    }

    FakeUploader uploader;
};

// Level bytes of an uncompressed chain from size down to 1 x 1.
Bytes chainBytes(uint32_t size, uint32_t bytesPerPixel, int levels) {
    Bytes data;
    for (int i = 0; i < levels; ++i, size = std::max(size / 2, 1u)) {
        for (uint32_t p = 0; p < size * size * bytesPerPixel; ++p) data.push_back(uint8_t(i * 16 + p % 7));
    }
    return data;
}

void putLe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// One PVRTC block: modulation word, colour A (with the mode bit 0) and colour B.
Bytes block(uint32_t modulation, uint16_t colorA, uint16_t colorB) {
    Bytes b(8);
    putLe32(b, 0, modulation);
    putLe32(b, 4, uint32_t(colorA) | uint32_t(colorB) << 16);
    return b;
}

Bytes repeat(const Bytes& one, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), one.begin(), one.end());
    return out;
}

constexpr uint16_t kBlackA = 0x8000, kWhiteA = 0xfffe, kWhiteB = 0xffff, kBlackB = 0x8000;

}  // namespace

TEST_F(PvrTest, UncompressedChainUploadsEveryLevel) {
    Bytes data = chainBytes(256, 4, 9);
    Bytes pvr = testres::makeLegacyPvr(18, 256, 256, data, 0xff);
    bool ok = false;
    auto record = upload(pvr, &ok);
    ASSERT_TRUE(ok);
    const TextureLevelChain& chain = uploader.lastChain;
    ASSERT_EQ(chain.levelCount, 9);
    EXPECT_EQ(chain.internalFormat, kGlRgba);
    EXPECT_EQ(chain.type, kGlUnsignedByte);
    EXPECT_FALSE(chain.compressed);
    size_t offset = 52;
    for (int i = 0; i < 9; ++i) {
        uint32_t side = 256u >> i;
        EXPECT_EQ(chain.levels[i].width, side);
        EXPECT_EQ(chain.levels[i].height, side);
        ASSERT_EQ(uploader.levelData[i].size(), size_t(side) * side * 4) << i;
        EXPECT_TRUE(std::equal(uploader.levelData[i].begin(), uploader.levelData[i].end(),
                               pvr.begin() + long(offset)));
        offset += side * side * 4;
    }
    EXPECT_EQ(record->textureWidth, 256u);
    EXPECT_EQ(record->imageHeight, 256u);
    EXPECT_NE(record->colorTexture, 0u);
    EXPECT_EQ(record->hasAlpha, 1);
    EXPECT_FLOAT_EQ(record->centerX, 128);
    EXPECT_EQ(CCTexturePVR::getInstance().levelCount(), 9);
    EXPECT_TRUE(CCTexturePVR::getInstance().hasAlpha());
}

TEST_F(PvrTest, BadContainersFail) {
    struct Case {
        const char* label;
        Bytes pvr;
    };
    Bytes full = chainBytes(16, 4, 1);
    Bytes shortTag = testres::makeLegacyPvr(18, 16, 16, {});
    shortTag.resize(50);
    std::vector<Case> cases = {
        {"unsupported type 20", testres::makeLegacyPvr(20, 16, 16, full)},
        // The header's data length is bounded by the bytes there; level 0 is not there whole.
        {"data length past the end", testres::makeLegacyPvr(18, 16, 16, Bytes(256, 1), 0, 0x100000)},
        {"huge size", testres::makeLegacyPvr(18, 0x40000000, 0x40000000, full)},
        {"no data", testres::makeLegacyPvr(18, 16, 16, {})},
        {"shorter than a header", shortTag},
    };
    for (const Case& c : cases) {
        bool ok = true;
        auto record = upload(c.pvr, &ok);
        EXPECT_FALSE(ok) << c.label;
    }
    EXPECT_EQ(uploader.levelData.size(), 0u);  // nothing ever reached the uploader
}

TEST_F(PvrTest, PartialLevelEndsTheChain) {
    Bytes data = chainBytes(16, 4, 2);
    data.pop_back();  // level 1 is one byte short
    bool ok = false;
    upload(testres::makeLegacyPvr(18, 16, 16, data), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(uploader.lastChain.levelCount, 1);
}

TEST_F(PvrTest, CompressedChainGoesToTheGlWhenItHasTheFormat) {
    uploader.compressedFormats = true;
    Bytes data;
    std::vector<uint32_t> sizes;
    for (uint32_t side = 256;; side /= 2) {
        sizes.push_back(uint32_t(pvrtcLevelBytes(side, side, false)));
        data.resize(data.size() + sizes.back(), 0x11);
        if (side == 1) break;
    }
    EXPECT_THAT(sizes, ::testing::ElementsAre(32768, 8192, 2048, 512, 128, 32, 32, 32, 32));
    bool ok = false;
    upload(testres::makeLegacyPvr(25, 256, 256, data), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(uploader.lastChain.levelCount, 9);
    EXPECT_TRUE(uploader.lastChain.compressed);
    EXPECT_EQ(uploader.lastChain.internalFormat, kGlPvrtc4);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(uploader.levelData[i].size(), sizes[i]) << i;
}

TEST_F(PvrTest, CompressedChainIsDecodedWhenTheGlLacksIt) {
    // 8 x 8, 4 bits a pixel: 2 x 2 blocks, all black to white with modulation 3 (all colour B).
    Bytes level0 = repeat(block(0xffffffff, kBlackA, kWhiteB), 4);
    Bytes rest = repeat(block(0, kBlackA, kWhiteB), 4 * 3);  // levels 4, 2, 1: 4 blocks each
    Bytes data = level0;
    data.insert(data.end(), rest.begin(), rest.end());
    bool ok = false;
    upload(testres::makeLegacyPvr(25, 8, 8, data, 1), &ok);
    ASSERT_TRUE(ok);
    const TextureLevelChain& chain = uploader.lastChain;
    EXPECT_FALSE(chain.compressed);
    EXPECT_EQ(chain.internalFormat, kGlRgba);
    EXPECT_EQ(chain.type, kGlUnsignedByte);
    ASSERT_EQ(chain.levelCount, 4);
    ASSERT_EQ(uploader.levelData[0].size(), 8u * 8 * 4);
    for (size_t p = 0; p < 64; ++p) {
        ASSERT_THAT(Bytes(uploader.levelData[0].begin() + long(p * 4),
                          uploader.levelData[0].begin() + long(p * 4 + 4)),
                    ::testing::ElementsAre(255, 255, 255, 255))
            << p;
    }
    // Modulation 0 everywhere: colour A (black).
    EXPECT_EQ(uploader.levelData[3], (Bytes{0, 0, 0, 255}));
}

// Modulation values of the standard 4-bit mode and of the punch-through mode.
TEST(PvrtcDecode, ModulationWeights) {
    struct Case {
        uint32_t value;
        bool punch;
        int grey;
        int alpha;
    } cases[] = {{0, false, 0, 255},  {1, false, 96, 255}, {2, false, 159, 255}, {3, false, 255, 255},
                 {1, true, 128, 255}, {2, true, 128, 0},   {3, true, 255, 255}};
    for (const Case& c : cases) {
        uint32_t mod = 0;
        for (int p = 0; p < 16; ++p) mod |= c.value << (2 * p);
        Bytes data = repeat(block(mod, uint16_t(kBlackA | (c.punch ? 1 : 0)), kWhiteB), 4);
        Bytes out(8 * 8 * 4);
        ASSERT_TRUE(decodePvrtc(data.data(), data.size(), 8, 8, false, out.data()));
        EXPECT_EQ(out[0], c.grey) << c.value << c.punch;
        EXPECT_EQ(out[3], c.alpha) << c.value << c.punch;
    }
}

TEST(PvrtcDecode, BlocksAreInTwiddledOrder) {
    // 16 x 8 at 4 bits: 4 x 2 blocks. Storage order of (x, y) blocks: y in the low bit, x above it.
    const std::pair<int, int> order[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}};
    Bytes data;
    for (auto [bx, by] : order) {
        // Red 5-bit level 4 * x + 8 * y + 1, so every block differs.
        uint16_t red = uint16_t(4 * bx + 8 * by + 1);
        Bytes b = block(0, uint16_t(0x8000 | red << 10), kBlackB);
        data.insert(data.end(), b.begin(), b.end());
    }
    Bytes out(16 * 8 * 4);
    ASSERT_TRUE(decodePvrtc(data.data(), data.size(), 16, 8, false, out.data()));
    for (int by = 0; by < 2; ++by) {
        for (int bx = 0; bx < 4; ++bx) {
            // At a block's centre the interpolation gives that block's colour alone.
            int red5 = 4 * bx + 8 * by + 1;
            size_t at = (size_t(by * 4 + 2) * 16 + size_t(bx * 4 + 2)) * 4;
            EXPECT_EQ(out[at], (red5 << 3) | (red5 >> 2)) << bx << "," << by;
        }
    }
}

TEST(PvrtcDecode, TwoBitDirectMode) {
    // 16 x 8 at 2 bits: 2 x 2 blocks of 8 x 4; bit (y * 8 + x) picks colour B.
    Bytes data = repeat(block(0x0000ff00, kWhiteA & 0xfffe, kBlackB), 4);  // row 1 picks black
    Bytes out(16 * 8 * 4);
    ASSERT_TRUE(decodePvrtc(data.data(), data.size(), 16, 8, true, out.data()));
    EXPECT_EQ(out[(0 * 16 + 3) * 4], 255);  // row 0: white
    EXPECT_EQ(out[(1 * 16 + 3) * 4], 0);    // row 1: black
    EXPECT_EQ(pvrtcLevelBytes(16, 8, true), 32u);
}

TEST(PvrtcDecode, ShortOrUnaddressableDataFails) {
    Bytes data(31, 0);
    Bytes out(8 * 8 * 4);
    EXPECT_FALSE(decodePvrtc(data.data(), data.size(), 8, 8, false, out.data()));
    Bytes three(3 * 2 * 8, 0);  // 12 x 8 would need a block count of 3
    Bytes wide(12 * 8 * 4);
    EXPECT_FALSE(decodePvrtc(three.data(), three.size(), 12, 8, false, wide.data()));
}

TEST_F(PvrTest, BgraIsSwizzledToRgba) {
    Bytes bgra = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};  // 2 x 2
    bool ok = false;
    upload(testres::makeLegacyPvr(26, 2, 2, bgra), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(uploader.lastChain.format, kGlRgba);
    EXPECT_EQ(uploader.levelData[0], (Bytes{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}));
}

TEST_F(PvrTest, ImageOfAPvrFileMakesItsTextureThroughThePvrPath) {
    Bytes dt0 = testres::makeDt0(3, {}, testres::makeLegacyPvr(18, 4, 4, chainBytes(4, 4, 3)));
    GameImage image;
    CByteArrayInputStream in(dt0.data(), int32_t(dt0.size()));
    image.load(in, "p.dt0");
    ASSERT_NE(image.textureData(), nullptr);
    EXPECT_TRUE(image.textureMade());
    EXPECT_EQ(uploader.bitmapUploads, 0);
    EXPECT_EQ(uploader.lastChain.levelCount, 3);
    EXPECT_FLOAT_EQ(image.textureData()->estimatedMB, 4.0f * 4 * 0.25f / 1048576);
    // A container that fails leaves the image without record.
    Bytes bad = testres::makeDt0(4, {}, testres::makeLegacyPvr(20, 4, 4, chainBytes(4, 4, 1)));
    GameImage broken;
    CByteArrayInputStream badIn(bad.data(), int32_t(bad.size()));
    broken.load(badIn, "b.dt0");
    EXPECT_EQ(broken.textureData(), nullptr);
}
