#pragma once
// A widget that holds children at positions of its own, with a base colour and image layers. Game
// thread only.

#include <cstdint>
#include <list>

#include "gui/basiccontainer.h"

namespace gui {

// A basic container with an opaque background, press handling with touch scaling and touch events, and
// widgets that hide themselves after a number of milliseconds.
class Container : public BasicContainer, public MouseListener {
public:
    struct TimedWidget {
        Widget* widget;
        uint32_t duration;
        uint32_t start;
    };

    Container();
    ~Container() override;

    void draw(Graphics* graphics) override;
    void setOpaque(bool opaque) override { opaque_ = opaque; }
    bool isOpaque() const override { return opaque_; }
    void add(Widget* widget, bool owned = false) override { BasicContainer::add(widget, owned); }
    void remove(Widget* widget, bool deleteIt = false) override;
    void clear(bool deleteOwned = true) override;
    Widget* findWidgetById(const std::string& id, bool directChildrenOnly = false) override {
        return BasicContainer::findWidgetById(id, directChildrenOnly);
    }

    virtual void add(Widget* widget, int x, int y, bool owned = false);
    virtual void showForDuration(Widget* widget, uint32_t milliseconds);
    void mouseReleased(MouseEvent& event) override;
    void mousePressed(MouseEvent& event) override;
    void mouseDragged(MouseEvent& event) override;
    void mousePressReleased(MouseEvent& press, MouseEvent& release) override;
    void mouseEntered(MouseEvent& event) override;
    void mouseExited(MouseEvent& event) override;
    virtual void expireTimedWidgets();

    const std::list<TimedWidget>& getTimedWidgets() const { return timedWidgets_; }

protected:
    void childDied(Widget* widget) override { dropTimedEntry(widget); }
    void dropTimedEntry(Widget* widget);

    bool opaque_ = true;
    std::list<TimedWidget> timedWidgets_;
};

}  // namespace gui
