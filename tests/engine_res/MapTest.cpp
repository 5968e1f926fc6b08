// Maps: the file layout, the ground window, parallax decorations, elements, block tests, handle
// elements and damaged files.
#include <gmock/gmock.h>

#include <algorithm>

#include "ExcerptTestSupport.h"
#include "engine_res/AnimExcerpt.h"
#include "engine_res/AnimTileItem.h"
#include "engine_res/ExcerptHandles.h"
#include "engine_res/GameImage.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_res/Map.h"
#include "engine_util/CByteArrayInputStream.h"
#include "engine_video/opengl/Graphic.h"

using testres::Dt2Item;
using testres::Dt2Map;
using testres::ImageRecord;

namespace {

// Makes an image record at a given offset. The offsets are what the tests read back from tiles and
// draw commands, so they are the parameters, and the other fields are the same for every record.
ImageRecord at(int16_t x, int16_t y, int64_t image = kPlainImage) {
    ImageRecord r;
    r.imageId = image;
    r.offsetX = x;
    r.offsetY = y;
    r.scale = 10;
    r.frameIndex = -1;
    return r;
}

// A rows x cols ground of 16-pixel tiles of the plain image, each placed at its map position.
Dt2Map ground(int16_t rows, int16_t cols) {
    // Cells are stored row by row in layer 0: tile (r, c) is at index r * cols + c. In a 2 x 3
    // ground, row 1, column 2 is index 5 and carries the offset (32, 16). The offsets are absolute
    // map positions, not positions within a tile.
    Dt2Map m;
    m.rows = rows;
    m.cols = cols;
    m.layers[0].resize(size_t(rows) * size_t(cols));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c)
            m.layers[0][size_t(r) * size_t(cols) + size_t(c)] = at(int16_t(c * 16), int16_t(r * 16));
    }
    return m;
}

// Returns the map even when the data was damaged, so callers check complete() themselves. The
// stream is gone on return and the bytes are often a temporary, so everything a test does with the
// map afterwards runs without its source data.
std::unique_ptr<Map> loadMap(const Bytes& bytes) {
    CByteArrayInputStream in(bytes.data(), int32_t(bytes.size()));
    auto map = std::make_unique<Map>();
    map->load(in, nullptr);
    return map;
}

// Keeps the order of the commands, so comparing the result with an expected list also checks which
// item is drawn first.
std::vector<std::pair<float, float>> positions(const std::vector<RenderCommand>& commands) {
    std::vector<std::pair<float, float>> out;
    for (const RenderCommand& c : commands) out.emplace_back(c.x, c.y);
    return out;
}

// Stands in for the game's side of the handle contract. It takes ownership of each excerpt and
// keeps it even after releaseHandle, which only notes the value, so a test can still compare
// pointers and values once the map is gone.
class RecordingRegistry : public ExcerptHandleRegistry {
public:
    void registerHandle(int64_t value, std::unique_ptr<ResExcerpt> excerpt) override {
        handles.emplace_back(value, std::move(excerpt));
    }
    void releaseHandle(int64_t value) override { released.push_back(value); }
    std::vector<std::pair<int64_t, std::unique_ptr<ResExcerpt>>> handles;
    std::vector<int64_t> released;
};

}  // namespace

// Fixture for map tests without a GL surface: draws queue commands that takeImageCommands hands
// over, and the tests compare their positions. It also provides animation 200, one 8 x 8 frame
// whose single piece sits at (-4, -4), so that the animation's box begins left of and above its
// own offset.
class MapTest : public ExcerptTest {
protected:
    void SetUp() override {
        ExcerptTest::SetUp();
        testres::Dt1Anim anim;
        anim.id = 200;
        testres::Dt1Frame f;
        f.scaleX = f.scaleY = 100;
        f.excerpts = {testres::imagePiece(at(-4, -4))};
        f.width = f.height = 8;
        anim.frames = {f};
        // The first list ties id 200 to a file name, the second gives that file its bytes; a map
        // element that names animation 200 needs both.
        writeAssets({{200, "anim/200.dt1"}}, {{"anim/200.dt1", testres::makeDt1(anim)}});
    }
    void TearDown() override {
        // A registry is a local of the test body and is already destroyed here. Clearing the
        // global pointer first keeps the base teardown from reaching it, also when a failed
        // assertion left the test early.
        setExcerptHandleRegistry(nullptr);
        ExcerptTest::TearDown();
    }
    Graphic graphic{nullptr};
};

// Gives each part of the layout its own recognisable values and reads the file twice. The legacy
// form has no id and carries record version 6; everything else must come out the same. A part read
// with the wrong length would shift all that follows it.
TEST_F(MapTest, ReadsEveryPartWithAndWithoutTheLegacyLayout) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy layout" : "current layout");
        setLoadOldVersion(legacy);
        Dt2Map m = ground(2, 3);
        m.withId = !legacy;
        m.id = 0x1122334455667788LL;
        m.recordVersion = legacy ? 6 : 0;
        m.tileWidth = 16;
        m.tileHeight = 12;
        m.parallaxA = 50;
        m.parallaxB = -7;
        m.blockRows = 2;
        m.blockCols = 2;
        m.cellWidth = 24;
        m.cellHeight = 18;
        m.blockGrid = {0, 1, 2, 1};
        // Index 4 in three columns is row 1, column 1, the cell later expected to be null.
        m.layers[0][4].reset();
        // Layers 1 and 2 mix absent and present cells, so a reader that forgot to step over an
        // absent one would put the tile in the wrong place.
        m.layers[1] = {std::nullopt, at(1, 1)};
        m.layers[2] = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, at(2, 2)};
        m.animTiles.resize(6);
        // Index 3 is row 1, column 0; 40 is the step interval read back below.
        m.animTiles[3] = testres::Dt2AnimTile{at(5, 5), 40};
        m.lists[0] = {at(10, 10)};
        m.lists[1] = {at(20, 20), at(30, 30)};
        m.lists[3] = {at(40, 40)};
        Dt2Item image{1, at(7, 8), {}};
        Dt2Item anim{3, {}, {60, 70, 200}};
        // The middle item has type 0 and yields no element. The list therefore closes up to two
        // entries and the animation is found at index 1, not 2.
        m.elements = {image, Dt2Item{0, {}, {}}, anim};
        const Bytes bytes = testres::makeDt2(m);
        CByteArrayInputStream in(bytes.data(), int32_t(bytes.size()));
        Map map;
        map.load(in, nullptr);
        // Together with complete(), this shows that the reader took exactly the bytes written,
        // neither stopping short nor running over.
        EXPECT_EQ(in.available(), 0);
        EXPECT_TRUE(map.complete());
        EXPECT_EQ(map.fileId(), legacy ? 0 : m.id);
        // The id stored in the file is reported by fileId() alone; id() stays 0 for a map loaded
        // straight from a stream.
        EXPECT_EQ(map.id(), 0);
        EXPECT_EQ(map.kind(), kResKindMap);
        EXPECT_EQ(map.getTileWidth(), 16);
        EXPECT_EQ(map.getTileHeight(), 12);
        EXPECT_EQ(map.getRows(), 2);
        EXPECT_EQ(map.getCols(), 3);
        // Derived from the grid: 3 columns of 16 give 48, and 2 rows of 12 give 24.
        EXPECT_EQ(map.width(), 48);
        EXPECT_EQ(map.height(), 24);
        EXPECT_EQ(map.parallaxA(), 50);
        EXPECT_EQ(map.parallaxB(), -7);
        EXPECT_EQ(map.getBlockRows(), 2);
        EXPECT_EQ(map.getBlockCols(), 2);
        EXPECT_EQ(map.getBlockCellWidth(), 24);
        EXPECT_EQ(map.getBlockCellHeight(), 18);
        ASSERT_NE(map.tile(0, 1, 2), nullptr);
        EXPECT_FLOAT_EQ(map.tile(0, 1, 2)->getOffsetX(), 32);
        EXPECT_EQ(map.tile(0, 1, 2)->fileVersion(), legacy ? 6 : 0);
        EXPECT_NE(map.tile(0, 1, 2)->image(), nullptr);
        EXPECT_EQ(map.tile(0, 1, 1), nullptr);
        EXPECT_NE(map.tile(1, 0, 1), nullptr);
        EXPECT_EQ(map.tile(1, 0, 0), nullptr);
        EXPECT_NE(map.tile(2, 1, 2), nullptr);
        ASSERT_NE(map.animatedTile(1, 0), nullptr);
        EXPECT_EQ(map.animatedTile(1, 0)->stepInterval(), 40);
        EXPECT_EQ(map.animatedTile(0, 0), nullptr);
        EXPECT_EQ(map.decorations(0).size(), 1u);
        EXPECT_EQ(map.decorations(1).size(), 2u);
        EXPECT_EQ(map.decorations(2).size(), 0u);
        EXPECT_EQ(map.decorations(3).size(), 1u);
        ASSERT_EQ(map.elements().size(), 2u);
        auto* element = dynamic_cast<AnimExcerpt*>(map.elements()[1].get());
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->animId(), 200);
    }
}

// The window runs from the tile under the view's first edge to the tile under its far edge, held
// within the grid, and tiles that are partly visible count.
TEST_F(MapTest, GroundDrawsOnlyTheTilesOfTheView) {
    auto map = loadMap(testres::makeDt2(ground(6, 10)));
    // A view left of the map starts at column 0, at the screen position.
    map->draw(&graphic, 30, 20, -40, 0, 100, 50);
    // The right edge is still -40 + 100 = 60, and 60 / 16 = 3, so starting at column 0 does not
    // widen the window. Tile 0 is drawn at x 30, not at 30 + 40: the part of the view left of the
    // map leaves no gap.
    auto drawn = positions(takeImageCommands());
    ASSERT_EQ(drawn.size(), 16u);  // columns 0..3, rows 0..3
    EXPECT_EQ(drawn.front(), std::make_pair(30.0f, 20.0f));
    EXPECT_EQ(drawn.back(), std::make_pair(30.0f + 48, 20.0f + 48));

    // Columns start at 100 / 16 = 6 and would end at 164 / 16 = 10, but the last one is 9. Rows
    // run from 20 / 16 = 1 to 52 / 16 = 3. The first tile is cut by the view and lands at (-4,
    // -4).
    map->draw(&graphic, 0, 0, 100, 20, 64, 32);
    drawn = positions(takeImageCommands());
    ASSERT_EQ(drawn.size(), 12u);  // columns 6..9, rows 1..3
    EXPECT_EQ(drawn.front(), std::make_pair(96.0f - 100, 16.0f - 20));
    EXPECT_EQ(drawn.back(), std::make_pair(144.0f - 100, 48.0f - 20));

    // Beyond the map: nothing.
    map->draw(&graphic, 0, 0, 400, 400, 64, 32);
    EXPECT_TRUE(takeImageCommands().empty());
}

// Tries a zero in either dimension and in both. The nine tiles are still read and the map counts
// as complete; only the ground is left out of the draw.
TEST_F(MapTest, TileSizeZeroDrawsNoGround) {
    for (auto [w, h] : {std::pair<uint8_t, uint8_t>{0, 16}, {16, 0}, {0, 0}}) {
        Dt2Map m = ground(3, 3);
        m.tileWidth = w;
        m.tileHeight = h;
        m.lists[2] = {at(5, 5)};
        auto map = loadMap(testres::makeDt2(m));
        EXPECT_TRUE(map->complete());
        map->draw(&graphic, 0, 0, 0, 0, 100, 100);
        EXPECT_EQ(takeImageCommands().size(), 1u);  // the decoration only
    }
}

// An item is drawn at screen position - shift + its own offset. The shift is view origin *
// parallax / 100, so parallax 50 turns a view x of 200 into 100. The tested values 0, 150 and -20
// give the full shift of 200, the same as 100.
TEST_F(MapTest, DecorationListsShiftByTheirParallax) {
    struct Case {
        int16_t parallax;
        int shiftX;
    };
    for (const Case& c : {Case{50, 100}, Case{100, 200}, Case{0, 200}, Case{150, 200}, Case{-20, 200}}) {
        SCOPED_TRACE("parallax " + std::to_string(c.parallax));
        Dt2Map m;
        m.parallaxA = c.parallax;
        m.parallaxB = c.parallax;
        // At x 250 an item is seen by both shifts; at x 120 only by a shift of 100.
        m.lists[0] = {at(250, 10), at(120, 10)};
        m.lists[1] = {at(250, 10)};
        m.lists[2] = {at(250, 10), at(120, 10)};  // no parallax
        m.lists[3] = {at(250, 10)};               // never drawn
        auto map = loadMap(testres::makeDt2(m));
        map->draw(&graphic, 5, 0, 200, 0, 200, 100);
        auto drawn = positions(takeImageCommands());
        // The order is list 0, list 1, list 2. With parallax 50 the x values are 155, 25, 155 and
        // 55. With a shift of 200 the item at 120 would be at 5 - 200 + 120 = -75 and is culled,
        // which is also why list 2 gives just one command.
        std::vector<std::pair<float, float>> expected = {{5.0f - c.shiftX + 250, 10}};
        if (c.shiftX == 100) expected.push_back({5.0f - 100 + 120, 10});
        expected.push_back({5.0f - c.shiftX + 250, 10});
        expected.push_back({5.0f - 200 + 250, 10});
        EXPECT_EQ(drawn, expected);
    }
    // Culling tests the shifted y at which items are drawn.
    Dt2Map m;
    m.parallaxA = 50;
    m.lists[0] = {at(0, 120)};
    auto map = loadMap(testres::makeDt2(m));
    // The shift is 200 * 50 / 100 = 100, so the item at y 120 is drawn at 20, inside the view's
    // height of 50. A test against the unshifted range 200 to 250 would drop it.
    map->draw(&graphic, 0, 0, 0, 200, 100, 50);
    auto drawn = positions(takeImageCommands());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], std::make_pair(0.0f, 20.0f));
}

// View origins whose product with the parallax leaves the int range still shift by the exact amount.
TEST_F(MapTest, ParallaxShiftOfFarViewOriginsIsExact) {
    struct Case {
        int16_t parallax;
        int viewX;
        int viewY;
    };
    // In the first case 50 * -60,000,000 is -3,000,000,000, below the smallest 32-bit int, while
    // the shift itself, -30,000,000, fits easily. Only the product needs the wider type.
    for (const Case& c : {Case{50, -60'000'000, -40'000'000}, Case{100, -30'000'000, -22'000'000}}) {
        SCOPED_TRACE("parallax " + std::to_string(c.parallax) + " at " + std::to_string(c.viewX));
        Dt2Map m;
        m.parallaxA = c.parallax;
        m.lists[0] = {at(250, 10)};
        auto map = loadMap(testres::makeDt2(m));
        // The view reaches from the far origin past the item.
        map->draw(&graphic, 0, 0, c.viewX, c.viewY, 40'000'000, 40'000'000);
        const float shiftX = float(int64_t{c.viewX} * c.parallax / 100);
        const float shiftY = float(int64_t{c.viewY} * c.parallax / 100);
        // Exact comparison works here because the positions, such as 30,000,250, are even and
        // below 2^25, so a float holds them without rounding.
        EXPECT_EQ(positions(takeImageCommands()),
                  (std::vector<std::pair<float, float>>{{250 - shiftX, 10 - shiftY}}));
    }
}

// The visible list points into elements() and owns nothing, so its entries are valid only as long
// as the map. Each collection replaces the one before, and the entries keep the order of the file.
TEST_F(MapTest, VisibleElementsAreCollectedAndDrawnAtTheView) {
    Dt2Map m;
    // The three numbers of an animation item are its x, its y and the animation id, so the third
    // element is animation 200 at (60, 70).
    m.elements = {Dt2Item{1, at(10, 10), {}}, Dt2Item{1, at(300, 10), {}}, Dt2Item{3, {}, {60, 70, 200}},
                  Dt2Item{3, {}, {500, 70, 200}}};
    // Animation elements bind animations that are already loaded.
    ASSERT_NE(ResourceManager::getInstance()->getResource(200), nullptr);
    auto map = loadMap(testres::makeDt2(m));
    map->collectVisibleElements(0, 0, 100, 100);
    ASSERT_EQ(map->visibleElements().size(), 2u);
    EXPECT_EQ(map->visibleElements()[0], map->elements()[0].get());
    EXPECT_EQ(map->visibleElements()[1], map->elements()[2].get());
    map->draw(&graphic, 7, 9, 0, 0, 100, 100);
    auto drawn = positions(takeImageCommands());
    // The image element at its offset; the animation's piece at its offset plus the piece's own.
    EXPECT_EQ(drawn, (std::vector<std::pair<float, float>>{{17, 19}, {7 + 60 - 4, 9 + 70 - 4}}));
    // An animation's box starts at its bounds: 4 to the left of its offset.
    map->collectVisibleElements(301, 0, 100, 100);
    ASSERT_EQ(map->visibleElements().size(), 1u);
    EXPECT_EQ(map->visibleElements()[0], map->elements()[1].get());
    // The last element's box starts at (500 - 4, 70 - 4) = (496, 66), just before the view's
    // corner, and overlaps it.
    map->collectVisibleElements(497, 67, 10, 10);
    ASSERT_EQ(map->visibleElements().size(), 1u);
    EXPECT_EQ(map->visibleElements()[0], map->elements()[3].get());
}

// A point is divided by the cell size to find its byte, and only a byte of 1 blocks. Any cell
// outside the grid is blocked too, so the map's border acts as a wall.
TEST_F(MapTest, BlockTests) {
    Dt2Map m;
    m.blockRows = 2;
    m.blockCols = 3;
    m.cellWidth = 16;
    m.cellHeight = 10;
    // The rows are {0, 1, 0} and {2, 0, 1}. The point (47, 19) is in column 47 / 16 = 2 and row 19
    // / 10 = 1, whose byte is 1.
    m.blockGrid = {0, 1, 0, 2, 0, 1};
    auto map = loadMap(testres::makeDt2(m));
    struct Case {
        int x, y, blocked;
    };
    const Case cases[] = {
        {0, 0, 0},   {16, 0, 1}, {47, 19, 1}, {0, 10, 0},  // a byte of 2 is free
        {-1, 0, 0},                                        // division toward zero: column 0
        {-16, 0, 1}, {48, 0, 1}, {0, 20, 1},  {0, -10, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(map->isBlocked(c.x, c.y), c.blocked) << c.x << ", " << c.y;

    // Keeps the same grid, whose first byte is 0, so the point far away must come out free and the
    // division by zero must not happen.
    m.cellWidth = 0;
    m.cellHeight = 0;
    auto zeroCells = loadMap(testres::makeDt2(m));
    EXPECT_EQ(zeroCells->isBlocked(500, 500), 0);  // every point is in cell (0, 0)
    auto noGrid = loadMap(testres::makeDt2(Dt2Map{}));
    EXPECT_EQ(noGrid->isBlocked(0, 0), 1);
}

// Types 2 and 9 have no body and yield no element. The image that follows proves the step size:
// had the reader taken more or fewer bytes for them, its offset would not be 3.
TEST_F(MapTest, TypedItemsOfOtherTypesTakeOnlyTwoBytes) {
    Dt2Map m;
    m.elements = {Dt2Item{2, {}, {}}, Dt2Item{9, {}, {}}, Dt2Item{1, at(3, 4), {}}};
    const Bytes bytes = testres::makeDt2(m);
    CByteArrayInputStream in(bytes.data(), int32_t(bytes.size()));
    Map map;
    map.load(in, nullptr);
    EXPECT_TRUE(map.complete());
    EXPECT_EQ(in.available(), 0);
    ASSERT_EQ(map.elements().size(), 1u);
    EXPECT_FLOAT_EQ(map.elements()[0]->getOffsetX(), 3);
}

TEST_F(MapTest, HandleElementsGoToTheGameAndComeBack) {
    Dt2Map m;
    m.handles = {Dt2Item{1, at(1, 2), {}}, Dt2Item{3, {}, {5, 6, 200}}};
    const Bytes bytes = testres::makeDt2(m);
    RecordingRegistry registry;
    // Must be set before the map is loaded, since the handles are handed over during the load.
    setExcerptHandleRegistry(&registry);
    auto map = loadMap(bytes);
    ASSERT_EQ(registry.handles.size(), 2u);
    ASSERT_EQ(map->handleElements().size(), 2u);
    // The handle value is the excerpt's own address as an integer. The registry holds the
    // ownership and the map keeps a plain pointer to the same object.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(registry.handles[i].first,
                  int64_t(reinterpret_cast<intptr_t>(registry.handles[i].second.get())));
        EXPECT_EQ(map->handleElements()[i], registry.handles[i].second.get());
    }
    // Destroying the map gives back each value once, in the order of registration. The excerpts
    // themselves are still alive in the registry, which is what makes the comparison below
    // possible.
    map.reset();
    EXPECT_THAT(registry.released,
                ::testing::ElementsAre(registry.handles[0].first, registry.handles[1].first));

    // Without a game the map keeps them and frees them itself.
    setExcerptHandleRegistry(nullptr);
    auto kept = loadMap(bytes);
    EXPECT_EQ(kept->handleElements().size(), 2u);
}

TEST_F(MapTest, ManagerLoadsMapsUncached) {
    testres::ArchiveBuilder archive;
    archive.add("img/plain.dt0", testres::makeDt0(kPlainImage, {}, solidPng(8, 8, 0, 0, 200)));
    archive.add("map/a.dt2", testres::makeDt2(ground(2, 2)));
    archive.add("assets/resource_map", testres::makeResourceMap({{kPlainImage, "img/plain.dt0"}}));
    writeArchive(archive);
    // Drops the present manager, so that the next getInstance() makes one that starts with the
    // archive just written.
    ResourceManager::destroyInstance();
    ResourceManager* manager = ResourceManager::getInstance();
    LoadedResource first = manager->readResExFromZip(resDir.c_str(), "map/a.dt2");
    LoadedResource second = manager->readResExFromZip(resDir.c_str(), "map/a.dt2");
    ASSERT_TRUE(first.owned && second.owned);
    // Two reads of the same name give two separate objects, so a map never comes from a cache and
    // a change to one does not show in the other.
    EXPECT_NE(first.object, second.object);
    EXPECT_EQ(first.object->kind(), kResKindMap);
    EXPECT_EQ(static_cast<Map*>(first.object)->getRows(), 2);
    // A map has no id by which the manager could find it again, so loading by name reports 0.
    EXPECT_EQ(manager->loadIdByName(resDir.c_str(), "map/a.dt2"), 0);
}

// Each tile counts as one use of its image, so 200 * 200 tiles give 40000, and looking the image
// up by id adds none. The collection must leave an image in use alone: the pointer after gc() is
// the same. Destroying the map must return every use.
TEST_F(MapTest, GroundOfOneImageKeepsItLoadedAcrossCollection) {
    Dt2Map m;
    m.rows = m.cols = 200;
    m.layers[0].assign(40000, at(0, 0));
    auto map = loadMap(testres::makeDt2(m));
    GameImage* image = ResourceManager::getInstance()->getImageById(kPlainImage);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->useCount(), 40000);
    ResourceManager::getInstance()->gc();
    EXPECT_EQ(ResourceManager::getInstance()->getImageById(kPlainImage), image);
    map.reset();
    EXPECT_EQ(image->useCount(), 0);
}

// Damaged data must still give a map that can be used: the first part cuts a valid file at nearly
// every length, the second declares sizes that the data does not back, and the third declares a
// huge count.
TEST_F(MapTest, DamagedFilesEndQuicklyWithBoundedMemory) {
    Dt2Map good = ground(3, 4);
    good.blockRows = good.blockCols = 2;
    good.blockGrid = {1, 0, 0, 1};
    good.lists[0] = {at(1, 1)};
    good.elements = {Dt2Item{1, at(2, 2), {}}, Dt2Item{3, {}, {1, 1, 200}}};
    good.handles = {Dt2Item{1, at(3, 3), {}}};
    const Bytes bytes = testres::makeDt2(good);
    for (size_t n = 0; n + 1 < bytes.size(); ++n) {
        Bytes cut(bytes.begin(), bytes.begin() + long(n));
        auto map = loadMap(cut);
        EXPECT_FALSE(map->complete()) << n;
        // Nothing is compared here; the calls must just get through with whatever was read before
        // the cut. Taking the commands keeps them out of the later check that nothing was drawn.
        map->collectVisibleElements(0, 0, 64, 64);
        map->draw(&graphic, 0, 0, 0, 0, 64, 64);
        map->isBlocked(3, 3);
        takeImageCommands();
    }

    struct Case {
        const char* what;
        Dt2Map map;
    };
    // 32767 * 32767 is over a thousand million cells, and none are written. The size has to be
    // checked against the remaining data before memory is reserved for it.
    Dt2Map bigGrid;
    bigGrid.rows = bigGrid.cols = 32767;
    bigGrid.writeCells = false;
    Dt2Map negative;
    negative.rows = -5;
    negative.cols = 7;
    // -1 * -1 is 1, so testing the product alone would accept this grid; each side has to be
    // tested by itself.
    negative.blockRows = -1;
    negative.blockCols = -1;
    Dt2Map bigBlocks;
    bigBlocks.blockRows = bigBlocks.blockCols = 32767;
    for (const Case& c : {Case{"tile grid beyond the data", bigGrid}, Case{"negative sizes", negative},
                          Case{"block grid beyond the data", bigBlocks}}) {
        SCOPED_TRACE(c.what);
        auto map = loadMap(testres::makeDt2(c.map));
        // A refused grid reports an empty size rather than the one in the file, so loops over rows
        // and columns do nothing and each block test is outside the grid.
        EXPECT_EQ(map->getRows() * map->getCols(), 0);
        EXPECT_EQ(map->getBlockRows() * map->getBlockCols(), 0);
        EXPECT_EQ(map->isBlocked(0, 0), 1);
        map->draw(&graphic, 0, 0, 0, 0, 1000, 1000);
        EXPECT_TRUE(takeImageCommands().empty());
    }

    // Counts far beyond the data: the lists stop where the data ends.
    Bytes lists = testres::makeDt2(Dt2Map{});
    // A file of an empty map ends in six counts of four bytes, so the first is 24 bytes before the
    // end. It is overwritten, highest byte first, with 0x7fffffff, or 2,147,483,647 items.
    const size_t listA = lists.size() - 6 * 4;  // the list A count, after the header
    lists[listA] = 0x7f;
    lists[listA + 1] = 0xff;
    lists[listA + 2] = 0xff;
    lists[listA + 3] = 0xff;
    lists.resize(listA + 4);
    lists.insert(lists.end(), {1, 0});  // one present item, cut short
    auto map = loadMap(lists);
    EXPECT_FALSE(map->complete());
    // Leaves open whether the item that was cut short is kept; what matters is that the declared
    // count does not set the length.
    EXPECT_LE(map->decorations(0).size(), 1u);
}
