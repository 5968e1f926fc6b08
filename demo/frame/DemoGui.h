// The GUI part of the demo frame: a window with a tiled nine-grid background, a button with an icon, a
// checked check box and a line of colour text with an inline image, drawn through the GUI toolkit.
#pragma once

#include <memory>
#include <vector>

#include "gui/gui.h"
#include "gui/uigraphics.h"
#include "gui/uiimagefont.h"
#include "gui/widgets/button.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/container.h"
#include "gui/widgets/label.h"

class Graphic;

class DemoGui {
public:
    // The window at (x, y) of width x height inside a top of the frame's size.
    DemoGui(Graphic& graphic, int frameWidth, int frameHeight, gui::Rectangle window);
    ~DemoGui();
    DemoGui(const DemoGui&) = delete;
    DemoGui& operator=(const DemoGui&) = delete;

    // False when the images could not be made.
    bool ready() const { return ready_; }
    void draw();

private:
    Graphic& graphic_;
    gui::UiImagefont font_;
    gui::UiGraphics graphics_;
    gui::Gui gui_;
    gui::Container top_;
    gui::Container window_;
    gui::Button button_;
    gui::CheckBox check_;
    gui::Label text_;
    bool ready_ = false;
};
