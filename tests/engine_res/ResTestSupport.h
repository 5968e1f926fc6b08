// Shared set-up of the resource tests: a temporary resource directory (with assets.zip), Documents
// directory and working directory, and a recording texture uploader in place of the renderer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine_res/ResourceManager.h"
#include "engine_util/PlatformServices.h"
#include "engine_util/QD_AllocManager.h"
#include "engine_util/TextureData.h"
#include "res/ResWriters.h"

namespace fs = std::filesystem;
using testres::Bytes;

// Counts uploads, hands out texture names and keeps what the last chain upload was given.
class FakeUploader : public TextureUploader {
public:
    bool makeTexture(TextureData& record) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++bitmapUploads;
        if (failUploads) return false;
        record.colorTexture = nextName++;
        return true;
    }
    bool makeLevelTexture(TextureData& record, const TextureLevelChain& chain) override {
        std::lock_guard<std::mutex> lock(mutex);
        lastChain = chain;
        levelData.clear();
        for (int i = 0; i < chain.levelCount; ++i) {
            levelData.emplace_back(chain.levels[i].data, chain.levels[i].data + chain.levels[i].size);
        }
        if (failUploads) return false;
        record.colorTexture = nextName++;
        return true;
    }
    bool hasCompressedFormat(uint32_t) override { return compressedFormats; }
    void deleteTextureName(uint32_t name) override {
        std::lock_guard<std::mutex> lock(mutex);
        deleted.push_back(name);
    }

    std::mutex mutex;
    int bitmapUploads = 0;
    bool failUploads = false;
    bool compressedFormats = false;
    uint32_t nextName = 1;
    TextureLevelChain lastChain;
    std::vector<Bytes> levelData;
    std::vector<uint32_t> deleted;
};

// Each test builds the archive and loose files it reads, then makes the manager.
class ResTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResourceManager::destroyInstance();
        resDir = tmp.path() / "res";
        docDir = tmp.path() / "docs";
        workDir = tmp.path() / "cwd";
        fs::create_directories(resDir);
        fs::create_directories(docDir);
        fs::create_directories(workDir);
        oldCwd = fs::current_path();
        fs::current_path(workDir);
        setResourcesPathOverride(resDir.c_str());
        setDocumentPathOverride(docDir.c_str());
        setTextureUploader(&uploader);
        scratchBefore = QD_AllocManager::getInstance().liveBlocks();
    }
    void TearDown() override {
        ResourceManager::destroyInstance();
        setTextureUploader(nullptr);
        // Every loader path gives its scratch buffers back.
        EXPECT_EQ(QD_AllocManager::getInstance().liveBlocks(), scratchBefore);
        fs::current_path(oldCwd);
        setResourcesPathOverride(nullptr);
        setDocumentPathOverride(nullptr);
    }

    // Writes assets.zip from the builder.
    void writeArchive(const testres::ArchiveBuilder& builder) { ASSERT_TRUE(builder.write(archivePath())); }
    fs::path archivePath() const { return resDir / "assets.zip"; }

    // The bytes of a file through the manager ("" when not found), releasing the scratch buffer.
    std::string readThrough(ResourceManager& manager, const char* path) {
        uint32_t size = 0;
        uint8_t* data = manager.readFileFromZip(resDir.c_str(), path, &size);
        if (data == nullptr) return "<null>";
        std::string text(reinterpret_cast<char*>(data), size);
        QD_AllocManager::getInstance().free(&data);
        return text;
    }

    testres::TempDir tmp;
    fs::path resDir, docDir, workDir, oldCwd;
    FakeUploader uploader;
    size_t scratchBefore = 0;
};

// A small opaque RGBA PNG of one colour.
inline Bytes solidPng(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    testres::PngSpec spec;
    spec.width = w;
    spec.height = h;
    spec.color = testres::PngColor::Rgba;
    for (uint32_t i = 0; i < w * h; ++i) spec.pixels.insert(spec.pixels.end(), {r, g, b, a});
    return testres::makePng(spec);
}

inline Bytes imageDt0(int64_t id, uint8_t shade = 0x80) {
    return testres::makeDt0(id, {}, solidPng(2, 2, shade, 0, 0));
}
