#pragma once
// The SDK facade: configuration by the host, initialisation against the account server, the login
// and payment containers, logout, and payment-client events. It owns the session, the current order
// and the services it talks through. Results reach the host only as notifications (QDResult.h).
// Main thread only: every operation, and every completion of its transport.
//
// Initialisation: a run makes at most three tries (account base, fallback base, account base, with
// the odd and even time-outs of the settings). A reply ends the run with a result; three transfer
// errors end it with a failed result that carries the network message. A failed run may be started
// again by initSDK or login; a successful one never.

#include <memory>
#include <optional>
#include <string>

#include "sdk/core/DefaultsStore.h"
#include "sdk/core/HttpTransport.h"
#include "sdk/core/PaymentClients.h"
#include "sdk/core/QDLoginInfo.h"
#include "sdk/core/QDResult.h"
#include "sdk/core/SdkDevice.h"
#include "sdk/core/SdkHost.h"
#include "sdk/core/SdkSettings.h"

namespace sdk {

struct SignedBody;

// What the facade talks through. Missing parts take defaults: the standard user defaults, the
// platform's HTTP client with completions on the main run loop, a silent host, the Linux device,
// payment clients that report themselves unavailable.
struct SdkServices {
    std::unique_ptr<DefaultsStore> store;
    std::unique_ptr<HttpTransport> transport;
    std::unique_ptr<SdkHost> host;
    std::unique_ptr<SdkDevice> device;
    std::unique_ptr<AlipayClient> alipay;
    std::unique_ptr<AggregatorClient> aggregator;
    std::unique_ptr<UnionPayClient> unionPay;
};

inline constexpr const char* kSdkVersion = "2.2.7";
inline constexpr const char* kInitStatusOk = "QDCSH_000";
inline constexpr const char* kNetworkAlertMessage = "网络连接不可用,请稍后重试";

class qdsdk {
public:
    explicit qdsdk(SdkServices services = {}, SdkSettings settings = {});
    ~qdsdk();
    qdsdk(const qdsdk&) = delete;
    qdsdk& operator=(const qdsdk&) = delete;

    // The process-wide facade, made on first use.
    static qdsdk& getInstance();

    // Replaces the services (missing parts take defaults) and the settings; the shell does this once
    // before initSDK.
    void installServices(SdkServices services);
    void setSettings(SdkSettings settings);
    const SdkSettings& settings() const { return settings_; }

    // Configuration by the host.
    void setAppId(std::string value) { appId_ = std::move(value); }
    void setAppKey(std::string value) { appKey_ = std::move(value); }
    void setExt(std::string value) { ext_ = std::move(value); }
    void setPackageName(std::string value) { packageName_ = std::move(value); }
    void setIsRelease(bool value) { isRelease_ = value; }
    const std::string& appId() const { return appId_; }
    const std::string& appKey() const { return appKey_; }
    const std::string& ext() const { return ext_; }
    const std::string& packageName() const { return packageName_; }
    bool isRelease() const { return isRelease_; }

    bool isInit() const { return isInit_; }
    bool isIniting() const { return isIniting_; }
    int initNum() const { return initNum_; }
    bool isDisplay() const { return isDisplay_; }
    void setIsDisplay(bool value) { isDisplay_ = value; }

    void initSDK();
    void login();
    // Keeps the two texts in the session when both are not blank and no last-login record exists.
    void loginWithAccount(const std::string& account, const std::string& password);
    void logout();
    void payWithCpOrderId(std::string cpOrderId, std::string uid, std::string goodsName, std::string price,
                          std::string gameName, std::string scheme);
    // Hands a URL that opened the application to the Alipay client when its host is "safepay" (a
    // payment result) or "platformapi" (an authorisation result); ignores any other.
    void parseAlipayResult(const std::string& url);
    void weiXinPayWillEnterForeground();

    std::optional<std::string> sid() const { return session_.sid; }
    static const char* version() { return kSdkVersion; }

    // The initialisation body (compact JSON).
    SignedBody createDataWithPackage(const std::string& packageName);

    QDLoginInfo& loginInfo() { return session_; }
    QDPayInfo& payInfo() { return payInfo_; }
    DefaultsStore& store() { return *services_.store; }
    HttpTransport& transport() { return *services_.transport; }
    SdkHost& host() { return *services_.host; }
    SdkDevice& device() { return *services_.device; }
    AlipayClient& alipay() { return *services_.alipay; }
    AggregatorClient& aggregator() { return *services_.aggregator; }
    UnionPayClient& unionPay() { return *services_.unionPay; }

private:
    void sendInitRequest();
    void onInitReply(const std::string& base, const HttpResult& result);
    void endInitRun();

    SdkServices services_;
    SdkSettings settings_;
    QDLoginInfo session_;
    QDPayInfo payInfo_;

    std::string appId_;
    std::string appKey_;
    std::string packageName_;
    std::string ext_;
    bool isRelease_ = false;
    bool isInit_ = false;
    bool isIniting_ = false;
    int initNum_ = 0;
    int runTry_ = 0;  // tries of the current initialisation run
    bool isDisplay_ = false;
    // Completions of requests still in flight hold this; they do nothing once the facade is gone.
    std::shared_ptr<qdsdk*> alive_;
};

}  // namespace sdk
