#pragma once
// Grouped radio buttons. Buttons with equal group ids form a group; choosing one (a tap) tells the
// group's observer, then deselects the others of the group. The registry of buttons and observers is
// class-wide but holds nobody: a button leaves it when destroyed, and an observer that is gone is no
// longer told. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Button.h"

namespace sdk {

class QDRadioButtonDelegate {
public:
    virtual ~QDRadioButtonDelegate() = default;
    virtual void radioButtonSelectedAtIndex(uint64_t index, const std::string& groupId) = 0;
};

// The SDK blue (58, 140, 225).
Color sdkBlue();

struct QDRadioButtonStyle {
    std::shared_ptr<const Image> beforeClickPicture;  // normal state
    std::shared_ptr<const Image> afterClickPicture;   // selected state
    bool isBackground = false;                        // the pictures are background pictures
    std::string title;
    float width = 0, height = 0;  // zero: 20 by 20
    bool isChecked = false;
    bool isChangeBackGroundColor = false;
};

class QDRadioButton : public View {
public:
    static std::shared_ptr<QDRadioButton> create(std::string groupId, uint64_t index,
                                                 const QDRadioButtonStyle& style);
    ~QDRadioButton() override;

    const std::string& groupId() const { return groupId_; }
    uint64_t index() const { return index_; }
    Button& button() { return *button_; }
    bool isSelected() const { return button_->isSelected(); }
    bool isBackGround() const { return isBackGround_; }
    bool isChangeBackGroundColor() const { return isChangeBackGroundColor_; }
    uint64_t kRadioButtonWidth() const { return width_; }
    uint64_t kRadioButtonHeight() const { return height_; }

    // Select or deselect without telling anyone and without colour changes.
    void setSelected();
    void setUnSelected();
    // What a tap does.
    void tap();

    // Makes observer the group's observer, in place of an earlier one; nothing for a null observer
    // or an empty group id.
    static void addObserverForGroupId(const std::string& groupId,
                                      const std::weak_ptr<QDRadioButtonDelegate>& observer);
    // The buttons alive, in the order they were made.
    static std::vector<QDRadioButton*> registeredButtons();

private:
    QDRadioButton(std::string groupId, uint64_t index);
    static void buttonSelected(QDRadioButton& chosen);
    void deselectForGroup();

    std::string groupId_;
    uint64_t index_;
    std::shared_ptr<Button> button_;
    bool isBackGround_ = false;
    bool isChangeBackGroundColor_ = false;
    uint64_t width_ = 20;
    uint64_t height_ = 20;
};

}  // namespace sdk
