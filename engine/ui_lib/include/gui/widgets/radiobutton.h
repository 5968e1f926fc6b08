#pragma once

#include <string>
#include <vector>

#include "gui/widgets/captionwidget.h"

namespace gui {

// A caption beside a diamond, selected by a click or by Enter or Space. Buttons with the same group name
// form a group in a process-wide registry that keeps at most the group's maximum of them selected (1 by
// default): selecting one more deselects the members selected longest ago. Image layers: 0 unselected,
// 1 selected, 2 and 3 a caption image (3 when selected). Main thread only, registry included.
class RadioButton : public CaptionWidget, public KeyListener {
public:
    struct GroupInfo {
        std::string name;
        unsigned maxSelection = 1;
    };

    RadioButton();
    RadioButton(const std::string& caption, const std::string& group, bool selected = false);
    // Leaves its group first.
    ~RadioButton() override;

    void draw(Graphics* graphics) override;
    void setCaption(const std::string& caption) override;
    void setCaptionWithY(int offset) override {}
    // As a check box; with image layers the size of layer 0's image.
    void adjustSize() override;
    void adjustAlignment() override;

    void keyPressed(KeyEvent& event) override;
    void mouseClicked(MouseEvent& event) override { event.consume(); }
    void mouseDragged(MouseEvent& event) override { dragged(event, true); }
    void mousePressed(MouseEvent& event) override;
    void mouseReleased(MouseEvent& event) override;
    virtual void drawBox(Graphics* graphics);

    // Selecting a member of a group deselects the members beyond the group's maximum, oldest first. Sends
    // no event.
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // Leaves the current group and joins the named one, taking its selection along; an empty name leaves
    // the registry (keeping the stored name).
    void setGroup(const std::string& name);
    const std::string& getGroup() const { return group_.name; }
    // The maximum (0 counts as 1) for every member of the group, which all end up unselected.
    void setGroupMaxSelection(unsigned maximum);
    const GroupInfo& getGroupInfo() const { return group_; }
    void setGroupInfo(const GroupInfo& info);

    // The registry as the scripts read it: the button of the first selected entry of the group, or null.
    static RadioButton* getSelectedOfGroup(const std::string& name);
    // The members of the group in registry order, and its selected members in selection-map order.
    static std::vector<RadioButton*> membersOf(const std::string& name);
    static std::vector<RadioButton*> selectedOf(const std::string& name);

private:
    bool selected_ = false;
    GroupInfo group_;
};

}  // namespace gui
