#pragma once
// The payment clients of the three signed channels: Alipay, UnionPay, and WeChat pay through a
// payment aggregator. They lie outside the SDK; these are the calls it makes and the results it
// relies on. Linux has none of them, so the defaults report themselves unavailable: each payment
// ends, in a later turn of the main run loop, with the failure result of its client (one log line),
// and the player sees the failure that the result tables give. Tests install scriptable fakes.
// Main thread only; results are delivered on the main thread, once per payment.

#include <functional>
#include <map>
#include <string>

class ViewController;

namespace sdk {

class AlipayClient {
public:
    // The result dictionary of a payment; its "resultStatus" is a text code ("9000" paid, "8000"
    // being processed, "4000" failed, "6001" cancelled, "6002" network error).
    using Result = std::map<std::string, std::string>;
    using Completion = std::function<void(const Result&)>;

    virtual ~AlipayClient() = default;
    // Pays the signed order text; the client returns to the application through scheme.
    virtual void payOrder(const std::string& orderText, const std::string& scheme, Completion completion);
    // A URL that came back from the client after a payment.
    virtual void processPaymentResult(const std::string& url);
    // A URL that came back after an authorisation.
    virtual void processAuthResult(const std::string& url);
};

class UnionPayClient {
public:
    // "success", "fail" or "cancel".
    using Completion = std::function<void(const std::string& result)>;

    virtual ~UnionPayClient() = default;
    // Pays the transaction number in mode ("00": the production servers). The client shows its own
    // screens over presenter's view and takes them away before it reports.
    virtual void startPay(const std::string& transactionNumber, const std::string& mode, ViewController& presenter,
                          Completion completion);
};

class AggregatorClient {
public:
    // Result code (0 failed, 1 paid, 2 cancelled, 3 failed), the client's error code and error text.
    using Completion = std::function<void(int code, int errorCode, const std::string& errorText)>;

    virtual ~AggregatorClient() = default;
    // Hides the aggregator's logo label on its screens; set before every payment.
    virtual void hideLogoLabel();
    // Pays the signed pay data; the client returns to the application through scheme, and shows
    // its screens over presenter's view as the UnionPay client does.
    virtual void pay(const std::string& payData, const std::string& scheme, ViewController& presenter,
                     Completion completion);
    // The application is returning to the foreground.
    virtual void willEnterForeground();
};

// What the unavailable clients report.
inline constexpr const char* kAlipayUnavailableStatus = "4000";
inline constexpr const char* kUnionPayUnavailableResult = "fail";
inline constexpr int kAggregatorUnavailableCode = 0;
inline constexpr const char* kAggregatorUnavailableText = "本机没有微信支付客户端";

}  // namespace sdk
