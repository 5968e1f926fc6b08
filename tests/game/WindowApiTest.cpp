// Windows loaded from the layout files of a test-built archive by the scripts: their numeric ids, the
// list of windows that picks the current one, release after the draw, layouts loaded into containers,
// and calls made before the GUI is built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApiFixture.h"
#include "gui/basiccontainer.h"
#include "gui/widgets/container.h"
#include "gui/widgets/label.h"
#include "log/LogCapture.h"

namespace {

// Copies the characters as they are, without a terminating zero, since the archive takes byte
// vectors.
testres::Bytes bytes(const std::string& text) {
    return testres::Bytes(text.begin(), text.end());
}

// Builds the position and size element shared by the layouts, with frame and radius 0. The x and y
// given here are what a shift on loading is added to.
std::string dimension(int x, int y, int width, int height) {
    return "<dimension><x>" + std::to_string(x) + "</x><y>" + std::to_string(y) + "</y><w>" +
           std::to_string(width) + "</w><h>" + std::to_string(height) + "</h><frame>0</frame><radius>0</radius></dimension>";
}

// A title label, a container "slot" and a scroll area "scroller" over the container "scrolled".
const std::string kMain = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><layout>"
                          "<widget type=\"Label\" caption=\"Title\"><actionid>title</actionid><visible>true</visible>" +
                          dimension(10, 20, 80, 20) +
                          "</widget><widget type=\"Container\"><actionid>slot</actionid><visible>true</visible>" +
                          dimension(0, 50, 100, 100) +
                          "</widget><widget type=\"ScrollArea\"><actionid>scroller</actionid><srollbarwidth>4</srollbarwidth>" + dimension(120, 0, 50, 50) +
                          "<content type=\"Container\"><actionid>scrolled</actionid>" + dimension(0, 0, 50, 200) +
                          "</content></widget></layout>";
// The button stands at x 1, so a load shifted by 3 must show it at 4.
const std::string kRow = "<layout><widget type=\"Button\" caption=\"Row\"><actionid>rowButton</actionid>" +
                         dimension(1, 2, 40, 10) + "</widget></layout>";

// Starts a game whose archive holds four small layouts, which the scripts then load by name. Tests
// compare the script answers with the widgets and the list of window ids behind them.
class WindowTest : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before the archive and the game are used.
        if (IsSkipped() || HasFatalFailure()) return;
        // Files lie under assets/, while scripts name them without that folder. empty.xml is well
        // formed but holds no widget; broken.xml ends with its elements still open. All are added
        // before the game starts.
        archive.file("assets/main.xml", bytes(kMain))
            .file("assets/row.xml", bytes(kRow))
            .file("assets/empty.xml", bytes("<layout></layout>"))
            .file("assets/broken.xml", bytes("<layout><widget type=\"Label\">"));
        g_ = &startApi("-- game", config_);
    }

    // "config" (run before the GUI is built); tests set it before SetUp.
    std::string config_;
    MainGameV2* g_ = nullptr;

    // A window is a container whose widget id is its number in decimal text, so -7 is looked up as
    // "-7". The result is null if no such widget exists or if it is no container.
    gui::Container* window(int id) {
        return dynamic_cast<gui::Container*>(g_->topContainer()->findWidgetById(std::to_string(id), true));
    }
    // A reference to the game's own list, so each look shows the state after the scripts run so
    // far. New windows are at the back.
    std::vector<int32_t>& ids() { return g_->windowIds(); }
};

}  // namespace

TEST_F(WindowTest, LayoutsLoadUnderNumericIdsShiftedAndOverTheWholeTopContainer) {
    EXPECT_EQ(results("_LoadUI('main.xml', 5, 7, 9)"), "5");
    gui::Widget* five = window(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->getParent(), g_->topContainer());
    EXPECT_FALSE(five->isOpaque());
    EXPECT_EQ(five->getDimension(), g_->topContainer()->getDimension());
    // The title stands at 10, 20 in the layout and the load shifts it by 7, 9, which gives 17, 29.
    // The window still covers the whole top container, so the shift goes to the widgets inside it.
    EXPECT_EQ(results("WGetX('title'), WGetY('title'), WGetParent('title'), WGetCaption('title')"), "17 29 5 Title");
    EXPECT_EQ(results("FindWidget('title') ~= 0, FindWidget('nope'), FindWidget('')"), "true 0 0");
    EXPECT_EQ(g_->layoutNames()[5], "main.xml");
    // Negative ids are their decimal text.
    EXPECT_EQ(results("_LoadUI('main.xml', -7), FindWidget('-7') ~= 0, WGetCurrentWinId()"), "-7 true -7");
    EXPECT_EQ(ids(), (std::vector<int32_t>{5, -7}));
    // Bad arguments load nothing and answer nothing.
    EXPECT_EQ(results("select('#', _LoadUI('main.xml')), select('#', _LoadUI(nil, 3)), WFindExistWinId(3)"),
              "0 0 false");
}

TEST_F(WindowTest, ReloadingAnIdReleasesTheOldWindowAfterTheDrawAndListsTheIdOnceAtTheBack) {
    run("_LoadUI('main.xml', 5) _LoadUI('main.xml', 6)");
    gui::Widget* first = window(5);
    gui::Widget* firstTitle = g_->FindWidget("title");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(firstTitle->getParent(), window(6)) << "the newest window is searched first";
    EXPECT_EQ(results("_LoadUI('main.xml', 5)"), "5");
    // The list was 5, 6: reloading takes 5 out of its old place and adds it at the back.
    EXPECT_EQ(ids(), (std::vector<int32_t>{6, 5}));
    EXPECT_NE(window(5), first);
    EXPECT_TRUE(gui::Widget::widgetExists(first)) << "kept until the frame's draw ends";
    frame();
    EXPECT_FALSE(gui::Widget::widgetExists(first));
    EXPECT_EQ(g_->FindWidget("title")->getParent(), window(5)) << "same ids: the window added last wins";
}

TEST_F(WindowTest, LayoutsThatBuildNothingAnswerZeroButTheirWindowsStayListed) {
    // Made before the loads, so that it catches what the loader writes about the broken file.
    LogCapture log;
    // The answer 0 reports that no widget was built, yet the id is listed and even counts as the
    // current window.
    EXPECT_EQ(results("_LoadUI('empty.xml', 5), WFindExistWinId(5), WGetCurrentWinId()"), "0 true 5");
    EXPECT_EQ(results("_LoadUI('broken.xml', 6), WFindExistWinId(6), FindWidget('6') ~= 0"), "0 true true");
    EXPECT_TRUE(log.contains("broken.xml")) << "the loader says why";
    EXPECT_EQ(results("_LoadUI('absent.xml', 7)"), "0");
    EXPECT_EQ(g_->layoutNames()[7], "absent.xml");
    EXPECT_EQ(ids(), (std::vector<int32_t>{5, 6, 7}));
}

TEST_F(WindowTest, TheCurrentWindowIsTheNewestVisibleOneAndHiddenWindowsMoveToTheFront) {
    run("_LoadUI('main.xml', 1) _LoadUI('main.xml', 2) _LoadUI('main.xml', 3) WSetVisible('3', false)");
    EXPECT_EQ(results("WGetCurrentWinId()"), "2");
    // The look for the current window goes from the back: 3 is hidden and moves to the front, then
    // 2 is visible and is the answer. So 1, 2, 3 becomes 3, 1, 2.
    EXPECT_EQ(ids(), (std::vector<int32_t>{3, 1, 2}));
    // A window taken out by other means counts until the next look for the current window.
    run("WRemoveWidget('2')");
    // Lua works out the arguments from left to right. The first call still finds 2 in the list;
    // WGetCurrentWinId then drops it because its widget is gone, and the last call no longer finds
    // it.
    EXPECT_EQ(results("WFindExistWinId(2), WGetCurrentWinId(), WFindExistWinId(2)"), "true 1 false");
    EXPECT_EQ(ids(), (std::vector<int32_t>{3, 1}));
    run("WSetVisible('1', false)");
    // With every listed window hidden the answer is 0, but the ids stay in the list.
    EXPECT_EQ(results("WGetCurrentWinId()"), "0");
    // Releasing an id that is not loaded changes nothing.
    run("_ReleaseUI(42) _ReleaseUI()");
    EXPECT_EQ(ids().size(), 2u);
}

TEST_F(WindowTest, ReleasedWindowsLeaveTheSearchAtOnceAndAreDeletedAfterTheDraw) {
    run("_LoadUI('main.xml', 1) _LoadUI('row.xml', 2) _LoadUI('main.xml', 3)");
    gui::Widget* one = window(1);
    gui::Widget* two = window(2);
    gui::Widget* three = window(3);
    run("_ReleaseUI(3)");
    EXPECT_EQ(results("WFindExistWinId(3), FindWidget('3'), WGetCurrentWinId()"), "false 0 2");
    EXPECT_TRUE(gui::Widget::widgetExists(three));
    frame();
    EXPECT_FALSE(gui::Widget::widgetExists(three));
    run("ReleaseAllUI()");
    EXPECT_EQ(results("WGetCurrentWinId(), FindWidget('rowButton'), FindWidget('title')"), "0 0 0");
    EXPECT_TRUE(ids().empty());
    EXPECT_EQ(g_->layoutNames().size(), 3u) << "the layout names stay";
    EXPECT_TRUE(gui::Widget::widgetExists(one) && gui::Widget::widgetExists(two));
    frame();
    // The addresses were taken before the release, because the windows can no longer be found by
    // id afterwards; here they are only looked up, not followed.
    EXPECT_FALSE(gui::Widget::widgetExists(one) || gui::Widget::widgetExists(two));
    EXPECT_EQ(g_->topContainer()->getChildren().size(), 0u);
}

TEST_F(WindowTest, SubLayoutsLoadIntoContainersButNotScrollAreasAndTouchNoWindow) {
    run("_LoadUI('main.xml', 1)");
    // LoadSubUI answers 0 even when it has worked, so success shows only in the button's parent
    // and in its x of 1 + 3 = 4.
    EXPECT_EQ(results("LoadSubUI('row.xml', 'slot', 3, 4), WGetParent('rowButton'), WGetX('rowButton')"), "0 slot 4");
    EXPECT_EQ(results("LoadSubUI('row.xml', 'scroller'), LoadSubUI('row.xml', 'title'), LoadSubUI('row.xml', 'nope')"),
              "0 0 0");
    auto* scroller = dynamic_cast<gui::BasicContainer*>(g_->FindWidget("scroller"));
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(scroller->findWidgetById("rowButton"), nullptr);
    // Into a window itself, and a layout that fails: nothing but what loaded.
    EXPECT_EQ(results("LoadSubUI('row.xml', '1'), LoadSubUI('broken.xml', 'slot'), select('#', LoadSubUI('row.xml'))"),
              "0 0 0");
    EXPECT_EQ(window(1)->findWidgetById("rowButton", true)->getParent(), window(1));
    // The one child is the button from the first load: the broken layout added nothing to the
    // slot.
    EXPECT_EQ(dynamic_cast<gui::Container*>(g_->FindWidget("slot"))->getChildren().size(), 1u);
    EXPECT_EQ(ids(), (std::vector<int32_t>{1}));
    EXPECT_EQ(g_->layoutNames().size(), 1u);
}

TEST_F(WindowTest, AUiSizeFactorScalesTheTopContainerWhenAWindowLoads) {
    g_->SetUiSizeFactor(2.0f);
    const gui::ViewFactors twice{2, 2, 0, 0};
    // Setting the factor alone must not have changed the container yet; otherwise the check at the
    // end would not show that loading a window applies it.
    ASSERT_TRUE(!g_->topContainer()->getViewFactors() || *g_->topContainer()->getViewFactors() != twice);
    run("_LoadUI('row.xml', 1)");
    const gui::ViewFactors* factors = g_->topContainer()->getViewFactors();
    ASSERT_NE(factors, nullptr);
    EXPECT_EQ(*factors, twice);
}

class EarlyWindowTest : public WindowTest {
protected:
    void SetUp() override {
        // config_ runs before the GUI is built, and a test body is too late for that, so the
        // answers are kept in the global "early" for the test to read. The release calls at the
        // end have nothing to release and must simply return.
        config_ = "early = results(_LoadUI('main.xml', 1), FindWidget('title'), WGetCurrentWinId(), "
                  "LoadSubUI('row.xml', 'slot'), WFindExistWinId(1), WGetWidth('title')) "
                  "_ReleaseUI(1) ReleaseAllUI()";
        WindowTest::SetUp();
    }
};

TEST_F(EarlyWindowTest, CallsBeforeTheGuiIsBuiltLoadAndFindNothing) {
    EXPECT_EQ(run("return early"), "0 0 0 0 false 0");
    EXPECT_TRUE(ids().empty());
    // The same id loads normally afterwards, so the early attempt has left nothing behind that
    // stands in its way.
    EXPECT_EQ(results("_LoadUI('main.xml', 1)"), "1") << "once the GUI stands";
}
