// Adjust container: grid layout of its laid-out children in three modes.
//
// Sections: construction and children; parameters; layout (cells, sizes, placement); drawing.
#include "gui/widgets/adjustingcontainer.h"

#include <algorithm>

#include "gui/exception.h"
#include "gui/graphics.h"
#include "gui/widgetcloner.h"
#include "gui/widgets/label.h"

namespace gui {

namespace {

constexpr const char* kFile = "engine/ui_lib/src/contrib/widgets/adjustingcontainer";
constexpr int kFillerSize = 35;

// Shared by all adjust containers.
AdjustContainer::CellCopier cellCopier = &copyGridCell;

// Runs f with the flag set, restoring it afterwards even when f raises.
template <typename F>
void withFlag(bool& flag, F f) {
    // The earlier value is kept rather than assuming false, so a nested use leaves the flag set
    // until the outermost one ends.
    const bool before = flag;
    flag = true;
    try {
        f();
    } catch (...) {
        flag = before;
        throw;
    }
    flag = before;
}

}  // namespace

// Affects fillers made from now on, in every adjust container. With null, fillers are plain
// labels.
void AdjustContainer::setCellCopier(CellCopier copier) {
    cellCopier = copier;
}

AdjustContainer::CellCopier AdjustContainer::getCellCopier() {
    return cellCopier;
}

// Construction and children

AdjustContainer::AdjustContainer() {
    setWidgetType("AdjustContainer");
    setFocusable(true);
}

AdjustContainer::~AdjustContainer() {
    // Children that outlive the container must not call back into it.
    for (const Item& item : items_) item.widget->removeWidgetListener(this);
    items_.clear();
}

// The alignments are checked before anything is registered, so a throw leaves the container
// unchanged and the widget with the caller. The order of adding fixes the cell: item i is the i-th
// cell of the layout.
void AdjustContainer::add(Widget* widget, bool owned, int horizontalAlignment, int verticalAlignment) {
    if (widget == nullptr) return;
    auto valid = [](int a) { return a >= ALIGN_START && a <= ALIGN_END; };
    if (!valid(horizontalAlignment) || !valid(verticalAlignment))
        throw Exception("Unknown alignment.", "?", kFile, __LINE__);
    widget->addWidgetListener(this);
    Container::add(widget, owned);
    items_.push_back({widget, horizontalAlignment, verticalAlignment});
    adjustContent();
}

// Does nothing for a widget that is not laid out, so callers need not check first.
void AdjustContainer::dropItem(Widget* widget) {
    auto it = std::find_if(items_.begin(), items_.end(), [widget](const Item& i) { return i.widget == widget; });
    if (it != items_.end()) items_.erase(it);
}

void AdjustContainer::remove(Widget* widget, bool deleteIt) {
    // The listener has to go before the removal below, which may delete the widget. The child test
    // avoids touching a pointer that is not a child.
    if (findChild(widget) != children_.end()) widget->removeWidgetListener(this);
    dropItem(widget);
    Container::remove(widget, deleteIt);
    adjustContent();
}

void AdjustContainer::clear(bool deleteOwned) {
    // Listeners are removed while the widgets still exist; the clear below may delete them.
    for (const Item& item : items_) item.widget->removeWidgetListener(this);
    items_.clear();
    Container::clear(deleteOwned);
    // In FIXED_GRID mode this fills the emptied grid with new fillers, so the container does not
    // stay empty unless it has no rows.
    adjustContent();
}

void AdjustContainer::childDied(Widget* widget) {
    Container::childDied(widget);
    const size_t before = items_.size();
    dropItem(widget);
    // Lays out again only if the dead widget had a cell. Later items then move up by one, and in
    // FIXED_GRID mode a filler is appended at the end.
    if (items_.size() != before) adjustContent();
}

// A change during a layout is only noted, and adjustContent() runs another pass for it. Laying out
// at once would recurse into a half-finished layout.
void AdjustContainer::childChanged() {
    if (layingOut_) {
        changedDuringLayout_ = true;
        return;
    }
    adjustContent();
}

void AdjustContainer::widgetMoved(const WidgetEvent& event) {
    // Moves made by the placement itself change nothing further.
    if (!layingOut_) adjustContent();
}

// Index -1 means all items, and any other index outside the list is ignored. The flag is held
// during resizing so that the items share a single layout afterwards instead of causing one each.
void AdjustContainer::setChildSize(int width, int height, int index) {
    if (index < -1 || index >= static_cast<int>(items_.size())) return;
    withFlag(layingOut_, [&] {
        if (index == -1) {
            // A copy is walked because a listener reacting to the new size may change items_.
            const std::vector<Item> items = items_;
            for (const Item& item : items) item.widget->setSize(width, height);
        } else {
            items_[static_cast<size_t>(index)].widget->setSize(width, height);
        }
    });
    // Changes noted while resizing are covered by the full layout that follows.
    changedDuringLayout_ = false;
    adjustContent();
}

void AdjustContainer::setBackgroundColor(const Color& color) {
    Container::setBackgroundColor(color);
    for (const Item& item : items_) item.widget->setBackgroundColor(color);
}

// Parameters

void AdjustContainer::checkParameters(unsigned rows, unsigned columns, int mode) const {
    // Callers run these checks before storing anything, so a throw keeps the previous layout. At
    // least one column, and one row per page, is required because adjustContent() divides by both.
    if (mode < FIXED_COLUMNS || mode > FIXED_GRID) throw Exception("Unknown Fixed.", "?", kFile, __LINE__);
    if (columns < 1 || (mode == PAGES && rows < 1))
        throw Exception("Columns and rows must be at least 1.", "?", kFile, __LINE__);
    // The product is taken in 64 bits; 65536 x 65536 would wrap to 0 in 32 bits and pass. Zero
    // rows are accepted and give a grid with no cells.
    if (mode == FIXED_GRID && static_cast<uint64_t>(rows) * columns > kMaxGridCells)
        throw Exception("Too many cells in the grid.", "?", kFile, __LINE__);
    // Every column (and page row) has a size slot.
    if (columns > kMaxGridCells || (mode == PAGES && rows > kMaxGridCells))
        throw Exception("Too many columns or rows.", "?", kFile, __LINE__);
}

// Also switches the mode. The current rows_ is passed only to fill the argument: this mode does
// not check it and derives the row count from the items.
void AdjustContainer::setNumberOfColumns(unsigned columns) {
    checkParameters(rows_, columns, FIXED_COLUMNS);
    mode_ = FIXED_COLUMNS;
    columns_ = columns;
    adjustContent();
}

// Also switches to pages, keeping the current column count.
void AdjustContainer::setNumberOfPageRows(unsigned rows) {
    checkParameters(rows, columns_, PAGES);
    mode_ = PAGES;
    pageRows_ = rows;
    adjustContent();
}

void AdjustContainer::setRowsAndColumns(unsigned rows, unsigned columns, int mode) {
    checkParameters(rows, columns, mode);
    mode_ = mode;
    columns_ = columns;
    // For pages the argument is the rows per page, while rows_ is computed from the item count. In
    // FIXED_COLUMNS mode the value stored in rows_ is replaced by the layout below.
    if (mode == PAGES) {
        pageRows_ = rows;
    } else {
        rows_ = rows;
    }
    adjustContent();
}

void AdjustContainer::setColumnAlignment(unsigned column, int alignment) {
    if (column < columnAlignments_.size()) columnAlignments_[column] = alignment;
    adjustContent();
}

void AdjustContainer::setPadding(int left, int right, int top, int bottom) {
    margins_.paddingLeft = left;
    margins_.paddingRight = right;
    margins_.paddingTop = top;
    margins_.paddingBottom = bottom;
    adjustContent();
}

void AdjustContainer::setHorizontalSpacing(int spacing) {
    margins_.horizontalSpacing = spacing;
    adjustContent();
}

void AdjustContainer::setVerticalSpacing(int spacing) {
    margins_.verticalSpacing = spacing;
    adjustContent();
}

// Sets paddings and spacings together with one layout, where the separate setters would each run
// their own.
void AdjustContainer::setMargins(const Margins& margins) {
    margins_ = margins;
    adjustContent();
}

// Layout

// Mode 3 holds exactly columns x rows cells: the surplus leaves (deleted when owned) and missing cells
// get fillers.
void AdjustContainer::settleGridCells() {
    const size_t cells = static_cast<size_t>(columns_) * rows_;
    while (items_.size() > cells) {
        Widget* surplus = items_.back().widget;
        // Ownership is looked up before the removal, which takes the widget out of the owned list.
        const bool owned = std::find(ownedChildren_.begin(), ownedChildren_.end(), surplus) != ownedChildren_.end();
        items_.pop_back();
        surplus->removeWidgetListener(this);
        // The base class versions are used here and for the fillers below, because this class's
        // own remove() and add() would start another layout.
        Container::remove(surplus, owned);
    }
    while (items_.size() < cells) {
        Widget* filler = makeFiller();
        filler->addWidgetListener(this);
        Container::add(filler, true);
        items_.push_back({filler, ALIGN_START, ALIGN_START});
    }
}

// Copies the first item so that fillers match the existing cells. Without items, without a copier,
// or when the copier returns null, a focusable, opaque square label is made. The caller takes
// ownership.
Widget* AdjustContainer::makeFiller() {
    Widget* copy = !items_.empty() && cellCopier != nullptr ? cellCopier(items_.front().widget) : nullptr;
    if (copy != nullptr) return copy;
    auto* cell = new Label();
    cell->setSize(kFillerSize, kFillerSize);
    cell->setFocusable(true);
    cell->setOpaque(true);
    return cell;
}

// Settles the cell count, then measures, then places; each step uses the results of the one
// before. The passes repeat until one ends with no child change noted, so a child that changes in
// response to every layout would keep this looping.
void AdjustContainer::adjustContent() {
    withFlag(layingOut_, [this] {
        do {
            changedDuringLayout_ = false;
            const size_t n = items_.size();
            const unsigned c = columns_;
            if (mode_ == FIXED_GRID) settleGridCells();
            if (mode_ == PAGES) {
                // Rounds up: 7 items in 3 columns give 9 / 3 = 3 rows.
                rows_ = static_cast<unsigned>((n + c - 1) / c);
                const unsigned p = pageRows_;
                const unsigned full = rows_ / p;
                const unsigned rest = static_cast<unsigned>(n % c);
                if (n == 0) {
                    totalColumns_ = 0;
                } else if (rows_ % p == 0) {
                    totalColumns_ = c * full;
                } else {
                    // A last page with a single, partly filled row needs only as many columns as
                    // it has items. With 3 columns and 2 rows per page, 7 items take 3 + 1 = 4
                    // columns, while 9 items take 6, since their last row is full.
                    totalColumns_ = c * full + (rows_ % p == 1 && rest != 0 ? rest : c);
                }
            } else if (mode_ == FIXED_COLUMNS) {
                rows_ = static_cast<unsigned>((n + c - 1) / c);
            }
            adjustSize();
            if (mode_ == PAGES) {
                placePages();
            } else {
                placeRowMajor();
            }
        } while (changedDuringLayout_);
    });
}

// Each column becomes as wide as its widest item and each row as high as its tallest. The
// container is then resized to fit, so a size set from outside lasts only until the next layout.
void AdjustContainer::adjustSize() {
    const size_t n = items_.size();
    const unsigned c = columns_;
    auto widen = [](uint32_t& slot, int value) { slot = std::max(slot, static_cast<uint32_t>(value)); };
    if (mode_ == PAGES) {
        const unsigned p = pageRows_;
        columnWidths_.assign(totalColumns_, 0);
        // Row heights are shared by all pages, so a tall item on one page raises the same row on
        // the others.
        rowHeights_.assign(p, 0);
        for (unsigned g = 0; g < totalColumns_; ++g) {
            const size_t page = g / c;
            const size_t column = g % c;
            for (size_t row = 0; row < p; ++row) {
                // Items fill a page row by row before the next page begins. With 3 columns and 2
                // rows per page, g = 4 is column 1 of page 1, and its row 1 holds item 1 + 3 * (1
                // + 2) = 10.
                const size_t index = column + c * (row + p * page);
                // The index grows with the row, so the rest of this column is past the end too.
                if (index >= n) break;
                widen(columnWidths_[g], items_[index].widget->getWidth());
                widen(rowHeights_[row], items_[index].widget->getHeight());
            }
        }
    } else {
        columnWidths_.assign(c, 0);
        rowHeights_.assign(rows_, 0);
        for (size_t i = 0; i < c; ++i) {
            for (size_t j = 0; j < rows_; ++j) {
                const size_t index = i + c * j;
                if (index >= n) break;
                widen(columnWidths_[i], items_[index].widget->getWidth());
                widen(rowHeights_[j], items_[index].widget->getHeight());
            }
        }
    }
    auto span = [](const std::vector<uint32_t>& sizes, int before, int gap, int after) {
        uint32_t sum = static_cast<uint32_t>(before);
        // A gap is added for every size and one is taken off at the end. Sizes 10 and 20 with gap
        // 5 and paddings 2 and 3 give 2 + 15 + 25 - 5 + 3 = 40. With no sizes the result is the
        // paddings less one gap.
        for (uint32_t size : sizes) sum += size + static_cast<uint32_t>(gap);
        return static_cast<int>(sum - static_cast<uint32_t>(gap) + static_cast<uint32_t>(after));
    };
    contentWidth_ = span(columnWidths_, margins_.paddingLeft, margins_.horizontalSpacing, margins_.paddingRight);
    contentHeight_ = span(rowHeights_, margins_.paddingTop, margins_.verticalSpacing, margins_.paddingBottom);
    setHeight(contentHeight_);
    setWidth(contentWidth_);
}

void AdjustContainer::placeItem(const Item& item, int x, int y, uint32_t columnWidth, uint32_t rowHeight) {
    Widget* w = item.widget;
    // adjustSize() made the cell at least as large as the item, so the unsigned difference does
    // not wrap. A column of 50 and an item of 20 leave 30: the item goes to x, x + 15 or x + 30.
    const uint32_t spareX = columnWidth - static_cast<uint32_t>(w->getWidth());
    const uint32_t spareY = rowHeight - static_cast<uint32_t>(w->getHeight());
    switch (item.horizontalAlignment) {
        case ALIGN_START:
            w->setX(x);
            break;
        case ALIGN_MIDDLE:
            w->setX(x + static_cast<int>(spareX / 2));
            break;
        // This is ALIGN_END, as add() admits no other value.
        default:
            w->setX(x + static_cast<int>(spareX));
            break;
    }
    switch (item.verticalAlignment) {
        case ALIGN_START:
            w->setY(y);
            break;
        case ALIGN_MIDDLE:
            w->setY(y + static_cast<int>(spareY / 2));
            break;
        default:
            w->setY(y + static_cast<int>(spareY));
            break;
    }
}

void AdjustContainer::placeRowMajor() {
    if (items_.empty()) return;
    size_t c = 0;
    size_t r = 0;
    int y = margins_.paddingTop;
    // Moving an item notifies listeners, so a copy is walked in case items_ changes meanwhile.
    const std::vector<Item> items = items_;
    for (const Item& item : items) {
        int x = margins_.paddingLeft;
        for (size_t k = 0; k < c; ++k) x += static_cast<int>(columnWidths_[k]) + margins_.horizontalSpacing;
        placeItem(item, x, y, columnWidths_[c], rowHeights_[r]);
        // Wrapping at columns_ keeps c a valid index into columnWidths_; y moves down by the
        // height of the row just finished.
        if (++c == columns_) {
            c = 0;
            y += static_cast<int>(rowHeights_[r]) + margins_.verticalSpacing;
            ++r;
        }
    }
}

// Pages stand side by side, separated by the same spacing as columns. With 7 items, 3 columns and
// 2 rows per page, item 6 opens the second page as the fourth column, at the top.
void AdjustContainer::placePages() {
    const size_t n = items_.size();
    const unsigned c = columns_;
    const unsigned p = pageRows_;
    int x = margins_.paddingLeft;
    const std::vector<Item> items = items_;
    for (unsigned g = 0; g < totalColumns_; ++g) {
        const size_t page = g / c;
        const size_t column = g % c;
        int y = margins_.paddingTop;
        for (size_t row = 0; row < p; ++row) {
            const size_t index = column + c * (row + p * page);
            if (index >= n) break;
            placeItem(items[index], x, y, columnWidths_[g], rowHeights_[row]);
            y += static_cast<int>(rowHeights_[row]) + margins_.verticalSpacing;
        }
        x += static_cast<int>(columnWidths_[g]) + margins_.horizontalSpacing;
    }
}

// Drawing

void AdjustContainer::drawWithSeparators(Graphics* graphics) {
    const ViewFactors* factors = getDrawFactors();
    if (isOpaque()) {
        if (isDrawImageLayers() && !images_.empty()) {
            // Layer 0 is the background; layer k the icon of laid-out widget k - 1 (layers past the
            // widgets are left unused).
            drawLayer(graphics, 0);
            for (size_t k = 1; k < images_.size() && k - 1 < items_.size(); ++k)
                items_[k - 1].widget->setIconImage(images_[k].image, false, 0, -1.0f);
        } else {
            graphics->setColor(getBaseColor());
            graphics->fillRectangle(Rectangle(0, 0, dimension_.width, dimension_.height), factors,
                                    static_cast<int>(getCornerRadius()));
        }
    }
    const Margins& m = margins_;
    graphics->setColor(getForegroundColor());
    // Separators fill the gaps between columns, one for each neighbouring pair and none at the
    // outer edges; a spacing of 0 draws none.
    if (m.horizontalSpacing != 0 && !columnWidths_.empty()) {
        const float height = static_cast<float>(getHeight() - m.paddingBottom - m.paddingTop);
        int x = m.paddingLeft + static_cast<int>(columnWidths_[0]);
        for (size_t k = 1; k < columnWidths_.size(); ++k) {
            graphics->fillRectangle(Rectangle(static_cast<float>(x), static_cast<float>(m.paddingTop),
                                              static_cast<float>(m.horizontalSpacing), height),
                                    factors, 0);
            // With left padding 10, widths 40, 30, 20 and spacing 4, the bars start at 50 and 84,
            // and the third column begins at 88, right after the second bar.
            x += m.horizontalSpacing + static_cast<int>(columnWidths_[k]);
        }
    }
    // The same for the gaps between rows, running from the left padding to the right one.
    if (m.verticalSpacing != 0 && !rowHeights_.empty()) {
        const float width = static_cast<float>(getWidth() - m.paddingLeft - m.paddingRight);
        int y = m.paddingTop + static_cast<int>(rowHeights_[0]);
        for (size_t k = 1; k < rowHeights_.size(); ++k) {
            graphics->fillRectangle(Rectangle(static_cast<float>(m.paddingLeft), static_cast<float>(y), width,
                                              static_cast<float>(m.verticalSpacing)),
                                    factors, 0);
            y += m.verticalSpacing + static_cast<int>(rowHeights_[k]);
        }
    }
    // Children come last so that they lie over the background and the separators.
    drawChildren(graphics);
}

}  // namespace gui
