#pragma once
// The base of widgets that hold children: ownership, drawing and logic in order, hit tests and
// the draw factors handed down. Game thread only, like every widget.

#include <list>
#include <string>

#include "gui/listeners.h"
#include "gui/widget.h"

namespace gui {

// Holds child widgets in drawing order (first drawn first), draws them clipped, finds the child under a
// point, moves focus among them and finds descendants by id. Deletes exactly the children added as owned.
class BasicContainer : public Widget, public DeathListener {
public:
    using WidgetList = std::list<Widget*>;

    BasicContainer();
    ~BasicContainer() override;

    // Removes a dying child from the child, owned and (in Container) timed lists; an unknown source is
    // ignored, since this runs inside the dying widget's destructor.
    void death(const Event& event) override;
    virtual void setChildrenVisible(bool visible);
    virtual void deleteOwnedChildren();
    virtual void add(Widget* widget, bool owned = false);
    virtual void remove(Widget* widget, bool deleteIt = false);
    virtual void clear(bool deleteOwned = true);
    virtual void drawChildren(Graphics* graphics);
    virtual void logicChildren();
    virtual Widget* findWidgetById(const std::string& id, bool directChildrenOnly = false);

    void logic() override { logicChildren(); }
    BasicContainer* asBasicContainer() override { return this; }
    void _setFocusHandler(FocusHandler* focusHandler) override;
    Widget* getWidgetAt(int x, int y) override;
    Rectangle getChildrenArea() override { return Rectangle(0, 0, dimension_.width, dimension_.height); }
    void moveToTop(Widget* widget) override;
    void moveUp(Widget* widget) override {}
    void moveToBottom(Widget* widget) override;
    void moveDown(Widget* widget) override {}
    void focusNext() override;
    void focusPrevious() override;
    void showWidgetPart(Widget* widget, Rectangle area) override;
    void setViewFactor(int kind, float scaleX, float scaleY, float centreX, float centreY) override;
    void setViewFactors(const ViewFactors* factors) override;
    void setDrawFactors(const ViewFactors* factors) override;
    void updateDrawFactors() override;

    void setInternalFocusHandler(FocusHandler* focusHandler);
    bool hasChildren() const { return !children_.empty(); }
    const WidgetList& getChildren() const { return children_; }
    const WidgetList& getOwnedChildren() const { return ownedChildren_; }
    // The script API takes the owned children over for deferred deletion and empties this list.
    WidgetList& getOwnedChildren() { return ownedChildren_; }

protected:
    // Called when a child leaves by death; subclasses drop their own references to it.
    virtual void childDied(Widget* widget) {}
    WidgetList::iterator findChild(Widget* widget);
    // Whether (x, y), in this container's coordinates, lies in the children area as drawn with the
    // effective factors; px, py receive the point relative to that area.
    bool hitsChildrenArea(int x, int y, int& px, int& py);
    void detach(Widget* widget);
    void passDrawFactors();

    WidgetList children_;
    WidgetList ownedChildren_;
};

}  // namespace gui
