// Sections: the real SDK behind the interface; orders; the bridge and its observations.
#include "shell/PelmoraPlatform.h"

#include <map>
#include <variant>

#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "sdk/core/QDResult.h"
#include "sdk/core/ResultNotifications.h"
#include "sdk/core/qdsdk.h"
#include "shell/Config.h"
#include "shell/LUAInterface.h"
#include "shell/ShellSettings.h"
#include "shell/ViewTools.h"

// ---- the real SDK behind the interface

namespace {

// Forwards each call unchanged to the SDK singleton and holds no state of its own, so replacing
// one QdsdkFacade with another loses nothing that was configured through the first: app id, key
// and the rest live in the singleton.
class QdsdkFacade : public SdkFacade {
public:
    void setAppId(const std::string& v) override { sdk().setAppId(v); }
    void setAppKey(const std::string& v) override { sdk().setAppKey(v); }
    void setPackageName(const std::string& v) override { sdk().setPackageName(v); }
    void setExt(const std::string& v) override { sdk().setExt(v); }
    void setIsRelease(bool v) override { sdk().setIsRelease(v); }
    bool isInit() const override { return sdk().isInit(); }
    void initSDK() override { sdk().initSDK(); }
    void loginWithAccount(const std::string& account, const std::string& password) override {
        sdk().loginWithAccount(account, password);
    }
    void login() override { sdk().login(); }
    void logout() override { sdk().logout(); }
    void payWithCpOrderId(const std::string& cpOrderId, const std::string& uid, const std::string& goodsName,
                          const std::string& price, const std::string& gameName,
                          const std::string& scheme) override {
        sdk().payWithCpOrderId(cpOrderId, uid, goodsName, price, gameName, scheme);
    }

private:
    static sdk::qdsdk& sdk() { return sdk::qdsdk::getInstance(); }
};

}  // namespace

std::unique_ptr<SdkFacade> makeQdsdkFacade() {
    return std::make_unique<QdsdkFacade>();
}

// ---- orders

namespace {

// Strips spaces and tabs at both ends and leaves inner ones: " A 1\t" becomes "A 1". A text of
// blanks alone becomes "", which parsePayOrder then refuses as an order id.
std::string trimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// False for an empty text as well. fenOfYuan relies on this to refuse a price with nothing before
// or after its point, such as ".5" or "6.", along with signs and exponents.
bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Whole yuan get "00"; yuan with one or two decimals are turned into fen exactly.
std::optional<std::string> fenOfYuan(const std::string& yuan) {
    if (allDigits(yuan)) return yuan + "00";
    const size_t dot = yuan.find('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string whole = yuan.substr(0, dot), part = yuan.substr(dot + 1);
    if (!allDigits(whole) || !allDigits(part) || part.size() > 2) return std::nullopt;
    // Works on digits instead of floating point, so no rounding can change the amount: "6.5" gives
    // "6" + "5" + "0" = "650", and "12.34" gives "1234".
    std::string fen = whole + part + (part.size() == 1 ? "0" : "");
    const size_t nonZero = fen.find_first_not_of('0');
    // A price below one yuan leaves leading zeros, which are dropped: "0.05" gives "005" and then
    // "5". When nothing but zeros is left, a single "0" stays so the text is not empty.
    return nonZero == std::string::npos ? "0" : fen.substr(nonZero);
}

}  // namespace

std::optional<PayOrder> parsePayOrder(const std::string& order) {
    std::vector<std::string> fields;
    size_t from = 0;
    // Splits at each comma and keeps empty fields, so "A1,,,,6" has five fields and passes the
    // count below with the price still at index 4. The text after the last comma is a field too,
    // even when empty.
    while (true) {
        const size_t comma = order.find(',', from);
        fields.push_back(order.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    // Fields after the fifth are ignored; the second to fourth are never read.
    if (fields.size() < 5) return std::nullopt;
    PayOrder out;
    out.orderId = trimBlanks(fields[0]);
    std::optional<std::string> fen = fenOfYuan(trimBlanks(fields[4]));
    if (out.orderId.empty() || !fen) return std::nullopt;
    out.priceFen = *fen;
    return out;
}

// ---- the bridge and its observations

PelmoraPlatform& PelmoraPlatform::sharePlatform() {
    static PelmoraPlatform* instance = new PelmoraPlatform();  // never destroyed, as on the phone
    return *instance;
}

PelmoraPlatform::PelmoraPlatform() : facade_(makeQdsdkFacade()) {}

PelmoraPlatform::~PelmoraPlatform() {
    // The handlers registered in observe() capture this as a raw pointer, so they must be gone
    // before the object is.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void PelmoraPlatform::setFacade(std::unique_ptr<SdkFacade> facade) {
    // The registration goes before the facade, so a result of the replaced SDK cannot drive a
    // login on the new one. The next initSDK() starts listening again.
    observe(Waiting::kNothing);
    facade_ = facade ? std::move(facade) : makeQdsdkFacade();
}

// The bridge is a small state machine: it listens to one notification at a time and waiting_ names
// it. The normal path is init result, login results, logout results, then login results again.
// Removing the old registration first means a repeated call never registers a handler twice, and
// results that do not fit the current state are not seen.
void PelmoraPlatform::observe(Waiting what) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this);
    waiting_ = what;
    switch (what) {
        case Waiting::kNothing:
            break;
        case Waiting::kInitResult:
            center.addObserver(this, sdk::kInitResultNotification, nullptr,
                               [this](const Notification& n) { onSdkInitFin(n); });
            break;
        case Waiting::kLoginResults:
            center.addObserver(this, sdk::kLoginResultNotification, nullptr,
                               [this](const Notification& n) { onLoginFin(n); });
            break;
        case Waiting::kLogoutResults:
            center.addObserver(this, sdk::kLogoutResultNotification, nullptr,
                               [this](const Notification& n) { onLogout(n); });
            break;
    }
}

void PelmoraPlatform::initSDK() {
    // Listening starts before the SDK is asked to initialise, so a result posted during the call
    // itself is not missed.
    observe(Waiting::kInitResult);
    Config& config = Config::getConfigInstance();
    facade_->setAppId(config.getQDSDKAPPID());
    facade_->setAppKey(config.getQDSDKAPPKEY());
    facade_->setPackageName(Bundle::main().identifier());
    facade_->setExt(config.getQDSDKAPPEXT());
    facade_->setIsRelease(true);
    if (!facade_->isInit()) {
        facade_->initSDK();
        return;
    }
    // No init result follows for an SDK already initialised: go on as after a successful one, so
    // that the scripts' second start still logs in and its result still reaches them.
    observe(Waiting::kLoginResults);
    loginWithOldAccount();
}

void PelmoraPlatform::login() {
    facade_->login();
}

void PelmoraPlatform::logout() {
    facade_->logout();
}

void PelmoraPlatform::loginWithOldAccount() {
    facade_->loginWithAccount(oldUIAccount_, oldUIPassword_);
}

void PelmoraPlatform::onSdkInitFin(const Notification& notification) {
    const sdk::QDResult* result = sdk::resultOfNotification(notification);
    // A notification without a result changes nothing: the bridge goes on waiting for the init
    // result.
    if (!result) return;
    // The switch comes before the login for the same reason as in initSDK(). It also happens after
    // a failed initialisation, so a login made later through login() is still followed.
    observe(Waiting::kLoginResults);
    if (result->isSuccess) {
        loginWithOldAccount();
    } else {
        ViewTools::showSimpleAlert("", result->msg.value_or(""));
    }
}

void PelmoraPlatform::onLoginFin(const Notification& notification) {
    const sdk::QDResult* result = sdk::resultOfNotification(notification);
    if (!result || !result->isSuccess) return;  // the SDK's panel shows failures; keep listening
    // From here further login results are ignored until a logout succeeds, so one login reaches
    // the scripts once.
    observe(Waiting::kLogoutResults);
    std::optional<std::string> sid;
    if (const auto* data = std::get_if<std::map<std::string, std::string>>(&result->data)) {
        // The scripts get the session id with a fixed tail: "abc" becomes "abc,,,2". Without a
        // "sid" in the data, or with data of another type, sid stays absent and the command is
        // still sent.
        if (auto it = data->find("sid"); it != data->end()) sid = it->second + ",,,2";
    }
    LUAInterface::callCommand(103, {{"srcType", "5"}, {"uid", ""}, {"sid", sid}});
}

void PelmoraPlatform::onLogout(const Notification& notification) {
    const sdk::QDResult* result = sdk::resultOfNotification(notification);
    if (!result || !result->isSuccess) return;
    observe(Waiting::kLoginResults);
    // Empty credentials are passed here, not the stored old account, so a logout does not lead
    // straight back into that account.
    facade_->loginWithAccount("", "");
}

void PelmoraPlatform::pay(const std::string& order) {
    const std::optional<PayOrder> parsed = parsePayOrder(order);
    if (!parsed) {
        systemLog("pay: the order is not \"id,_,_,_,price\" with a price in yuan; nothing is paid");
        return;
    }
    facade_->payWithCpOrderId(parsed->orderId, userId_, kGoodsName, parsed->priceFen, kGameName,
                              shippedShellSettings().urlScheme);
}
