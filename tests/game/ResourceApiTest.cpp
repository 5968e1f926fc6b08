// The resource functions (one resource of the archive as a handle, release, settings), the loader's
// requests with their events, the block tests on the field map, the bit operations and the globals
// without effect, run as script snippets in the real game.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ApiFixture.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_res/Map.h"
#include "engine_res/ResSettings.h"

namespace {

// Runs short Lua snippets in a real game over a small test archive and compares their results,
// turned into text, with the expected text. The fixture adds two files to the archive, starts the
// game and offers helpers to read a handle from a script variable and to wait for loader events.
// Many tests are tables of a snippet and its answer, run in order within one game, so an earlier
// row can affect a later one. Engine settings outside the game object are put back after each
// test.
struct Case {
    const char* code;
    const char* result;
};

// A map of the old file layout (no id, records of version 6): 10 x 6 tiles of 8 pixels, 2 x 2 blocks.
testres::Bytes legacyMapFile() {
    testres::Dt2Map m;
    m.withId = false;
    m.recordVersion = 6;
    m.tileWidth = m.tileHeight = 8;
    m.rows = 6;
    m.cols = 10;
    // One entry per tile: 6 rows of 10 make 60. The map is therefore 10 * 8 = 80 pixels wide and 6
    // * 8 = 48 high, the first two numbers the old-layout test expects.
    m.layers[0].resize(60);
    m.animTiles.resize(60);
    m.blockRows = m.blockCols = 2;
    m.blockGrid = {0, 1, 1, 0};
    return testres::makeDt2(m);
}

class ResourceApiTest : public ApiTest {
protected:
    void TearDown() override {
        // The texture level is set through a free function rather than on the game, so a level
        // chosen by a script would otherwise carry over into later tests.
        setTextureQualityLevel(3);
        ApiTest::TearDown();
    }
    MainGameV2& startWith(const std::string& game = "-- game") {
        // An image whose id the id table does not name, and an old-layout map.
        testres::PngSpec png;
        png.width = png.height = 2;
        // 2 x 2 pixels of 4 bytes each, all 255: opaque white.
        png.pixels.assign(16, 255);
        // Both files go in before startApi, since a start script may already read them, as the
        // old-layout test does.
        archive.file("loose/c.dt0", testres::makeDt0(77, {}, testres::makePng(png)))
            .file("maps/old.dt2", legacyMapFile());
        return startApi(game);
    }
    // Formats with %d so that stoll gets every digit; Lua's default number text may round a large
    // value or use an exponent.
    int64_t handle(const std::string& name) { return std::stoll(run("return string.format('%d', " + name + ")")); }
    // Runs frames until the scripts' event list has count entries (the loader works on its own thread).
    bool waitForEvents(size_t count) {
        for (int i = 0; i < 2000; ++i) {
            // The count must match exactly. If more events than expected have come by the time of
            // a check, the loop runs out and the answer is false. With 2000 sleeps of 2 ms it
            // waits at least 4 seconds.
            if (run("return #events") == std::to_string(count)) return true;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

}  // namespace

// The table length includes the handle, so 6 means a handle and five values. The handle itself is
// left out by unpack(r, 2), because it differs from run to run.
TEST_F(ResourceApiTest, ReadResExFromZipAnswersByKind) {
    startWith("function C_InitClientCanvas(w, h, f) canvas = w .. 'x' .. h end");
    const Case cases[] = {
        // The handle, then the kind's values.
        {"local r = {ReadResExFromZip('res', 'img.dt0')} return #r .. ': ' .. results(unpack(r, 2))",
         "6: 0 0 24 8 -1"},
        {"local r = {ReadResExFromZip('res', 'walk.dt1')} return #r .. ': ' .. results(unpack(r, 2))",
         "8: 0 0 8 8 8 8 3"},
        {"local r = {ReadResExFromZip('res', 'loose/c.dt0')} return #r .. ': ' .. results(unpack(r, 2))",
         "6: 0 0 2 2 -1"},
        {"local r = {ReadResExFromZip('res', 'maps/field.dt2')} return #r .. ': ' .. results(unpack(r, 2))",
         "7: 200 192 8 8 12 12"},
        // Nothing loaded: one 0.
        {"return results(ReadResExFromZip('res', 'none.dt0'))", "0"},
        {"return results(ReadResExFromZip('res', 'img.png'))", "0"},
        // Bad arguments: no results.
        {"return select('#', ReadResExFromZip('res'))", "0"},
        {"return select('#', ReadResExFromZip(nil, 'img.dt0'))", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.result) << c.code;
    // C_InitClientCanvas stored this text during the map row above, from the same width and height
    // that row returned.
    EXPECT_EQ(run("return canvas"), "200x192") << "the map became current while the call ran";
    EXPECT_NE(game().currentMap(), nullptr);
}

TEST_F(ResourceApiTest, AnImageTheIdTableDoesNotNameStaysWithItsHandle) {
    MainGameV2& g = startWith();
    run("loose = ReadResExFromZip('res', 'loose/c.dt0')");
    auto* image = g.handles().get<ImageExcerpt>(handle("loose"));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->image(), nullptr);
    // Runs the collection between loading and use, so the checks below show that the image is
    // still there afterwards.
    run("GameGC()");
    EXPECT_EQ(results("GetExcerptInfo(loose)"), "0 0 2 2 0 0") << "its handle keeps it";
    // Exactly one queued image command shows that the handle can still be drawn, not just queried.
    EXPECT_EQ(ofKind(queuedBy("DrawResExcerpt(loose, 0, 0)"), kRenderImage).size(), 1u);
}

TEST_F(ResourceApiTest, TheOldFormatSwitchHoldsForOneCall) {
    // While the scripts start, the host's default (the old layout) holds, whatever they set.
    startWith("early = {ReadResExFromZip('res', 'maps/old.dt2')}");
    EXPECT_EQ(run("return results(unpack(early, 2))"), "80 48 8 8 2 2");
    // The checks below need the switch off at this point; if it were still on, the call that
    // passes true would prove nothing.
    ASSERT_FALSE(isLoadOldVersion());
    EXPECT_EQ(run("local r = {ReadResExFromZip('res', 'maps/old.dt2', true)} return results(unpack(r, 2))"),
              "80 48 8 8 2 2");
    EXPECT_FALSE(isLoadOldVersion()) << "the switch is put back";
    // Only inequality is checked, because the numbers a misread layout yields are not part of the
    // contract.
    EXPECT_NE(run("local r = {ReadResExFromZip('res', 'maps/old.dt2')} return results(unpack(r, 2))"),
              "80 48 8 8 2 2")
        << "without the switch the old layout is misread";
    EXPECT_EQ(run("local r = {ReadResExFromZip('res', 'img.dt0', 1)} return #r"), "6") << "a non-boolean is ignored";
    EXPECT_FALSE(isLoadOldVersion());
}

TEST_F(ResourceApiTest, ReleasedHandlesGoAtTheNextFrame) {
    MainGameV2& g = startWith();
    // The image is released twice and one release has no argument, yet the count below is 2: one
    // for the image and one for the map.
    run("img = ReadResExFromZip('res', 'img.dt0') field = ReadResExFromZip('res', 'maps/field.dt2') "
        "ReleaseCObject(img) ReleaseCObject(img) ReleaseCObject(field) ReleaseCObject()");
    // A released handle stops answering at once, with zeros for every value, although its object
    // is still alive until frame() runs.
    EXPECT_EQ(results("GetExcerptInfo(img)"), "0 0 0 0 0 0");
    EXPECT_TRUE(ofKind(queuedBy("DrawResExcerpt(img, 0, 0) DrawMap(field, 0, 0, 0)"), kRenderImage).empty());
    EXPECT_EQ(g.handles().releasedCount(), 2u) << "both still live until the next frame";
    EXPECT_NE(g.currentMap(), nullptr);
    frame();
    EXPECT_EQ(g.handles().releasedCount(), 0u);
    // The current map goes together with its handle, so it is null after the frame that frees it.
    EXPECT_EQ(g.currentMap(), nullptr);
    flushRenderCommands();
}

TEST_F(ResourceApiTest, SettingsFromTheScripts) {
    MainGameV2& g = startWith();
    // The rows build on each other: each one checks both settings, including the one it does not
    // touch. The factor 0.5 set in one row is what the next row, with 0, must leave alone, so keep
    // the order.
    const struct {
        const char* code;
        int textureLevel;
        float uiSize;
    } cases[] = {
        {"SetResTextureLevel(2)", 2, 1},
        {"SetResTextureLevel(-1)", 1, 1},  // unsigned 0, raised to the lowest level
        {"SetResTextureLevel()", 1, 1},
        {"SetUiSizeFactor(0.5)", 1, 0.5f},
        {"SetUiSizeFactor(0)", 1, 0.5f},  // ignored: the canvas would be divided by it
        {"SetUiSizeFactor()", 1, 1},
    };
    for (const auto& c : cases) {
        run(c.code);
        EXPECT_EQ(getTextureQualityLevel(), c.textureLevel) << c.code;
        EXPECT_FLOAT_EQ(g.uiSizeFactor(), c.uiSize) << c.code;
    }
    // Passing an image's handle must leave the current map unset.
    run("InitClientMapData(ReadResExFromZip('res', 'img.dt0'))");
    EXPECT_EQ(g.currentMap(), nullptr) << "an image is no map";
}

TEST_F(ResourceApiTest, LoaderRequestsNameFilesAndFolders) {
    MainGameV2& g = startWith();
    // The doubled backslash lets Lua, not C++, turn \n into a line break. The folder ui is
    // replaced by the two files in it and the empty line is skipped, which gives four names from
    // three entries.
    run("LoaderPrepare() LoaderAddRequest('img.dt0\\nui\\n\\nwalk.dt1')");
    EXPECT_EQ(g.pendingRequest().fileNames,
              (std::vector<std::string>{"img.dt0", "ui/a.dt0", "ui/b.dt1", "walk.dt1"}));
    run("LoaderAddRequest('nothing here') LoaderAddRequest() LoaderAddRequest('x.dt2')");
    EXPECT_EQ(g.pendingRequest().fileNames.back(), "x.dt2") << "a folder that lists nothing adds nothing";
    // The four earlier names plus x.dt2; the folder without files and the call without an argument
    // add none.
    EXPECT_EQ(g.pendingRequest().fileNames.size(), 5u);
    run("LoaderPrepare()");
    EXPECT_TRUE(g.pendingRequest().fileNames.empty());
    // LoaderPrepare resets the id and the flag as well as the names, so nothing of an earlier
    // request is carried over.
    EXPECT_EQ(g.pendingRequest().requestId, -1);
    EXPECT_EQ(g.pendingRequest().reportFlag, 0);
}

TEST_F(ResourceApiTest, ALoaderRequestReachesTheScriptAsStartFilesAndDone) {
    // The handler flattens the table of the done event. A value above 2^32 starts a new part
    // written as h, and each smaller one is joined to the current part by a comma, so an image
    // becomes h,0,0,24,8,-1. This keeps the expected text free of addresses.
    MainGameV2& g = startWith(R"(
        events = {}
        -- Each handle (an address, above 2^32) is written as h, followed by the values after it.
        function C_OnLoaderEvent(id, kind, t)
          local text = id .. ':' .. kind
          if t then
            local parts = {}
            for _, v in ipairs(t) do
              if v > 2^32 then parts[#parts + 1] = 'h' else parts[#parts] = parts[#parts] .. ',' .. v end
            end
            text = text .. ':' .. table.concat(parts, ' ')
          end
          events[#events + 1] = text
        end
    )");
    ASSERT_NE(g.loader(), nullptr);
    run("LoaderPrepare() LoaderAddRequest('img.dt0\\nui\\nwalk.dt1') LoaderSendRequest(7)");
    // Twenty frames give an event that was wrongly sent a chance to reach the script before the
    // count is checked.
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(run("return #events"), "0") << "without the boolean nothing is sent";

    // The id is cut to a whole number: 7.9 comes back as 7 in every event.
    run("LoaderSendRequest(7.9, true)");
    // Six events: kind 1 at the start, kind 3 for each of the four files, and kind 2 at the end.
    ASSERT_TRUE(waitForEvents(6)) << run("return table.concat(events, ' ')");
    EXPECT_EQ(run("return table.concat(events, ' ')"),
              "7:1 7:3 7:3 7:3 7:3 7:2:h,0,0,24,8,-1 h,0,0,24,8,-1 h,0,0,8,8,8,8,3 h,0,0,8,8,8,8,3");
    EXPECT_EQ(g.pendingRequest().fileNames.size(), 4u) << "the prepared request stays as it was";

    // Sends the same four names again without a new LoaderPrepare, since sending does not empty
    // the request.
    run("events = {} LoaderSendRequest(8, false)");
    ASSERT_TRUE(waitForEvents(6));
    EXPECT_EQ(run("return events[6]"), "8:2") << "without kept results the done event has no table";
    flushRenderCommands();
}

TEST_F(ResourceApiTest, IsBlockTestsTheFieldsGrid) {
    // The field is loaded in C_InitGame rather than in the script's body, where the old file
    // layout would still be in force.
    startWith("function C_InitGame() field = ReadResExFromZip('res', 'maps/field.dt2') "
              "img = ReadResExFromZip('res', 'img.dt0') end");
    // The pairs test both sides of an edge: x 79 is free and 80 blocked, y 127 is blocked and 128
    // free. 65536 + 80 wraps to 80 and so hits the wall. A handle that is no map gives false,
    // while a missing coordinate gives no result at all, seen as an empty text.
    const Case cases[] = {
        {"IsBlock(field, 80, 0)", "true"},     {"IsBlock(field, 79, 0)", "false"},
        {"IsBlock(field, 95, 127)", "true"},   {"IsBlock(field, 95, 128)", "false"},
        {"IsBlock(field, -1000, 5)", "true"},  {"IsBlock(field, 5000, 5)", "true"},  // outside the grid
        {"IsBlock(field, 65536 + 80, 0)", "true"},  // the point is taken as 16-bit values
        {"IsBlock(img, 80, 0)", "false"},      {"IsBlock(field, 80)", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(results(c.code), c.result) << c.code;
}

// The answer is the point reached and the order used, 0 for x first and 1 for y first; the
// optional last argument picks the order tried first. From x 8 in steps of 4 the walk reaches 8 +
// 17 * 4 = 76, as 80 lies in the wall. From 180 leftwards it reaches 180 - 21 * 4 = 96, as 92 is
// blocked. A step of zero or less leaves the point where it was, as does a handle that is no map.
TEST_F(ResourceApiTest, CheckBlockPositionWalksToTheFarthestFreePoint) {
    startWith("function C_InitGame() field = ReadResExFromZip('res', 'maps/field.dt2') "
              "img = ReadResExFromZip('res', 'img.dt0') end");
    // The wall is x 80..95 for y 0..127.
    const Case cases[] = {
        {"CheckBlockPosition(field, 8, 140, 180, 140, 4)", "180 140 0"},
        {"CheckBlockPosition(field, 8, 140, 180, 150, 4, 1)", "180 150 1"},
        // The walk along x stops before the wall; the walk along y first gets round it.
        {"CheckBlockPosition(field, 8, 8, 180, 150, 4)", "180 150 1"},
        // Both walks stop at the wall: the first one's point, order 0.
        {"CheckBlockPosition(field, 8, 8, 180, 8, 4)", "76 8 0"},
        {"CheckBlockPosition(field, 8, 8, 180, 8, 4, 1)", "76 8 0"},
        {"CheckBlockPosition(field, 180, 8, 8, 8, 4)", "96 8 0"},
        {"CheckBlockPosition(field, 8, 8, 85, 8, 4)", "76 8 0"},
        // A step past the target goes straight to it when it is free.
        {"CheckBlockPosition(field, 8, 140, 20, 140, 50)", "20 140 0"},
        {"CheckBlockPosition(field, 8, 8, 180, 8, 0)", "8 8 0"},
        {"CheckBlockPosition(field, 8, 8, 180, 8, -4)", "8 8 0"},
        {"CheckBlockPosition(field, 8, 8, 8, 8, 4)", "8 8 0"},
        {"CheckBlockPosition(img, 8, 8, 180, 8, 4)", "8 8 0"},
        {"CheckBlockPosition(field, 8, 8, 180, 8)", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(results(c.code), c.result) << c.code;
}

TEST_F(ResourceApiTest, BitOperationsWorkOnSixtyFourBits) {
    // exact() prints with %.0f, so large results appear in full rather than with an exponent.
    startWith("function exact(...) local r = {} for i, v in ipairs({...}) do r[i] = string.format('%.0f', v) end "
              "return table.concat(r, ' ') end");
    // Arguments become signed 64-bit integers and results become doubles again. 2^40 + 5 and 2^40
    // + 3 share the bits of 2^40 + 1, hence 1099511627777. Right shifts copy the sign, so -8 by 1
    // gives -4. 2^70 is capped at 2^63 - 1, which a double can only hold as 2^63. A missing or
    // non-numeric argument gives no result.
    const Case cases[] = {
        {"exact(BitAnd(0xFF00, 0x0FF0))", "3840"},
        {"exact(BitOr(0xF0, 0x0F))", "255"},
        {"exact(BitXOr(0xFF, 0x0F))", "240"},
        {"exact(BitOr('3', 4))", "7"},
        {"exact(BitNot(0))", "-1"},
        {"exact(BitNot(-1))", "0"},
        {"exact(BitAnd(2^40 + 5, 2^40 + 3))", "1099511627777"},
        {"exact(BitRightShift(-8, 1))", "-4"},
        {"exact(BitRightShift(-1, 63))", "-1"},
        {"exact(BitRightShift(-8, 0))", "-8"},
        {"exact(BitRightShift(2^62, 64))", "4611686018427387904"},  // counted modulo 64
        {"exact(BitRightShift(16, -1))", "0"},                     // -1 counts as 63
        {"exact(BitLeftShift(1, 0))", "1"},
        {"exact(BitLeftShift(1, 63))", "-9223372036854775808"},
        {"exact(BitLeftShift(1, 64))", "1"},
        {"exact(BitLeftShift(1, 65))", "2"},
        {"exact(BitLeftShift(1, -1))", "-9223372036854775808"},
        {"exact(BitLeftShift(-1, 4))", "-16"},
        {"exact(BitAnd(0/0, 7))", "0"},                      // NaN converts to 0
        {"exact(BitAnd(2^70, -1))", "9223372036854775808"},  // saturated, then a number again
        {"exact(BitAnd(1))", ""},
        {"exact(BitNot())", ""},
        {"exact(BitLeftShift(1, 'x'))", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(run(std::string("return ") + c.code), c.result) << c.code;
}

TEST_F(ResourceApiTest, GlobalsWithoutEffectReturnNothing) {
    MainGameV2& g = startWith();
    // select('#', ...) counts results, so it tells a call that returns nothing from one that
    // returns nil.
    for (const char* call : {"SetFpsShow(true)", "ClientBeginRecordRes()", "ClientEndRecordRes()",
                             "ClientGetDiffResStart()", "ClientGetDiffResEnd()", "ClientGetImageList()",
                             "BeginGetImgFromInternet('http://127.0.0.1/x.png')", "setRoleProperty(2^40, 7)"}) {
        EXPECT_EQ(run(std::string("return select('#', ") + call + ")"), "0") << call;
    }
    // setRoleProperty gives the script nothing back but does store its pair in the game. 2^40
    // shows that the first number keeps more than 32 bits.
    EXPECT_EQ(g.roleProperty(), (std::pair<int64_t, int32_t>{int64_t{1} << 40, 7}));
    run("setRoleProperty(1)");
    EXPECT_EQ(g.roleProperty().second, 7) << "both numbers are needed";
}
