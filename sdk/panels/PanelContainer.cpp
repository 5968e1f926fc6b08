// Panel containers and their host over the view layer.
#include "sdk/panels/PanelContainer.h"

#include "engine_util/PlatformServices.h"
#include "platform/Alert.h"
#include "platform/ProgressOverlay.h"
#include "platform/ViewTransition.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/QDPayViewController.h"

namespace sdk {

// ---- container

PanelContainer::PanelContainer(Role role, PanelKind first, qdsdk& sdk,
                               std::shared_ptr<SdkResources> resources, PanelMetrics metrics,
                               PanelFactory factory)
    : role_(role), first_(first) {
    // The host starts as null because it needs a pointer to this container, which exists only once
    // a shared_ptr owns the object; create therefore calls attachHost after construction.
    context_ = std::make_shared<PanelContext>(
        PanelContext{sdk, nullptr, std::move(factory), std::move(resources), std::move(metrics)});
}

std::shared_ptr<PanelContainer> PanelContainer::create(Role role, PanelKind first, qdsdk& sdk,
                                                       std::shared_ptr<SdkResources> resources,
                                                       PanelMetrics metrics, PanelFactory factory) {
    auto container = std::make_shared<PanelContainer>(role, first, sdk, std::move(resources),
                                                      std::move(metrics), std::move(factory));
    attachHost(container);
    return container;
}

// ViewPanelHost keeps only a weak pointer. The container owns the context and the context owns the
// host, so a strong pointer back would form a cycle that is never freed.
void PanelContainer::attachHost(const std::shared_ptr<PanelContainer>& container) {
    container->context_->host = std::make_shared<ViewPanelHost>(container);
}

void PanelContainer::loadView() {
    Window* key = Window::keyWindow();
    // Without a key window the view starts with a default rectangle; presentIn sets the frame from
    // its window in any case.
    auto v = std::make_shared<View>(key ? key->bounds() : Rect{});
    v->setBackgroundColor({0, 0, 0, 0});  // clear, and still taking the touches it covers
    setView(std::move(v));
}

void PanelContainer::presentIn(Window& window) {
    View& root = view();
    root.setFrame(window.bounds());
    // Made before anything is added to the window, so a missing panel leaves only isDisplay to
    // undo, which login and payWithCpOrderId set before presenting.
    current_ = context_->factory.make(first_, context_);
    if (!current_) {
        // A container without its panel would only block the game: it is not shown.
        context_->sdk.setIsDisplay(false);
        return;
    }
    root.addSubview(current_->view());
    window.addSubview(viewPointer());
    shown_ = true;
}

void PanelContainer::replace(QDPanel& current, std::shared_ptr<QDPanel> next) {
    if (!next) return;
    // Refuses a late request: current must be the recorded panel and its view must still sit in
    // this container.
    if (current_.get() != &current || current.view()->superview() != &view()) {
        platformLog("qdsdk: %s is not shown; it cannot be replaced\n", panelKindName(current.kind()));
        return;
    }
    std::shared_ptr<QDPanel> old = std::move(current_);
    // current_ changes before the transition starts, so a second replace that names the old panel
    // meanwhile is refused.
    current_ = std::move(next);
    // The replaced panel lives until the switch has finished, and leaves then.
    transitionFromView(old->view(), current_->view(), 0, [old](bool) { old->view()->removeFromSuperview(); });
}

void PanelContainer::dismiss() {
    if (!shown_) return;
    // Taking the view down or running the handler may release the last other reference to this
    // container; keep holds it until the function returns.
    std::shared_ptr<ViewController> keep = shared_from_this();
    shown_ = false;
    context_->sdk.setIsDisplay(false);
    viewPointer()->removeFromSuperview();
    current_.reset();
    // Runs last, when the flag, the view and the panel are already cleared, so the handler sees a
    // closed container.
    if (auto handler = std::move(onDismiss_)) handler();
}

// ---- host

void ViewPanelHost::showSpinner(QDPanel& panel, const std::string& label) {
    auto overlay = ProgressOverlay::addTo(*panel.view());
    overlay->setMode(ProgressOverlay::Mode::kIndeterminate);
    overlay->setLabelText(label);
    overlay->setRemovesFromSuperviewOnHide(true);
    overlay->show(true);
    // hideSpinner finds the overlay through this member.
    panel.progressHUD = std::move(overlay);
}

void ViewPanelHost::hideSpinner(QDPanel& panel) {
    if (panel.progressHUD) panel.progressHUD->hide(true);
}

// The overlay is not stored in progressHUD, so a toast leaves a running spinner's handle alone and
// hideSpinner does not cut the toast short.
void ViewPanelHost::showToast(QDPanel& panel, const std::string& text) {
    auto overlay = ProgressOverlay::addTo(*panel.view());
    overlay->setMode(ProgressOverlay::Mode::kTextOnly);
    overlay->setLabelText(text);
    overlay->setRemovesFromSuperviewOnHide(true);
    overlay->show(true);
    overlay->hide(true, kToastSeconds);
}

void ViewPanelHost::showNetworkAlert(QDPanel& panel) {
    // The empty handler leaves onPress unset in showAlert.
    showAlert(panel, "", kNetworkAlertMessage, "确定", {});
}

void ViewPanelHost::showAlert(QDPanel&, const std::string& title, const std::string& message,
                              const std::string& button, std::function<void()> onDismiss) {
    Alert alert;
    alert.title = title;
    alert.message = message;
    alert.cancelButton = button;
    // The handler is moved into the closure because the button is pressed after this call has
    // returned; the int is ignored, as there is only one button.
    if (onDismiss) alert.onPress = [onDismiss = std::move(onDismiss)](int) { onDismiss(); };
    ::showAlert(std::move(alert));
}

void ViewPanelHost::replacePanel(QDPanel& current, std::shared_ptr<QDPanel> next) {
    // Whoever holds the context keeps this host alive, possibly longer than the container; the
    // request is then dropped.
    if (auto container = container_.lock()) container->replace(current, std::move(next));
}

// The container is not told: its current_ still holds a panel removed this way, and a later
// replace of that panel is refused because its view has left.
void ViewPanelHost::removePanel(QDPanel& panel) {
    panel.view()->removeFromSuperview();
}

void ViewPanelHost::close(PanelContainer::Role role) {
    auto container = container_.lock();
    // The role test makes closeLoginContainer do nothing in a payment container, and
    // closePayContainer nothing in a login one.
    if (container && container->role() == role) container->dismiss();
}

void ViewPanelHost::closeLoginContainer() {
    close(PanelContainer::Role::kLogin);
}

void ViewPanelHost::closePayContainer() {
    close(PanelContainer::Role::kPay);
}

void ViewPanelHost::redirectToUnionPay(QDPanel&, const std::string& unionTN) {
    // The cast gives null both when the container is gone and when it is not a payment container,
    // so both cases end in the log line.
    if (auto pay = std::dynamic_pointer_cast<QDPayViewController>(container_.lock())) {
        pay->redirectToUnionPay(unionTN);
    } else {
        platformLog("qdsdk: UnionPay starts only in the payment container\n");
    }
}

void ViewPanelHost::redirectToWeiXinPay(QDPanel&, const std::string& payData) {
    if (auto pay = std::dynamic_pointer_cast<QDPayViewController>(container_.lock())) {
        pay->redirectToWeiXinPay(payData);
    } else {
        platformLog("qdsdk: WeChat pay starts only in the payment container\n");
    }
}

}  // namespace sdk
