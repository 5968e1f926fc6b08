/*
 * Carries the SDK through initialisation, login, payment and logout, asking the host to present
 * containers and reporting initialisation and logout as notifications. Initialisation is a chain:
 * each request hands its result to a handler that sends the next try, ends the run or marks the
 * facade ready. Two flags gate that chain, so overlapping calls do not start a second run. The
 * session and the current order are stored here and read by others through the accessors.
 */
#include "sdk/core/qdsdk.h"

#include "engine_util/PlatformServices.h"
#include "platform/RunLoop.h"
#include "sdk/core/PlatformHttpTransport.h"
#include "sdk/core/QDConstant.h"
#include "sdk/core/QDCreateRequestData.h"
#include "sdk/core/QDHttpTool.h"
#include "sdk/core/QDReply.h"
#include "sdk/core/QDStringTool.h"
#include "sdk/core/QDUserDefaultsTool.h"
#include "sdk/core/UserDefaultsStore.h"

namespace sdk {

namespace {

constexpr const char* kInitOverlayLabel = "正在初始化";
constexpr const char* kLogoutMessage = "注销成功";
constexpr int kInitTriesPerRun = 3;

// The host part of a URL ("scheme://user@host:port/path"), or "" when it has none.
std::string urlHost(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return "";
    const size_t start = scheme + 3;
    const size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    // A bracketed host contains colons itself, so it is cut at the bracket and not at the first
    // colon: [::1]:80 yields ::1.
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        return close == std::string::npos ? "" : authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

}  // namespace

qdsdk::qdsdk(SdkServices services, SdkSettings settings)
    : settings_(std::move(settings)), alive_(std::make_shared<qdsdk*>(this)) {
    installServices(std::move(services));
}

qdsdk::~qdsdk() = default;

qdsdk& qdsdk::getInstance() {
    // Kept for the life of the process: completions and the host may still reach it at exit.
    static qdsdk* instance = new qdsdk();
    return *instance;
}

void qdsdk::installServices(SdkServices services) {
    // Gaps are filled before the move into services_, so the accessors can dereference their
    // pointers without a null check.
    if (!services.store) services.store = std::make_unique<UserDefaultsStore>();
    if (!services.transport) services.transport = std::make_unique<PlatformHttpTransport>(RunLoop::main());
    if (!services.host) services.host = std::make_unique<SilentSdkHost>();
    if (!services.device) services.device = std::make_unique<SystemDevice>();
    if (!services.alipay) services.alipay = std::make_unique<AlipayClient>();
    if (!services.aggregator) services.aggregator = std::make_unique<AggregatorClient>();
    if (!services.unionPay) services.unionPay = std::make_unique<UnionPayClient>();
    services_ = std::move(services);
}

void qdsdk::setSettings(SdkSettings settings) {
    settings_ = std::move(settings);
}

void qdsdk::initSDK() {
    if (isIniting_ || isInit_) return;
    isIniting_ = true;
    // The device's identifier replaces a name given earlier through setPackageName, and every try
    // of the run sends it.
    packageName_ = device().bundleIdentifier();
    host().showInitOverlay(kInitOverlayLabel);
    runTry_ = 0;
    sendInitRequest();
}

void qdsdk::sendInitRequest() {
    // initNum_ counts over all runs while runTry_ restarts with each. After a run of three failed
    // transfers, the next run's first try has initNum_ 4 but runTry_ 1, so it still counts as odd
    // and goes to the base auth URL.
    ++initNum_;
    ++runTry_;
    const bool odd = runTry_ % 2 == 1;
    const std::string base = odd ? QDConstant::getBaseAuthUrl(*this) : QDConstant::getInitFallbackUrl(*this);
    const SignedBody body = createDataWithPackage(packageName_);
    HttpRequest request = QDHttpTool::makeRequest(base + path::kInit, body.body,
                                                  odd ? settings_.initOddTimeout : settings_.initEvenTimeout);
    std::weak_ptr<qdsdk*> alive = alive_;
    // base travels with the request so that the handler can store the URL that really answered.
    transport().send(std::move(request), [alive, base](const HttpResult& result) {
        if (auto self = alive.lock()) (*self)->onInitReply(base, result);
    });
}

// Only a failed transfer is tried again; a reply with another status, or with none, ends the run
// at once. On failure endInitRun comes before the notification, so a listener that answers it by
// calling initSDK gets past the guard there.
void qdsdk::onInitReply(const std::string& base, const HttpResult& result) {
    if (result.transferFailed) {
        platformLog("qdsdk: initialisation try %d to %s failed: %s\n", runTry_, base.c_str(), result.error.c_str());
        if (runTry_ < kInitTriesPerRun) {
            sendInitRequest();
            return;
        }
        endInitRun();
        QDSendMsgToGame::sendMsgToGameWithStatus(*this, false, std::string(kNetworkAlertMessage), std::string(),
                                                 kInitResultNotification);
        return;
    }
    const QDReply reply = QDReply::parse(result.data);
    const bool ok = reply.statusIs(kInitStatusOk);
    if (ok) {
        // Either base can end up here: if try 1 fails in transfer and try 2 is accepted, authUrl
        // becomes the fallback URL.
        session_.authUrl = base;
        session_.showSMZ = reply.text("showSMZ");
        session_.forceRegistRN = reply.text("forceRegistRN");
        isInit_ = true;
        host().hideInitOverlay();
    } else {
        platformLog("qdsdk: initialisation refused (HTTP %d, status %s)\n", result.statusCode,
                    reply.status() ? reply.status()->c_str() : "none");
        endInitRun();
    }
    QDSendMsgToGame::sendMsgToGameWithStatus(*this, ok, reply.msg(), std::string(), kInitResultNotification);
}

void qdsdk::endInitRun() {
    // A failed run leaves the facade ready for another one.
    isIniting_ = false;
    host().hideInitOverlay();
}

void qdsdk::login() {
    // The container is presented without waiting for the initialisation reply, so login panels can
    // be on screen while isInit_ is still false.
    if (!isInit_ && !isIniting_) initSDK();
    isDisplay_ = true;
    host().presentLoginContainer();
}

void qdsdk::loginWithAccount(const std::string& account, const std::string& password) {
    if (!QDStringTool::isBlankString(account) && !QDStringTool::isBlankString(password) &&
        !QDUserDefaultsTool(*this).lastLoginInfo()) {
        session_.account = account;
        session_.password = password;
    }
    // Login goes ahead whether or not the texts were kept.
    login();
}

void qdsdk::logout() {
    // Only the sid is cleared here; isInit_ stays set, so the next login starts no new
    // initialisation.
    session_.clearSid();
    QDSendMsgToGame::sendMsgToGameWithStatus(*this, true, std::string(kLogoutMessage), std::string(),
                                             kLogoutResultNotification);
}

void qdsdk::payWithCpOrderId(std::string cpOrderId, std::string uid, std::string goodsName, std::string price,
                             std::string gameName, std::string scheme) {
    isDisplay_ = true;
    // Stored before the host is asked to present, so the order is in place for whatever reads
    // payInfo. A later call overwrites it.
    payInfo_ = QDPayInfo{std::move(cpOrderId), std::move(uid),      std::move(goodsName),
                         std::move(price),     std::move(gameName), std::move(scheme)};
    host().presentPayContainer();
}

void qdsdk::parseAlipayResult(const std::string& url) {
    const std::string host = urlHost(url);
    if (host == "safepay") {
        services_.alipay->processPaymentResult(url);
    } else if (host == "platformapi") {
        services_.alipay->processAuthResult(url);
    }
}

void qdsdk::weiXinPayWillEnterForeground() {
    services_.aggregator->willEnterForeground();
}

}  // namespace sdk
