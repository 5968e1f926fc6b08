#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/guitext.h"
#include "gui/listeners.h"
#include "gui/widget.h"

namespace gui {

class Image;

// The strings a list box or drop-down shows, by row.
class ListModel {
public:
    virtual ~ListModel() = default;
    virtual int getNumberOfElements() = 0;
    virtual std::string getElementAt(int index) = 0;
};

// The string list model behind every list box and drop-down; it also remembers its longest string.
class MyListModel : public ListModel {
public:
    explicit MyListModel(int count = 0) : count_(count) {}

    // The number of strings (also kept as the count).
    int getNumberOfElements() override;
    // A copy of the string, "" outside the rows.
    std::string getElementAt(int index) override;
    virtual void addElement(const std::string& text);
    // Outside the rows nothing is removed; the longest string is found again among the rest.
    virtual void removeElementAt(int index);
    // Inside the rows only; the longest string may grow.
    virtual void setElementAt(const std::string& text, int index);
    virtual std::string getLongestElement() const { return longest_; }
    // Removes every string; the longest one is kept.
    virtual void clear() { elements_.clear(); }

    int getCount() const { return count_; }
    const std::vector<std::string>& getElements() const { return elements_; }

private:
    int count_;
    std::string longest_;
    std::vector<std::string> elements_;
};

// Rows of colour text from a list model, each maybe wrapped to several lines and led by an image, with a
// limit on the number of rows that drops the oldest or empties the list. Focusable, it is a selection
// list (one row selected and highlighted, moved by keys, the wheel and touches); otherwise a display list
// with striped odd rows. Its height follows its rows at each logic step. Game thread only.
class ListBox : public Widget, public MouseListener, public KeyListener, public WidgetListener {
public:
    enum MaxMode { MAX_NONE = 0, MAX_DROP_OLDEST = 1, MAX_CLEAR_WHEN_FULL = 2 };

    ListBox();
    ListBox(MyListModel* model, bool ownsModel);
    ~ListBox() override;

    void draw(Graphics* graphics) override;
    void logic() override;
    void setFocusable(bool focusable) override;
    bool isCaptionWrap() const override { return autoNewLine_; }
    void adjustSize() override;
    void setOpaque(bool opaque) override { opaque_ = opaque; }
    bool isOpaque() const override { return opaque_; }

    virtual int getCellHeight() const { return cellHeight_; }
    virtual void setCellHeight(int height);
    virtual int getRowHeight() const { return rowHeight_; }
    virtual void setRowHeight(int height);

    void keyPressed(KeyEvent& event) override;
    void mousePressed(MouseEvent& event) override;
    void mouseReleased(MouseEvent& event) override;
    void mouseWheelMovedUp(MouseEvent& event) override;
    void mouseWheelMovedDown(MouseEvent& event) override;
    void mouseDragged(MouseEvent& event) override;
    void mousePressReleased(MouseEvent& press, MouseEvent& release) override;
    void mouseEntered(MouseEvent& event) override { setPressMayClick(true); }
    void mouseExited(MouseEvent& event) override { setPressMayClick(false); }

    MyListModel* getListModel() const { return model_; }
    // An owned old model is deleted first; the selection goes.
    void setListModel(MyListModel* model, bool ownsModel);
    int getSelected() const { return selected_; }
    // Clamped to the rows (-1 without a model or below 0); brings the row into view and always tells the
    // selection listeners.
    void setSelected(int index);
    void addElement(const std::string& text);
    // The image is shown at the row's left (a shared image is held while shown); null is addElement.
    void addElementWithImage(const std::string& text, Image* image);
    // Empties the model and the row images; the selection stays.
    void clearElements();
    // An index outside the rows changes nothing.
    void removeElementAt(int index);
    // Trimming to the maximum happens at the next logic step.
    void setMaxElements(int mode, int maximum);
    int getMaxMode() const { return maxMode_; }
    int getMaxElements() const { return maxRows_; }
    void setAutoNewLine(bool flag) { autoNewLine_ = flag; }
    bool isAutoNewLine() const { return autoNewLine_; }
    void setSpacing(int value);
    int getSpacing() const { return spacing_; }
    // Which 0: the widget's nine-grid; any other: the background layer's.
    void setNineGridRect(const Rectangle& rectangle, int which);
    const Rectangle& getBackgroundNineGrid() const { return backgroundNineGrid_; }
    void setAutoTextLayout(bool flag);
    bool isAutoTextLayout() const { return autoTextLayout_; }
    // Text x and the width rows wrap to (the widget's width when below 1).
    void setTextLayout(int x, int wrapWidth);
    int getTextX() const { return textX_; }
    int getWrapWidth() const { return wrapWidth_; }
    void addSelectionListener(SelectionListener* listener) { selectionListeners_.push_back(listener); }
    void removeSelectionListener(SelectionListener* listener) { selectionListeners_.remove(listener); }
    void distributeValueChangedEvent();

    // The laid-out lines of a row and their plain texts.
    std::vector<const GuiText*> linesOf(int row) const;
    std::vector<std::string> plainLinesOf(int row) const;
    Image* rowImage(int row) const;
    // Sum of the heights of the row's lines, and that plus the spacing.
    int rowTextHeight(int row) const;
    int rowHeightWithSpacing(int row) const { return rowTextHeight(row) + spacing_; }

private:
    struct RowImage {
        Image* image = nullptr;
        std::shared_ptr<Image> share;  // kept while the row shows a shared image
    };

    void init();
    int lineHeight(const GuiText& line) const;
    int elementCount() const;
    // The spacing: layer 0's image height with image layers, else the configured spacing.
    void refreshSpacing();
    // All rows again from the model, one line each or wrapped.
    void rebuildLines();
    void addRowLines(int row, const std::string& text);
    void addWrappedRowLines(int row, const std::string& text);
    void drawBackground(Graphics* graphics);
    void drawRow(Graphics* graphics, int row, int& y);
    void drawSeparator(Graphics* graphics, int y);

    int selected_ = -1;
    MyListModel* model_ = nullptr;
    std::list<SelectionListener*> selectionListeners_;
    bool opaque_ = true;
    bool ownsModel_ = false;
    bool autoNewLine_ = false;
    Rectangle backgroundNineGrid_;
    int cellHeight_ = 0;
    int rowHeight_ = 0;
    int spacing_ = 0;
    int configuredSpacing_ = 0;
    int maxMode_ = MAX_NONE;
    int maxRows_ = 0;
    bool autoTextLayout_ = true;
    int textX_ = 0;
    int wrapWidth_ = 0;
    std::multimap<int, GuiText> lines_;
    std::multimap<int, std::string> plainLines_;
    std::map<int, RowImage> rowImages_;
};

}  // namespace gui
