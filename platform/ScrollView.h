// Scrolling views: a scroll view that shows its content moved by a content offset and clipped to
// its bounds, a read-only text view of many lines, and a table of rows that a tap selects. A drag
// that starts on the view itself (not on a control inside it) scrolls within the content size.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/View.h"

class ScrollView : public View {
public:
    static constexpr double kScrollAnimationSeconds = 0.3;

    explicit ScrollView(Rect frame = {});

    // What scrolls: add the scrolled views here.
    View& contentView() { return *content_; }
    const std::shared_ptr<View>& contentViewPointer() const { return content_; }

    Point contentOffset() const { return offset_; }
    // Any offset may be set; dragging keeps within the content size.
    void setContentOffset(Point offset, bool animated);
    // The extent of the content (at least the bounds are shown).
    float contentWidth() const { return contentWidth_; }
    float contentHeight() const { return contentHeight_; }
    void setContentSize(float width, float height);
    // The largest offset a drag reaches.
    Point maximumOffset() const;

    View* hitTest(Point point) override;
    void touchesBegan(const std::vector<Touch*>& touches) override;
    void touchesMoved(const std::vector<Touch*>& touches) override;
    void touchesEnded(const std::vector<Touch*>& touches) override;
    void layoutSubviews() override;

protected:
    // Whether the touch that just ended moved the content.
    bool dragged() const { return dragged_; }

private:
    void placeContent();

    std::shared_ptr<View> content_;
    Point offset_;
    float contentWidth_ = 0;
    float contentHeight_ = 0;
    Point lastTouch_;
    Point pressedAt_;
    bool dragged_ = false;
};

// Read-only text in the system font, broken into lines at its width and scrolled when longer than
// its height.
class TextView : public ScrollView {
public:
    explicit TextView(Rect frame = {});
    const std::string& text() const { return text_; }
    void setText(std::string text);
    float fontSize() const { return fontSize_; }
    void setFontSize(float size);
    void setTextColor(Color c);
    void layoutSubviews() override;

private:
    std::string text_;
    float fontSize_ = 12;
    Color textColor_{0, 0, 0, 1};
    std::vector<std::shared_ptr<Label>> paragraphs_;
};

// One row of a table: a text label at the left and any views its maker adds.
class TableViewCell : public View {
public:
    explicit TableViewCell(Rect frame = {});
    Label& textLabel() { return *label_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<Label> label_;
};

// A table of rows of one height. The owner says how many rows there are and fills each row's cell;
// a tap on a row (not on a control inside it) reports the row.
class TableView : public ScrollView {
public:
    explicit TableView(Rect frame = {});

    float rowHeight() const { return rowHeight_; }
    void setRowHeight(float height);
    void setNumberOfRows(std::function<size_t()> count) { count_ = std::move(count); }
    void setConfigureCell(std::function<void(TableViewCell&, size_t row)> configure) {
        configure_ = std::move(configure);
    }
    void setDidSelectRow(std::function<void(size_t row)> selected) { selected_ = std::move(selected); }

    // Makes the cells again from the owner's answers.
    void reloadData();
    size_t numberOfRows() const { return cells_.size(); }
    TableViewCell* cellForRow(size_t row) const { return row < cells_.size() ? cells_[row].get() : nullptr; }
    // What a tap on the row does.
    void selectRow(size_t row);

    View* hitTest(Point point) override;
    void touchesEnded(const std::vector<Touch*>& touches) override;

private:
    float rowHeight_ = 44;
    std::function<size_t()> count_;
    std::function<void(TableViewCell&, size_t)> configure_;
    std::function<void(size_t)> selected_;
    std::vector<std::shared_ptr<TableViewCell>> cells_;
};
