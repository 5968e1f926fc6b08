#pragma once
// The GUI: the top widget, input handed to the widgets, logic and drawing once a frame. Game thread
// only; input from other threads reaches it through the game's input queues.

#include <list>
#include <memory>

#include "gui/events.h"
#include "gui/input.h"

namespace gui {

class FocusHandler;
class Graphics;
class Input;
class KeyListener;
class Widget;

// Root of one widget tree: turns queued input into events, focus and modal transitions (logic), and
// draws the tree (draw).
class Gui {
public:
    Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;
    virtual ~Gui();

    virtual void setTop(Widget* top);
    virtual Widget* getTop() const { return top_; }
    virtual void setGraphics(Graphics* graphics) { graphics_ = graphics; }
    virtual Graphics* getGraphics() const { return graphics_; }
    virtual void setInput(Input* input) { input_ = input; }
    virtual Input* getInput() const { return input_; }
    virtual void logic();
    virtual void draw();
    virtual void focusNone();
    virtual void setTabbingEnabled(bool tabbing) { tabbing_ = tabbing; }
    virtual bool isTabbingEnabled() const { return tabbing_; }
    virtual void addGlobalKeyListener(KeyListener* listener) { globalKeyListeners_.push_back(listener); }
    virtual void removeGlobalKeyListener(KeyListener* listener) { globalKeyListeners_.remove(listener); }

    FocusHandler* getFocusHandler() const { return focusHandler_.get(); }
    int getClickCount() const { return clickCount_; }

protected:
    virtual void handleMouseInput();
    virtual void handleKeyInput();
    virtual void handleMouseMoved(const MouseInput& input);
    virtual void handleMousePressed(const MouseInput& input);
    virtual void handleMouseWheelMovedDown(const MouseInput& input);
    virtual void handleMouseWheelMovedUp(const MouseInput& input);
    virtual void handleMouseReleased(const MouseInput& input);
    virtual void handleModalFocus();
    virtual void handleModalMouseInputFocus();
    virtual void handleModalFocusGained();
    virtual void handleModalFocusReleased();
    virtual void distributeMouseEvent(MouseEvent& event, bool force, bool toSourceOnly);
    virtual void distributeMouseEvent(Widget* source, int type, int button, int touchId, bool force,
                                      bool toSourceOnly, float x, float y);
    virtual void distributeKeyEvent(KeyEvent& event);
    virtual void distributeKeyEventToGlobalKeyListeners(KeyEvent& event);
    virtual Widget* getWidgetAt(int x, int y);
    virtual Widget* getMouseEventSource(int x, int y);
    virtual Widget* getKeyEventSource();

private:
    // Sends exited to every queued widget under the pointer and empties the queue.
    void exitAllUnderPointer(int button, int touchId, float x, float y);
    // Sends entered to w and its ancestors that are not queued yet, pushing each to the front.
    void enterChain(Widget* w, int button, int touchId, bool force, float x, float y);
    bool blockedByModal(Widget* widget) const;
    // Gained or released modal focus of one kind since the last look; setLast records what was seen.
    void modalTransition(Widget* last, Widget* modal, void (FocusHandler::*setLast)(Widget*));
    void distributeWheel(const MouseInput& input, int type);

    Widget* top_ = nullptr;
    Graphics* graphics_ = nullptr;
    Input* input_ = nullptr;
    std::unique_ptr<FocusHandler> focusHandler_;
    bool tabbing_ = true;
    std::list<KeyListener*> globalKeyListeners_;
    bool shiftPressed_ = false;
    bool metaPressed_ = false;
    bool controlPressed_ = false;
    bool altPressed_ = false;
    int lastMousePressButton_ = 0;
    int lastMousePressTimeStamp_ = 0;
    float lastMouseX_ = 0;
    float lastMouseY_ = 0;
    int touchId_ = 1;
    int clickCount_ = 1;
    int lastMouseDragButton_ = 0;
    MouseEvent rememberedPress_;
    // The remembered press position in mapped screen coordinates, made relative per receiving widget.
    float rememberedPressX_ = 0;
    float rememberedPressY_ = 0;
};

}  // namespace gui
