// The GUI part of the demo frame: a window loaded from the layout file of the demo archive (a tiled
// nine-grid background, a button with an icon, a checked check box and a line of colour text with an
// inline image), drawn through the GUI toolkit.
#pragma once

#include "gui/gui.h"
#include "gui/uigraphics.h"
#include "gui/uiimagefont.h"
#include "gui/uiimageloader.h"
#include "gui/widgets/container.h"

class Graphic;

class DemoGui {
public:
    // The window at (x, y) of width x height inside a top of the frame's size.
    DemoGui(Graphic& graphic, int frameWidth, int frameHeight, gui::Rectangle window);
    ~DemoGui();
    DemoGui(const DemoGui&) = delete;
    DemoGui& operator=(const DemoGui&) = delete;

    // False when the window could not be loaded.
    bool ready() const { return ready_; }
    void draw();

private:
    Graphic& graphic_;
    gui::UiImagefont font_;
    gui::UiGraphics graphics_;
    gui::UiImageLoader imageLoader_;
    gui::Gui gui_;
    gui::Container top_;
    bool ready_ = false;
};
