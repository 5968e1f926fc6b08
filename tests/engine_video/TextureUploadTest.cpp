// Uploads of texture records in every pixel type, re-uploads of changed records and failures.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/TextureUpload.h"
#include "engine_video/opengl/gles_graphics.h"
#include "video/GlFixture.h"

namespace {

class TextureUploadTest : public GlTest {
protected:
    // Draws the whole record at (10, 10), four times its size, and reads back.
    void drawRecord(TextureData* record) {
        beginFrame();
        graphic_.drawImage(record, nullptr, nullptr, 0, 0, 0, 3, 10, 10, 10, 10, 4, 4, 0, 0);
        endFrame();
    }

    Graphic graphic_{nullptr};
};

std::vector<uint8_t> repeat(std::vector<uint8_t> pixel, int count) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

TEST_F(TextureUploadTest, EveryPixelTypeUploadsAndDraws) {
    struct Case {
        const char* name;
        uint32_t pixelType;
        std::vector<uint8_t> pixel;  // one pixel in memory order
        Rgba expected;
    };
    const Case cases[] = {
        {"RGBA 8888", kPixelRGBA8888, {0x20, 0x80, 0xE0, 0xFF}, {0x20, 0x80, 0xE0, 255}},
        {"RGB 888", kPixelRGB888, {0xE0, 0x40, 0x10}, {0xE0, 0x40, 0x10, 255}},
        // 16-bit types in host order: RGB565 (31, 0, 31), RGBA4444 (0xF, 0x8, 0x0, 0xF), RGBA5551 (0, 31, 0,
        // 1)
        {"RGB 565", kPixelRGB565, {0x1F, 0xF8}, {255, 0, 255, 255}},
        {"RGBA 4444", kPixelRGBA4444, {0x0F, 0xF8}, {255, 0x88, 0, 255}},
        {"RGBA 5551", kPixelRGBA5551, {0xC1, 0x07}, {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 3 x 2 pixels: rows of odd byte length need the unpack alignment of 1.
        TexturePtr record = makeRecord(3, 2, c.pixelType, repeat(c.pixel, 6));
        ASSERT_EQ(makeTexture(record.get()), 1);
        EXPECT_NE(record->colorTexture, 0u);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        drawRecord(record.get());
        EXPECT_TRUE(near(frame().at(14, 14), c.expected, 2)) << frame().at(14, 14);
        EXPECT_TRUE(near(frame().at(19, 14), c.expected, 2)) << frame().at(19, 14);
        EXPECT_EQ(frame().at(30, 30), (Rgba{0, 0, 0, 255}));
    }
}

TEST_F(TextureUploadTest, RecordsThatCannotUploadFail) {
    LogCapture log;
    TexturePtr tooShort = makeRecord(4, 4, kPixelRGBA8888, std::vector<uint8_t>(4 * 4 * 4 - 1, 0xFF));
    EXPECT_EQ(makeTexture(tooShort.get()), 0);
    EXPECT_EQ(tooShort->colorTexture, 0u);

    TexturePtr empty = makeRecord(0, 0, kPixelRGBA8888, {});
    EXPECT_EQ(makeTexture(empty.get()), 0);
    EXPECT_EQ(makeTexture(nullptr), 0);

    // A type the GL does not take: the upload fails with a logged error and leaves no texture.
    TexturePtr badType = makeRecord(2, 2, GL_FLOAT, std::vector<uint8_t>(2 * 2 * 4, 0xFF));
    EXPECT_EQ(makeTexture(badType.get()), 0);
    EXPECT_EQ(badType->colorTexture, 0u);
    const unsigned code = log.glError("engine/engine_video/opengl/gles_graphics", "TexImage2D");
    EXPECT_TRUE(code == GL_INVALID_ENUM || code == GL_INVALID_OPERATION || code == GL_INVALID_VALUE) << code;
    EXPECT_TRUE(log.contains("~~~~~create !TexImage2D(bitmapData) failed-----------------------"));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureUploadTest, NearestFilterWhenTheSwitchIsOff) {
    LogCapture log;
    setTextureLinearFilter(false);
    EXPECT_TRUE(log.contains("texture liner filter: off\n"));
    // Two texels, black and white, stretched over 64 pixels: nearest keeps a hard edge in the middle.
    TexturePtr record = makeRecord(2, 1, kPixelRGBA8888, {0, 0, 0, 255, 255, 255, 255, 255});
    ASSERT_EQ(makeTexture(record.get()), 1);
    beginFrame();
    graphic_.drawImage(record.get(), nullptr, nullptr, 0, 0, 0, 3, 0, 0, 0, 0, 32, 8, 0, 0);
    endFrame();
    EXPECT_EQ(frame().at(30, 4), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(frame().at(33, 4), (Rgba{255, 255, 255, 255}));
    setTextureLinearFilter(true);
}

TEST_F(TextureUploadTest, DirtyRecordIsUploadedAgainBeforeItDraws) {
    TexturePtr record = makeRecord(4, 4, kPixelRGBA8888, repeat({255, 0, 0, 255}, 16));
    ASSERT_EQ(makeTexture(record.get()), 1);
    drawRecord(record.get());
    EXPECT_EQ(frame().at(12, 12), (Rgba{255, 0, 0, 255}));

    // The top two rows change; only they are re-uploaded.
    uint8_t* p = record->pixels();
    for (int i = 0; i < 16; ++i) {
        p[i * 4 + 0] = 0;
        p[i * 4 + 1] = 0;
        p[i * 4 + 2] = 255;
    }
    record->updateHeight = 2;
    record->dirty = 1;
    drawRecord(record.get());
    EXPECT_EQ(record->dirty, 0);
    EXPECT_EQ(frame().at(14, 12), (Rgba{0, 0, 255, 255}));  // row 0
    EXPECT_EQ(frame().at(14, 24), (Rgba{255, 0, 0, 255}));  // row 3 kept the old pixels
}

TEST_F(TextureUploadTest, LevelChainUploadsEveryLevel) {
    std::vector<uint8_t> level0 = repeat({0, 255, 0, 255}, 16), level1 = repeat({0, 255, 0, 255}, 4),
                         level2 = repeat({0, 255, 0, 255}, 1);
    TextureLevelChain chain;
    chain.internalFormat = GL_RGBA;
    chain.format = GL_RGBA;
    chain.type = GL_UNSIGNED_BYTE;
    chain.levelCount = 3;
    chain.levels[0] = {level0.data(), 64, 4, 4};
    chain.levels[1] = {level1.data(), 16, 2, 2};
    chain.levels[2] = {level2.data(), 4, 1, 1};
    TexturePtr record = makeRecord(4, 4, kPixelRGBA8888, {});
    TextureUploader* uploader = getTextureUploader();
    ASSERT_NE(uploader, nullptr);
    ASSERT_TRUE(uploader->makeLevelTexture(*record, chain));
    drawRecord(record.get());
    EXPECT_EQ(frame().at(14, 14), (Rgba{0, 255, 0, 255}));

    // A level in a format the GL refuses fails the whole chain and leaves no texture behind.
    LogCapture log;
    TexturePtr other = makeRecord(4, 4, kPixelRGBA8888, {});
    chain.type = GL_FLOAT;
    EXPECT_FALSE(uploader->makeLevelTexture(*other, chain));
    EXPECT_EQ(other->colorTexture, 0u);
    EXPECT_TRUE(log.contains("texture level 0 upload failed"));
    chain.levelCount = 0;
    EXPECT_FALSE(uploader->makeLevelTexture(*other, chain));
}

// The uploader answers from the driver's list of compressed formats: each listed format is taken and
// nothing else is.
TEST_F(TextureUploadTest, CompressedFormatsFollowTheDriverList) {
    TextureUploader* uploader = getTextureUploader();
    ASSERT_NE(uploader, nullptr);
    GLint count = 0;
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
    ASSERT_GT(count, 0);
    std::vector<GLint> listed(static_cast<size_t>(count));
    glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, listed.data());
    for (GLint format : listed)
        EXPECT_TRUE(uploader->hasCompressedFormat(static_cast<uint32_t>(format))) << format;
    EXPECT_TRUE(uploader->hasCompressedFormat(GL_PALETTE8_RGBA8_OES));  // core in GLES 1.1
    for (uint32_t format : {0u, static_cast<uint32_t>(GL_RGBA), 0xFFFFFFFFu}) {
        EXPECT_FALSE(uploader->hasCompressedFormat(format)) << format;
    }
}

TEST_F(TextureUploadTest, DestroyingARecordDeletesItsTextures) {
    TexturePtr record = makeRecord(2, 2, kPixelRGBA8888, std::vector<uint8_t>(16, 0xFF));
    ASSERT_EQ(makeTexture(record.get()), 1);
    const GLuint name = record->colorTexture;
    EXPECT_TRUE(glIsTexture(name));
    destroyTextureData(*record);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(record->colorTexture, 0u);
}

// GL calls belong to the thread that owns the context: elsewhere an upload fails and a deletion waits
// for the next flush.
TEST_F(TextureUploadTest, OtherThreadsMakeNoGlCalls) {
    TexturePtr record = makeRecord(2, 2, kPixelRGBA8888, std::vector<uint8_t>(16, 0xFF));
    int made = -1;
    std::thread([&] { made = makeTexture(record.get()); }).join();
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(onGlThread());

    ASSERT_EQ(makeTexture(record.get()), 1);
    const GLuint name = record->colorTexture;
    std::thread([&] { destroyTextureData(*record); }).join();
    EXPECT_TRUE(glIsTexture(name));
    flushRenderCommands();
    EXPECT_FALSE(glIsTexture(name));
}

// A record with a separate alpha texture takes its colour from the colour texture and its alpha from the
// alpha texture (second texture unit).
TEST_F(TextureUploadTest, SeparateAlphaTextureGivesTheAlpha) {
    TexturePtr record = makeRecord(4, 4, kPixelRGBA8888, repeat({255, 0, 0, 255}, 16));
    TexturePtr alpha = makeRecord(4, 4, kPixelRGBA8888, repeat({0, 255, 0, 128}, 16));
    ASSERT_EQ(makeTexture(record.get()), 1);
    ASSERT_EQ(makeTexture(alpha.get()), 1);
    record->alphaTexture = alpha->colorTexture;
    alpha->colorTexture = 0;  // now owned by the record
    beginFrame();
    graphic_.drawImage(record.get(), nullptr, nullptr, 0, 0, 0, 5, 10, 10, 10, 10, 4, 4, 0, 0);
    endFrame();
    EXPECT_TRUE(near(frame().at(14, 14), Rgba{128, 0, 0, 191}, 2)) << frame().at(14, 14);
    // Both units are left off for the next batch.
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(unit, GL_TEXTURE0);
    glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glActiveTexture(GL_TEXTURE0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

}  // namespace
