// The game object: start-up, the frame's order, posted tasks, loader events, platform input and GUI
// touches, handles, the canvas and the windows, on the headless GL surface.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "GameFixture.h"
#include "engine_res/GameImage.h"
#include "engine_res/Map.h"
#include "engine_res/ResourceManager.h"
#include "engine_util/CByteArrayInputStream.h"
#include "engine_util/CanvasScale.h"
#include "engine_util/GameInput.h"
#include "engine_video/opengl/Graphic.h"
#include "gui/font.h"
#include "game/StringObject.h"
#include "gui/gui.h"
#include "gui/guitext.h"
#include "gui/uiimagecache.h"
#include "gui/uilayoutloader.h"
#include "support/gui/fake_image.h"
#include "gui/widgets/container.h"
#include "res/AnimMapWriters.h"

namespace {

// A widget that notes its logic step, its draw and its end into the scripts' trace.
class TraceWidget : public gui::Widget {
public:
    // The callback writes into the same trace table as the Lua functions, so a single string shows
    // the order of native and script steps together.
    TraceWidget(std::function<void(const char*)> note, const char* name) : note_(std::move(note)), name_(name) {
        setDimension(gui::Rectangle(0, 0, 10, 10));
    }
    ~TraceWidget() override { note_((name_ + " deleted").c_str()); }
    void draw(gui::Graphics*) override {
        note_((name_ + " draw").c_str());
        // Commands with an index below this count were queued before the GUI drew; those at or
        // above it came later.
        queuedAtDraw = getQueuedCommandCount();
    }
    void logic() override { note_((name_ + " logic").c_str()); }
    int queuedAtDraw = -1;

private:
    std::function<void(const char*)> note_;
    std::string name_;
};

// The index of the first queued fill whose x (pixels) is x, or -1.
int queuedFillAt(float x) {
    // Sees only what has been queued since the last flush, so call it after frame() and before
    // flushRenderCommands(). The comparison is exact, which works for the small whole numbers used
    // here; x already includes the canvas offset.
    for (int i = 0; i < getQueuedCommandCount(); ++i) {
        const RenderCommand* c = getQueuedCommand(i);
        if (c->kind == kRenderFillRect && c->x == x) return i;
    }
    return -1;
}

// Builds the map through the real loader from bytes made in memory. The size in pixels is cells
// times tile, so makeMap(25, 24, 8) is 200 x 192. The tile must fit in 8 bits and the cell counts
// in signed 16 bits.
std::unique_ptr<Map> makeMap(int cols, int rows, int tile) {
    testres::Dt2Map spec;
    // The written format has to follow the global old-version flag that is in force when the map
    // is loaded.
    spec.withId = !isLoadOldVersion();
    spec.tileWidth = static_cast<uint8_t>(tile);
    spec.tileHeight = static_cast<uint8_t>(tile);
    spec.cols = static_cast<int16_t>(cols);
    spec.rows = static_cast<int16_t>(rows);
    spec.blockRows = 2;
    spec.blockCols = 3;
    // One entry for each block: 2 rows * 3 columns = 6. Change the three lines together.
    spec.blockGrid.assign(6, 0);
    for (auto& layer : spec.layers) layer.assign(static_cast<size_t>(rows) * cols, std::nullopt);
    spec.animTiles.assign(static_cast<size_t>(rows) * cols, std::nullopt);
    const testres::Bytes bytes = testres::makeDt2(spec);
    auto map = std::make_unique<Map>();
    CByteArrayInputStream in(bytes.data(), static_cast<int32_t>(bytes.size()));
    map->load(in, "test.dt2");
    return map;
}

// An archive file table naming image 10 "a.dt0", and that image (2 x 2 red pixels).
void addImage(testgame::ScriptArchive& archive) {
    testres::PngSpec png;
    png.width = png.height = 2;
    // Four pixels of four bytes each, matching the 2 x 2 size above.
    for (int i = 0; i < 4; ++i) png.pixels.insert(png.pixels.end(), {255, 0, 0, 255});
    archive.file("assets/resource_map", testres::makeResourceMap({{10, "a.dt0", std::nullopt}}))
        .file("a.dt0", testres::makeDt0(10, {}, testres::makePng(png)));
}

// Each callback leaves a note in the trace. The two command arrays fill at x = 3 and x = 7, which
// lets queuedFillAt tell the background fill from the top one.
const char kTracingGame[] = R"(
    function C_InitGame() note('init') end
    function C_OnNetCommand(c) note('command ' .. c) end
    function C_ConnectState(s) note('state ' .. s) end
    function C_OnLoaderEvent(id, kind) note('loader ' .. id .. ' ' .. kind) end
    function C_MainLoop(window, fps) note('main') end
    C_DrawCmdArrays = {7, 0xFF00FF00, 5, {3, 0, 10, 10}}
    C_DrawTopCmdArrays = {7, 0xFF0000FF, 5, {7, 0, 10, 10}}
)";

}  // namespace

TEST_F(GameTest, StartUpRunsTasksPostedBeforeItThenInitGame) {
    // The game is looked up when the task runs, not when it is posted, since there is none yet at
    // this point.
    postToGameThread([] { evaluate(MainGameV2::getInstance(nullptr)->scripts().state(), "note('early task')"); });
    postSDKInfoToScript("{\"cmd\":102}");
    MainGameV2& g = start("", std::string(kTracingGame) + "function C_UpdateSDKInfo(t) note(t) end");
    // C_UpdateSDKInfo is defined by the "game" script and still receives the early message, so
    // waiting tasks run after that script has loaded and before C_InitGame.
    EXPECT_EQ(trace(), "early task,{\"cmd\":102},init");
    EXPECT_EQ(window->getRenderHandler(), &g);
    EXPECT_EQ(window->getEventHandler(), &g);
    ASSERT_NE(g.topContainer(), nullptr);
    EXPECT_EQ(g.topContainer()->getWidth(), kWidth);
    EXPECT_EQ(g.gui()->getTop(), g.topContainer());
    EXPECT_NE(g.loader(), nullptr) << "the loader starts unless the scripts turn it off";
    EXPECT_EQ(gui::Widget::getGlobalFont()->getSize(), 14);
}

TEST_F(GameTest, TheLoaderStaysOffWhenTheScriptsSaySo) {
    MainGameV2& g = start("ENTITY_AYNSCLOAD_FLAG = false", "-- game");
    EXPECT_EQ(g.loader(), nullptr);
}

// Gives a single frame one piece of work for each step, then reads the order from the trace and
// from the positions in the command queue.
TEST_F(GameTest, AFrameRunsItsStepsInOrder) {
    MainGameV2& g = start("", kTracingGame);
    auto noteFn = [this](const char* text) { note(text); };
    TraceWidget* shown = new TraceWidget(noteFn, "gui");
    g.topContainer()->add(shown, true);
    // Drops the "init" note left by the start-up.
    run("trace = {}");

    postToGameThread([this] { note("task"); });
    const uint8_t packet[] = {5, 1, 2};
    g.connection()->pushPacket(packet, sizeof packet);
    // Reaches the script as "state 0", after the packet, whose first byte 5 is the command number.
    g.connection()->connectError("test", 0);
    g.onLoaderEvent(LoaderEvent(kLoaderGroupStarted, 7));
    g.deleteWidgetLater(new TraceWidget(noteFn, "queued"));
    frame();

    EXPECT_EQ(trace(), "task,command 5,state 0,loader 7 1,main,gui logic,gui draw,queued deleted");
    // Looked up before the flush; frame() leaves the commands queued for this purpose.
    const int background = queuedFillAt(3);
    const int top = queuedFillAt(7);
    ASSERT_GE(background, 0);
    ASSERT_GE(top, 0);
    EXPECT_LT(background, shown->queuedAtDraw) << "the background commands come before the GUI";
    EXPECT_GE(top, shown->queuedAtDraw) << "the top commands come after it";
    // Empties the queue, so that nothing drawn here is left for a later test.
    flushRenderCommands();
}

// Four threads post 250 tasks each while the test's own thread posts a few. Tasks of different
// threads may interleave, but those of one thread keep their order, so 1 comes before 2 in any
// run.
TEST_F(GameTest, TasksPostedFromThreadsAndFromTasksAllRunInOrder) {
    start("", "-- game");
    std::atomic<int> ran{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) postToGameThread([&] { ran.fetch_add(1); });
        });
    }
    std::vector<int> order;
    postToGameThread([&] {
        order.push_back(1);
        // A frame runs only the tasks that were waiting when it began, so a task that posts itself
        // again cannot keep a frame from ending.
        postToGameThread([&] { order.push_back(3); });  // runs in the next frame
    });
    postToGameThread([&] { order.push_back(2); });
    postToGameThread(GameTask());  // ignored
    // Joined before the frame, so that all 1000 tasks are waiting and the count after one frame is
    // exact.
    for (auto& thread : threads) thread.join();
    frame();
    EXPECT_EQ(ran.load(), 1000);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    frame();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    flushRenderCommands();
}

TEST_F(GameTest, LoaderEventsReachTheScriptsOnePerFrameAndNoneIsLost) {
    MainGameV2& g = start("", kTracingGame);
    run("trace = {}");
    // The events are delivered from another thread, as a loader would do, and all five wait before
    // the first frame runs.
    std::thread loader([&] {
        for (int id = 1; id <= 5; ++id) {
            LoaderEvent event(kLoaderFileLoaded, id);
            event.index = id;
            event.count = 5;
            g.onLoaderEvent(event);
        }
    });
    loader.join();
    std::vector<std::string> frames;
    for (int i = 0; i < 6; ++i) {
        // Cleared before each frame, so an entry holds one frame's notes. The sixth frame shows
        // only "main", as the five events are used up.
        run("trace = {}");
        frame();
        frames.push_back(trace());
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"loader 1 3,main", "loader 2 3,main", "loader 3 3,main",
                                                "loader 4 3,main", "loader 5 3,main", "main"}));
    flushRenderCommands();
}

TEST_F(GameTest, ARealLoaderRequestReachesTheScriptAsStartFileAndDone) {
    addImage(archive);
    // An entry is the request id and the event kind, followed by the length of the table if one is
    // passed. The expected texts have no third part, so none of these events carries a table.
    MainGameV2& g = start("", "events = {} function C_OnLoaderEvent(id, kind, t) "
                              "events[#events + 1] = id .. ':' .. kind .. (t and ':' .. #t or '') end");
    ASSERT_NE(g.loader(), nullptr);
    GroupRequest request;
    request.requestId = 42;
    request.fileNames = {"a.dt0"};
    g.loader()->addRequest(request);
    std::string events;
    // Frames have to keep running while the loader works, because each one hands over a single
    // event; three events need at least three frames. Gives up after 2000 rounds of 2 ms, at least
    // 4 s.
    for (int i = 0; i < 2000 && run("return #events") != "3"; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(run("return table.concat(events, ' ')"), "42:1 42:3 42:2");
    flushRenderCommands();
}

TEST_F(GameTest, PlatformInputTakesOneEventOfEachQueuePerFrame) {
    start("", "function C_TouchEvent(...) note('touch ' .. table.concat({...}, ' ')) end "
              "function C_KeyEvent(...) note('key ' .. table.concat({...}, ' ')) end");
    GameInput input;
    input.pushPointerEvent(10, 20, GameInput::kPointerPressed, 1);
    input.pushPointerEvent(30, 40, GameInput::kPointerPressed, 2);
    input.pushKeyEvent(GameInput::kKeyPressed, 65);
    // One call takes one key and one pointer event, the key first, although it was pushed last.
    // The second press waits for the next call.
    game().onEvent(&input);
    EXPECT_EQ(trace(), "key 2 65,touch 4 10 20 1");
    run("trace = {}");
    game().onEvent(&input);
    EXPECT_EQ(trace(), "touch 4 30 40 2");
    run("trace = {}");
    game().onEvent(&input);
    EXPECT_EQ(trace(), "");
}

TEST_F(GameTest, TouchesAreMadeRelativeToTheCanvas) {
    MainGameV2& g = start("", "function C_TouchEvent(...) record('touch', ...) end "
                              "function C_InitClientCanvas(...) record('canvas', ...) end");
    // A 200 x 192 map in the 256 x 256 window: scale 1, the canvas at (28, 32).
    const int64_t handle = g.registerMap(makeMap(25, 24, 8));
    g.InitClientMapData(handle);
    ASSERT_EQ(g.canvas().x, 28);
    ASSERT_EQ(g.canvas().y, 32);
    EXPECT_EQ(seen("canvas"), "200,192,1");
    GameInput input;
    input.pushPointerEvent(100, 50, GameInput::kPointerPressed, 1);
    g.onEvent(&input);
    // 100 - 28 = 72 and 50 - 32 = 18.
    EXPECT_EQ(seen("touch"), "4,72,18,1");
}

// One press is reported by two paths: at once by onEvent, and again when the GUI handles it in the
// logic step of the next frame. So each step here needs both calls.
TEST_F(GameTest, APressOnAWindowReachesTheWindowAndTheTouchCallbacks) {
    MainGameV2& g = start("", "function C_TouchEvent(...) note('touch ' .. table.concat({...}, ' ')) end "
                              "function C_WidgetTouchEvent(...) note('window ' .. table.concat({...}, ' ')) end");
    // Hides the fixture's member of the same name; in this test "window" is the widget.
    auto* window = new gui::Container();
    window->setId("5");
    window->setDimension(gui::Rectangle(0, 0, 100, 100));
    g.topContainer()->add(window, true);
    auto* other = new gui::Container();
    other->setId("6");
    other->setDimension(gui::Rectangle(150, 150, 50, 50));
    g.topContainer()->add(other, true);
    // The back of the list is the newest window, so at first window 6 is in front of window 5.
    g.windowIds() = {5, 6};
    GameInput input;
    input.pushPointerEvent(40, 30, GameInput::kPointerPressed, 1);
    g.onEvent(&input);
    frame();
    // From the platform first (pointer id), then from the GUI's logic step (click count).
    EXPECT_EQ(trace(), "touch 4 40 30 1,window 5 4 40 30 0,touch 4 40 30 1");
    EXPECT_EQ(g.windowIds(), (std::vector<int32_t>{6, 5})) << "the touched window moves to the back";

    // With an action listener in the chain, the GUI's touch is not passed on as a plain touch.
    run("trace = {}");
    // The game itself becomes the listener. The release then gives only two notes: the platform's
    // touch and the window's touch.
    window->addActionListener(&g);
    input.pushPointerEvent(40, 30, GameInput::kPointerReleased, 1);
    g.onEvent(&input);
    frame();
    EXPECT_EQ(trace(), "touch 3 40 30 1,window 5 3 40 30 0");
    window->removeActionListener(&g);
    flushRenderCommands();
}

TEST_F(GameTest, ASlideOfMoreThanTenUnitsBecomesTouchType12) {
    MainGameV2& g = start("", "function C_WidgetTouchEvent(w, t, ...) if t == 12 then record('slide', w, t, ...) end end");
    auto* window = new gui::Container();
    window->setId("8");
    window->setDimension(gui::Rectangle(0, 0, 200, 200));
    g.topContainer()->add(window, true);
    GameInput input;
    const struct {
        int x, y, kind;
    } steps[] = {{10, 10, GameInput::kPointerPressed}, {45, 12, GameInput::kPointerMoved},
                 {45, 12, GameInput::kPointerReleased}};
    // A frame follows each event, because the GUI must handle the press before the move can be
    // measured against it.
    for (const auto& s : steps) {
        input.pushPointerEvent(s.x, s.y, s.kind, 1);
        g.onEvent(&input);
        frame();
    }
    const std::string slide = seen("slide");
    // The pointer went from (10, 10) to (45, 12), so the window id and type are followed by 35 and
    // 2. Only this beginning is compared; the remaining values are left open.
    EXPECT_EQ(slide.rfind("8,12,35,2,", 0), 0u) << slide;
    flushRenderCommands();
}

TEST_F(GameTest, ReleasedHandlesLiveUntilTheNextFrame) {
    addImage(archive);
    MainGameV2& g = start("", "-- game");
    GameImage* image = ResourceManager::getInstance()->getImageResource(10);
    if (!image) GTEST_SKIP() << "image not loaded";
    const int64_t handle = g.CreateCResObject(image);
    ASSERT_NE(handle, 0);
    EXPECT_NE(g.handles().find(handle), nullptr);
    // No object gives the handle 0, which is never a live one here.
    EXPECT_EQ(g.CreateCResObject(nullptr), 0);

    g.ReleaseCObject(handle);
    // The second release must not put the object in the waiting list again: the count below stays
    // 1, and the object is freed once.
    g.ReleaseCObject(handle);  // harmless
    EXPECT_EQ(g.handles().find(handle), nullptr) << "operations no longer find it";
    EXPECT_EQ(g.handles().releasedCount(), 1u) << "but it still lives";
    // A released handle yields a default record, as there is no object to ask any more.
    EXPECT_EQ(g.GetExcerptInfo(handle), ExcerptRecord{});
    frame();
    EXPECT_EQ(g.handles().releasedCount(), 0u);
    flushRenderCommands();
}

TEST_F(GameTest, GameGCFreesResourcesNoHandleUses) {
    addImage(archive);
    MainGameV2& g = start("", "-- game");
    GameImage* image = ResourceManager::getInstance()->getImageResource(10);
    if (!image) GTEST_SKIP() << "image not loaded";
    const int64_t handle = g.CreateCResObject(image);
    // Collecting looks at whether an image is still in use, so with the handle alive the count
    // stays 1.
    g.GameGC();
    EXPECT_EQ(ResourceManager::getInstance()->loadedCount(), 1) << "a live handle keeps its image";
    g.ReleaseCObject(handle);
    // The release alone is not enough: the object holds its image until the next frame destroys
    // it, so collecting before that would keep the image.
    frame();
    g.GameGC();
    EXPECT_EQ(ResourceManager::getInstance()->loadedCount(), 0);
    flushRenderCommands();
}

TEST_F(GameTest, ReleasingTheCurrentMapClearsItAtTheNextFrame) {
    MainGameV2& g = start("", "-- game");
    const int64_t handle = g.registerMap(makeMap(40, 30, 16));
    g.InitClientMapData(handle);
    EXPECT_NE(g.currentMap(), nullptr);
    const HandleValues values = g.loaderEventValues(handle);
    // 40 * 16 = 640 and 30 * 16 = 480 pixels, then the tile size, then the blocks as 3 columns and
    // 2 rows, the other way round from how makeMap sets them.
    EXPECT_EQ(std::vector<int32_t>(values.begin(), values.end()), (std::vector<int32_t>{640, 480, 16, 16, 3, 2}));
    g.ReleaseCObject(handle);
    // The map stays current until the frame destroys it, so code running in between still finds
    // one.
    EXPECT_NE(g.currentMap(), nullptr);
    frame();
    EXPECT_EQ(g.currentMap(), nullptr);
    flushRenderCommands();
}

TEST_F(GameTest, FittingTheCanvasResizesTheTopContainerAndTheWindowsOfItsSize) {
    MainGameV2& g = start("", "function C_InitClientCanvas(...) record('canvas', ...) end");
    auto* full = new gui::Container();
    // As large as the top container, so it follows the new canvas size; the 50 x 60 one below does
    // not match and keeps its size.
    full->setSize(kWidth, kHeight);
    auto* small = new gui::Container();
    small->setSize(50, 60);
    g.topContainer()->add(full, true);
    g.topContainer()->add(small, true);
    // 100 x 200 in 256 x 256: h = 192 (4:3), scale 0.96, the canvas 100 x 200 at (83, 33).
    g.InitClientMapData(g.registerMap(makeMap(10, 20, 10)));
    // 192 / 200 = 0.96. The window then measures 256 / 0.96 = 266.67 units each way, which leaves
    // (266.67 - 100) / 2 = 83.3 at the side and (266.67 - 200) / 2 = 33.3 at the top, both cut to
    // whole numbers.
    EXPECT_FLOAT_EQ(getCanvasScale(), 0.96f);
    EXPECT_EQ(g.canvas().x, 83);
    EXPECT_EQ(g.canvas().y, 33);
    EXPECT_EQ(seen("canvas"), "100,200,1");
    EXPECT_EQ(g.topContainer()->getWidth(), 100);
    EXPECT_EQ(g.topContainer()->getHeight(), 200);
    EXPECT_EQ(full->getWidth(), 100);
    EXPECT_EQ(full->getHeight(), 200);
    EXPECT_EQ(small->getWidth(), 50);

    // A handle that is not a map changes nothing but the map's size figures.
    run("seen.canvas = nil");
    g.InitClientMapData(12345);
    // The canvas callback did not run for the unknown handle, and the offsets of the earlier fit
    // stay.
    EXPECT_EQ(seen("canvas"), "nil");
    EXPECT_EQ(g.canvas().x, 83);
}

TEST_F(GameTest, UiSizeFactorsAtOrBelowZeroAreIgnored) {
    MainGameV2& g = start("", "-- game");
    g.SetUiSizeFactor(2.0f);
    g.SetUiSizeFactor(0.0f);
    g.SetUiSizeFactor(-1.0f);
    EXPECT_FLOAT_EQ(g.uiSizeFactor(), 2.0f);
    g.InitClientMapData(g.registerMap(makeMap(25, 24, 8)));
    // The factor 2 survived both bad values: 200 / 2 = 100 and 192 / 2 = 96.
    EXPECT_EQ(g.canvas().width, 100);
    EXPECT_EQ(g.canvas().height, 96);
}

TEST_F(GameTest, CurrentWindowIsTheNewestVisibleOne) {
    MainGameV2& g = start("", "-- game");
    // Four places with the first unused, so that the index is the window's id.
    gui::Container* windows[4] = {};
    for (int id = 1; id <= 3; ++id) {
        windows[id] = new gui::Container();
        windows[id]->setId(std::to_string(id));
        g.topContainer()->add(windows[id], true);
    }
    g.windowIds() = {1, 2, 3, 9};  // 9 has no window
    windows[3]->setVisible(false);
    EXPECT_EQ(g.WGetCurrentWinId(), 2);
    // The search runs from the back: 9 has no window and is dropped, 3 is hidden and moves to the
    // front, and 2 is visible and stays last.
    EXPECT_EQ(g.windowIds(), (std::vector<int32_t>{3, 1, 2}));
    windows[2]->setVisible(false);
    windows[1]->setVisible(false);
    windows[3]->setVisible(false);
    // With nothing visible the result is 0. Hidden windows keep their ids in the list, so they can
    // be found again once shown.
    EXPECT_EQ(g.WGetCurrentWinId(), 0);
    EXPECT_EQ(g.windowIds().size(), 3u);
}

TEST_F(GameTest, AnEmptyCurrentWindowIsWarnedAboutAtMostEveryThreeSeconds) {
    // Set before the game starts, so that it reads the hand-moved clock from the beginning;
    // TearDown restores the real one.
    setTickSource(FakeClock::read);
    FakeClock::now = 10000;
    MainGameV2& g = start("", "IS_DEBUG_CLIENT = true warnings = 0 "
                              "function C_NotifyString(tag, text) warnings = warnings + 1 last = text end");
    auto* window = new gui::Container();
    window->setId("4");
    g.topContainer()->add(window, true);
    g.windowIds() = {4};
    g.layoutNames()[4] = "main.xml";
    EXPECT_EQ(g.WGetCurrentWinId(), 4);
    // The window has no children, which counts as empty; the name in brackets comes from
    // layoutNames.
    EXPECT_EQ(run("return last"), "UI 4 is empty!(main.xml)");
    // Exactly 3000 ms since the warning is still too early; one more millisecond brings the
    // second.
    FakeClock::now += 3000;
    g.WGetCurrentWinId();
    EXPECT_EQ(run("return warnings"), "1");
    FakeClock::now += 1;
    g.WGetCurrentWinId();
    EXPECT_EQ(run("return warnings"), "2");
}

TEST_F(GameTest, DrawingIsOffsetByTheCanvasExceptSetClipRegion) {
    MainGameV2& g = start("", "-- game");
    g.InitClientMapData(g.registerMap(makeMap(25, 24, 8)));  // canvas at (28, 32), scale 1
    // Clears what was queued so far, so the fill found later is the one made here.
    flushRenderCommands();
    g.SetClipRegion(0, 0, 100, 100);
    EXPECT_FLOAT_EQ(g.graphic()->getClip().x, 0);
    g.SaveCanvas();
    g.ClipRegion(0, 0, 100, 100, 2);
    EXPECT_FLOAT_EQ(g.graphic()->getClip().x, 28);
    // The offset region spans 28 to 128 and is cut by the earlier clip of 0 to 100, which leaves
    // 28 to 100, a width of 72.
    EXPECT_FLOAT_EQ(g.graphic()->getClip().width, 72);
    g.FillRect(1, 2, 3, 4);
    // The fill at (1, 2) is queued at 1 + 28 = 29 and 2 + 32 = 34.
    ASSERT_GE(queuedFillAt(29), 0);
    EXPECT_FLOAT_EQ(getQueuedCommand(queuedFillAt(29))->y, 34);
    flushRenderCommands();
}

TEST_F(GameTest, DestroyingTheGameLeavesTheWindowWithoutHandlers) {
    MainGameV2& g = start("", "-- game");
    g.registerMap(makeMap(4, 4, 8));
    // Kept only to compare addresses later; the font may no longer exist then, so it must not be
    // read through this pointer.
    const gui::Font* uiFont = gui::Widget::getGlobalFont();
    MainGameV2::destroyInstance();
    EXPECT_EQ(MainGameV2::getInstance(nullptr), nullptr);
    EXPECT_EQ(window->getRenderHandler(), nullptr);
    EXPECT_EQ(window->getEventHandler(), nullptr);
    EXPECT_NE(gui::Widget::getGlobalFont(), uiFont);
    // The window outlives the game and must cope with having no handlers.
    windowFrame();  // draws black, calls nothing
}

TEST_F(GameTest, StatisticsRowsAndTheOverlayFollowTheDebugFlag) {
    setTickSource(FakeClock::read);
    FakeClock::now = 1000;
    MainGameV2& g = start("", "-- game");
    g.ClientLogToFileOn(std::string("rows"));
    const std::string path = (env.documents() / "pm-log-rows.txt").string();
    ASSERT_EQ(g.statisticsLog().path(), path);
    auto runFrames = [&](int count) {
        // Each frame moves the clock by one second, so the number of frames is also the number of
        // seconds.
        for (int i = 0; i < count; ++i) {
            FakeClock::now += 1000;
            frame();
            flushRenderCommands();
        }
    };
    runFrames(12);
    // Reads the file while the log still has it open, so this relies on each row reaching the file
    // as soon as it is written.
    auto lines = [&] {
        std::ifstream in(path);
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    };
    EXPECT_EQ(lines(), 1) << "only the header without the debug flag";
    // Shows that the overlay has not been drawn yet; without this, the size 14 found later would
    // prove nothing.
    EXPECT_NE(g.graphic()->getFontSize(), 14);

    setDebugClient(true);
    runFrames(13);  // the first starts the row clock; rows after more than 5 s: at 6 s and 12 s
    EXPECT_EQ(lines(), 3);
    EXPECT_EQ(g.graphic()->getFontSize(), 14) << "the overlay line is drawn at size 14";
    EXPECT_EQ(g.frameRate().current(), 15) << "one frame a second counts as 15";
    g.ClientLogToFileOff();
    EXPECT_EQ(g.statisticsLog().path(), "");
}

TEST_F(GameTest, TheGuiGetsItsImageLoaderImageCacheAndColourTables) {
    MainGameV2& g = start("", "C_ClientColors = {[3] = 0xFF102030} C_ClientImages = {[2] = 'face.png'}");
    EXPECT_NE(gui::Image::getImageLoader(), nullptr);
    ASSERT_EQ(g.imageCache(), UiImageCache::getInstance());
    EXPECT_EQ(g.layoutLoader(), UiLayoutLoader::getInstance());
    EXPECT_EQ(UiLayoutLoader::getImageCache(), g.imageCache()) << "layouts look their image names up in it";
    // The script's colour has alpha in the top byte, while gui::Color takes it last: 0xFF102030
    // becomes 0x10, 0x20, 0x30, 0xFF.
    EXPECT_EQ(gui::GuiText::paletteColor(3), gui::Color(0x10, 0x20, 0x30, 0xFF));
    EXPECT_EQ(gui::GuiText::tableText(2), "face.png");

    ASSERT_TRUE(g.imageCache()->addImage(new gui::test::FakeImage("x.png", 4, 4), "x.png"));
    EXPECT_EQ(g.imageCache()->sharedCount(), 1u);
    g.GameGC();
    EXPECT_EQ(g.imageCache()->sharedCount(), 0u) << "GameGC clears the UI image cache";
    // The tables are static and would otherwise carry over into later tests.
    gui::GuiText::resetTables();
}

TEST_F(GameTest, TextObjectsAreHandlesLaidOutWithTheUiFont) {
    MainGameV2& g = start("", "text = CreateCStringObject('hello') none = CreateCStringObject()");
    // Formatted with %d to get all digits of the handle; Lua's default conversion of such a number
    // could round a large one.
    const int64_t handle = std::stoll(run("return string.format('%d', text)"));
    auto* object = g.handles().get<StringObject>(handle);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getText(), "hello");
    EXPECT_EQ(run("return none"), "nil");
    const int64_t later = g.CreateCStringObject("^5two\nlines");
    auto* second = g.handles().get<StringObject>(later);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->lines().size(), 2u);
    // The object has a font of its own with the UI font's settings, so resizing it leaves the widgets alone.
    EXPECT_NE(second->getFont(), gui::Widget::getGlobalFont());
    // The new object starts with the same size as the UI font, although the font is a separate
    // one.
    EXPECT_EQ(second->getFont()->getSize(), 14);
    EXPECT_EQ(second->getFont()->getRowHeight(), 16);
    g.ReleaseCObject(later);
    frame();
    EXPECT_EQ(g.handles().find(later), nullptr);
    EXPECT_EQ(g.handles().releasedCount(), 0u);
    flushRenderCommands();
}

// Sends each kind of widget event to the game and checks what the scripts get. The leading 7 is
// the current window, taken from windowIds, and not the widget's own id, which follows as "ok".
TEST_F(GameTest, WidgetEventsBecomeTheWidgetCallbacksOfTheCurrentWindow) {
    MainGameV2& g = start("", R"(
        anims = {}
        function C_WidgetAnimEvent(...) anims[#anims + 1] = table.concat({...}, ' ') end
        function C_WidgetActionEvent(...) record('action', ...) end
        function C_WidgetMouseEvent(...) record('mouse', ...) end
    )");
    auto* window = new gui::Container();
    window->setId("7");
    window->setDimension(gui::Rectangle(0, 0, 200, 200));
    g.topContainer()->add(window, true);
    g.windowIds() = {7};
    auto* button = new gui::Container();
    button->setId("ok");
    button->setDimension(gui::Rectangle(10, 20, 30, 30));
    window->add(button, true);

    button->addWidgetListener(&g);
    button->setPosition(15, 25);
    button->setVisible(false);
    button->setVisible(true);
    g.textChanged(gui::WidgetEvent(button, 0));
    g.animationEvent(gui::WidgetEvent(button, 1), 2);
    g.scrollLimit(gui::WidgetEvent(button, 7), 3);
    button->removeWidgetListener(&g);
    button->setVisible(false);  // no longer routed
    // In order: the move as 4 with positions, hiding as 5, showing as 6, the text change as 3, the
    // animation as 2 and the scroll limit as 7 with its value. A second 5 would mean that the
    // removed listener was still called.
    EXPECT_EQ(run("return table.concat(anims, ',')"),
              "7 ok 4 15 25 15 25,7 ok 5,7 ok 6,7 ok 3,7 ok 2,7 ok 7 3");

    button->addActionListener(&g);
    button->setActionEventId("pressed");
    button->distributeActionEvent();
    char address[32];
    // The script sees the button's address as a number. The same %.14g format is used here, so
    // both texts are rounded alike.
    std::snprintf(address, sizeof address, "%.14g", static_cast<double>(reinterpret_cast<uintptr_t>(button)));
    EXPECT_EQ(seen("action"), std::string("7,") + address + ",pressed");
    button->removeActionListener(&g);

    gui::MouseEvent touch(button, false, false, false, false, gui::MouseEvent::TOUCH_LEFT_PRESS,
                          gui::MouseEvent::LEFT, 3.7f, 4.2f, 1, 1234);
    g.mouseEvent(touch, button);
    // The positions 3.7 and 4.2 arrive as whole numbers, cut to 3 and 4.
    EXPECT_EQ(seen("mouse"), "7,ok,4,3,4,1234");
    button->setId("");
    // Removes the earlier record, which would otherwise hide the fact that no new call was made.
    run("seen.mouse = nil");
    g.mouseEvent(touch, button);
    EXPECT_EQ(seen("mouse"), "nil") << "a widget without an id is not reported";
}
