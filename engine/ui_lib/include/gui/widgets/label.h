#pragma once

#include <string>

#include "gui/widgets/captionwidget.h"

namespace gui {

// A colour-text display that can paint its background (opaque) and that sends an action event when
// clicked. Main thread only.
class Label : public CaptionWidget {
public:
    Label();
    explicit Label(const std::string& caption);
    ~Label() override;

    void draw(Graphics* graphics) override;
    // Measures the caption again with the new font.
    void fontChanged() override;
    void setCaption(const std::string& caption) override;
    // The caption centred vertically, moved down by offset.
    void setCaptionWithY(int offset) override;
    // The caption's laid-out size.
    void adjustSize() override;
    void adjustAlignment() override;
    void setOpaque(bool opaque) override { opaque_ = opaque; }
    bool isOpaque() const override { return opaque_; }

    void mousePressed(MouseEvent& event) override;
    void mouseReleased(MouseEvent& event) override;
    void mouseDragged(MouseEvent& event) override { dragged(event, true); }

private:
    bool opaque_ = false;
};

}  // namespace gui
