// Panels: kinds and hand-overs, the factory, the keyboard lift and the panel base.
#include "sdk/panels/QDPanel.h"

#include "engine_util/PlatformServices.h"
#include "platform/NotificationCenter.h"
#include "platform/ScrollView.h"
#include "sdk/core/QDConstant.h"
#include "sdk/core/QDHttpTool.h"
#include "sdk/panels/QDMultiVersionTool.h"
#include "sdk/panels/SdkResources.h"

namespace sdk {

namespace {

const Color kPanelBackground = Color::rgb(244, 245, 247);

}  // namespace

// The switch has no default, so compilers can warn when a new kind lacks a name. The empty string
// is reached only by a value outside the enumeration.
const char* panelKindName(PanelKind kind) {
    switch (kind) {
        case PanelKind::kLogin:
            return "QDAccountLoginUIView";
        case PanelKind::kPictureCode:
            return "QDInputValidateCodeAfterWrongPassword";
        case PanelKind::kVerify:
            return "QDVerifyUIView";
        case PanelKind::kServiceRule:
            return "QDServiceRuleUIView";
        case PanelKind::kFindPassword:
            return "QDFindPasswordUIView";
        case PanelKind::kPhoneRegister:
            return "QDPhoneRegisterUIView";
        case PanelKind::kAccountRegister:
            return "QDAccountRegisterUIView";
        case PanelKind::kGuestRegister:
            return "QDGuestRegisterUIView";
        case PanelKind::kGuestBind:
            return "QDGuestBindUIView";
        case PanelKind::kSelectTypeForFindPassword:
            return "QDSelectTypeForFindPasswordUIView";
        case PanelKind::kInputValidateCodeToFindPassword:
            return "QDInputValidateCodeToFindPasswordUIView";
        case PanelKind::kFindPasswordByPhone:
            return "QDFindPasswordByPhoneUIView";
        case PanelKind::kSelectPayType:
            return "QDSelectPayTypeUIView";
        case PanelKind::kShenzhoufuPay:
            return "QDShenzhoufuPayUIView";
    }
    return "";
}

// A missing key and a stored empty text look the same to the caller.
std::string HandOver::text(const std::string& key) const {
    auto it = info.find(key);
    return it == info.end() ? std::string() : it->second.plain;
}

// A kind without a registered maker is logged and gives null, so callers must test the result
// before they show the panel.
std::shared_ptr<QDPanel> PanelFactory::make(PanelKind kind,
                                            const std::shared_ptr<PanelContext>& context) const {
    auto it = makers_.find(kind);
    if (it == makers_.end()) {
        platformLog("qdsdk: the panel %s is not available\n", panelKindName(kind));
        return nullptr;
    }
    return it->second(context);
}

// ---- keyboard lift

std::optional<float> KeyboardLift::offsetFor(Rect field, float screenHeight, float heightPercent,
                                             float keyboardTop, float statusBarHeight) {
    // The field's bottom edge is pushed down by a share of the screen height before the
    // comparison. With y 120, height 30, a 320 screen, a share of 0.1 and the keyboard top at 158,
    // bottom is 182 and the lift 24. With y 60 it is 122, so nothing moves.
    const float bottom = field.y + field.height + screenHeight * heightPercent;
    if (bottom <= keyboardTop) return std::nullopt;
    return bottom - keyboardTop + statusBarHeight;
}

// Wraps the scroll view case in the general constructor below. The metrics are copied into the
// closure, but the scroll view is held by reference and must outlive the lift.
KeyboardLift::KeyboardLift(View& panel, ScrollView& scroll, const PanelMetrics& metrics,
                           std::function<View*()> reference, std::function<void()> tapAnywhere)
    : KeyboardLift(
          panel, metrics,
          [metrics, reference = std::move(reference)](float keyboardTop, float statusBarHeight) -> std::optional<float> {
              // Asked anew each time the keyboard shows, so the reference may follow the field
              // being edited. Its frame is relative to its parent, so the view returned should lie
              // directly in the scrolled content.
              View* field = reference ? reference() : nullptr;
              if (!field) return std::nullopt;
              return offsetFor(field->frame(), QDMultiVersionTool::getRectSize(metrics).height,
                               metrics.device.rectSizeHeightPercent, keyboardTop, statusBarHeight);
          },
          [&scroll](float offset) { scroll.setContentOffset({0, offset}, true); }, std::move(tapAnywhere)) {}

KeyboardLift::KeyboardLift(View& panel, const PanelMetrics& metrics, LiftFor liftFor, Move move,
                           std::function<void()> tapAnywhere)
    : panel_(panel),
      metrics_(metrics),
      liftFor_(std::move(liftFor)),
      move_(std::move(move)),
      tap_(std::make_shared<TapGestureRecognizer>(std::move(tapAnywhere))) {
    // The callbacks hold a raw this, which is why the destructor must remove the observer; a later
    // notification would otherwise reach a destroyed object.
    NotificationCenter& centre = NotificationCenter::defaultCenter();
    centre.addObserver(this, "KeyboardDidShow", nullptr,
                       [this](const Notification& n) { keyboardWasShown(n); });
    centre.addObserver(this, "KeyboardWillHide", nullptr,
                       [this](const Notification&) { keyboardWillBeHidden(); });
}

KeyboardLift::~KeyboardLift() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void KeyboardLift::keyboardWasShown(const Notification& n) {
    // The recogniser is attached only while the keyboard is up, so at other times it takes no part
    // in the panel's touches.
    panel_.addGestureRecognizer(tap_);
    const PropertyValue* height = nullptr;
    if (auto it = n.userInfo.find("frameHeight"); it != n.userInfo.end()) height = &it->second;
    // A notification without a usable height counts as 0, which puts the keyboard's top at the
    // bottom of the screen.
    const float keyboardHeight = height ? static_cast<float>(height->asReal().value_or(0)) : 0;
    // The stand-in reports the keyboard in landscape window points on every system version, and the
    // game runs with the status bar hidden.
    statusBarHeight_ = 0;
    // A 320 point high screen with a 162 point keyboard gives a top edge of 158.
    keyboardY_ = QDMultiVersionTool::getRectSize(metrics_).height - keyboardHeight;
    // No offset means that the reference is missing or already clear of the keyboard, and the
    // content stays where it is.
    if (auto offset = liftFor_(keyboardY_, statusBarHeight_)) move_(*offset);
}

void KeyboardLift::keyboardWillBeHidden() {
    panel_.removeGestureRecognizer(tap_.get());
    // Goes back to 0 whether or not the content was lifted, so a scroll position from before the
    // keyboard is not restored.
    move_(0);
}

// ---- panel

QDPanel::QDPanel(PanelKind kind, std::shared_ptr<PanelContext> context, Rect frame, float cornerRadius)
    : kind_(kind), context_(std::move(context)), view_(std::make_shared<View>(frame)) {
    view_->setBackgroundColor(kPanelBackground);
    view_->setCornerRadius(cornerRadius);
}

QDPanel::~QDPanel() = default;

qdsdk& QDPanel::sdk() const {
    return context_->sdk;
}

// Walks up from the window's first responder and resigns it only if this panel's view is among its
// ancestors, so an edit elsewhere in the window goes on. Without a window or a responder nothing
// happens.
void QDPanel::endEditing() {
    Window* w = view_->window();
    if (!w) return;
    View* editing = w->firstResponder();
    for (View* v = editing; v; v = v->superview()) {
        if (v == view_.get()) {
            editing->resignFirstResponder();
            return;
        }
    }
}

// The new panel gets this panel's own context, so both work with the same facade, host and
// resources.
std::shared_ptr<QDPanel> QDPanel::makePanel(PanelKind kind) const {
    return context_->factory.make(kind, context_);
}

void QDPanel::postToAccountServer(const char* path, const std::string& body,
                                  std::function<void(const HttpResult&)> onReply) {
    post(QDConstant::loginAppendURL(sdk(), path), body, std::move(onReply));
}

void QDPanel::postToPayServer(const char* path, const std::string& body,
                              std::function<void(const HttpResult&)> onReply) {
    post(QDConstant::payAppendURL(sdk(), path), body, std::move(onReply));
}

void QDPanel::post(const std::string& url, const std::string& body, std::function<void(const HttpResult&)> onReply) {
    // The closure owns the panel until the request releases it, which lets subclasses capture a
    // raw this in their handlers. The reply may therefore arrive after the panel has been replaced
    // on screen.
    std::shared_ptr<QDPanel> self = shared_from_this();
    QDHttpTool::sendAsynchronousHttpRequest(sdk(), url, body,
                                            [self, onReply = std::move(onReply)](const HttpResult& r) { onReply(r); });
}

// Places children relative to the panel: in a panel 400 wide and 200 high, (0.08, 0.3, 0.84, 0.16)
// becomes x 32, y 60, width 336, height 32.
Rect QDPanel::fraction(float x, float y, float w, float h) const {
    return {x * width(), y * height(), w * width(), h * height()};
}

std::shared_ptr<const Image> QDPanel::picture(const std::string& name) const {
    return context_->resources->image(name);
}

// ---- panels with fields

void QDFieldPanel::textFieldDidEndEditing(TextField& field) {
    // Cleared only if the field that ended is still the selected one, so a late end from the
    // previous field does not wipe out a newer selection.
    if (selectedTextField_ == &field) selectedTextField_ = nullptr;
}

bool QDFieldPanel::textFieldShouldReturn(TextField& field) {
    field.resignFirstResponder();
    return true;
}

std::weak_ptr<TextFieldDelegate> QDFieldPanel::fieldDelegate() {
    // Shares the panel's ownership but points at its delegate base. It works only once a
    // shared_ptr owns the panel, so call it from the layout step and not from a constructor. The
    // weak result lets fields refer back without a cycle.
    return std::shared_ptr<TextFieldDelegate>(shared_from_this(), this);
}

void QDFieldPanel::installKeyboardLift(ScrollView& scroll, TextField* reference) {
    // The panel owns the lift, so the closure must hold the panel weakly. Locking it first also
    // ensures that the raw field pointer is used only while the panel lives.
    std::weak_ptr<QDPanel> weak = weak_from_this();
    installKeyboardLift(scroll, [weak, reference]() -> View* {
        auto self = weak.lock();
        if (!self) return nullptr;
        // A null reference means the field selected at the moment the keyboard appears; a given
        // one is used whichever field is edited.
        return reference ? reference : static_cast<QDFieldPanel*>(self.get())->selectedTextField_;
    });
}

void QDFieldPanel::installKeyboardLift(ScrollView& scroll, std::function<View*()> reference) {
    // Installing again replaces the earlier lift, whose destructor takes its observers away.
    lift_ = std::make_unique<KeyboardLift>(*view(), scroll, context().metrics, std::move(reference), endEditingOnTap());
}

void QDFieldPanel::installKeyboardLift(KeyboardLift::LiftFor liftFor, KeyboardLift::Move move) {
    lift_ = std::make_unique<KeyboardLift>(*view(), context().metrics, std::move(liftFor), std::move(move),
                                           endEditingOnTap());
}

// Resigns the panel's recorded selection instead of searching the window. The weak pointer makes a
// tap after the panel's end do nothing, and avoids a cycle through the lift that stores this
// closure.
std::function<void()> QDFieldPanel::endEditingOnTap() {
    std::weak_ptr<QDPanel> weak = weak_from_this();
    return [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (TextField* field = static_cast<QDFieldPanel*>(self.get())->selectedTextField_)
            field->resignFirstResponder();
    };
}

}  // namespace sdk
