// Shared pieces of the excerpt, animation and map tests: a settable clock, the image commands queued
// by a draw, and an archive of small images.
#pragma once

#include <atomic>
#include <vector>

#include "ResTestSupport.h"
#include "engine_res/AnimObject.h"
#include "engine_res/ResSettings.h"
#include "engine_util/Clock.h"
#include "engine_video/opengl/gles_graphics.h"
#include "res/AnimMapWriters.h"

// getTickCount reads this while installed.
class TestClock {
public:
    explicit TestClock(uint32_t start) {
        now() = start;
        setTickSource(&TestClock::read);
    }
    ~TestClock() { setTickSource(nullptr); }
    void advance(uint32_t ms) { now() += ms; }
    void set(uint32_t ms) { now() = ms; }

private:
    static std::atomic<uint32_t>& now() {
        static std::atomic<uint32_t> value{0};
        return value;
    }
    static uint32_t read() { return now().load(); }
};

// The image commands queued since the last call; the queue is emptied.
inline std::vector<RenderCommand> takeImageCommands() {
    std::vector<RenderCommand> images;
    for (int i = 0; i < getQueuedCommandCount(); ++i) {
        const RenderCommand* c = getQueuedCommand(i);
        if (c != nullptr && c->kind == kRenderImage) images.push_back(*c);
    }
    freeRenderBuffers();
    return images;
}

// Images of the archive: 100 is 4 x 4 with two frames, 101 is 8 x 8 without frames; 300 names an
// animation file.
constexpr int64_t kFramedImage = 100;
constexpr int64_t kPlainImage = 101;

class ExcerptTest : public ResTest {
protected:
    void SetUp() override {
        ResTest::SetUp();
        freeRenderBuffers();
    }
    void TearDown() override {
        freeRenderBuffers();
        setTextureQualityLevel(3);
        setLoadOldVersion(false);
        AnimObject::setFrameTimeOffset(1.0f);
        ResTest::TearDown();
    }

    // Writes the archive with the two images, the id table (images plus extra) and extra files.
    void writeAssets(std::vector<testres::MapEntry> table = {},
                     const std::vector<std::pair<std::string, Bytes>>& files = {}) {
        testres::ArchiveBuilder archive;
        archive.add("img/framed.dt0", testres::makeDt0(kFramedImage, {{0, 0, 0, 2, 2}, {0, 2, 0, 2, 4}},
                                                       solidPng(4, 4, 200, 0, 0)));
        archive.add("img/plain.dt0", testres::makeDt0(kPlainImage, {}, solidPng(8, 8, 0, 0, 200)));
        table.push_back({kFramedImage, "img/framed.dt0"});
        table.push_back({kPlainImage, "img/plain.dt0"});
        for (const auto& [name, data] : files) archive.add(name, data);
        archive.add("assets/resource_map", testres::makeResourceMap(table));
        writeArchive(archive);
    }
};
