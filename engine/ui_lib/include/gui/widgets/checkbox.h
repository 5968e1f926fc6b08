#pragma once

#include <string>

#include "gui/widgets/captionwidget.h"

namespace gui {

// A caption beside a box that toggles on a click (even after a drag, as long as the release is inside)
// or on Enter or Space, sending an action event each time. Image layers: 0 the empty box, 1 the checked
// box, 2 and 3 a caption image (3 when checked). Main thread only.
class CheckBox : public CaptionWidget, public KeyListener {
public:
    CheckBox();
    explicit CheckBox(const std::string& caption, bool selected = false);
    ~CheckBox() override;

    void draw(Graphics* graphics) override;
    void setCaption(const std::string& caption) override;
    void setCaptionWithY(int offset) override {}
    // The box as high as the caption, half as much again before the caption.
    void adjustSize() override;
    void adjustAlignment() override;

    void keyPressed(KeyEvent& event) override;
    void mouseClicked(MouseEvent& event) override {}
    // No click check: a press dragged about still toggles when it is released inside.
    void mouseDragged(MouseEvent& event) override { dragged(event, false); }
    void mousePressed(MouseEvent& event) override;
    void mouseReleased(MouseEvent& event) override;
    virtual void drawBox(Graphics* graphics);
    // Inverts the selection and sends an action event.
    virtual void toggleSelected();

    // Without events (the scripts use these).
    void setSelected(bool selected) { selected_ = selected; }
    bool isSelected() const { return selected_; }

private:
    bool selected_ = false;
};

}  // namespace gui
