// Scroll views, text views and tables.
#include "platform/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/TextRenderer.h"

namespace {

const Color kSeparatorColor = Color::rgb(200, 199, 204);

}  // namespace

// ---- scroll view

ScrollView::ScrollView(Rect frame) : View(frame), content_(std::make_shared<View>()) {
    setClipsToBounds(true);
    addSubview(content_);
    placeContent();
}

void ScrollView::placeContent() {
    const Rect b = bounds();
    // Scrolling moves the content view the opposite way: an offset of 120 puts it at y -120. Its
    // size is at least that of the bounds, even when the content is smaller.
    content_->setFrame(
        {-offset_.x, -offset_.y, std::max(contentWidth_, b.width), std::max(contentHeight_, b.height)});
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    offset_ = offset;
    // offset_ takes the target at once and only the frame is animated, so it already holds the end
    // position midway. The value is stored as given; clamping happens in touchesMoved.
    if (animated) {
        animateViews({kScrollAnimationSeconds, 0, AnimationCurve::kEaseInOut}, [this] { placeContent(); });
    } else {
        placeContent();
    }
}

void ScrollView::setContentSize(float width, float height) {
    contentWidth_ = width;
    contentHeight_ = height;
    placeContent();
}

// Content 900 high in a 480 high view can scroll by 420. Content that fits gives 0, never a
// negative limit, which std::clamp in touchesMoved depends on.
Point ScrollView::maximumOffset() const {
    const Rect b = bounds();
    return {std::max(0.0f, contentWidth_ - b.width), std::max(0.0f, contentHeight_ - b.height)};
}

void ScrollView::layoutSubviews() {
    // A layout pass during an animated scroll must not set the frame that the animation is moving.
    if (!content_->hasAnimations()) placeContent();
}

// A touch on an empty part of the content view counts as a touch on the scroll view, which handles
// the drag; views inside the content keep theirs.
View* ScrollView::hitTest(Point point) {
    View* hit = View::hitTest(point);
    return hit == content_.get() ? this : hit;
}

void ScrollView::touchesBegan(const std::vector<Touch*>& touches) {
    if (touches.empty()) return;
    lastTouch_ = pressedAt_ = touches.front()->windowLocation();
    dragged_ = false;
}

void ScrollView::touchesMoved(const std::vector<Touch*>& touches) {
    if (touches.empty()) return;
    const Point at = touches.front()->windowLocation();
    // Below the slop nothing moves and lastTouch_ stays at the press point, so the first real move
    // scrolls by the whole distance so far. Once set, dragged_ stays true until the next press,
    // even if the finger returns. Window coordinates are used because the content itself moves
    // under the finger.
    if (!dragged_ && std::hypot(at.x - pressedAt_.x, at.y - pressedAt_.y) < TapGestureRecognizer::kSlop)
        return;
    dragged_ = true;
    const Point most = maximumOffset();
    offset_.x = std::clamp(offset_.x - (at.x - lastTouch_.x), 0.0f, most.x);
    offset_.y = std::clamp(offset_.y - (at.y - lastTouch_.y), 0.0f, most.y);
    lastTouch_ = at;
    placeContent();
}

void ScrollView::touchesEnded(const std::vector<Touch*>&) {}

// ---- text view

TextView::TextView(Rect frame) : ScrollView(frame) {}

void TextView::setText(std::string text) {
    text_ = std::move(text);
    for (auto& p : paragraphs_) p->removeFromSuperview();
    paragraphs_.clear();
    // One label per paragraph keeps every rasterised text small.
    size_t start = 0;
    // The test is <= so that an empty text still gets one label and a trailing line break gets an
    // empty last one: "a\n" gives "a" and "". Without a further break, end is the text size and
    // start passes it, which ends the loop.
    while (start <= text_.size()) {
        size_t end = text_.find('\n', start);
        if (end == std::string::npos) end = text_.size();
        auto label = std::make_shared<Label>();
        label->setNumberOfLines(0);
        label->setUserInteractionEnabled(false);
        label->setText(text_.substr(start, end - start));
        label->setFontSize(fontSize_);
        label->setTextColor(textColor_);
        contentView().addSubview(label);
        paragraphs_.push_back(std::move(label));
        start = end + 1;
    }
    setNeedsLayout();
}

void TextView::setFontSize(float size) {
    fontSize_ = size;
    for (auto& p : paragraphs_) p->setFontSize(size);
    setNeedsLayout();
}

void TextView::setTextColor(Color c) {
    textColor_ = c;
    for (auto& p : paragraphs_) p->setTextColor(c);
}

void TextView::layoutSubviews() {
    const float width = bounds().width;
    const float lineHeight = std::max(1.0f, measureText("M", fontSize_).height);
    float y = 0;
    for (auto& p : paragraphs_) {
        // An empty paragraph takes the height of one line, so blank lines keep their space.
        const float h = p->text().empty() ? lineHeight : measureText(p->text(), fontSize_, width).height;
        p->setFrame({0, y, width, h});
        y += h;
    }
    setContentSize(width, y);
    ScrollView::layoutSubviews();
}

// ---- table

TableViewCell::TableViewCell(Rect frame) : View(frame), label_(std::make_shared<Label>()) {
    setBackgroundColor({1, 1, 1, 1});
    // With the label out of hit testing, a touch on the text lands on the cell, which
    // TableView::hitTest turns into the table.
    label_->setUserInteractionEnabled(false);
    addSubview(label_);
}

void TableViewCell::layoutSubviews() {
    constexpr float kInset = 15;
    const Rect b = bounds();
    label_->setFrame({kInset, 0, std::max(0.0f, b.width - 2 * kInset), b.height});
}

TableView::TableView(Rect frame) : ScrollView(frame) {
    setBackgroundColor({1, 1, 1, 1});
}

void TableView::setRowHeight(float height) {
    rowHeight_ = height;
    // Cell frames are fixed when the cells are built, so a new height needs a rebuild.
    reloadData();
}

// Builds a cell for each row at once, visible or not, so the cost grows with the row count.
// Without a count_ callback the table is empty. configure_ runs before the separator is added and
// the cell joins the content view.
void TableView::reloadData() {
    for (auto& cell : cells_) cell->removeFromSuperview();
    cells_.clear();
    const size_t n = count_ ? count_() : 0;
    const float width = bounds().width;
    for (size_t row = 0; row < n; ++row) {
        auto cell = std::make_shared<TableViewCell>(Rect{0, row * rowHeight_, width, rowHeight_});
        if (configure_) configure_(*cell, row);
        // The line under the row.
        auto line = std::make_shared<View>(Rect{0, rowHeight_ - 0.5f, width, 0.5f});
        line->setBackgroundColor(kSeparatorColor);
        line->setUserInteractionEnabled(false);
        cell->addSubview(line);
        contentView().addSubview(cell);
        cells_.push_back(std::move(cell));
    }
    setContentSize(width, n * rowHeight_);
}

void TableView::selectRow(size_t row) {
    if (row >= cells_.size() || !selected_) return;
    std::shared_ptr<View> keep = weak_from_this().lock();  // the owner may remove the table
    // Called through a copy, so the callback stays alive even if it replaces selected_ while
    // running.
    const auto selected = selected_;
    selected(row);
}

View* TableView::hitTest(Point point) {
    View* hit = ScrollView::hitTest(point);
    if (!hit || hit == this) return hit;
    // Rows take touches for the table; controls inside a row keep their own.
    for (const auto& cell : cells_) {
        if (hit == cell.get()) return this;
    }
    return hit;
}

void TableView::touchesEnded(const std::vector<Touch*>& touches) {
    ScrollView::touchesEnded(touches);
    if (dragged() || touches.empty()) return;
    const Point at = touches.front()->locationIn(&contentView());
    // A negative y must not reach the cast to size_t, nor a zero height the division. The position
    // is in content coordinates, so scrolling is already counted: with 44 high rows, y 98 is row
    // 2. A touch below the last row is dropped by selectRow.
    if (at.y < 0 || rowHeight_ <= 0) return;
    selectRow(static_cast<size_t>(at.y / rowHeight_));
}
