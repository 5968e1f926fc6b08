// The payment container and the portrait controller of UnionPay on phones.
#include "sdk/panels/QDPayViewController.h"

#include "engine_util/PlatformServices.h"
#include "platform/Alert.h"
#include "platform/RunLoop.h"
#include "sdk/core/PaymentClients.h"
#include "sdk/core/qdsdk.h"

namespace sdk {

namespace {

// Starts a payment client with a view controller as its presenter and acts on the client's answer.
// For the container, two free functions that keep no state turn the answer into an optional alert,
// and showResult shows it and ties closing to its button. On a phone the second controller takes
// the window's root for UnionPay: an appearance posts toUnionPay, and the client's answer leads to
// restoreRoot. That route needs the saved root and the transaction number set before the posted
// turn runs. The callbacks hold weak references, so a late answer finds a live controller or
// nothing.
constexpr const char* kResultTitle = "提示";
constexpr const char* kUnionPayMode = "00";

}  // namespace

// Codes 0 and 3 build the same text and differ only in closing, so the two cases cannot be merged.
// A code outside 0 to 3 still gives an alert and leaves the container open; no path here returns
// nothing.
std::optional<PayResultAlert> aggregatorResultAlert(int code, const std::string& errorText) {
    switch (code) {
        case 0:
            return PayResultAlert{"支付失败:" + errorText, true};
        case 1:
            return PayResultAlert{"支付成功", true};
        case 2:
            return PayResultAlert{"支付被取消", false};
        case 3:
            return PayResultAlert{"支付失败:" + errorText, false};
        default:
            return PayResultAlert{"", false};
    }
}

// An unknown result closes the container, the reverse of an unknown aggregator code. For "cancel"
// showResult gets nothing and returns at once, so the channel panel stays.
std::optional<PayResultAlert> unionPayResultAlert(const std::string& result) {
    if (result == "success") return PayResultAlert{"支付成功", true};
    if (result == "fail") return PayResultAlert{"支付失败", true};
    if (result == "cancel") return std::nullopt;
    return PayResultAlert{"", true};
}

// ---- the payment container

QDPayViewController::QDPayViewController(qdsdk& sdk, std::shared_ptr<SdkResources> resources, PanelMetrics metrics,
                                         PanelFactory factory)
    : PanelContainer(Role::kPay, PanelKind::kSelectPayType, sdk, std::move(resources), std::move(metrics),
                     std::move(factory)) {}

std::shared_ptr<QDPayViewController> QDPayViewController::create(qdsdk& sdk, std::shared_ptr<SdkResources> resources,
                                                                 PanelMetrics metrics, PanelFactory factory) {
    auto container = std::make_shared<QDPayViewController>(sdk, std::move(resources), std::move(metrics),
                                                           std::move(factory));
    // The host is attached through a shared pointer to the container, which does not exist yet
    // inside the constructor, hence the separate step after make_shared.
    attachHost(container);
    return container;
}

void QDPayViewController::presentIn(Window& window) {
    PanelContainer::presentIn(window);
    // The first channel panel is white; one made later by the prepaid-card panel keeps its own.
    if (QDPanel* first = currentPanel()) first->view()->setBackgroundColor({1, 1, 1, 1});
}

void QDPayViewController::redirectToUnionPay(const std::string& unionTN) {
    // A strong pointer in the callback would keep a closed container alive for as long as the
    // client holds that callback.
    std::weak_ptr<ViewController> weak = weak_from_this();
    context()->sdk.unionPay().startPay(unionTN, kUnionPayMode, *this, [weak](const std::string& result) {
        auto self = std::static_pointer_cast<QDPayViewController>(weak.lock());
        if (!self) {
            platformLog("qdsdk: a UnionPay result came after its container closed\n");
            return;
        }
        self->showResult(unionPayResultAlert(result));
    });
}

void QDPayViewController::redirectToWeiXinPay(const std::string& payData) {
    qdsdk& sdk = context()->sdk;
    sdk.aggregator().hideLogoLabel();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The client's second number is ignored; the code and the text alone choose the alert. Code 2,
    // for example, shows "支付被取消" and leaves the container open.
    sdk.aggregator().pay(payData, sdk.payInfo().urlScheme, *this,
                         [weak](int code, int, const std::string& errorText) {
                             auto self = std::static_pointer_cast<QDPayViewController>(weak.lock());
                             if (!self) {
                                 platformLog("qdsdk: a WeChat-pay result came after its container closed\n");
                                 return;
                             }
                             self->showResult(aggregatorResultAlert(code, errorText));
                         });
}

void QDPayViewController::showResult(const std::optional<PayResultAlert>& result) {
    if (!result) return;
    Alert alert;
    alert.title = kResultTitle;
    alert.message = result->message;
    alert.cancelButton = "确定";
    // A result that does not close gets no onPress, so pressing the button leaves the container as
    // it is. The handler looks the container up again because it may be gone by the time of the
    // press.
    if (result->closes) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        alert.onPress = [weak](int) {
            if (auto self = std::static_pointer_cast<QDPayViewController>(weak.lock())) self->dismissPayVC();
        };
    }
    showAlert(std::move(alert));
}

// ---- the portrait controller of UnionPay on phones

std::shared_ptr<QDForUniPayOrientationViewController> QDForUniPayOrientationViewController::create(
    UnionPayClient& client) {
    return std::shared_ptr<QDForUniPayOrientationViewController>(new QDForUniPayOrientationViewController(client));
}

void QDForUniPayOrientationViewController::viewDidLoad() {
    flag_ = true;
}

void QDForUniPayOrientationViewController::viewDidAppear(bool) {
    // A controller can appear more than once, for instance after something shown over it goes
    // away; once the start is spent, a further appearance posts nothing.
    if (!flag_) return;
    // Not inside the appearance: in a later turn of the main loop.
    std::weak_ptr<ViewController> weak = weak_from_this();
    RunLoop::main().post([weak] {
        if (auto self = std::static_pointer_cast<QDForUniPayOrientationViewController>(weak.lock())) self->toUnionPay();
    });
}

void QDForUniPayOrientationViewController::toUnionPay() {
    if (!flag_) return;
    // Cleared before either branch, so a second posted turn or a direct call cannot start another
    // payment.
    flag_ = false;
    if (!unionTN_) {
        // Nothing to pay: the game gets its window back at once.
        platformLog("qdsdk: no UnionPay transaction number; the game's view comes back\n");
        restoreRoot();
        return;
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    client_.startPay(*unionTN_, kUnionPayMode, *this, [weak](const std::string&) {
        if (auto self = std::static_pointer_cast<QDForUniPayOrientationViewController>(weak.lock())) {
            self->restoreRoot();
        }
    });
}

void QDForUniPayOrientationViewController::restoreRoot() {
    // The window may hold the last reference to this controller. Replacing the root would then
    // destroy it in the middle of this method, so keep holds it until the return.
    std::shared_ptr<ViewController> keep = shared_from_this();
    Window* key = Window::keyWindow();
    // Restores only while this controller is still the root. A repeated call, or a root set by
    // someone else meanwhile, is left alone, and the saved root is not moved out.
    if (!key || key->rootViewController() != this) return;
    key->setRootViewController(std::move(rootViewController));
}

}  // namespace sdk
