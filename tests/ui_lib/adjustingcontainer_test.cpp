/*
 * Checks a grid-layout container by comparing widget positions and sizes with totals worked out by
 * hand. Tests set mode, columns, margins or padding, add probe widgets, and read the results
 * straight away, since adding, resizing, moving or deleting a laid-out child triggers a new
 * layout. The fixture keeps its probes and adds them unowned, while some tests hand ownership over
 * to see who deletes what. The cell copier is shared by all containers, so the test that replaces
 * it must put it back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "gui/exception.h"
#include "gui/widgets/adjustingcontainer.h"
#include "support/gui/expect_exception.h"
#include "support/gui/probe_listener.h"
#include "support/gui/probe_widget.h"
#include "support/gui/recording_graphics.h"

namespace gui {
namespace {

using test::expectGuiException;
using test::ProbeListener;
using test::ProbeWidget;
using ::testing::ElementsAre;

// The top left corner of a widget. Equality and the stream operator let ElementsAre compare whole
// layouts and print both positions on a mismatch.
struct Cell {
    int x;
    int y;
    bool operator==(const Cell&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Cell& c) {
    return out << "(" << c.x << "," << c.y << ")";
}

// Widgets kept by the test and added not owned, with the sizes given.
class AdjustContainerTest : public ::testing::Test {
protected:
    // Ids go on from the current count, so a test can call this several times. One call gives the
    // same h and v alignment to its whole batch; differing alignments need separate calls.
    void addWidgets(const std::vector<std::pair<int, int>>& sizes, int h = 0, int v = 0) {
        for (const auto& [w, hgt] : sizes) {
            widgets.push_back(std::make_unique<ProbeWidget>("w" + std::to_string(widgets.size()),
                                                            Rectangle(0, 0, static_cast<float>(w),
                                                                      static_cast<float>(hgt))));
            box.add(widgets.back().get(), false, h, v);
        }
    }
    // Reads the widgets themselves, in the order they were added, so it shows what the layout
    // really did to them and not what the container reports.
    std::vector<Cell> cells() const {
        std::vector<Cell> out;
        for (const auto& w : widgets) out.push_back({w->getX(), w->getY()});
        return out;
    }

    // Declared before box, so box is destroyed first, while the children it points to are still
    // alive.
    std::vector<std::unique_ptr<ProbeWidget>> widgets;
    AdjustContainer box;
};

TEST_F(AdjustContainerTest, FixedColumnsFillRowsAndSizeTheContainer) {
    // The row count of 1 does not limit this mode: seven widgets in three columns give three rows.
    box.setRowsAndColumns(1, 3, AdjustContainer::FIXED_COLUMNS);
    box.setMargins({2, 3, 4, 5, 10, 1});
    addWidgets({{10, 10}, {20, 5}, {5, 8}, {15, 12}, {1, 1}, {1, 1}, {30, 2}});
    EXPECT_EQ(box.getNumberOfRows(), 3u);
    // Each column is as wide as its widest widget and each row as high as its highest: column 0
    // holds widths 10, 15 and 30, so 30; row 1 holds heights 12, 1 and 1, so 12.
    EXPECT_THAT(box.getColumnWidths(), ElementsAre(30, 20, 5));
    EXPECT_THAT(box.getRowHeights(), ElementsAre(10, 12, 2));
    // Columns start at 2, 2 + 30 + 10, 42 + 20 + 10; rows at 4, 4 + 10 + 1, 15 + 12 + 1.
    EXPECT_THAT(cells(), ElementsAre(Cell{2, 4}, Cell{42, 4}, Cell{72, 4}, Cell{2, 15}, Cell{42, 15},
                                     Cell{72, 15}, Cell{2, 28}));
    // Gaps count only between cells: two of 10 across and two of 1 down, plus the outer margins 2
    // and 3, 4 and 5.
    EXPECT_EQ(box.getWidth(), 2 + 30 + 10 + 20 + 10 + 5 + 3);
    EXPECT_EQ(box.getHeight(), 4 + 10 + 1 + 12 + 1 + 2 + 5);

    AdjustContainer single;
    ProbeWidget one("one", Rectangle(0, 0, 50, 20));
    // Padding is added on both sides: 50 + 5 + 5 wide, 20 + 5 + 5 high.
    single.setPadding(5, 5, 5, 5);
    single.add(&one, false, 0, 0);
    EXPECT_EQ(single.getWidth(), 60);
    EXPECT_EQ(single.getHeight(), 30);
}

TEST_F(AdjustContainerTest, AlignmentsPlaceWithinTheCell) {
    box.setNumberOfColumns(2);
    addWidgets({{40, 40}});
    // Middle in a cell 30 wide: 40 + (30 - 10) / 2 = 50. End in a row 40 high: 40 - 10 = 30.
    addWidgets({{10, 10}}, AdjustContainer::ALIGN_MIDDLE, AdjustContainer::ALIGN_END);
    // End in a column 40 wide: 40 - 11 = 29. Middle in a row 20 high: (20 - 11) / 2 is 4 in whole
    // numbers, below the first row's 40.
    addWidgets({{11, 11}}, AdjustContainer::ALIGN_END, AdjustContainer::ALIGN_MIDDLE);
    addWidgets({{30, 20}});
    // Column widths 40, 30; row heights 40, 20.
    EXPECT_THAT(cells(), ElementsAre(Cell{0, 0}, Cell{40 + 10, 30}, Cell{29, 40 + 4}, Cell{40, 40}));
}

TEST_F(AdjustContainerTest, PagesStandSideBySide) {
    box.setRowsAndColumns(2, 2, AdjustContainer::PAGES);
    // A page takes 2 x 2 widgets, filled row by row. The fifth opens a new page to the right at x
    // = 20, and only its one used column counts, so 3 in total and a width of 10 + 10 + 20.
    addWidgets({{10, 10}, {10, 10}, {10, 10}, {10, 10}, {20, 10}});
    EXPECT_EQ(box.getNumberOfRows(), 2u) << "mode 2 reports its page rows";
    EXPECT_EQ(box.getTotalColumns(), 3u);
    EXPECT_THAT(cells(), ElementsAre(Cell{0, 0}, Cell{10, 0}, Cell{0, 10}, Cell{10, 10}, Cell{20, 0}));
    EXPECT_EQ(box.getWidth(), 40);
    addWidgets({{10, 10}});
    EXPECT_EQ(box.getTotalColumns(), 4u);
    EXPECT_EQ(widgets[5]->getX(), 40);

    // Three page rows, nine widgets: the second page has two rows, so both its columns count.
    AdjustContainer tall;
    // Six widgets fill the first page. Numbers 6 and 7 take the second page's first row at x = 20
    // and 30, and number 8 starts its second row at (20, 10).
    tall.setRowsAndColumns(3, 2, AdjustContainer::PAGES);
    std::vector<std::unique_ptr<ProbeWidget>> more;
    for (int i = 0; i < 9; ++i) {
        more.push_back(std::make_unique<ProbeWidget>("m", Rectangle(0, 0, 10, 10)));
        tall.add(more.back().get(), false, 0, 0);
    }
    EXPECT_EQ(tall.getTotalColumns(), 4u);
    EXPECT_EQ(more[8]->getX(), 20);
    EXPECT_EQ(more[8]->getY(), 10);
}

TEST_F(AdjustContainerTest, FixedGridFillsMissingCellsAndRemovesTheSurplus) {
    AdjustContainer grid;
    // With no widget to start from, the mode itself creates four labels to fill the grid.
    grid.setRowsAndColumns(2, 2, AdjustContainer::FIXED_GRID);
    ASSERT_EQ(grid.getItems().size(), 4u);
    for (const auto& item : grid.getItems()) {
        EXPECT_EQ(item.widget->getWidth(), 35);
        EXPECT_EQ(item.widget->getHeight(), 35);
        EXPECT_TRUE(item.widget->isFocusable());
        EXPECT_TRUE(item.widget->isOpaque());
        EXPECT_EQ(item.widget->getWidgetType(), "Label");
    }
    EXPECT_EQ(grid.getOwnedChildren().size(), 4u) << "fillers are owned";

    // Six widgets in a 2 x 2 grid: the owned surplus is deleted, a surplus owned elsewhere survives.
    ProbeListener deaths;
    AdjustContainer full;
    std::vector<ProbeWidget*> owned;
    for (int i = 0; i < 5; ++i) {
        owned.push_back(new ProbeWidget("o" + std::to_string(i), Rectangle(0, 0, 10, 10)));
        owned.back()->addDeathListener(&deaths);
        full.add(owned.back(), true, 0, 0);
    }
    ProbeWidget mine("mine", Rectangle(0, 0, 10, 10));
    full.add(&mine, false, 0, 0);
    ASSERT_EQ(full.getItems().size(), 6u);
    full.setRowsAndColumns(2, 2, AdjustContainer::FIXED_GRID);
    EXPECT_EQ(full.getItems().size(), 4u);
    // Cells 0 to 3 stay. Of the two beyond them, o4 is owned and deleted; mine is only detached,
    // losing both its parent and the container's listener.
    EXPECT_THAT(deaths.log(), ElementsAre("death o4"));
    EXPECT_TRUE(Widget::widgetExists(&mine));
    EXPECT_EQ(mine.getParent(), nullptr);
    EXPECT_TRUE(mine.getWidgetListeners().empty());
}

TEST_F(AdjustContainerTest, FixedGridCopiesTheFirstCellWhenACopierIsInstalled) {
    // Static, so the lambda can count without a capture; set back to 0 because it would keep its
    // value if the test ran again in one process.
    static int copies = 0;
    copies = 0;
    const AdjustContainer::CellCopier cloner = AdjustContainer::getCellCopier();
    // A copier that copies plain probes and refuses everything else.
    AdjustContainer::setCellCopier([](Widget* original) -> Widget* {
        if (original->getWidgetType() != "Probe") return nullptr;
        ++copies;
        return new ProbeWidget("copy", original->getDimension());
    });
    AdjustContainer grid;
    ProbeWidget first("first", Rectangle(0, 0, 12, 14));
    grid.add(&first, false, 0, 0);
    grid.setRowsAndColumns(2, 3, AdjustContainer::FIXED_GRID);
    // Six cells less the one already filled. Each copy keeps the 12 x 14 size, so three columns
    // are 36 wide.
    EXPECT_EQ(copies, 5);
    EXPECT_EQ(grid.getItems().back().widget->getId(), "copy");
    EXPECT_EQ(grid.getWidth(), 36);

    // A first cell the copier cannot copy: 35 x 35 fillers, and the fill still ends.
    AdjustContainer other;
    AdjustContainer nested;
    other.add(&nested, false, 0, 0);
    // The copier returns null for the nested container, and the two missing cells get the standard
    // fillers instead.
    other.setRowsAndColumns(1, 3, AdjustContainer::FIXED_GRID);
    EXPECT_EQ(other.getItems().size(), 3u);
    EXPECT_EQ(other.getItems()[2].widget->getWidth(), 35);
    other.remove(&nested);
    // The checks above are all EXPECT, so this runs even after a failure; an ASSERT that returned
    // early would leave the test's copier installed for later tests.
    AdjustContainer::setCellCopier(cloner);
}

TEST_F(AdjustContainerTest, LaysOutAgainWhenALaidOutChildChanges) {
    box.setNumberOfColumns(2);
    addWidgets({{10, 10}, {10, 10}, {10, 10}});
    // The child's own resize is enough: column 0 grows to 30, which pushes column 1 to x = 30 and
    // the total to 40.
    widgets[0]->setWidth(30);
    EXPECT_EQ(widgets[1]->getX(), 30);
    EXPECT_EQ(box.getWidth(), 40);
    widgets[2]->setPosition(77, 77);
    EXPECT_EQ(widgets[2]->getX(), 0) << "a moved child is put back in its cell";
    EXPECT_EQ(widgets[2]->getY(), 10);

    // Index -1 means every laid-out child: two rows of 5 make the height 10. Index 1 then changes
    // one child alone, for 20 + 50 = 70.
    box.setChildSize(20, 5, -1);
    for (const auto& w : widgets) EXPECT_EQ(w->getWidth(), 20);
    EXPECT_EQ(box.getHeight(), 10);
    box.setChildSize(50, 50, 1);
    EXPECT_EQ(widgets[1]->getWidth(), 50);
    EXPECT_EQ(box.getWidth(), 70);
    box.setChildSize(1, 1, 3);
    box.setChildSize(1, 1, -2);
    EXPECT_EQ(widgets[0]->getWidth(), 20) << "indexes outside -1..2 change nothing";
    EXPECT_EQ(box.getWidth(), 70);

    // A child deleted elsewhere leaves the grid.
    widgets.erase(widgets.begin() + 1);
    EXPECT_EQ(box.getItems().size(), 2u);
    EXPECT_EQ(box.getWidth(), 40);
    EXPECT_EQ(widgets[1]->getY(), 0);

    // Plain container adds are not laid out.
    ProbeWidget loose("loose", Rectangle(5, 5, 100, 100));
    // The one-argument add makes a child without a cell, so it keeps its position and does not
    // count as an item.
    box.add(&loose);
    EXPECT_EQ(box.getItems().size(), 2u);
    EXPECT_EQ(loose.getX(), 5);
    box.remove(&loose);
}

TEST_F(AdjustContainerTest, InvalidParametersAreRefusedAndLaterLayoutsStillWork) {
    addWidgets({{10, 10}, {10, 10}});
    expectGuiException("Columns and rows must be at least 1.", [&] { box.setNumberOfColumns(0); });
    expectGuiException("Columns and rows must be at least 1.", [&] { box.setRowsAndColumns(0, 2, 2); });
    expectGuiException("Unknown Fixed.", [&] { box.setRowsAndColumns(1, 1, 4); });
    expectGuiException("Unknown Fixed.", [&] { box.setRowsAndColumns(1, 1, 0); });
    // The product is 10,000,000,000, more than 32 bits can hold.
    expectGuiException("Too many cells in the grid.", [&] { box.setRowsAndColumns(100000, 100000, 3); });
    // A size slot per column (or page row): a count from a file or a script must not size them.
    expectGuiException("Too many columns or rows.", [&] { box.setNumberOfColumns(2000000000u); });
    expectGuiException("Too many columns or rows.", [&] { box.setRowsAndColumns(2000000000u, 2, 2); });
    // After all the refusals the settings are the ones from before, so a rejected call stores
    // nothing.
    EXPECT_EQ(box.getMode(), 1);
    EXPECT_EQ(box.getNumberOfColumns(), 1u);
    ProbeWidget bad("bad", Rectangle(0, 0, 5, 5));
    expectGuiException("Unknown alignment.", [&] { box.add(&bad, false, 3, 0); });
    expectGuiException("Unknown alignment.", [&] { box.add(&bad, false, 0, -1); });
    // A refused alignment must not leave the widget half added, with neither a parent nor an item.
    EXPECT_EQ(bad.getParent(), nullptr);
    EXPECT_EQ(box.getItems().size(), 2u);
    widgets[0]->setHeight(25);  // would have raised from the listener with a stored bad mode
    EXPECT_EQ(widgets[1]->getY(), 25);
}

TEST_F(AdjustContainerTest, DestructionLeavesNoListenerOnSurvivingChildren) {
    ProbeWidget survivor("survivor", Rectangle(0, 0, 10, 10));
    {
        AdjustContainer local;
        local.add(&survivor, false, 0, 0);
        // The container listens to each laid-out child. A listener left behind would be a dangling
        // pointer, called at the child's next resize.
        EXPECT_EQ(survivor.getWidgetListeners().size(), 1u);
    }
    EXPECT_TRUE(survivor.getWidgetListeners().empty());
    survivor.setWidth(20);  // ASan: no call into the dead container
}

TEST_F(AdjustContainerTest, SeparatorsFillTheGapsBetweenColumnsAndRows) {
    box.setRowsAndColumns(1, 3, AdjustContainer::FIXED_COLUMNS);
    box.setMargins({1, 2, 3, 4, 5, 6});
    // Not opaque, so the separators are the only fills expected.
    box.setOpaque(false);
    addWidgets({{10, 10}, {20, 10}, {30, 10}, {10, 20}});
    test::RecordingGraphics graphics;
    graphics.recordClip = false;
    graphics.pushClipArea(Rectangle(0, 0, 800, 600));
    box.drawWithSeparators(&graphics);
    // Height 3 + 10 + 6 + 20 + 4 = 43; width 1 + 10 + 5 + 20 + 5 + 30 + 2 = 73.
    EXPECT_THAT(graphics.texts("fill"),
                ElementsAre("fill 11,3,5,36", "fill 36,3,5,36", "fill 1,13,70,6"));
}

}  // namespace
}  // namespace gui
