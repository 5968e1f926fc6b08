#pragma once

#include <string>

#include "gui/listeners.h"
#include "gui/stringexcerpt.h"
#include "gui/widget.h"

namespace gui {

// A colour-text display that can paint its background (opaque) and that sends an action event when
// clicked. Main thread only.
class Label : public Widget, public MouseListener, public WidgetListener {
public:
    Label();
    explicit Label(const std::string& caption);
    ~Label() override;

    void draw(Graphics* graphics) override;
    // Measures the caption again with the new font.
    void fontChanged() override;
    void setCaption(const std::string& caption) override;
    void setCaptionWrap(bool wrap, int width) override;
    // The caption centred vertically, moved down by offset.
    void setCaptionWithY(int offset) override;
    const std::string& getCaption() const override { return caption_; }
    // The caption's laid-out size.
    void adjustSize() override;
    void adjustAlignment() override;
    void setOpaque(bool opaque) override { opaque_ = opaque; }
    bool isOpaque() const override { return opaque_; }

    void widgetResized(const WidgetEvent& event) override;
    void mousePressed(MouseEvent& event) override;
    void mouseReleased(MouseEvent& event) override;
    void mouseDragged(MouseEvent& event) override;
    void mouseEntered(MouseEvent& event) override { setPressMayClick(true); }
    void mouseExited(MouseEvent& event) override { setPressMayClick(false); }
    void mousePressReleased(MouseEvent& press, MouseEvent& release) override;

    const StringExcerpt& getCaptionText() const { return captionText_; }

private:
    StringExcerpt captionText_;
    bool opaque_ = false;
};

}  // namespace gui
