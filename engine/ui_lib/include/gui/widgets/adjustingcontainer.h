#pragma once

#include <cstdint>
#include <vector>

#include "gui/listeners.h"
#include "gui/widgets/container.h"

namespace gui {

// A container that lays the children added through its own add out in a grid, with padding, spacing
// and an alignment per child, in three modes: 1 a fixed number of columns, 2 pages of fixed columns and
// rows side by side, 3 a fixed grid whose missing cells are filled and whose surplus is removed. Its
// size follows the grid. It lays out again after every change of its children or parameters and when a
// laid-out child is resized, moved, hidden or shown. Game thread only.
class AdjustContainer : public Container, public WidgetListener {
public:
    enum Mode { FIXED_COLUMNS = 1, PAGES = 2, FIXED_GRID = 3 };
    enum Alignment { ALIGN_START = 0, ALIGN_MIDDLE = 1, ALIGN_END = 2 };
    // A mode-3 grid holds at most this many cells.
    static constexpr uint64_t kMaxGridCells = 10000;

    struct Item {
        Widget* widget;
        int horizontalAlignment;
        int verticalAlignment;
    };
    // Padding left, right, top, bottom, then horizontal and vertical spacing.
    struct Margins {
        int paddingLeft = 0;
        int paddingRight = 0;
        int paddingTop = 0;
        int paddingBottom = 0;
        int horizontalSpacing = 0;
        int verticalSpacing = 0;
    };
    // Copies a laid-out widget for a filler cell of a mode-3 grid (null when it cannot); the widget
    // cloner's copy is the one in place at start. Without one, or when it gives null, a filler is a
    // 35 x 35 label.
    using CellCopier = Widget* (*)(Widget* original);
    static void setCellCopier(CellCopier copier);
    static CellCopier getCellCopier();

    AdjustContainer();
    ~AdjustContainer() override;

    using Container::add;
    // Adds a laid-out child. Alignments outside 0..2 raise "Unknown alignment." and add nothing.
    virtual void add(Widget* widget, bool owned, int horizontalAlignment, int verticalAlignment);
    void remove(Widget* widget, bool deleteIt = false) override;
    void clear(bool deleteOwned = true) override;

    virtual void drawWithSeparators(Graphics* graphics);
    // Columns, and page rows in mode 2, below 1 raise "Columns and rows must be at least 1."; a mode
    // other than 1..3 raises "Unknown Fixed."; a mode-3 grid of more than kMaxGridCells cells raises
    // "Too many cells in the grid.", more than kMaxGridCells columns (or page rows in mode 2) "Too many
    // columns or rows."; nothing is stored then.
    virtual void setNumberOfColumns(unsigned columns);
    virtual void setNumberOfPageRows(unsigned rows);
    virtual void setRowsAndColumns(unsigned rows, unsigned columns, int mode);
    virtual unsigned getNumberOfColumns() const { return columns_; }
    virtual unsigned getNumberOfRows() const { return mode_ == PAGES ? pageRows_ : rows_; }
    void widgetResized(const WidgetEvent& event) override { childChanged(); }
    void widgetMoved(const WidgetEvent& event) override;
    void widgetHidden(const WidgetEvent& event) override { childChanged(); }
    void widgetShown(const WidgetEvent& event) override { childChanged(); }
    virtual void setColumnAlignment(unsigned column, int alignment);
    virtual void setPadding(int left, int right, int top, int bottom);
    virtual void setHorizontalSpacing(int spacing);
    virtual void setVerticalSpacing(int spacing);
    virtual void adjustContent();
    virtual void setMargins(const Margins& margins);
    virtual Margins getMargins() const { return margins_; }
    // Index -1 resizes every laid-out child; an index past the last item changes nothing.
    virtual void setChildSize(int width, int height, int index);

    void adjustSize() override;
    void setBackgroundColor(const Color& color) override;

    int getMode() const { return mode_; }
    unsigned getTotalColumns() const { return totalColumns_; }
    const std::vector<Item>& getItems() const { return items_; }
    const std::vector<uint32_t>& getColumnWidths() const { return columnWidths_; }
    const std::vector<uint32_t>& getRowHeights() const { return rowHeights_; }
    int getContentWidth() const { return contentWidth_; }
    int getContentHeight() const { return contentHeight_; }

protected:
    void childDied(Widget* widget) override;

private:
    // A laid-out child changed: lay out again, or once more after the layout now running.
    void childChanged();
    void checkParameters(unsigned rows, unsigned columns, int mode) const;
    void settleGridCells();
    Widget* makeFiller();
    void placeRowMajor();
    void placePages();
    void placeItem(const Item& item, int x, int y, uint32_t columnWidth, uint32_t rowHeight);
    void dropItem(Widget* widget);

    std::vector<Item> items_;
    std::vector<uint32_t> columnWidths_;
    std::vector<int> columnAlignments_;
    std::vector<uint32_t> rowHeights_;
    int contentWidth_ = 0;
    int contentHeight_ = 0;
    unsigned columns_ = 1;
    unsigned rows_ = 1;
    Margins margins_;
    int mode_ = FIXED_COLUMNS;
    unsigned pageRows_ = 0;
    unsigned totalColumns_ = 0;
    // Set while a layout runs: the moves it makes are its own, other changes ask for one more pass.
    bool layingOut_ = false;
    bool changedDuringLayout_ = false;
};

}  // namespace gui
