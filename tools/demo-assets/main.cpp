// demo-assets: writes the demo game's asset archive and the pictures of its bundle. See --help.
//
// Sections: sprite files; the field; the archive; the bundle's pictures; the command line.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Canvas.h"
#include "DemoArt.h"
#include "Sounds.h"
#include "demo/DemoWorld.h"
#include "res/AnimMapWriters.h"
#include "res/ResWriters.h"

namespace fs = std::filesystem;
using testres::Bytes;

namespace {

// Ids of the id table: images 10xx, animations 20xx, the map 3001.
enum : int64_t {
    // Names without a value count up from the one before: kHeroId is 1002, kUiId 1007 and
    // kFlagAnimId 2005. A name put in the middle shifts those behind it. Each id goes both into
    // the resource map and into the file it names, so the two stay in step as long as both use
    // these constants.
    kTilesId = 1001,
    kHeroId,
    kGuideId,
    kCoinId,
    kFlagId,
    kTitleId,
    kUiId,
    kHeroRightId = 2001,
    kHeroLeftId,
    kGuideAnimId,
    kCoinAnimId,
    kFlagAnimId,
    kFieldId = 3001,
};

// ---- sprite files

Bytes pngOf(const demoart::Canvas& c) {
    testres::PngSpec spec;
    spec.width = static_cast<uint32_t>(c.width());
    spec.height = static_cast<uint32_t>(c.height());
    spec.pixels = c.rgba();
    return testres::makePng(spec);
}

// An image of equal frames side by side (one frame when frameWidth is the whole width).
Bytes imageFile(int64_t id, const demoart::Canvas& sheet, int frameWidth) {
    // frameWidth must be above zero or the loop never ends. A strip at the right narrower than one
    // frame is left out: a sheet 100 wide with frames of 32 gives frames at 0, 32 and 64.
    std::vector<testres::Dt0Frame> frames;
    for (int x = 0; x + frameWidth <= sheet.width(); x += frameWidth) {
        frames.push_back({0, static_cast<uint16_t>(x), 0, static_cast<uint16_t>(frameWidth),
                          static_cast<uint16_t>(sheet.height())});
    }
    return testres::makeDt0(id, frames, pngOf(sheet));
}

// Map tiles, trees and animation frames are all made of this record. Position and frame index are
// narrowed to 16 bits, so a coordinate has to stay within 32767.
testres::ImageRecord piece(int64_t imageId, int x, int y, int frame) {
    testres::ImageRecord r;
    r.imageId = imageId;
    r.offsetX = static_cast<int16_t>(x);
    r.offsetY = static_cast<int16_t>(y);
    r.frameIndex = static_cast<int16_t>(frame);
    r.scale = 10;
    r.scaleX = r.scaleY = 100;
    return r;
}

// An animation over frames first..last of an image, each shown for ms milliseconds.
Bytes animationFile(int64_t id, int64_t imageId, int first, int last, int width, int height, int ms) {
    testres::Dt1Anim anim;
    anim.id = id;
    // Both ends count, so 4 to 7 gives four frames, and a last below first gives an animation with
    // none. The numbers index the frame list that imageFile built for the same image, so last must
    // be below that image's frame count.
    for (int i = first; i <= last; ++i) {
        testres::Dt1Frame f;
        f.scaleX = f.scaleY = 100;
        // Each animation frame is one piece at offset 0, 0, so the width and height passed in
        // should be the size of the image's own frames, such as 32 by 48 for the hero.
        f.excerpts = {testres::imagePiece(piece(imageId, 0, 0, i))};
        f.width = static_cast<int16_t>(width);
        f.height = static_cast<int16_t>(height);
        f.duration = static_cast<int16_t>(ms);
        anim.frames.push_back(f);
    }
    return testres::makeDt1(anim);
}

// ---- the field

demoart::Tile groundOf(char tile, int col, int row) {
    // Characters that stand for objects, such as 'T' and 'f', have no case here and get grass, so
    // a tree or flag has ground beneath it.
    switch (tile) {
        case '~':
            // The second water tile falls on every third diagonal: column 4, row 2 sums to 6 and
            // gets kWaterB, column 5 in that row sums to 7 and gets kWater. The choice depends on
            // the position alone, so each run writes the same field.
            return (col + row) % 3 == 0 ? demoart::kWaterB : demoart::kWater;
        case '#':
            return demoart::kStone;
        case '=':
            return demoart::kSand;
        case ',':
            return demoart::kFlowers;
        default:
            return demoart::kGrass;
    }
}

Bytes fieldFile() {
    using namespace demo;
    testres::Dt2Map m;
    m.id = kFieldId;
    m.tileWidth = m.tileHeight = kTileSize;
    m.rows = kFieldRows;
    m.cols = kFieldColumns;
    const size_t cells = size_t(kFieldRows) * size_t(kFieldColumns);
    // The ground layer is filled by index and so needs its full size first. animTiles gets the
    // same size and keeps its default entries.
    m.layers[0].resize(cells);
    m.animTiles.resize(cells);
    m.blockRows = kFieldRows;
    m.blockCols = kFieldColumns;
    m.cellWidth = m.cellHeight = kTileSize;
    for (int row = 0; row < kFieldRows; ++row) {
        for (int col = 0; col < kFieldColumns; ++col) {
            const char tile = kField[row][col];
            // Cells are stored row by row: column 3 of row 2 is at 2 * kFieldColumns + 3.
            const size_t cell = size_t(row) * size_t(kFieldColumns) + size_t(col);
            m.layers[0][cell] = piece(kTilesId, col * kTileSize, row * kTileSize, groundOf(tile, col, row));
            // Trees stand over the ground in the decoration list that scrolls with it.
            if (tile == 'T')
                m.lists[2].push_back(piece(kTilesId, col * kTileSize, row * kTileSize, demoart::kTree));
            // The grid grows by one entry per cell and relies on the loops going row by row.
            // Skipping a cell before this line would shift all later entries against the ground
            // layer.
            m.blockGrid.push_back(blocksTheWay(tile) ? 1 : 0);
            // Flag frames are 48 high. Starting 16 above the cell's top puts their lower edge 32
            // below it, so the flag sticks up into the row above; in row 0 its y is -16.
            if (tile == 'f') {
                m.elements.push_back(
                    testres::Dt2Item{3,
                                     {},
                                     {static_cast<int16_t>(col * kTileSize),
                                      static_cast<int16_t>(row * kTileSize - 16), kFlagAnimId}});
            }
        }
    }
    return testres::makeDt2(m);
}

// ---- the archive

bool addTree(testres::ArchiveBuilder& archive, const fs::path& from, const std::string& under,
             const char* extension) {
    std::error_code ec;
    // A path that doesn't exist fails here as well. A folder without a matching file still counts
    // as success and adds nothing.
    if (!fs::is_directory(from, ec)) return false;
    for (const auto& entry : fs::recursive_directory_iterator(from, ec)) {
        if (!entry.is_regular_file() || entry.path().extension() != extension) continue;
        // The path below the folder is kept: with from "scripts" and under "assets/dt5/", the file
        // scripts/a/b.dt5 becomes assets/dt5/a/b.dt5. The prefix must bring its own final slash,
        // and generic_string writes forward slashes on every platform.
        archive.add(under + fs::relative(entry.path(), from).generic_string(),
                    testres::readFile(entry.path()));
    }
    return true;
}

bool writeArchive(const fs::path& out, const fs::path& scripts, const fs::path& layouts) {
    // Everything is gathered in the builder and written by the last step, so an early return
    // leaves assets.zip as it was.
    testres::ArchiveBuilder a;
    // The paths here must match those given to a.add below letter for letter; nothing compares
    // them. A new asset needs an id, a line here and an add.
    a.add("assets/resource_map", testres::makeResourceMap({{kTilesId, "assets/image/tiles.dt0"},
                                                           {kHeroId, "assets/image/hero.dt0"},
                                                           {kGuideId, "assets/image/guide.dt0"},
                                                           {kCoinId, "assets/image/coin.dt0"},
                                                           {kFlagId, "assets/image/flag.dt0"},
                                                           {kTitleId, "assets/image/title.dt0"},
                                                           {kUiId, "assets/image/ui.dt0"},
                                                           {kHeroRightId, "assets/anim/hero_right.dt1"},
                                                           {kHeroLeftId, "assets/anim/hero_left.dt1"},
                                                           {kGuideAnimId, "assets/anim/guide.dt1"},
                                                           {kCoinAnimId, "assets/anim/coin.dt1"},
                                                           {kFlagAnimId, "assets/anim/flag.dt1"},
                                                           {kFieldId, "assets/map/field.dt2"}}));
    // The demoart::Tile values serve as frame numbers in fieldFile, so their order must be the
    // order of the tiles in this sheet.
    a.add("assets/image/tiles.dt0", imageFile(kTilesId, demoart::tileSheet(), 32));
    a.add("assets/image/hero.dt0", imageFile(kHeroId, demoart::heroSheet(), 32));
    a.add("assets/image/guide.dt0", imageFile(kGuideId, demoart::guideSheet(), 32));
    a.add("assets/image/coin.dt0", imageFile(kCoinId, demoart::coinSheet(), 16));
    a.add("assets/image/flag.dt0", imageFile(kFlagId, demoart::flagSheet(), 32));
    const demoart::Canvas title = demoart::titlePicture();
    a.add("assets/image/title.dt0", imageFile(kTitleId, title, title.width()));
    const demoart::Canvas ui = demoart::uiSheet();
    // The two frames differ in size, 64 by 64 at the left edge and 24 by 24 starting at x 64, so
    // imageFile, which cuts equal frames, can't describe them.
    a.add("assets/image/ui.dt0", testres::makeDt0(kUiId, {{0, 0, 0, 64, 64}, {0, 64, 0, 24, 24}}, pngOf(ui)));
    // The hero's sheet holds both directions, frames 0 to 3 facing right and 4 to 7 facing left.
    // One round of four frames at 120 ms takes 480 ms.
    a.add("assets/anim/hero_right.dt1", animationFile(kHeroRightId, kHeroId, 0, 3, 32, 48, 120));
    a.add("assets/anim/hero_left.dt1", animationFile(kHeroLeftId, kHeroId, 4, 7, 32, 48, 120));
    a.add("assets/anim/guide.dt1", animationFile(kGuideAnimId, kGuideId, 0, 1, 32, 48, 500));
    a.add("assets/anim/coin.dt1", animationFile(kCoinAnimId, kCoinId, 0, 3, 16, 16, 110));
    a.add("assets/anim/flag.dt1", animationFile(kFlagAnimId, kFlagId, 0, 1, 32, 48, 300));
    a.add("assets/map/field.dt2", fieldFile());
    if (!addTree(a, scripts, "assets/dt5/", ".dt5")) {
        std::fprintf(stderr, "demo-assets: %s is not a folder of packed scripts\n", scripts.c_str());
        return false;
    }
    // Layouts are optional: a path not given or not existing is passed over, while one that exists
    // but isn't a folder is an error.
    if (!layouts.empty() && fs::exists(layouts) && !addTree(a, layouts, "assets/ui/", ".xml")) {
        std::fprintf(stderr, "demo-assets: %s is not a folder of layouts\n", layouts.c_str());
        return false;
    }
    if (!a.write(out / "assets.zip")) {
        std::fprintf(stderr, "demo-assets: cannot write %s\n", (out / "assets.zip").c_str());
        return false;
    }
    return true;
}

// ---- the bundle's pictures

bool writePictures(const fs::path& out) {
    const auto jpeg = [&out](const char* name, const demoart::Canvas& c) {
        const Bytes bytes = testres::makeJpeg(static_cast<uint32_t>(c.width()),
                                              static_cast<uint32_t>(c.height()), 3, c.rgb(), 90);
        return testres::writeFile(out / name, bytes);
    };
    // The chain stops at the first write that fails; pictures written before it stay on disk.
    return jpeg("logo-corvad.jpg", demoart::logoPicture()) &&
           jpeg("copyright.jpg", demoart::copyrightPicture()) &&
           jpeg("randomBG1.jpg", demoart::backgroundPicture(1)) &&
           jpeg("randomBG2.jpg", demoart::backgroundPicture(2)) &&
           jpeg("randomBG3.jpg", demoart::backgroundPicture(3)) &&
           testres::writeFile(out / "37x-Checkmark.png", pngOf(demoart::checkmarkPicture()));
}

// Sounds are loose files of the bundle, where the audio engine looks for them.
bool writeSounds(const fs::path& out) {
    std::error_code ec;
    // A folder that already exists is fine here; the result comes from the writes below.
    fs::create_directories(out / "sound", ec);
    return testres::writeFile(out / "sound/step.wav", demoart::stepSound()) &&
           testres::writeFile(out / "sound/coin.wav", demoart::coinSound()) &&
           testres::writeFile(out / "sound/chat.wav", demoart::chatSound()) &&
           testres::writeFile(out / "sound/music.wav", demoart::musicLoop());
}

// ---- the command line

const char kUsage[] =
    "usage: demo-assets --out=DIR --scripts=DIR [--layouts=DIR]\n"
    "Writes the demo game's asset archive DIR/assets.zip (its pictures, animations, field, the packed\n"
    "scripts of --scripts under assets/dt5/ and the layouts of --layouts under assets/ui/) and\n"
    "the pictures (logo, copyright, loading backgrounds) and sounds (DIR/sound/) of its bundle.\n"
    "  -h, --help  print this text\n";

bool flag(const char* arg, const char* name, fs::path& value) {
    const size_t n = std::strlen(name);
    // The '=' must follow the name directly, so "--output=x" isn't taken for "--out". Equal first
    // n characters mean arg is at least n long, so arg[n] can be read, if only as the closing
    // zero.
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
    value = arg + n + 1;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path out, scripts, layouts;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // The first name that fits ends the chain, so the error is reached only when all three
        // refuse. An option given twice keeps its last value.
        if (!flag(argv[i], "--out", out) && !flag(argv[i], "--scripts", scripts) &&
            !flag(argv[i], "--layouts", layouts)) {
            std::fprintf(stderr, "demo-assets: unknown option \"%s\"\n%s", argv[i], kUsage);
            return 2;
        }
    }
    // "--out=" with nothing behind it leaves an empty path and counts as not given. Exit code 2 is
    // for a wrong command line, 1 for output that couldn't be made.
    if (out.empty() || scripts.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::error_code ec;
    fs::create_directories(out, ec);
    if (!writeArchive(out, scripts, layouts) || !writePictures(out) || !writeSounds(out)) return 1;
    return 0;
}
