#pragma once
// What the SDK's panels ask of the container they live in, the panel conventions: the spinner and
// the 1-second toast on a panel, the network alert and other alerts, one panel replacing another,
// a panel leaving, the closing of the login and payment containers, and the payment clients that
// the payment container starts. The view layer's host
// (ViewPanelHost) carries them out; tests record them. Main thread only.

#include <functional>
#include <memory>
#include <string>

namespace sdk {

class QDPanel;

inline constexpr double kToastSeconds = 1.0;

class PanelHost {
public:
    virtual ~PanelHost() = default;
    // The progress overlay in its spinner mode with the label, covering the panel and taking its
    // touches, until hideSpinner.
    virtual void showSpinner(QDPanel& panel, const std::string& label) = 0;
    virtual void hideSpinner(QDPanel& panel) = 0;
    // The overlay in its text-only mode with the text, hiding itself after kToastSeconds.
    virtual void showToast(QDPanel& panel, const std::string& text) = 0;
    // A system alert with an empty title, the message "网络连接不可用,请稍后重试" and the button "确定";
    // dismissing it does nothing.
    virtual void showNetworkAlert(QDPanel& panel) = 0;
    // A system alert with one button; onDismiss (may be empty) runs when it is pressed.
    virtual void showAlert(QDPanel& panel, const std::string& title, const std::string& message,
                           const std::string& button, std::function<void()> onDismiss) = 0;
    // Switches from current to next at once in the same container; current leaves when the switch
    // has finished. next is held by the container from then on.
    virtual void replacePanel(QDPanel& current, std::shared_ptr<QDPanel> next) = 0;
    // Takes the panel out of its container.
    virtual void removePanel(QDPanel& panel) = 0;
    virtual void closeLoginContainer() = 0;
    virtual void closePayContainer() = 0;
    // The payment container starts these clients itself, presenting them and taking their results:
    // the UnionPay client with a transaction number (tablets), the aggregator's WeChat-pay client
    // with pay data. Outside a payment container they start nothing (one log line).
    virtual void redirectToUnionPay(QDPanel& panel, const std::string& unionTN) = 0;
    virtual void redirectToWeiXinPay(QDPanel& panel, const std::string& payData) = 0;
};

}  // namespace sdk
