/*
 * Each radio button is a view around one platform Button, created, sized and styled from a
 * QDRadioButtonStyle and entered in a class-wide list. A tap runs in a fixed order: the tapped
 * button takes its selected look, the group's observer is called, and then the other selected
 * buttons of the group are reset. Two function-local statics hold the shared state, the live
 * buttons and one observer per group id; neither owns what it refers to, so create and the
 * destructor must keep the list in step with the objects' lives.
 */
#include "sdk/panels/QDRadioButton.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace sdk {

namespace {

// Raw pointers, valid because create adds a button once it is built and the destructor takes it
// out.
std::vector<QDRadioButton*>& buttons() {
    static std::vector<QDRadioButton*> list;
    return list;
}

// An entry whose observer has died stays until the group's next tap finds it expired or a new
// observer replaces it.
std::map<std::string, std::weak_ptr<QDRadioButtonDelegate>>& observers() {
    static std::map<std::string, std::weak_ptr<QDRadioButtonDelegate>> byGroup;
    return byGroup;
}

const Color kWhite{1, 1, 1, 1};

}  // namespace

Color sdkBlue() {
    return Color::rgb(58, 140, 225);
}

QDRadioButton::QDRadioButton(std::string groupId, uint64_t index)
    : groupId_(std::move(groupId)), index_(index) {}

QDRadioButton::~QDRadioButton() {
    auto& list = buttons();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::shared_ptr<QDRadioButton> QDRadioButton::create(std::string groupId, uint64_t index,
                                                     const QDRadioButtonStyle& s) {
    std::shared_ptr<QDRadioButton> r(new QDRadioButton(std::move(groupId), index));
    r->button_ = std::make_shared<Button>();
    std::weak_ptr<QDRadioButton> weak = r;
    // The action holds a weak pointer because the view owns button_, and button_ owns the action;
    // a strong one would close a cycle and the view would never be destroyed.
    r->button_->addAction([weak] {
        if (auto self = weak.lock()) self->tap();
    });
    r->addSubview(r->button_);
    buttons().push_back(r.get());

    // The background style wins when both flags are set: no border is drawn then, yet
    // isChangeBackGroundColor_ is still stored below, so a tap paints the blue background all the
    // same.
    if (s.isBackground) {
        r->isBackGround_ = true;
    } else if (s.isChangeBackGroundColor) {
        r->button_->setBorderColor(sdkBlue());
        r->button_->setBorderWidth(1.0f);
        r->button_->setCornerRadius(6.0f);
    }
    auto setPicture = [&](const std::shared_ptr<const Image>& picture, ControlState state) {
        if (!picture) return;
        if (s.isBackground) {
            r->button_->setBackgroundImage(picture, state);
        } else {
            r->button_->setImage(picture, state);
        }
    };
    setPicture(s.beforeClickPicture, ControlState::kNormal);
    setPicture(s.afterClickPicture, ControlState::kSelected);
    if (!s.title.empty()) {
        r->button_->setTitle(s.title, ControlState::kNormal);
        if (!s.isBackground) r->button_->setTitleColor(sdkBlue(), ControlState::kNormal);
    }
    // The default size needs both values to be zero; 30 by 0 stays 30 by 0.
    if (s.width == 0 && s.height == 0) {
        r->width_ = r->height_ = 20;
    } else {
        // Fractions are cut and negatives become 0, so 24.9 gives 24 and -3 gives 0. The clamp
        // comes before the cast because converting a negative float to an unsigned type is
        // undefined.
        r->width_ = static_cast<uint64_t>(std::max(0.0f, std::trunc(s.width)));
        r->height_ = static_cast<uint64_t>(std::max(0.0f, std::trunc(s.height)));
    }
    const Rect frame{0, 0, static_cast<float>(r->width_), static_cast<float>(r->height_)};
    r->setFrame(frame);
    r->button_->setFrame(frame);
    // A button created checked tells no observer and deselects nobody, so two checked ones in a
    // group both stay selected until a tap.
    if (s.isChecked) {
        r->button_->setSelected(true);
        if (!s.isBackground) {
            r->button_->setBackgroundColor(sdkBlue());
            r->button_->setTitleColor(kWhite, ControlState::kSelected);
        }
    }
    r->isChangeBackGroundColor_ = s.isChangeBackGroundColor;
    return r;
}

void QDRadioButton::setSelected() {
    button_->setSelected(true);
}

void QDRadioButton::setUnSelected() {
    button_->setSelected(false);
}

void QDRadioButton::tap() {
    std::shared_ptr<View> keep = weak_from_this().lock();  // the observer may drop its panel
    button_->setSelected(true);
    if (isChangeBackGroundColor_) button_->setBackgroundColor(sdkBlue());
    if (!isBackGround_) button_->setTitleColor(kWhite, ControlState::kSelected);
    buttonSelected(*this);
    deselectForGroup();
}

// The iterator is not touched after the callback, so the observer may register another one from
// inside it.
void QDRadioButton::buttonSelected(QDRadioButton& chosen) {
    auto& byGroup = observers();
    auto it = byGroup.find(chosen.groupId_);
    if (it == byGroup.end()) return;
    if (auto observer = it->second.lock()) {
        observer->radioButtonSelectedAtIndex(chosen.index_, chosen.groupId_);
    } else {
        byGroup.erase(it);
    }
}

void QDRadioButton::deselectForGroup() {
    // A copy: a button may go while others change.
    const std::vector<QDRadioButton*> all = buttons();
    for (QDRadioButton* other : all) {
        if (other == this || other->groupId_ != groupId_) continue;
        if (std::find(buttons().begin(), buttons().end(), other) == buttons().end()) continue;
        // Buttons that were not selected keep their colours.
        if (!other->button_->isSelected()) continue;
        other->button_->setSelected(false);
        if (other->isBackGround_) {
            other->button_->setBackgroundColor({});
        } else {
            other->button_->setBackgroundColor(kWhite);
            other->button_->setTitleColor(sdkBlue(), ControlState::kNormal);
        }
    }
}

void QDRadioButton::addObserverForGroupId(const std::string& groupId,
                                          const std::weak_ptr<QDRadioButtonDelegate>& observer) {
    // An expired observer is turned away before the map is touched, so the group's earlier
    // observer stays in place.
    if (groupId.empty() || observer.expired()) return;
    observers()[groupId] = observer;
}

std::vector<QDRadioButton*> QDRadioButton::registeredButtons() {
    return buttons();
}

}  // namespace sdk
