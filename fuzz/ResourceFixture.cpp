/*
 * Sets up process-wide state for the harnesses through function-local statics, so the first call
 * does the work and the destructor undoes it at exit. The fixture writes its archive before
 * installing the paths and the uploader. Harnesses then draw through one shared Graphic and drop
 * the queue after use, while the file layout is a global switch flipped around each read.
 */
#include "ResourceFixture.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine_res/ResSettings.h"
#include "engine_res/ResourceManager.h"
#include "engine_util/PlatformServices.h"
#include "engine_util/TextureData.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/gles_graphics.h"
#include "res/ResWriters.h"

namespace fuzzing {

namespace {

namespace fs = std::filesystem;

// Texture names without a GL; compressed formats are refused, so PVRTC takes the software decoder.
class NameOnlyUploader : public TextureUploader {
public:
    // Both make methods draw from one counter that starts at 1, so a plain and a levelled texture
    // never get the same name before it wraps.
    bool makeTexture(TextureData& record) override {
        record.colorTexture = nextName_++;
        return true;
    }
    bool makeLevelTexture(TextureData& record, const TextureLevelChain&) override {
        record.colorTexture = nextName_++;
        return true;
    }
    bool hasCompressedFormat(uint32_t) override { return false; }
    void deleteTextureName(uint32_t) override {}

private:
    uint32_t nextName_ = 1;
};

// Four bytes a pixel, with the shade in the first; colour type and depth stay at the spec's
// defaults, which must fit that.
testres::Bytes solidPng(uint32_t size, uint8_t shade) {
    testres::PngSpec spec;
    spec.width = spec.height = size;
    for (uint32_t i = 0; i < size * size; ++i) spec.pixels.insert(spec.pixels.end(), {shade, 0, 0, 255});
    return testres::makePng(spec);
}

class Fixture {
public:
    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "fuzz-resources-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real directory name only after
        // this call.
        if (!mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        fs::create_directories(dir_ / "docs");
        testres::ArchiveBuilder archive;
        std::vector<testres::MapEntry> table;
        for (int64_t id = 1; id <= 4; ++id) {
            const std::string name = "img/" + std::to_string(id) + ".dt0";
            archive.add(name, testres::makeDt0(id, {}, solidPng(8, uint8_t(40 * id))));
            table.push_back({id, name});
        }
        archive.add("img/framed.dt0",
                    testres::makeDt0(kFramedImage, {{0, 0, 0, 2, 2}, {0, 2, 0, 2, 4}}, solidPng(4, 200)));
        table.push_back({kFramedImage, "img/framed.dt0"});
        archive.add("assets/resource_map", testres::makeResourceMap(table));
        if (!archive.write(dir_ / "assets.zip")) std::abort();
        setResourcesPathOverride(dir_.c_str());
        setDocumentPathOverride((dir_ / "docs").c_str());
        setTextureUploader(&uploader_);
    }
    // The manager goes while the uploader and paths are still installed, and the uploader is unset
    // before uploader_ dies with this object. Removal reports through an error code, since a
    // filesystem exception leaving a destructor would end the process.
    ~Fixture() {
        ResourceManager::destroyInstance();
        setTextureUploader(nullptr);
        setResourcesPathOverride(nullptr);
        setDocumentPathOverride(nullptr);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

private:
    fs::path dir_;
    NameOnlyUploader uploader_;
};

}  // namespace

void useResourceFixture() {
    static Fixture fixture;
}

Graphic& queueingGraphic() {
    static Graphic graphic(nullptr);
    return graphic;
}

void dropQueuedDraws() {
    freeRenderBuffers();
}

void readInBothLayouts(void (*read)(const uint8_t* data, size_t size), const uint8_t* data, size_t size) {
    // False is the current layout and true the legacy one; the switch is put back afterwards so
    // that the next input starts from the current layout.
    for (bool legacy : {false, true}) {
        setLoadOldVersion(legacy);
        read(data, size);
    }
    setLoadOldVersion(false);
}

}  // namespace fuzzing
