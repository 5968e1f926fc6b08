// List model and list box: rows of colour text, row images, limits, selection, drawing of the visible
// rows, keys and touches.
//
// Sections: model; construction; rows and lines; selection; per-frame logic and layout; drawing; input.
#include "gui/widgets/listbox.h"

#include <algorithm>

#include "gui/font.h"
#include "gui/graphics.h"
#include "gui/image.h"
#include "threeslice.h"

namespace gui {

// Model

int MyListModel::getNumberOfElements() {
    count_ = static_cast<int>(elements_.size());
    return count_;
}

std::string MyListModel::getElementAt(int index) {
    // An index out of range gives an empty string, which a caller can't tell from an empty row.
    if (index < 0 || index >= static_cast<int>(elements_.size())) return "";
    return elements_[static_cast<size_t>(index)];
}

void MyListModel::addElement(const std::string& text) {
    elements_.push_back(text);
    // Longest is counted in bytes, not in drawn width; on a tie the earlier text stays.
    if (text.size() > longest_.size()) longest_ = text;
}

void MyListModel::removeElementAt(int index) {
    if (index < 0 || index >= static_cast<int>(elements_.size())) return;
    elements_.erase(elements_.begin() + index);
    // The removed text may have been the longest, so the rest is searched again.
    longest_.clear();
    for (const std::string& e : elements_) {
        if (e.size() > longest_.size()) longest_ = e;
    }
}

void MyListModel::setElementAt(const std::string& text, int index) {
    if (index < 0 || index >= static_cast<int>(elements_.size())) return;
    elements_[static_cast<size_t>(index)] = text;
    if (text.size() > longest_.size()) longest_ = text;
}

// Construction

void ListBox::init() {
    rowHeight_ = getFont()->getRowHeight();
    setWidgetType("ListBox");
    addMouseListener(this);
    addKeyListener(this);
}

ListBox::ListBox() {
    init();
    setWidth(100);
    setFocusable(true);
    cellHeight_ = getFont()->getHeight();
}

ListBox::ListBox(MyListModel* model, bool ownsModel) {
    init();
    setListModel(model, ownsModel);
    setFocusable(true);
    setWidth(model != nullptr ? getFont()->getWidth(model->getLongestElement()) : 0);
    cellHeight_ = getFont()->getHeight();
    // setListModel has already adjusted the size, but before the width and cellHeight_ were set
    // here, so it has to run again.
    adjustSize();
}

ListBox::~ListBox() {
    if (ownsModel_) delete model_;
}

void ListBox::setListModel(MyListModel* model, bool ownsModel) {
    // Passing the current model again does not delete it, so a call can change just the ownership.
    if (ownsModel_ && model_ != model) delete model_;
    // Stays null while setSelected runs, because that call notifies listeners and counts rows, and
    // the old model may just have been deleted.
    model_ = nullptr;
    setSelected(-1);
    model_ = model;
    ownsModel_ = ownsModel;
    adjustSize();
}

void ListBox::setCellHeight(int height) {
    cellHeight_ = height;
    adjustSize();
}

void ListBox::setRowHeight(int height) {
    rowHeight_ = height;
    adjustSize();
}

void ListBox::setSpacing(int value) {
    // Only takes effect while there is no separator image; refreshSpacing chooses between the two.
    configuredSpacing_ = value;
    adjustSize();
}

void ListBox::setNineGridRect(const Rectangle& rectangle, int which) {
    if (which == 0) {
        setNineGrid(rectangle);
    } else {
        // This grid is the one drawBackground applies to image layer 2.
        backgroundNineGrid_ = rectangle;
    }
}

void ListBox::setAutoTextLayout(bool flag) {
    // Switching it off keeps the last computed textX_ and wrapWidth_ until setTextLayout replaces
    // them.
    autoTextLayout_ = flag;
    adjustSize();
}

void ListBox::setTextLayout(int x, int wrapWidth) {
    textX_ = x;
    // A wrap width below 1 means the list's width at this moment; later width changes are not
    // followed. While autoTextLayout_ is on, the adjustSize call below overwrites both values.
    wrapWidth_ = wrapWidth < 1 ? getWidth() : wrapWidth;
    adjustSize();
}

// Nothing is removed here; logic() applies the limit on its next run.
void ListBox::setMaxElements(int mode, int maximum) {
    maxMode_ = mode;
    maxRows_ = maximum;
}

// Rows and lines

int ListBox::elementCount() const {
    return model_ != nullptr ? static_cast<int>(model_->getElements().size()) : 0;
}

int ListBox::lineHeight(const GuiText& line) const {
    // rowHeight_ is the minimum: a line measured at 14 in rows of 20 counts as 20, one measured at
    // 30 counts as 30.
    return std::max(line.getHeight(), rowHeight_);
}

int ListBox::rowTextHeight(int row) const {
    int height = 0;
    // lines_ holds one entry for each line under the row's index, so a wrapped row has several
    // equal keys. A row without entries has height 0.
    const auto [from, to] = lines_.equal_range(row);
    for (auto it = from; it != to; ++it) height += lineHeight(it->second);
    return height;
}

std::vector<const GuiText*> ListBox::linesOf(int row) const {
    std::vector<const GuiText*> out;
    const auto [from, to] = lines_.equal_range(row);
    // The pointers lead into lines_ and go stale as soon as rebuildLines or removeElementAt
    // replaces its entries.
    for (auto it = from; it != to; ++it) out.push_back(&it->second);
    return out;
}

std::vector<std::string> ListBox::plainLinesOf(int row) const {
    std::vector<std::string> out;
    const auto [from, to] = plainLines_.equal_range(row);
    for (auto it = from; it != to; ++it) out.push_back(it->second);
    return out;
}

Image* ListBox::rowImage(int row) const {
    auto it = rowImages_.find(row);
    return it != rowImages_.end() ? it->second.image : nullptr;
}

void ListBox::addRowLines(int row, const std::string& text) {
    Font* font = getFont();
    GuiText line;
    line.append(text, font, true);
    line.measure(font);
    // The plain text has to be read before the line is moved into the map below.
    plainLines_.emplace(row, line.getPlainText());
    lines_.emplace(row, std::move(line));
}

void ListBox::addWrappedRowLines(int row, const std::string& text) {
    Font* font = getFont();
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        // Each piece between newlines is wrapped by itself. "ab\n" gives the piece "ab" and then
        // an empty one, since the search goes on once more after the last newline.
        const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::vector<GuiText> lines;
        std::vector<std::string> plain;
        GuiText::wrap(piece, wrapWidth_, font, lines, plain);
        for (size_t i = 0; i < lines.size(); ++i) {
            lines[i].measure(font);
            lines_.emplace(row, std::move(lines[i]));
            // Falls back to an empty string so that lines_ and plainLines_ keep the same number of
            // entries for the row.
            plainLines_.emplace(row, i < plain.size() ? plain[i] : std::string());
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

// Needs a model: it reads model_ without a test, so callers check for null first.
void ListBox::rebuildLines() {
    lines_.clear();
    plainLines_.clear();
    const std::vector<std::string>& elements = model_->getElements();
    for (size_t i = 0; i < elements.size(); ++i) {
        if (autoNewLine_) {
            addWrappedRowLines(static_cast<int>(i), elements[i]);
        } else {
            addRowLines(static_cast<int>(i), elements[i]);
        }
    }
}

void ListBox::addElement(const std::string& text) {
    if (model_ == nullptr) return;
    // Taken before the text is added, when the count equals the index of the new row.
    const int row = elementCount();
    model_->addElement(text);
    if (autoNewLine_) {
        // Wrapped mode lays out just the new row, while the other mode rebuilds them all. Neither
        // widens the list; the height follows in logic().
        addWrappedRowLines(row, text);
    } else {
        rebuildLines();
    }
}

void ListBox::addElementWithImage(const std::string& text, Image* image) {
    if (model_ == nullptr) return;
    if (image != nullptr) {
        // The key is the index that addElement is about to give the new row, so the image has to
        // be stored before that call.
        RowImage& slot = rowImages_[elementCount()];
        slot.image = image;
        // A shared image is kept alive by this reference for as long as the row has it. Any other
        // image is held as a plain pointer and must outlive its row.
        slot.share = image->isShared() ? image->shared_from_this() : nullptr;
    }
    addElement(text);
}

void ListBox::clearElements() {
    if (model_ == nullptr) return;
    model_->clear();
    rowImages_.clear();
    // Also empties the line maps, since adjustSize rebuilds them from the cleared model.
    adjustSize();
}

namespace {

// The map with the entries of row dropped and the later rows one key lower.
template <typename Map>
Map withoutRow(Map& map, int row) {
    // Values are moved out, so the source map is spent and the caller has to assign the result
    // over it. Keys 0, 1, 1, 2 without row 1 become 0, 1. Lines that share a key keep their order.
    Map out;
    for (auto& [key, value] : map) {
        if (key < row) {
            out.emplace(key, std::move(value));
        } else if (key > row) {
            out.emplace(key - 1, std::move(value));
        }
    }
    return out;
}

}  // namespace

void ListBox::removeElementAt(int index) {
    const int count = elementCount();
    if (index < 0 || index >= count) return;
    // Keeps the index in range: with three rows and row 2 selected it becomes 1, and with a single
    // row it becomes -1. In other cases the index stays, and no listener is told.
    if (focusable_ && selected_ == count - 1) --selected_;
    model_->removeElementAt(index);
    lines_ = withoutRow(lines_, index);
    plainLines_ = withoutRow(plainLines_, index);
    rowImages_ = withoutRow(rowImages_, index);
}

// Selection

void ListBox::setSelected(int index) {
    const int count = elementCount();
    if (model_ == nullptr || index < 0) {
        selected_ = -1;
    } else {
        // An index past the end selects the last row: 5 of 3 rows gives 2. With an empty model, 0
        // gives -1, which means no selection.
        selected_ = index < count ? index : count - 1;
    }
    Rectangle row;
    if (selected_ >= 0) {
        int y = 0;
        // Finds the top of the row by adding up the rows above it; if each takes 22, row 3 starts
        // at 66.
        for (int r = 0; r < selected_; ++r) y += rowHeightWithSpacing(r);
        row = Rectangle(0, static_cast<float>(y), 0, static_cast<float>(rowTextHeight(selected_)));
    }
    showPart(row);
    // Listeners are told even when the index did not change. The list is tested first because it
    // may be gone once showPart returns.
    if (widgetExists(this)) distributeValueChangedEvent();
}

void ListBox::distributeValueChangedEvent() {
    const SelectionEvent event(this);
    // Walks a copy, so a listener may add or remove listeners during the round without breaking
    // the loop.
    const std::list<SelectionListener*> listeners = selectionListeners_;
    for (SelectionListener* listener : listeners) {
        listener->valueChanged(event);
        if (!widgetExists(this)) return;
    }
}

void ListBox::setFocusable(bool focusable) {
    Widget::setFocusable(focusable);
    // Each call drops the selection and tells the listeners, even when the flag keeps its value.
    selected_ = -1;
    showPart(Rectangle());
    if (widgetExists(this)) distributeValueChangedEvent();
}

// Per-frame logic and layout

void ListBox::logic() {
    if (model_ == nullptr) return;
    // Going over the limit empties the whole list: with a maximum of 100, the 101st row clears
    // everything, itself included.
    if (maxMode_ == MAX_CLEAR_WHEN_FULL && maxRows_ > 0 && elementCount() > maxRows_) {
        model_->clear();
        rowImages_.clear();
        adjustSize();
        return;
    }
    // Here the rows at the top go one by one until the count fits.
    if (maxMode_ == MAX_DROP_OLDEST && maxRows_ > 0) {
        while (elementCount() > maxRows_) removeElementAt(0);
    }
    const int count = elementCount();
    int total = 0;
    for (const auto& [row, line] : lines_) total += lineHeight(line);
    int extra = 0;
    // Adds up the last row's lines after its first: three lines of 20 give 40. For an empty list
    // the key is -1, which matches nothing.
    const auto [from, to] = lines_.equal_range(count - 1);
    for (auto it = from; it != to; ++it) {
        if (it != from) extra += lineHeight(it->second);
    }
    setUserValue(extra);
    // Spacing counts only between rows: three rows of 20 with a spacing of 2 make 64.
    setHeight(count >= 1 ? total + (count - 1) * spacing_ : 0);
}

void ListBox::refreshSpacing() {
    // A separator image in layer 0 sets the gap by its own height and overrides the configured
    // value.
    spacing_ = !images_.empty() && images_[0].image != nullptr ? images_[0].image->height() : configuredSpacing_;
}

void ListBox::adjustSize() {
    if (model_ == nullptr) return;
    const Widget* parent = getParent();
    const bool inDropDown = parent != nullptr && parent->getWidgetType() == "DropDown";
    // Has to come before the wrap width is derived from getWidth() below.
    if (inDropDown) setWidth(parent->getWidth());
    // One row image stands for all of them in the layout that follows.
    const Image* firstImage = rowImages_.empty() ? nullptr : rowImages_.begin()->second.image;
    if (autoTextLayout_) {
        if (firstImage == nullptr) {
            textX_ = 1;
        } else {
            const int h = firstImage->height();
            // Leaves the image a column of at least its own height: with cells of 20, an image 16
            // high puts the text at 20 and one 24 high puts it at 25.
            textX_ = h < cellHeight_ ? cellHeight_ : h + 1;
        }
        wrapWidth_ = getWidth() - textX_;
    }
    refreshSpacing();
    // Comes after the wrap width is settled, because wrapping uses it, and before the width
    // search, which reads plainLines_.
    rebuildLines();
    if (autoNewLine_ || inDropDown) return;
    // Single lines: wide enough for the longest plain line and the row image beside it; never narrower.
    const std::string* longest = nullptr;
    for (const auto& [row, plain] : plainLines_) {
        // Compares byte lengths and measures only the winner with the font, so a shorter text with
        // wider letters is not considered.
        if (longest == nullptr || plain.size() > longest->size()) longest = &plain;
    }
    Font* font = getFont();
    int w = longest != nullptr ? font->getWidth(*longest) : 0;
    if (firstImage == nullptr) {
        w += 1;
    } else {
        const int d = cellHeight_ - firstImage->height();
        // The spare cell height rounded down to an even number, as room on both sides of the
        // image. Cell 20 and image height 15 leave 5, so 4; with text 50 wide and an image 15
        // wide, w is 50 + 4 + 15 + 6 = 75.
        const int even = font->getHeight() < cellHeight_ ? d - d % 2 : 0;
        w += even + firstImage->width() + 6;
    }
    setWidth(std::max(w, getWidth()));
}

// Drawing

void ListBox::drawBackground(Graphics* graphics) {
    if (!opaque_) return;
    const ViewFactors* f = getDrawFactors();
    // Layer 2 is the background here, layer 0 the separator and layer 1 the selection band.
    if (!isDrawImageLayers() || images_.size() < 3 || images_[2].image == nullptr) {
        graphics->setColor(getBackgroundColor());
        graphics->fillRectangle(Rectangle(0, 0, dimension_.width, dimension_.height), f,
                                static_cast<int>(getCornerRadius()));
        return;
    }
    const WidgetImage& layer = images_[2];
    // When the nine-part drawing reports false, the image is drawn whole instead.
    if (!drawImageNineGrid(graphics, layer, backgroundNineGrid_, 0, 0, 1, 1))
        graphics->drawFlippedImage(layer.image, layer.flip, f, 0, 0, 1, 1, 0);
}

void ListBox::drawSeparator(Graphics* graphics, int y) {
    const ViewFactors* f = getDrawFactors();
    Image* separator = images_.empty() ? nullptr : images_[0].image;
    // An image narrower than 21 is not cut into three parts; a plain bar of spacing_ height takes
    // its place.
    if (separator == nullptr || separator->width() < 21) {
        graphics->setColor(getBaseColor());
        graphics->fillRectangle(
            Rectangle(0, static_cast<float>(y), dimension_.width, static_cast<float>(spacing_)), f, 0);
        return;
    }
    if (graphics->pushClipArea(Rectangle(0, static_cast<float>(y), dimension_.width,
                                         static_cast<float>(separator->height()))))
        drawThreeSlice(graphics, separator, getWidth(), 0, false, f);
    // Runs whatever pushClipArea returned, so it has to stay outside the if.
    graphics->popClipArea();
}

// y enters as the top of the row and leaves as the top of the next one, past the separator; draw()
// relies on this to stack the rows.
void ListBox::drawRow(Graphics* graphics, int row, int& y) {
    Font* font = getFont();
    const ViewFactors* f = getDrawFactors();
    const float w = dimension_.width;
    graphics->setColor(getForegroundColor());
    // Centres the font in the row: height 24 with a font of 16 shifts the text by 4.
    const int offset = rowHeight_ > font->getHeight() ? (rowHeight_ - font->getHeight()) / 2 : 0;
    int t = 0;
    const auto [from, to] = lines_.equal_range(row);
    for (auto it = from; it != to; ++it) {
        int imageHeight = 0;
        it->second.drawInRow(graphics, imageHeight, font, textX_, y + offset, f, 0, rowHeight_);
        // A line that reported an image takes that image's height; otherwise it takes rowHeight_.
        const int h = imageHeight < 1 ? rowHeight_ : imageHeight;
        y += h;
        t += h;
    }
    // y has already moved past the lines, so the band starts t above it. It can only be painted
    // now that t is known and thus lies over the text, while the row image comes later and stays
    // on top.
    const Rectangle band(0, static_cast<float>(y - t), w, static_cast<float>(t));
    if (focusable_ && row == selected_) {
        if (!isDrawImageLayers() || images_.size() < 2) {
            graphics->setColor(getSelectionColor());
            graphics->fillRectangle(band, f, static_cast<int>(getCornerRadius()));
        } else {
            if (graphics->pushClipArea(band)) drawLayer(graphics, 1);
            graphics->popClipArea();
        }
    } else if (!focusable_ && row % 2 == 1) {
        graphics->setColor(getSelectionColor());
        graphics->fillRectangle(band, f, 0);
    }
    graphics->setColor(getForegroundColor());
    if (Image* image = rowImage(row)) {
        // Centres the image in the row and uses the same margin on the left: a row of 24 and an
        // image of 16 place it 4 in and 4 down.
        const int o = t > image->height() ? (t - image->height()) / 2 : 0;
        graphics->drawImage(image, o, y - t + o, f, 1, 1, 0);
    }
    // The last row gets a separator too, although logic() leaves no height for it.
    drawSeparator(graphics, y);
    y += spacing_;
}

void ListBox::draw(Graphics* graphics) {
    // The separator image may have changed since the last layout, and the row positions depend on
    // its height.
    refreshSpacing();
    drawBackground(graphics);
    if (model_ == nullptr) return;
    graphics->setFont(getFont());
    // Only the rows in the clip area (and two more) are drawn.
    const ClipRectangle& clip = graphics->getCurrentClipArea();
    const int top = static_cast<int>(clip.y - clip.yOffset);
    const int visible = static_cast<int>(clip.height);
    const int count = elementCount();
    int first = 0;
    int y = 0;
    for (; first < count; ++first) {
        const int h = rowHeightWithSpacing(first);
        // Skips rows that end above the visible top and leaves y at the first one kept. With rows
        // of 22 and top 50, the rows ending at 22 and 44 are skipped, so first is 2 and y is 44.
        if (y + h >= top) break;
        y += h;
    }
    int shown = 1;
    for (int r = first + 1, sum = 0; r < count; ++r) {
        sum += rowHeightWithSpacing(r);
        if (sum > visible) break;
        ++shown;
    }
    // Two more rows than counted cover those cut off at either edge. With rows of 22 and 100
    // visible, shown is 5, so rows 2 to 8 are drawn. An empty list gives last -1 and the loop does
    // not run.
    const int last = std::min(first + shown + 1, count - 1);
    for (int r = first; r <= last; ++r) drawRow(graphics, r, y);
    drawIcon(graphics, 0);
}

// Input

void ListBox::keyPressed(KeyEvent& event) {
    if (!focusable_) return;
    switch (event.getKey().getValue()) {
        case Key::ENTER:
        case Key::SPACE:
            // Both keys are consumed without changing the selection.
            break;
        case Key::UP:
            setSelected(selected_ - 1);
            // Moving up from row 0 gives -1, so row 0 is selected again; listeners hear of both
            // changes.
            if (selected_ == -1) setSelected(0);
            break;
        case Key::DOWN:
            // setSelected stops at the last row, and from -1 this selects row 0.
            setSelected(selected_ + 1);
            break;
        case Key::HOME:
            setSelected(0);
            break;
        case Key::END:
            setSelected(elementCount() - 1);
            break;
        default:
            // Leaves the event unconsumed, so other keys stay available to others.
            return;
    }
    event.consume();
}

void ListBox::mousePressed(MouseEvent& event) {
    handlePress(event);
    if (event.getButton() == MouseEvent::LEFT) {
        const int count = elementCount();
        int bottom = 0;
        for (int r = 0; r < count; ++r) {
            bottom += rowHeightWithSpacing(r);
            // The first row whose lower end lies below the pointer is hit, and the gap after a row
            // belongs to it. With rows of 22, a press at 44 passes the ends 22 and 44 and selects
            // row 2.
            if (bottom > event.getY()) {
                setSelected(r);
                // A left press on a row sends no touch event; one below the last row, or with
                // another button, does.
                return;
            }
        }
    }
    distributeTouchEvent(event, TOUCH_PRESS, isPointerInside());
}

void ListBox::mouseReleased(MouseEvent& event) {
    handleRelease(event);
    distributeActionEvent();
    // The action listeners may have deleted the list.
    if (widgetExists(this)) distributeTouchEvent(event, TOUCH_RELEASE, isPointerInside());
}

void ListBox::mouseDragged(MouseEvent& event) {
    // Not consumed, so that an enclosing scroll area scrolls.
    isClick(event);
    distributeTouchEvent(event, TOUCH_DRAG, isPointerInside());
}

void ListBox::mousePressReleased(MouseEvent& press, MouseEvent& release) {
    distributeSlideEvent(press, release, isPointerInside());
}

void ListBox::mouseWheelMovedUp(MouseEvent& event) {
    // Without focus the event is left unconsumed, so an enclosing scroll area can use it.
    if (!isFocused()) return;
    // Stops at row 0, so the wheel never clears the selection.
    if (selected_ > 0) setSelected(selected_ - 1);
    event.consume();
}

void ListBox::mouseWheelMovedDown(MouseEvent& event) {
    if (!isFocused()) return;
    setSelected(selected_ + 1);
    event.consume();
}

}  // namespace gui
