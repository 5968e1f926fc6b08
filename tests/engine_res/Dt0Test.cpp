// The ".dt0" reader and the lazy texture of GameImage.
#include <gmock/gmock.h>

#include "ResTestSupport.h"
#include "engine_res/GameImage.h"
#include "engine_res/ImageDecoder.h"
#include "engine_res/LoaderFlag.h"
#include "engine_util/CByteArrayInputStream.h"
#include "engine_util/CFileOutputStream.h"

using testres::Dt0Frame;

namespace {

// The stream reads the caller's bytes only during the call. Most callers pass a temporary, so the
// image must not keep a pointer into the file.
std::unique_ptr<GameImage> loadDt0(const Bytes& file) {
    auto image = std::make_unique<GameImage>();
    CByteArrayInputStream in(file.data(), int32_t(file.size()));
    image->load(in, "t.dt0");
    return image;
}

// The uploader and the loader flag are global, so each test starts with a fake uploader and leaves
// both reset. The uploader is a member and must be unregistered before the fixture goes away.
// Images are locals of the tests and die before TearDown, so their textures are still deleted
// through it.
class Dt0Test : public ::testing::Test {
protected:
    void SetUp() override { setTextureUploader(&uploader); }
    void TearDown() override {
        setTextureUploader(nullptr);
        setLoaderLoading(false);
    }
    FakeUploader uploader;
};

}  // namespace

TEST_F(Dt0Test, FramesAndImage) {
    Bytes png = solidPng(100, 60, 10, 20, 30, 128);
    auto image = loadDt0(testres::makeDt0(-77, {{9, 1, 2, 3, 4}, {0, 0xffff, 0x8000, 16, 0}}, png));
    EXPECT_EQ(image->id(), -77);
    EXPECT_EQ(image->name(), "t.dt0");
    ASSERT_EQ(image->frameCount(), 2);
    const ImageRegion* f0 = image->getFrame(0);
    ASSERT_NE(f0, nullptr);
    EXPECT_EQ(f0->x, 1);
    EXPECT_EQ(f0->y, 2);
    EXPECT_EQ(f0->width, 3);
    EXPECT_EQ(f0->height, 4);
    // The 9 at the head of the written record does not reach this field, which stays 0.
    EXPECT_EQ(f0->flag, 0);
    // Unsigned 16-bit values.
    EXPECT_EQ(image->getFrame(1)->x, 65535.0f);
    EXPECT_EQ(image->getFrame(1)->y, 32768.0f);
    EXPECT_EQ(image->getFrame(2), nullptr);
    EXPECT_EQ(image->getFrame(-1), nullptr);
    ASSERT_NE(image->textureData(), nullptr);
    EXPECT_EQ(image->textureData()->resourceId, -77);
    // This is the size of the picture itself, not that of the texture, which is padded to 128 x
    // 64.
    EXPECT_EQ(image->width(), 100);
    EXPECT_EQ(image->height(), 60);
    EXPECT_EQ(image->kind(), kResKindImage);
}

TEST_F(Dt0Test, CountsOfZeroOrBelowMeanNoTable) {
    Bytes png = solidPng(2, 2, 1, 1, 1);
    // The count is signed, unlike the values in the table: 0x8000 is -32768 and 0xffff is -1.
    for (uint16_t count : {uint16_t(0), uint16_t(0x8000), uint16_t(0xffff)}) {
        auto image = loadDt0(testres::makeDt0(5, {}, png, count));
        EXPECT_EQ(image->frameCount(), 0) << count;
        EXPECT_EQ(image->getFrame(0), nullptr) << count;
        EXPECT_NE(image->textureData(), nullptr) << count;  // the image right after the count
    }
}

TEST_F(Dt0Test, HugeCountEndsWithTheData) {
    // 0x7fff frames declared, three there and no image.
    auto image = loadDt0(testres::makeDt0(5, {{}, {}, {}}, {}, 0x7fff));
    // Frames read before the data ran out are kept, but with nothing left for the image there is
    // no record, and the width is 0.
    EXPECT_EQ(image->frameCount(), 3);
    EXPECT_EQ(image->textureData(), nullptr);
    EXPECT_EQ(image->width(), 0);
}

TEST_F(Dt0Test, EveryTruncationLoadsSafely) {
    Bytes file = testres::makeDt0(123, {{0, 1, 1, 1, 1}, {0, 2, 2, 2, 2}}, solidPng(7, 3, 50, 60, 70, 200));
    // The loop runs from an empty file to one that lacks just its last byte, and even that one
    // must not give a record. The whole file is loaded afterwards to show that the cut is what
    // makes the difference.
    for (size_t n = 0; n < file.size(); ++n) {
        Bytes cut(file.begin(), file.begin() + long(n));
        auto image = loadDt0(cut);
        // A cut image never decodes into a record.
        EXPECT_EQ(image->textureData(), nullptr) << n;
        EXPECT_LE(image->frameCount(), 2) << n;
    }
    EXPECT_NE(loadDt0(file)->textureData(), nullptr);
}

TEST_F(Dt0Test, SaveWritesTheIdOfAnImageWithRecord) {
    testres::TempDir dir;
    auto image = loadDt0(testres::makeDt0(0x0102030405060708, {}, solidPng(1, 1, 0, 0, 0)));
    {
        CFileOutputStream out;
        ASSERT_TRUE(out.open((dir.path() / "id.bin").c_str()));
        image->save(&out);
        // A null stream is ignored; the file compared below holds the eight bytes of the first
        // call only.
        image->save(nullptr);
        out.close();
    }
    // The id is written with its highest byte first.
    EXPECT_EQ(testres::readFile(dir.path() / "id.bin"), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    auto empty = loadDt0(testres::makeDt0(9, {}, {}));
    {
        CFileOutputStream out;
        ASSERT_TRUE(out.open((dir.path() / "none.bin").c_str()));
        // This file has an id but no image, and without a record nothing is written, not even the
        // id.
        empty->save(&out);
        out.close();
    }
    EXPECT_TRUE(testres::readFile(dir.path() / "none.bin").empty());
}

TEST_F(Dt0Test, TextureIsMadeOnceAndPixelsAreFreed) {
    // The estimate covers all textures of the process, so the test compares differences from this
    // value.
    float before = getTextureMemoryMB();
    {
        auto image = loadDt0(testres::makeDt0(1, {}, solidPng(100, 60, 255, 0, 0, 128)));
        TextureData* record = image->textureData();
        ASSERT_NE(record, nullptr);
        // Loading has already made the texture, because an uploader is set and the loader is not
        // running.
        EXPECT_TRUE(image->textureMade());
        EXPECT_EQ(uploader.bitmapUploads, 1);
        EXPECT_EQ(record->colorTexture, 1u);
        EXPECT_EQ(record->pixels(), nullptr);  // uploaded: the GPU holds the image
        EXPECT_EQ(record->length, 0u);
        // The sides 100 and 60 grow to the next powers of two, 128 and 64. At 4 bytes a pixel that
        // is 32768 bytes, or 0.03125 MB.
        EXPECT_FLOAT_EQ(record->estimatedMB, 128.0f * 64 * 4 / 1048576);
        EXPECT_FLOAT_EQ(getTextureMemoryMB() - before, 128.0f * 64 * 4 / 1048576);
        // False here means that there was nothing to do; the upload count confirms that no second
        // texture was made.
        EXPECT_FALSE(image->makeTexture());
        EXPECT_EQ(uploader.bitmapUploads, 1);
    }
    // The destructor deletes the texture and takes its share off the estimate.
    EXPECT_THAT(uploader.deleted, ::testing::ElementsAre(1u));
    EXPECT_FLOAT_EQ(getTextureMemoryMB(), before);
}

TEST_F(Dt0Test, NoTextureWhileTheLoaderRuns) {
    setLoaderLoading(true);
    auto image = loadDt0(testres::makeDt0(1, {}, solidPng(4, 4, 1, 2, 3)));
    EXPECT_FALSE(image->textureMade());
    // While the flag is set even a direct call is refused, and the decoded pixels stay for the
    // call that follows once it is cleared.
    EXPECT_FALSE(image->makeTexture());
    EXPECT_EQ(uploader.bitmapUploads, 0);
    ASSERT_NE(image->textureData()->pixels(), nullptr);
    setLoaderLoading(false);
    EXPECT_TRUE(image->makeTexture());
    EXPECT_TRUE(image->textureMade());
    EXPECT_EQ(uploader.bitmapUploads, 1);
}

TEST_F(Dt0Test, FailedUploadDropsTheRecord) {
    // A failed upload is final: the record goes away together with the pixels, so a later call has
    // nothing to try again with.
    uploader.failUploads = true;
    auto image = loadDt0(testres::makeDt0(1, {}, solidPng(4, 4, 1, 2, 3)));
    EXPECT_EQ(image->textureData(), nullptr);
    EXPECT_FALSE(image->makeTexture());
    EXPECT_EQ(image->width(), 0);
}

TEST_F(Dt0Test, DirtyRecordKeepsItsPixels) {
    auto record = std::make_unique<TextureData>();
    // Two by two pixels of 4 bytes make the 16 bytes.
    record->setPixels(std::make_unique<uint8_t[]>(16), 16);
    record->textureWidth = record->textureHeight = record->imageWidth = record->imageHeight = 2;
    // A dirty record is the exception to freeing the pixels after the upload.
    record->dirty = 1;
    GameImage image("atlas", std::move(record));
    EXPECT_TRUE(image.textureMade());
    EXPECT_NE(image.textureData()->pixels(), nullptr);
    EXPECT_EQ(image.id(), 0);
    EXPECT_EQ(image.frameCount(), 0);
}

TEST_F(Dt0Test, WithoutUploaderThePixelsWait) {
    // A missing uploader is not a failed upload: the record survives, and makeTexture succeeds
    // once one is set.
    setTextureUploader(nullptr);
    auto image = loadDt0(testres::makeDt0(1, {}, solidPng(4, 4, 1, 2, 3)));
    ASSERT_NE(image->textureData(), nullptr);
    EXPECT_FALSE(image->textureMade());
    setTextureUploader(&uploader);
    EXPECT_TRUE(image->makeTexture());
}

// Damaged files: whatever a flipped byte does, the load ends with a consistent image or none.
TEST_F(Dt0Test, CorruptBytesLoadSafely) {
    Bytes png = solidPng(40, 20, 90, 80, 70, 60);
    // The pixel data is an 8 x 8 level followed by a 4 x 4 one, 256 + 64 = 320 bytes at 4 bytes a
    // pixel.
    Bytes pvr = testres::makeLegacyPvr(18, 8, 8, Bytes(8 * 8 * 4 + 4 * 4 * 4, 0x44), 1);
    // The fixed seed gives the same damage on every run, so a failure can be repeated.
    uint32_t seed = 7;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped.
        return seed >> 8;
    };
    for (const Bytes* image : {&png, &pvr}) {
        Bytes file = testres::makeDt0(11, {{0, 1, 2, 3, 4}}, *image);
        for (int round = 0; round < 300; ++round) {
            Bytes damaged = file;
            for (int flips = 1 + int(next() % 4); flips > 0; --flips) {
                // The mask is between 1 and 255 and never 0, so each step really changes the byte
                // it hits.
                damaged[next() % damaged.size()] ^= uint8_t(1 + next() % 255);
            }
            auto loaded = loadDt0(damaged);
            if (TextureData* record = loaded->textureData()) {
                // The size limit is checked only for records without PVR data.
                if (!record->pvrData) {
                    EXPECT_LE(record->imageWidth, kMaxImageDimension);
                    EXPECT_LE(record->imageHeight, kMaxImageDimension);
                }
            }
            // A frame takes 10 bytes in the file, five 16-bit values, so a damaged count cannot
            // yield more frames than the bytes can hold.
            EXPECT_LE(loaded->frameCount(), int(damaged.size() / 10));
        }
    }
}
