#pragma once
// The payment container and the portrait controller of UnionPay on phones.
//
// QDPayViewController opens with the channel panel (on white) and starts two payment clients
// itself, as their presenter: the aggregator's WeChat-pay client with the pay data that the server
// signed, and on tablets the UnionPay client with the transaction number. It shows their results in
// alerts titled "提示"; the results that end the payment close the container once their alert is
// dismissed, the others leave the channel panel for another choice:
//
//   aggregator code   message                 closes      UnionPay result   message      closes
//   0                 "支付失败:<error text>"  yes         "success"         "支付成功"    yes
//   1                 "支付成功"               yes         "fail"            "支付失败"    yes
//   2                 "支付被取消"             no          "cancel"          no alert     no
//   3                 "支付失败:<error text>"  no          any other         ""           yes
//   any other         ""                      no
//
// QDForUniPayOrientationViewController stands in for the window's root view controller, in
// portrait, while the UnionPay client pays on a phone; it starts the client once it is on screen
// and puts the saved root back on any result, showing nothing. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "sdk/panels/PanelContainer.h"

namespace sdk {

class UnionPayClient;

// The alert for a result: its message, and whether dismissing it closes the container; nothing
// when no alert is shown.
struct PayResultAlert {
    std::string message;
    bool closes = false;
    bool operator==(const PayResultAlert&) const = default;
};
std::optional<PayResultAlert> aggregatorResultAlert(int code, const std::string& errorText);
std::optional<PayResultAlert> unionPayResultAlert(const std::string& result);

class QDPayViewController : public PanelContainer {
public:
    QDPayViewController(qdsdk& sdk, std::shared_ptr<SdkResources> resources, PanelMetrics metrics,
                        PanelFactory factory);
    static std::shared_ptr<QDPayViewController> create(qdsdk& sdk, std::shared_ptr<SdkResources> resources,
                                                       PanelMetrics metrics,
                                                       PanelFactory factory = PanelFactory::standard());

    void presentIn(Window& window) override;
    // Starts the UnionPay client with the transaction number, mode "00", the container presenting.
    void redirectToUnionPay(const std::string& unionTN);
    // Hides the aggregator's logo label, then starts its payment with the pay data and the order's
    // URL scheme, the container presenting.
    void redirectToWeiXinPay(const std::string& payData);
    // Clears the facade's isDisplay and takes the container off the screen.
    void dismissPayVC() { dismiss(); }

private:
    void showResult(const std::optional<PayResultAlert>& alert);
};

class QDForUniPayOrientationViewController : public ViewController {
public:
    static std::shared_ptr<QDForUniPayOrientationViewController> create(UnionPayClient& client);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // Portrait only.
    int supportedInterfaceOrientations() const override { return kPortraitMask; }

    // Keeps the transaction number for the start.
    void redirectToUnionPay(const std::string& unionTN) { unionTN_ = unionTN; }
    // Starts the client when a transaction number is there, else puts the root back at once; the
    // client is started once at most.
    void toUnionPay();

    bool flag() const { return flag_; }
    const std::optional<std::string>& unionTN() const { return unionTN_; }
    // The root view controller that this one replaced, put back after the payment.
    std::shared_ptr<ViewController> rootViewController;

    static constexpr int kPortraitMask = 2;

private:
    explicit QDForUniPayOrientationViewController(UnionPayClient& client) : client_(client) {}
    // Hands the window back to the saved root.
    void restoreRoot();

    UnionPayClient& client_;
    bool flag_ = false;
    std::optional<std::string> unionTN_;
};

}  // namespace sdk
