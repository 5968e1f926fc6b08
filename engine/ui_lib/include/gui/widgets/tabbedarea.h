#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/basiccontainer.h"
#include "gui/listeners.h"
#include "gui/stringexcerpt.h"
#include "gui/widget.h"

namespace gui {

class Container;
class TabbedArea;

// One tab of a tabbed area: a caption in a bevelled box, highlighted while selected or under the pointer.
class Tab : public Widget, public MouseListener {
public:
    Tab();
    // A tab deleted while in a tabbed area leaves it.
    ~Tab() override;

    void setTabbedArea(TabbedArea* tabbedArea) { tabbedArea_ = tabbedArea; }
    TabbedArea* getTabbedArea() const { return tabbedArea_; }
    // Lays the caption out; the tab sizes itself to it only while it belongs to no tabbed area.
    void setCaption(const std::string& caption) override;
    const std::string& getCaption() const override { return caption_; }
    void setCaptionWrap(bool wrap, int width) override;
    // Caption size plus 8 in each direction; the tabbed area then places its tabs again.
    void adjustSize() override;
    void draw(Graphics* graphics) override;
    void mouseEntered(MouseEvent& event) override { hasMouse_ = true; }
    void mouseExited(MouseEvent& event) override { hasMouse_ = false; }
    bool hasMouse() const { return hasMouse_; }
    const StringExcerpt& getCaptionText() const { return captionText_; }

private:
    void drawClassicFace(Graphics* graphics, bool selected);

    StringExcerpt captionText_;
    bool hasMouse_ = false;
    TabbedArea* tabbedArea_ = nullptr;
};

// A row of tabs over a content area that shows the widgets attached to the selected tab. Selecting a tab
// by a press or a key sends the tabbed area's action event. Game thread only.
class TabbedArea : public ActionListener, public BasicContainer, public KeyListener, public MouseListener {
public:
    using TabPair = std::pair<Tab*, Widget*>;

    TabbedArea();
    ~TabbedArea() override;

    void setOpaque(bool opaque) override { opaque_ = opaque; }
    bool isOpaque() const override { return opaque_; }

    // A new tab with the caption (deleted with the tabbed area or when removed).
    virtual void addTab(const std::string& caption, Widget* widget, bool owned);
    virtual void addTab(const std::string& caption, Widget* widget, int width, int height, bool owned);
    // A tab may carry several widgets; each call adds one. Nothing happens without a tab or a widget.
    virtual void addTab(Tab* tab, Widget* widget, bool owned);
    // Indexes not below the number of tabs raise "No such tab index.".
    virtual void removeTabWithIndex(unsigned index);
    // Removing the selected tab selects its neighbour; a tab not in the area is ignored.
    virtual void removeTab(Tab* tab);
    virtual bool isTabSelected(unsigned index);
    virtual bool isTabSelected(const Tab* tab) const { return tab != nullptr && tab == selectedTab_; }
    virtual void setSelectedTab(unsigned index);
    virtual void setSelectedTab(Tab* tab);
    virtual int getSelectedTabIndex() const;
    Tab* getSelectedTab() const { return selectedTab_; }
    // The tab at that position of the tab row, or null.
    Tab* getTab(unsigned index) const;
    unsigned getNumberOfTabs() const;
    const std::vector<TabPair>& getTabs() const { return tabs_; }
    Container* getTabContainer() const { return tabContainer_.get(); }
    Container* getWidgetContainer() const { return widgetContainer_.get(); }

    void setTabBeginPosition(int x);
    int getTabBeginPosition() const { return tabBeginPosition_; }
    void setWidgetPosition(int y);
    int getWidgetPosition() const { return widgetPosition_; }
    int getMaxTabHeight() const { return maxTabHeight_; }
    // Part 2: the content area; 1: every tab; any other: the tabbed area itself.
    void setPartBaseColor(const Color& color, int part);
    void setPartForegroundColor(const Color& color, int part);
    void setPartBackgroundColor(const Color& color, int part);
    void setPartFrameColor(const Color& color, int part);
    // The nine-grid (left, top, centre width, centre height) of the part.
    void setPartNineGrid(const Rectangle& grid, int part);

    // A layer added to the tabbed area is handed out again: layer 0 to the content area, layer 1 to the
    // selected tab, layer 2 to the other tabs (with three or more layers).
    bool addImageByName(bool show, const std::string& name, int flip, const Color& color, int x, int y,
                        float scaleX, float scaleY, float angle) override;
    bool addImage(bool show, Image* image, bool owned, int flip, const Color& color, int x, float scaleX,
                  float scaleY, float angle, int y) override;
    bool addImage(bool show, const WidgetImage& layer, bool owned) override;
    void distributeLayers();

    void adjustSize() override;
    // Tabs in row order, bottom-aligned, from the tab begin position on.
    void adjustTabPositions();
    void draw(Graphics* graphics) override;
    void logic() override;
    void setDimension(const Rectangle& dimension) override;
    void setCornerRadius(unsigned radius) override;

    void action(const ActionEvent& event) override;
    void death(const Event& event) override;
    void keyPressed(KeyEvent& event) override;
    void mousePressed(MouseEvent& event) override;
    void mouseReleased(MouseEvent& event) override;
    void mouseDragged(MouseEvent& event) override;
    void mouseEntered(MouseEvent& event) override;
    void mouseExited(MouseEvent& event) override;
    void mousePressReleased(MouseEvent& press, MouseEvent& release) override;
    Widget* findWidgetById(const std::string& id, bool directChildrenOnly = false) override;
    // Only the content area is searched: presses on tabs reach the tabbed area itself.
    Widget* getWidgetAt(int x, int y) override;
    void setChildrenVisible(bool visible) override;
    // Called by a tab of this area from its destructor.
    void tabDying(Tab* tab) { removeTabInternal(tab, true); }

private:
    void drawClassic(Graphics* graphics);
    void checkIndex(unsigned index) const;
    bool isOwned(const Widget* widget) const;
    bool hasPair(const Widget* widget) const;
    // Drops the pairs of the tab (their widgets leave the content area) and forgets a widget no pair
    // and no ownership keeps.
    void dropPairsOf(const Tab* tab);
    void forgetIfUnused(Widget* widget);
    void removeTabInternal(Tab* tab, bool dying);
    template <typename Apply>
    void applyToPart(int part, Apply apply);

    Tab* selectedTab_ = nullptr;
    std::unique_ptr<Container> tabContainer_;
    std::unique_ptr<Container> widgetContainer_;
    std::vector<Tab*> tabsToDelete_;
    std::vector<TabPair> tabs_;
    bool opaque_ = false;
    int maxTabHeight_ = 0;
    int tabBeginPosition_ = 0;
    int widgetPosition_ = 20;
};

}  // namespace gui
