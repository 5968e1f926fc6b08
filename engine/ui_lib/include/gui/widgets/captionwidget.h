#pragma once

#include <string>

#include "gui/listeners.h"
#include "gui/stringexcerpt.h"
#include "gui/widget.h"

namespace gui {

// Base of the widgets that show their caption as a laid-out colour-text block (button, label, check box,
// radio button): caption wrapping, realignment on font and size changes, and the hover and slide handling
// they share. Main thread only.
class CaptionWidget : public Widget, public MouseListener, public WidgetListener {
public:
    void setCaptionWrap(bool wrap, int width) override;
    const std::string& getCaption() const override { return caption_; }
    // Realigns the caption when the adjust-alignment flag is set.
    void fontChanged() override;
    void widgetResized(const WidgetEvent& event) override;
    void mouseEntered(MouseEvent& event) override { setPressMayClick(true); }
    void mouseExited(MouseEvent& event) override { setPressMayClick(false); }
    // A release more than 10 pixels from its press reports a slide.
    void mousePressReleased(MouseEvent& press, MouseEvent& release) override;

    const StringExcerpt& getCaptionText() const { return captionText_; }

protected:
    // Stores the caption and lays it out in a block first sized width x height; with realign, adjusts the
    // alignment when the flag is set.
    void layoutCaption(const std::string& caption, int width, int height, bool realign);
    // The caption offsets that centre the laid-out caption; with floorSlack a slack of less than 2 pixels
    // gives 0.
    void centreCaption(bool floorSlack);
    // A drag: the click check (when asked), the drag touch event, consumed.
    void dragged(MouseEvent& event, bool checkClick);

    StringExcerpt captionText_;
};

// Enter and Space act on buttons, check boxes and radio buttons.
inline bool isActivationKey(const KeyEvent& event) {
    const int value = event.getKey().getValue();
    return value == 10 || value == 32;
}

}  // namespace gui
