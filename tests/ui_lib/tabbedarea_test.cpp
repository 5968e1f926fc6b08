/*
 * Checks how a tabbed area lays out its tabs, chooses one, shows that tab's content and lets go of
 * widgets that are removed or destroyed. The area keeps a row of tabs and a list of pairs of tab
 * and content widget; selecting a tab fills one container with the widgets paired with it. Most
 * tests read that container back through the ids of its children. The fixture feeds presses and
 * keys through a test GUI with a clock moved by hand, while tests on lifetime build their own
 * areas to control which object dies first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/container.h"
#include "gui/widgets/tabbedarea.h"
#include "support/gui/expect_exception.h"
#include "support/gui/fake_image.h"
#include "support/gui/fixed_font.h"
#include "support/gui/gui_harness.h"
#include "support/gui/probe_listener.h"
#include "support/gui/probe_widget.h"
#include "support/gui/test_clock.h"

namespace gui {
namespace {

using test::expectGuiException;
using test::ProbeListener;
using test::ProbeWidget;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Reads the children of the content container, which holds the selected tab's widgets alone; ids
// in the result are in display order.
std::vector<std::string> shownIds(const TabbedArea& area) {
    std::vector<std::string> ids;
    for (const Widget* w : area.getWidgetContainer()->getChildren()) ids.push_back(w->getId());
    return ids;
}

// A 300 x 200 tabbed area at (50, 50) of the GUI with tabs "a", "bb", "ccc" over three content probes;
// captions are 10 pixels a character and 16 high, so tabs are 18 x 24.
class TabbedAreaTest : public ::testing::Test, public test::GuiHarness {
protected:
    // The global font must be set before the tabs are made, because their size comes from the
    // caption: "a" is 10 x 16, and 8 more each way gives 18 x 24. The pages are added with false
    // and stay the property of the fixture.
    TabbedAreaTest() {
        Widget::setGlobalFont(&font);
        area.setId("area");
        area.setDimension(Rectangle(50, 50, 300, 200));
        area.addActionListener(&probe);
        top.add(&area);
        for (const char* caption : {"a", "bb", "ccc"}) {
            pages.push_back(std::make_unique<ProbeWidget>(std::string("page-") + caption, Rectangle(0, 0, 100, 50)));
            area.addTab(caption, pages.back().get(), false);
        }
    }
    // The font is a member and dies with the fixture, so the global pointer to it is cleared here;
    // otherwise widgets in later tests would use a destroyed font.
    ~TabbedAreaTest() override {
        top.remove(&area);
        Widget::setGlobalFont(nullptr);
    }

    test::TestClock clock{10000};
    test::FixedFont font;
    // Declared before the area, so the area is destroyed first and the pages outlive it.
    std::vector<std::unique_ptr<ProbeWidget>> pages;
    TabbedArea area;
    ProbeListener probe;
};

TEST_F(TabbedAreaTest, TabsTakeTheFirstTabsSizeAndStandBottomAligned) {
    ASSERT_EQ(area.getNumberOfTabs(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(area.getTab(i)->getWidth(), 18) << i;
        EXPECT_EQ(area.getTab(i)->getHeight(), 24) << i;
        EXPECT_EQ(area.getTab(i)->getX(), static_cast<int>(18 * i)) << i;
    }
    EXPECT_EQ(area.getTab(3), nullptr);
    EXPECT_EQ(area.getSelectedTabIndex(), 0) << "the first tab added is selected";
    EXPECT_THAT(shownIds(area), ElementsAre("page-a"));
    const Rectangle content = area.getWidgetContainer()->getDimension();
    // The position and the height follow different rules: y is 20 although the tabs are 24 high,
    // while the height subtracts those 24 and gives 176.
    EXPECT_EQ(content, Rectangle(0, 20, 300, 200 - 24)) << "content at the widget position, whatever the tab height";
    EXPECT_EQ(area.getTabContainer()->getDimension(), Rectangle(0, 0, 300, 24));

    // A taller tab of its own lifts the others to the common bottom; the begin position shifts the row.
    Tab tall;
    tall.setSize(40, 30);
    ProbeWidget page("page-tall");
    area.addTab(&tall, &page, false);
    EXPECT_EQ(tall.getWidth(), 18) << "every tab after the first takes the first one's size";
    // The size is set again because adding the tab overwrote it with 18 x 24. A direct change does
    // not move the row, so adjustSize has to follow.
    tall.setSize(18, 30);
    area.adjustSize();
    area.setTabBeginPosition(5);
    EXPECT_EQ(area.getMaxTabHeight(), 30);
    // The shorter tabs move down by the difference to the tallest, 30 - 24 = 6, so the bottoms
    // line up.
    EXPECT_EQ(area.getTab(0)->getY(), 6);
    EXPECT_EQ(tall.getY(), 0);
    EXPECT_EQ(area.getTab(1)->getX(), 5 + 18);
    // The tab and its page are locals, so they leave the area before they are destroyed. Removal
    // also has to clear the tab's link to the area and the area's action listener on it.
    area.removeTab(&tall);
    EXPECT_EQ(tall.getTabbedArea(), nullptr);
    EXPECT_TRUE(tall.getActionListeners().empty());
}

// Removing the selected tab keeps the index, so the right-hand neighbour moves into it; if the
// last one goes, the index drops by one. Removing a tab to the left of the selection lowers the
// index but keeps the page: with 2 selected, removing 0 gives index 1, still showing "page-ccc".
TEST_F(TabbedAreaTest, RemovalTable) {
    struct Case {
        const char* name;
        unsigned selectFirst;
        unsigned remove;
        int selectedAfter;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"selected last of three", 2, 2, 1, {"page-bb"}},
        {"selected first of three", 0, 0, 0, {"page-bb"}},
        {"selected middle of three", 1, 1, 1, {"page-ccc"}},
        {"another tab keeps the selection", 2, 0, 1, {"page-ccc"}},
    };
    for (const Case& c : cases) {
        TabbedArea local;
        // Declared after the area, so these pages are destroyed before it, and the area has to
        // drop them as they die.
        std::vector<std::unique_ptr<ProbeWidget>> owned;
        for (const char* caption : {"a", "bb", "ccc"}) {
            owned.push_back(std::make_unique<ProbeWidget>(std::string("page-") + caption));
            local.addTab(caption, owned.back().get(), false);
        }
        local.setSelectedTab(c.selectFirst);
        local.removeTabWithIndex(c.remove);
        EXPECT_EQ(local.getNumberOfTabs(), 2u) << c.name;
        EXPECT_EQ(local.getSelectedTabIndex(), c.selectedAfter) << c.name;
        EXPECT_EQ(shownIds(local), c.shown) << c.name;
        EXPECT_EQ(owned[c.remove]->getParent(), nullptr) << c.name;
    }

    TabbedArea single;
    ProbeWidget only("only");
    single.addTab("x", &only, false);
    single.removeTabWithIndex(0);
    // With no tab left, the index is -1 and the selected tab is null, and any further index is
    // refused.
    EXPECT_EQ(single.getSelectedTabIndex(), -1);
    EXPECT_EQ(single.getSelectedTab(), nullptr);
    EXPECT_THAT(shownIds(single), IsEmpty());
    expectGuiException("No such tab index.", [&] { single.removeTabWithIndex(0); });
    Tab stranger;
    single.removeTab(&stranger);  // not in the area: nothing happens
}

TEST_F(TabbedAreaTest, SelectionShowsEveryWidgetOfTheTabInOrder) {
    ProbeWidget extra("page-a2");
    // Passing an existing tab adds a second content widget to it, so one tab can show several
    // widgets at once.
    area.addTab(area.getTab(0), &extra, false);
    EXPECT_EQ(area.getNumberOfTabs(), 3u) << "a tab already in the row is not added again";
    area.setSelectedTab(1u);
    EXPECT_THAT(shownIds(area), ElementsAre("page-bb"));
    area.setSelectedTab(0u);
    EXPECT_THAT(shownIds(area), ElementsAre("page-a", "page-a2"));
    EXPECT_TRUE(area.isTabSelected(0u));
    EXPECT_FALSE(area.isTabSelected(2u));
    // With three tabs, 3 is the first index out of range.
    expectGuiException("No such tab index.", [&] { area.setSelectedTab(3u); });
    expectGuiException("No such tab index.", [&] { area.isTabSelected(3u); });
    // The area listens to its own tabs and treats the source of an action as the tab to select, so
    // a source that is not a tab is refused.
    expectGuiException("Received an action from a widget that's not a tab!",
                       [&] { area.action(ActionEvent(&extra, "")); });
}

// Mouse positions are given as the area's corner, 50, plus a position inside it. At x = 40 the
// press falls on the third tab, which covers 36 to 54.
TEST_F(TabbedAreaTest, PressesOnTabsAndArrowKeysSelectAndSendTheAction) {
    EXPECT_EQ(area.getWidgetAt(40, 10), nullptr) << "tabs are never returned";
    EXPECT_EQ(area.getWidgetAt(10, 30), pages[0].get());
    press(50 + 40, 50 + 10);
    release(50 + 40, 50 + 10);
    EXPECT_EQ(area.getSelectedTabIndex(), 2);
    EXPECT_THAT(probe.log(), ElementsAre("action area"));
    clock.advance(100);
    press(50 + 40, 50 + 10);  // the selected tab again: no action
    release(50 + 40, 50 + 10);
    EXPECT_THAT(probe.log(), ElementsAre("action area"));
    EXPECT_TRUE(area.isFocused());

    probe.clear();
    clock.advance(100);  // a new action only after the last one's millisecond
    key(GameInput::kKeyCode, 1);  // left
    EXPECT_EQ(area.getSelectedTabIndex(), 1);
    clock.advance(100);
    key(GameInput::kKeyCode, 1);
    clock.advance(100);
    key(GameInput::kKeyCode, 1);
    // Three presses of left from tab 2 go to 1, to 0 and then stay at 0; the selection does not
    // wrap round.
    EXPECT_EQ(area.getSelectedTabIndex(), 0);
    clock.advance(100);
    key(GameInput::kKeyCode, 2);  // right
    EXPECT_EQ(area.getSelectedTabIndex(), 1);
    // Four keys were pressed and four actions arrived, so the left key at the first tab sends one
    // even though the selection does not change.
    EXPECT_EQ(probe.log().size(), 4u);

    // A drag off the area ends that press without an action, but the next press starts afresh.
    press(50 + 10, 50 + 10);
    // The area is 200 high, so y = 300 is well below it and the release lands outside.
    move(50 + 10, 50 + 300);
    release(50 + 10, 50 + 300);
    probe.clear();
    clock.advance(100);
    press(50 + 40, 50 + 10);
    release(50 + 40, 50 + 10);
    EXPECT_THAT(probe.log(), ElementsAre("action area"));

    // A tab's own action selects it.
    area.action(ActionEvent(area.getTab(2), ""));
    EXPECT_EQ(area.getSelectedTabIndex(), 2);
}

TEST(TabbedAreaLifeTest, AddingAndRemovingTabsMovesTheTreeRevision) {
    TabbedArea area;
    ProbeWidget first("first");
    ProbeWidget second("second");
    area.addTab("a", &first, false);
    // A tab that is not selected shows nothing, yet a search by id now reaches its content.
    uint64_t before = Widget::treeRevision();
    // Code that keeps search results can use the revision to tell that the widget tree changed.
    // The count therefore has to move for hidden content too, because a search by id covers it.
    area.addTab("b", &second, false);
    EXPECT_NE(Widget::treeRevision(), before);
    // Read again after the add, so that the next comparison covers the removal alone.
    before = Widget::treeRevision();
    area.removeTabWithIndex(1);
    EXPECT_NE(Widget::treeRevision(), before);
}

TEST(TabbedAreaLifeTest, ContentDeletedElsewhereOrOwnedIsNeverFreedTwice) {
    ProbeListener deaths;
    ProbeWidget kept("kept");
    auto shown = std::make_unique<ProbeWidget>("shown");
    auto* owned = new ProbeWidget("owned");
    owned->addDeathListener(&deaths);
    auto area = std::make_unique<TabbedArea>();
    area->addTab("a", &kept, false);
    area->addTab("b", shown.get(), false);
    Tab mine;
    area->addTab(&mine, owned, true);
    area->setSelectedTab(1u);
    EXPECT_THAT(shownIds(*area), ElementsAre("shown"));

    // A shown content widget deleted by a script: its pair goes, the tab stays.
    shown.reset();
    EXPECT_THAT(shownIds(*area), IsEmpty());
    area->setSelectedTab(1u);
    EXPECT_THAT(shownIds(*area), IsEmpty());
    // Pairs and tabs are counted separately: two pairs are left, while the tab without content
    // still makes three tabs.
    EXPECT_EQ(area->getTabs().size(), 2u);
    EXPECT_EQ(area->getNumberOfTabs(), 3u);

    // The tab row loses a tab deleted by its owner.
    {
        Tab shortLived;
        // Locals die in reverse order, so the page goes before its tab. The area sees first the
        // content and then the tab disappear, and both counts return to their earlier values.
        ProbeWidget page("short");
        area->addTab(&shortLived, &page, false);
        EXPECT_EQ(area->getNumberOfTabs(), 4u);
    }
    EXPECT_EQ(area->getNumberOfTabs(), 3u);
    EXPECT_EQ(area->getTabs().size(), 2u);

    // Removing the tab does not delete the owned widget. The area keeps it until its own
    // destruction, where the log then shows exactly one death.
    area->removeTab(&mine);
    EXPECT_TRUE(deaths.log().empty()) << "an owned widget stays with the area until the area dies";
    area.reset();
    EXPECT_THAT(deaths.log(), ElementsAre("death owned"));
    EXPECT_TRUE(kept.getDeathListeners().empty()) << "surviving widgets keep no listener";
    // The tab was removed earlier, so it no longer points to the destroyed area.
    EXPECT_EQ(mine.getTabbedArea(), nullptr);
}

TEST_F(TabbedAreaTest, FindsContentOfEveryTabButNotTabsOrContainers) {
    Container nested;
    nested.setId("nested");
    ProbeWidget deep("deep");
    nested.add(&deep);
    area.addTab(area.getTab(2), &nested, false);
    // The search covers each tab's content and goes down into nested containers, but the ids of
    // the tabs themselves give no match.
    EXPECT_EQ(area.findWidgetById("deep"), &deep) << "searched although its tab is not selected";
    EXPECT_EQ(area.findWidgetById("page-bb"), pages[1].get());
    area.getTab(0)->setId("tab-a");
    EXPECT_EQ(area.findWidgetById("tab-a"), nullptr);
    EXPECT_EQ(area.findWidgetById(""), nullptr);

    area.logic();
    // One step of the area reaches each page once, the hidden ones as well as the one shown.
    for (const auto& page : pages) EXPECT_EQ(page->logicCount, 1) << page->getId();
    // The visibility also goes to pages that are not in the container at the moment, such as the
    // third one here.
    area.setChildrenVisible(false);
    EXPECT_FALSE(pages[2]->isVisible());
    // The nested container was added to this tab and is a local, so the tab is removed before the
    // container dies.
    area.removeTab(area.getTab(2));
}

TEST_F(TabbedAreaTest, ClassicDrawingMarksTheSelectedTab) {
    // The colours are chosen so that the drawn values can be traced: 0x60 is 96, which the
    // selected tab uses unchanged, while an unselected tab is darkened to 75 and the line under
    // the row lightened to 144.
    area.setBaseColor(Color(0x606060u, 255));
    area.setPartBaseColor(Color(0x606060u, 255), 1);
    area.setPartForegroundColor(Color(0xFFFFFFu, 255), 1);
    area.setSelectedTab(1u);
    gui.draw();
    const auto calls = graphics.texts();
    // Looks for the text anywhere after the first occurrence of the mark, so it proves an order of
    // drawing but not that the two calls are neighbours.
    auto after = [&](const std::string& mark, const std::string& text) {
        auto from = std::find(calls.begin(), calls.end(), mark);
        return from != calls.end() && std::find(from, calls.end(), text) != calls.end();
    };
    // The line under the tab row, then the base colour hiding it under the selected tab.
    EXPECT_TRUE(after("color 144,144,144,255", "line 0,24 300,24"));
    // The selected tab is the second, so the gap in the line runs from 18 to 36.
    EXPECT_TRUE(after("line 0,24 300,24", "line 18,24 36,24"));
    // Selected tab: filled in the base colour, caption in the foreground colour; others darker, caption
    // in the background colour.
    EXPECT_THAT(graphics.texts("text"), ElementsAre("text a at 4,4", "text bb at -1,4", "text ccc at -6,4"));
    EXPECT_TRUE(after("color 75,75,75,255", "fill 0,0,16,23")) << "an unselected tab";
    EXPECT_TRUE(after("color 96,96,96,255", "fill 0,0,16,23")) << "the selected tab";
}

TEST_F(TabbedAreaTest, LayersGoToTheContentAndTheTabs) {
    test::FakeImage content("content", 40, 40);
    test::FakeImage selected("selected", 18, 24);
    test::FakeImage other("other", 18, 24);
    const Color none;
    auto layerNames = [](const Widget* w) {
        std::vector<std::string> names;
        for (const auto& layer : w->getImages()) names.push_back(layer.image->name());
        return names;
    };
    // Layers added to the area are passed on by their order: the first goes to the content
    // container, the second to the selected tab and the third to the other tabs.
    area.addImage(true, &content, false, 0, none, 0, 1, 1, 0, 0);
    area.addImage(true, &selected, false, 0, none, 0, 1, 1, 0, 0);
    EXPECT_THAT(layerNames(area.getWidgetContainer()), ElementsAre("content"));
    EXPECT_THAT(layerNames(area.getTab(0)), ElementsAre("selected"));
    EXPECT_THAT(layerNames(area.getTab(1)), IsEmpty()) << "with two layers only the selected tab shows one";
    area.addImage(true, &other, false, 0, none, 0, 1, 1, 0, 0);
    // Changing the selection has to hand out the tab layers again, so the old tab gets the third
    // image and the new one the second.
    area.setSelectedTab(2u);
    EXPECT_THAT(layerNames(area.getTab(0)), ElementsAre("other"));
    EXPECT_THAT(layerNames(area.getTab(2)), ElementsAre("selected"));

    // With layers the tabs draw their layer under the caption, and nothing classic is drawn.
    graphics.reset();
    gui.draw();
    EXPECT_THAT(graphics.texts("text"), ElementsAre("text a at 4,4", "text bb at -1,4", "text ccc at -6,4"));
    EXPECT_THAT(graphics.texts("line"), IsEmpty()) << "no classic tab row or bevels";
    EXPECT_EQ(graphics.texts("image selected").size(), 1u);

    // A tab with a second layer of its own shows that image in place of the caption, centred.
    Tab loose;
    loose.setSize(30, 30);
    loose.addImage(true, &content, false, 0, none, 0, 1, 1, 0, 0);
    loose.addImage(true, &other, false, 0, none, 3, 1, 1, 0, 0);
    graphics.reset();
    // This tab is in no GUI and is drawn directly, so the test supplies the clip area that a
    // parent would otherwise set.
    graphics.pushClipArea(Rectangle(0, 0, 100, 100));
    loose.draw(&graphics);
    EXPECT_THAT(graphics.texts("text"), IsEmpty());
    // Centring an 18 x 24 image in 30 x 30 gives 6,3, and the x offset of 3 set on the layer makes
    // it 9,3.
    EXPECT_THAT(graphics.texts("image other"), ElementsAre("image other 0,0 -> 9,3 18x24"));
    area.clearImages(false);
    // Clearing the area's own layers is followed by another distribution, which takes the copies
    // off the tabs; the images are locals and die before the area.
    area.distributeLayers();
    EXPECT_THAT(layerNames(area.getTab(0)), IsEmpty());
}

}  // namespace
}  // namespace gui
