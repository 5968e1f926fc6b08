#pragma once

#include <list>
#include <string>
#include <vector>

#include "gui/basiccontainer.h"
#include "gui/focushandler.h"
#include "gui/listeners.h"

namespace gui {

class Image;
class ListBox;
class MyListModel;
class ScrollArea;

// A one-line header showing the selected string of a list model, with a drop button; a touch unfolds a
// scroll area holding a list box below the header, and choosing a row folds it up again and sends the
// drop-down's action event. Game thread only.
class DropDown : public ActionListener,
                 public BasicContainer,
                 public KeyListener,
                 public MouseListener,
                 public FocusListener,
                 public SelectionListener {
public:
    // The parts not given are made (and deleted) by the drop-down; the model is deleted with an owned
    // flag and a list box of the drop-down's own.
    explicit DropDown(MyListModel* model = nullptr, ScrollArea* scrollArea = nullptr, ListBox* listBox = nullptr,
                      bool ownsModel = false);
    ~DropDown() override;

    void action(const ActionEvent& event) override;
    void setCaptionWithY(int offset) override {}
    void draw(Graphics* graphics) override;
    void setBaseColor(const Color& color) override;
    void setBackgroundColor(const Color& color) override;
    void setForegroundColor(const Color& color) override;
    void setSelectionColor(const Color& color) override;
    // Empty while folded up; the list area below the header while dropped down.
    Rectangle getChildrenArea() override;
    void focusLost(const Event& event) override;
    void death(const Event& event) override;
    void keyPressed(KeyEvent& event) override;
    void mousePressed(MouseEvent& event) override;
    void mouseReleased(MouseEvent& event) override;
    void mouseWheelMovedUp(MouseEvent& event) override;
    void mouseWheelMovedDown(MouseEvent& event) override;
    void mouseDragged(MouseEvent& event) override;
    void mousePressReleased(MouseEvent& press, MouseEvent& release) override;
    void mouseEntered(MouseEvent& event) override { setPressMayClick(true); }
    void mouseExited(MouseEvent& event) override { setPressMayClick(false); }
    void valueChanged(const SelectionEvent& event) override;
    void setCornerRadius(unsigned radius) override;
    unsigned getCornerRadius() const override;
    virtual void drawButton(Graphics* graphics);
    virtual void dropDown();
    virtual void foldUp();

    // A new model replaces the list box's (an owned old one of the drop-down's own is deleted).
    void setListModel(MyListModel* model, bool ownsModel);
    MyListModel* getListModel() const;
    int getSelected() const;
    // Negative indexes are ignored.
    void setSelected(int index);
    void addElement(const std::string& text);
    // The header height, also the list's cell height.
    void setFoldedHeight(int height);
    // Which 1: the drop-down's own nine-grid; any other: the focus highlight's and the list box's.
    void setNineGridRect(const Rectangle& rectangle, int which);
    void addSelectionListener(SelectionListener* listener) { selectionListeners_.push_back(listener); }
    void removeSelectionListener(SelectionListener* listener) { selectionListeners_.remove(listener); }
    // Fits the list below the header into the parent's children area. Raises "Scroll area has been
    // deleted." or "List box has been deleted." once a part is gone.
    void adjustHeight();

    bool isDroppedDown() const { return droppedDown_; }
    bool isPushed() const { return pushed_; }
    int getFoldedUpHeight() const { return foldedUpHeight_; }
    int getHeaderHeight() const { return headerHeight_; }
    ScrollArea* getScrollArea() const { return scrollArea_; }
    ListBox* getListBox() const { return listBox_; }

private:
    bool hasParts() const { return scrollArea_ != nullptr && listBox_ != nullptr; }
    bool holdsModalMouseInput() const;
    void takeModalMouseInput();
    void dropModalMouseInput();
    void drawHeader(Graphics* graphics);
    // The list box shows the drop-down's layers 2 (separator), 4 (selection) and 3 (background); they
    // are handed over only when they changed.
    void lendListLayers();

    bool droppedDown_ = false;
    bool pushed_ = false;
    int foldedUpHeight_ = 0;
    ScrollArea* scrollArea_ = nullptr;
    ListBox* listBox_ = nullptr;
    FocusHandler internalFocusHandler_;
    bool internalScrollArea_ = false;
    bool internalListBox_ = false;
    bool dragged_ = false;
    int headerHeight_ = 0;
    Rectangle focusNineGrid_;
    bool ownsModel_ = false;
    std::list<SelectionListener*> selectionListeners_;
    std::vector<Image*> lentLayers_;
};

}  // namespace gui
