// Buttons of the view layer: a title, a picture and a background picture for each control state
// (normal, highlighted while pressed, selected, disabled), and actions run when a press is released
// inside the button. A state without a value of its own shows the normal state's.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/View.h"

enum class ControlState { kNormal, kHighlighted, kSelected, kDisabled };

class Button : public View {
public:
    explicit Button(Rect frame = {});

    void setTitle(const std::string& title, ControlState state);
    void setTitleColor(Color color, ControlState state);
    void setImage(std::shared_ptr<const Image> image, ControlState state);
    void setBackgroundImage(std::shared_ptr<const Image> image, ControlState state);
    // What the given state shows (the normal state's when it has none of its own).
    std::string title(ControlState state) const;
    Color titleColor(ControlState state) const;
    std::shared_ptr<const Image> image(ControlState state) const;
    std::shared_ptr<const Image> backgroundImage(ControlState state) const;

    // The state shown now: disabled, else highlighted while pressed, else selected, else normal.
    ControlState state() const;
    const std::string& currentTitle() const { return titleLabel_->text(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isSelected() const { return selected_; }
    void setSelected(bool on);
    bool isHighlighted() const { return highlighted_; }

    // The title's label: its font size, alignment and shrinking are the button's.
    Label& titleLabel() { return *titleLabel_; }
    const Label& titleLabel() const { return *titleLabel_; }
    // Where the title stands across the button.
    void setContentAlignment(TextAlignment alignment);
    // Makes the button as large as its title (and picture) need, keeping its origin.
    void sizeToFit();

    // Runs on a release inside the button, in the order added.
    void addAction(std::function<void()> action);
    // What a release inside does: the actions, unless the button is disabled.
    void sendActions();

    void touchesBegan(const std::vector<Touch*>& touches) override;
    void touchesMoved(const std::vector<Touch*>& touches) override;
    void touchesEnded(const std::vector<Touch*>& touches) override;
    bool handlesTaps() const override { return true; }
    void touchesCancelled(const std::vector<Touch*>& touches) override;
    void layoutSubviews() override;

private:
    // Puts the values of the shown state into the subviews.
    void refresh();

    std::map<ControlState, std::string> titles_;
    std::map<ControlState, Color> titleColors_;
    std::map<ControlState, std::shared_ptr<const Image>> images_;
    std::map<ControlState, std::shared_ptr<const Image>> backgrounds_;
    std::shared_ptr<ImageView> backgroundView_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Label> titleLabel_;
    std::vector<std::shared_ptr<std::function<void()>>> actions_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
};
