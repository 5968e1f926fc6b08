// Resources for the script API's tests, written into the test archive, and a game fixture that reads
// back the renderer's queued commands:
// - image 10 "img.dt0": 24 x 8 pixels, red, green and blue thirds; sub-images 0 red, 1 green, 2 blue
//   (8 x 8 each) and 3 the 4 x 2 top left corner;
// - animation 20 "walk.dt1": three 100 ms frames, frame i showing sub-image i of image 10;
// - "maps/field.dt2": 25 x 24 tiles of 8 pixels (200 x 192, which a 256 x 256 window shows at scale 1
//   with the canvas at (28, 32)), every tile the blue sub-image, one animation element at (40, 40), and a
//   12 x 12 block grid of 16-pixel cells with a wall in column 5 from row 0 to row 7;
// - "ui/a.dt0" and "ui/b.dt1" (copies of the image and the animation) for folder requests.
// The scripts run with LOADIN_OLD_VERSION false, so every file uses the current layout.
#pragma once

#include <string>
#include <vector>

#include "GameFixture.h"
#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/SystemText.h"
#include "engine_video/opengl/gles_graphics.h"
#include "res/AnimMapWriters.h"
#include "res/ResWriters.h"

namespace apitest {

inline constexpr int64_t kImageId = 10;
inline constexpr int64_t kAnimId = 20;

// Colours of the image's thirds.
inline const Rgba kRed{255, 0, 0, 255};
inline const Rgba kGreen{0, 255, 0, 255};
inline const Rgba kBlue{0, 0, 255, 255};

inline testres::ImageRecord imagePiece(int16_t x, int16_t y, int16_t frame) {
    testres::ImageRecord r;
    r.imageId = kImageId;
    r.offsetX = x;
    r.offsetY = y;
    r.frameIndex = frame;
    r.scale = 10;
    r.scaleX = r.scaleY = 100;
    return r;
}

inline testres::Bytes imageFile() {
    testres::PngSpec png;
    png.width = 24;
    png.height = 8;
    for (uint32_t y = 0; y < png.height; ++y) {
        for (uint32_t x = 0; x < png.width; ++x) {
            const Rgba& c = x < 8 ? kRed : x < 16 ? kGreen : kBlue;
            png.pixels.insert(png.pixels.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), 255});
        }
    }
    return testres::makeDt0(kImageId, {{0, 0, 0, 8, 8}, {0, 8, 0, 8, 8}, {0, 16, 0, 8, 8}, {0, 0, 0, 4, 2}},
                            testres::makePng(png));
}

inline testres::Bytes animationFile() {
    testres::Dt1Anim anim;
    anim.id = kAnimId;
    for (int16_t i = 0; i < 3; ++i) {
        testres::Dt1Frame f;
        f.scaleX = f.scaleY = 100;
        f.excerpts = {testres::imagePiece(imagePiece(0, 0, i))};
        f.width = f.height = 8;
        f.duration = 100;
        anim.frames.push_back(f);
    }
    return testres::makeDt1(anim);
}

// Block cells of the field: 12 x 12 cells of 16 pixels, blocked in column 5 for rows 0 to 7.
inline bool fieldBlocked(int col, int row) {
    return col == 5 && row <= 7;
}

inline testres::Bytes fieldFile() {
    testres::Dt2Map m;
    m.tileWidth = m.tileHeight = 8;
    m.rows = 24;
    m.cols = 25;
    m.layers[0].resize(size_t(m.rows) * size_t(m.cols));
    for (int r = 0; r < m.rows; ++r) {
        for (int c = 0; c < m.cols; ++c) {
            m.layers[0][size_t(r) * size_t(m.cols) + size_t(c)] = imagePiece(int16_t(c * 8), int16_t(r * 8), 2);
        }
    }
    m.animTiles.resize(m.layers[0].size());
    m.blockRows = m.blockCols = 12;
    m.cellWidth = m.cellHeight = 16;
    for (int r = 0; r < 12; ++r) {
        for (int c = 0; c < 12; ++c) m.blockGrid.push_back(fieldBlocked(c, r) ? 1 : 0);
    }
    m.elements = {testres::Dt2Item{3, {}, {40, 40, kAnimId}}};
    return testres::makeDt2(m);
}

// Adds the files above to the archive.
inline void addResources(testgame::ScriptArchive& archive) {
    archive
        .file("assets/resource_map", testres::makeResourceMap({{kImageId, "img.dt0"}, {kAnimId, "walk.dt1"}}))
        .file("img.dt0", imageFile())
        .file("walk.dt1", animationFile())
        .file("maps/field.dt2", fieldFile())
        .file("ui/a.dt0", imageFile())
        .file("ui/b.dt1", animationFile());
}

// The scripts' start: the current file layout, and draw-command arrays that tests fill.
inline const char kApiConfig[] = R"(
LOADIN_OLD_VERSION = false
-- The draw-command arrays are bound once: tests change what they hold.
C_DrawCmdArrays = {}
C_DrawTopCmdArrays = {}
function fill(t, values)
  for k in pairs(t) do t[k] = nil end
  for i, v in ipairs(values) do t[i] = v end
end
)";

// The field becomes the current map; img, anim and text are handles of the image, the animation and a
// text object (read once the scripts' file-layout switch holds).
inline const char kHandles[] = R"(
    function C_InitGame()
      field = ReadResExFromZip('res', 'maps/field.dt2')
      img = ReadResExFromZip('res', 'img.dt0')
      anim = ReadResExFromZip('res', 'walk.dt1')
      text = CreateCStringObject('hi')
    end
)";

}  // namespace apitest

class ApiTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // Texts draw through the system font's atlas, which the window makes when the text is installed.
        installSystemText();
    }
    void TearDown() override {
        GameTest::TearDown();
        setGraphicTextBackend(nullptr);
        setWindowTextServices(nullptr);
    }

    // Starts the game over the resources with the given game script.
    MainGameV2& startApi(const std::string& game = "-- game", const std::string& config = "") {
        apitest::addResources(archive);
        MainGameV2& g = start(apitest::kApiConfig + config, game);
        flushRenderCommands();
        return g;
    }

    // Runs code and answers the text of results(...) of the expression list.
    std::string results(const std::string& expressions) { return run("return results(" + expressions + ")"); }

    // The commands the code queued, and the queue emptied afterwards.
    std::vector<RenderCommand> queuedBy(const std::string& code) {
        flushRenderCommands();
        const std::string error = run(code);
        EXPECT_EQ(error.rfind("error:", 0), std::string::npos) << error;
        std::vector<RenderCommand> commands;
        for (int i = 0; i < getQueuedCommandCount(); ++i) commands.push_back(*getQueuedCommand(i));
        flushRenderCommands();
        return commands;
    }
    static std::vector<RenderCommand> ofKind(const std::vector<RenderCommand>& commands, int kind) {
        std::vector<RenderCommand> out;
        for (const RenderCommand& c : commands) {
            if (c.kind == kind) out.push_back(c);
        }
        return out;
    }
};
