#pragma once

#include "gui/events.h"

namespace gui {

class ActionListener {
public:
    virtual ~ActionListener() = default;
    virtual void action(const ActionEvent& event) = 0;
};

class KeyListener {
public:
    virtual ~KeyListener() = default;
    virtual void keyPressed(KeyEvent& event) {}
    virtual void keyReleased(KeyEvent& event) {}
};

// The GUI root keeps two flags on every mouse listener while it distributes mouse events:
// dragged (a drag reached this listener since the press) and pointer inside (between entered and exited).
class MouseListener {
public:
    virtual ~MouseListener() = default;
    virtual void mouseEntered(MouseEvent& event) {}
    virtual void mouseExited(MouseEvent& event) {}
    virtual void mousePressed(MouseEvent& event) {}
    virtual void mouseReleased(MouseEvent& event) {}
    virtual void mouseClicked(MouseEvent& event) {}
    virtual void mouseWheelMovedUp(MouseEvent& event) {}
    virtual void mouseWheelMovedDown(MouseEvent& event) {}
    virtual void mouseMoved(MouseEvent& event) {}
    virtual void mouseDragged(MouseEvent& event) {}
    virtual void mousePressReleased(MouseEvent& press, MouseEvent& release) {}

    bool isDragged() const { return dragged_; }
    void setDragged(bool dragged) { dragged_ = dragged; }
    bool isPointerInside() const { return pointerInside_; }
    void setPointerInside(bool inside) { pointerInside_ = inside; }

private:
    bool dragged_ = false;
    bool pointerInside_ = false;
};

class DeathListener {
public:
    virtual ~DeathListener() = default;
    virtual void death(const Event& event) = 0;
};

class FocusListener {
public:
    virtual ~FocusListener() = default;
    virtual void focusGained(const Event& event) {}
    virtual void focusLost(const Event& event) {}
};

class WidgetListener {
public:
    virtual ~WidgetListener() = default;
    virtual void widgetResized(const WidgetEvent& event) {}
    virtual void widgetMoved(const WidgetEvent& event) {}
    virtual void widgetHidden(const WidgetEvent& event) {}
    virtual void widgetShown(const WidgetEvent& event) {}
    virtual void animationEvent(const WidgetEvent& event, int kind) {}
    virtual void textChanged(const WidgetEvent& event) {}
    virtual void scrollLimit(const WidgetEvent& event, int kind) {}
};

class SelectionListener {
public:
    virtual ~SelectionListener() = default;
    virtual void valueChanged(const SelectionEvent& event) {}
};

// Receives a widget's touch events (press, release, drag, slide) with the widget that sent them.
class MouseEventListener {
public:
    virtual ~MouseEventListener() = default;
    virtual void mouseEvent(MouseEvent& event, Widget* widget) = 0;
};

}  // namespace gui
