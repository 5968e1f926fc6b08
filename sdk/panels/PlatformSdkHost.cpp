/*
 * Puts the SDK's overlay, alerts and panel containers into the key window and passes results on to
 * the notification centre. The host holds each container until its on-dismiss callback drops it.
 * When there is no key window, the present methods clear the facade's display flag, because
 * nothing will appear. A second login request leaves the shown container alone, whereas a second
 * payment request dismisses the old one first.
 */
#include "sdk/panels/PlatformSdkHost.h"

#include "engine_util/PlatformServices.h"
#include "platform/Alert.h"
#include "platform/ProgressOverlay.h"
#include "sdk/core/ResultNotifications.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/PanelContainer.h"
#include "sdk/panels/QDPayViewController.h"
#include "sdk/panels/SdkResources.h"

namespace sdk {

PlatformSdkHost::PlatformSdkHost(qdsdk& sdk, std::shared_ptr<SdkResources> resources, PanelFactory factory)
    : sdk_(sdk), resources_(std::move(resources)), factory_(std::move(factory)) {}

PlatformSdkHost::~PlatformSdkHost() {
    // The callbacks capture this, so they are cleared in case a container outlives the host.
    if (login_) login_->setOnDismiss({});
    if (pay_) pay_->setOnDismiss({});
}

void PlatformSdkHost::showInitOverlay(const std::string& label) {
    Window* window = Window::keyWindow();
    if (!window) return;
    View* root = window->rootViewController() ? &window->rootViewController()->view() : window;
    // A repeated call takes the old overlay away without animation before adding the new one.
    if (initOverlay_) initOverlay_->hide(false);
    initOverlay_ = ProgressOverlay::addTo(*root);
    initOverlay_->setMode(ProgressOverlay::Mode::kIndeterminate);
    initOverlay_->setLabelText(label);
    initOverlay_->setRemovesFromSuperviewOnHide(true);
    initOverlay_->show(true);
}

void PlatformSdkHost::hideInitOverlay() {
    if (initOverlay_) initOverlay_->hide(true);
    // The overlay removes itself from its superview on hiding, as set when it was shown, so the
    // reference can go at once.
    initOverlay_.reset();
}

void PlatformSdkHost::showAlert(const std::string& title, const std::string& message,
                                const std::string& button) {
    Alert alert;
    alert.title = title;
    alert.message = message;
    alert.cancelButton = button;
    ::showAlert(std::move(alert));
}

void PlatformSdkHost::presentLoginContainer() {
    if (login_ && login_->isShown()) {
        platformLog("qdsdk: the login panel is shown already\n");
        return;
    }
    Window* window = Window::keyWindow();
    if (!window) {
        platformLog("qdsdk: no window to show the login panel in\n");
        sdk_.setIsDisplay(false);
        return;
    }
    login_ = PanelContainer::create(PanelContainer::Role::kLogin, PanelKind::kLogin, sdk_, resources_,
                                    PanelMetrics::current(), factory_);
    login_->setOnDismiss([this] { login_.reset(); });
    login_->presentIn(*window);
}

void PlatformSdkHost::presentPayContainer() {
    Window* window = Window::keyWindow();
    if (!window) {
        platformLog("qdsdk: no window to show the payment panel in\n");
        sdk_.setIsDisplay(false);
        return;
    }
    if (pay_ && pay_->isShown()) {
        platformLog("qdsdk: a new order replaces the one shown\n");
        pay_->dismiss();
        // Set again after the dismissal, so the flag holds for the new container whatever the
        // dismissal did to it.
        sdk_.setIsDisplay(true);
    }
    pay_ = QDPayViewController::create(sdk_, resources_, PanelMetrics::current(), factory_);
    pay_->setOnDismiss([this] { pay_.reset(); });
    pay_->presentIn(*window);
}

void PlatformSdkHost::postNotification(const std::string& name, const QDResult& result) {
    postResultNotification(name, result);
}

}  // namespace sdk
