#pragma once

#include <string>

#include "gui/widgets/captionwidget.h"

namespace gui {

// A push button with a colour-text caption: sends an action event when clicked or when Enter or Space is
// pressed and released on it. Drawn with its image layers (layer 0 up, layer 1 pressed; layers 2 and 3 a
// caption image) or in the classic raised look. Main thread only.
class Button : public CaptionWidget, public KeyListener, public FocusListener {
public:
    Button();
    explicit Button(const std::string& caption);
    ~Button() override;

    void draw(Graphics* graphics) override;
    void setDimension(const Rectangle& dimension) override { Widget::setDimension(dimension); }
    void setCaption(const std::string& caption) override;
    void setCaptionWithY(int offset) override {}
    // The caption's font width and the font height, plus the spacing on every side.
    void adjustSize() override;
    // Centres the caption (an offset of 0 when less than 2 pixels are left).
    void adjustAlignment() override;

    void focusLost(const Event& event) override;
    void mousePressed(MouseEvent& event) override;
    void mouseReleased(MouseEvent& event) override;
    void mouseDragged(MouseEvent& event) override { dragged(event, true); }
    void keyPressed(KeyEvent& event) override;
    void keyReleased(KeyEvent& event) override;

    // Pressed by the mouse while the pointer is on it, or held down by a key.
    bool isPressed() const;
    void setSpacing(unsigned spacing) { spacing_ = spacing; }
    unsigned getSpacing() const { return spacing_; }

private:
    bool keyPressed_ = false;
    bool mousePressed_ = false;
    unsigned spacing_ = 4;
};

}  // namespace gui
