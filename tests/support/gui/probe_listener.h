/*
 * Records GUI callbacks in the order they arrive, as one list shared by all the listener
 * interfaces. Handlers pass a short word and the source to add, then fill in the details their
 * event carries. Events pass on untouched unless one of the two consume switches is set.
 */
#pragma once

#include <string>
#include <vector>

#include "gui/listeners.h"

namespace gui::test {

// Implements every listener interface and logs what it receives as "<what> <source id>", plus the
// details of each entry for closer checks.
class ProbeListener : public MouseListener,
                      public KeyListener,
                      public ActionListener,
                      public DeathListener,
                      public FocusListener,
                      public WidgetListener,
                      public SelectionListener,
                      public MouseEventListener {
public:
    // Details that the event doesn't carry keep their zero defaults, so a 0 can mean either a real
    // value or none.
    struct Entry {
        // The callback's word with the probe's prefix in front.
        std::string what;
        // The id as it was when the entry was made, so a later rename or death of the widget
        // doesn't change it.
        std::string source;
        float x = 0;
        float y = 0;
        int type = 0;
        int button = 0;
        // Set for the widget callbacks that report a kind; mouse entries use type instead.
        int kind = 0;
        int touchId = 0;
        int keyValue = 0;
        bool sourceExisted = false;  // widgetExists of the source when the entry was made
    };

    // The prefix tells probes apart when their logs are compared: with "a:", a press on the widget
    // ok is logged as "a:pressed ok".
    explicit ProbeListener(std::string prefix = "") : prefix_(std::move(prefix)) {}

    void mouseEntered(MouseEvent& e) override { addMouse("entered", e); }
    void mouseExited(MouseEvent& e) override { addMouse("exited", e); }
    void mousePressed(MouseEvent& e) override { addMouse("pressed", e); }
    void mouseReleased(MouseEvent& e) override { addMouse("released", e); }
    void mouseClicked(MouseEvent& e) override { addMouse("clicked", e); }
    void mouseWheelMovedUp(MouseEvent& e) override { addMouse("wheelUp", e); }
    void mouseWheelMovedDown(MouseEvent& e) override { addMouse("wheelDown", e); }
    // Shares its word with widgetMoved, so the log text alone can't tell the two apart.
    void mouseMoved(MouseEvent& e) override { addMouse("moved", e); }
    void mouseDragged(MouseEvent& e) override { addMouse("dragged", e); }
    void mousePressReleased(MouseEvent& press, MouseEvent& release) override;
    void keyPressed(KeyEvent& e) override;
    void keyReleased(KeyEvent& e) override;
    void action(const ActionEvent& e) override { add("action", e.getSource()); }
    // The source's id is read during this callback, so the widget must still be readable then.
    void death(const Event& e) override { add("death", e.getSource()); }
    void focusGained(const Event& e) override { add("focusGained", e.getSource()); }
    void focusLost(const Event& e) override { add("focusLost", e.getSource()); }
    // The entry is made first, and kind is then written through the reference that add returns.
    void widgetResized(const WidgetEvent& e) override { add("resized", e.getSource()).kind = e.getKind(); }
    void widgetMoved(const WidgetEvent& e) override { add("moved", e.getSource()).kind = e.getKind(); }
    void widgetHidden(const WidgetEvent& e) override { add("hidden", e.getSource()).kind = e.getKind(); }
    void widgetShown(const WidgetEvent& e) override { add("shown", e.getSource()).kind = e.getKind(); }
    void animationEvent(const WidgetEvent& e, int kind) override {
        // Takes the kind passed as an argument, not the event's own.
        add("animation", e.getSource()).kind = kind;
    }
    void textChanged(const WidgetEvent& e) override { add("textChanged", e.getSource()); }
    void scrollLimit(const WidgetEvent& e, int kind) override {
        add("scrollLimit", e.getSource()).kind = kind;
    }
    void valueChanged(const SelectionEvent& e) override { add("valueChanged", e.getSource()); }
    void mouseEvent(MouseEvent& e, Widget* widget) override;

    // "<what> <source id>" per entry, in order.
    std::vector<std::string> log() const;
    // A view of the live list: later callbacks add to it and clear empties it, so copy it to keep
    // a snapshot.
    const std::vector<Entry>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

    // Consume every key event received (a global key listener that swallows keys).
    bool consumeKeys = false;
    // Consume every mouse event received.
    bool consumeMouse = false;

private:
    // Use the returned entry before anything else is added, as growth of the vector can move it.
    Entry& add(const std::string& what, Widget* source);
    void addMouse(const std::string& what, MouseEvent& e);

    std::string prefix_;
    std::vector<Entry> entries_;
};

}  // namespace gui::test
