// The bridge between the game and the account and payment SDK: the only place where the game side
// talks to it. The scripts drive it through native views (start with the old in-game account, log
// out, pay, set the payer's user id). It configures the SDK from the channel configuration, starts its
// initialisation, and follows its three result notifications: a successful initialisation starts a
// login, a successful login reaches the scripts as native command 103, a successful logout starts a
// new login.
//
// Main thread only. The SDK is reached through SdkFacade, so tests put a fake in its place.
#pragma once

#include <memory>
#include <optional>
#include <string>

struct Notification;

// The SDK operations the bridge uses.
class SdkFacade {
public:
    virtual ~SdkFacade() = default;
    virtual void setAppId(const std::string& value) = 0;
    virtual void setAppKey(const std::string& value) = 0;
    virtual void setPackageName(const std::string& value) = 0;
    virtual void setExt(const std::string& value) = 0;
    virtual void setIsRelease(bool value) = 0;
    virtual bool isInit() const = 0;
    virtual void initSDK() = 0;
    virtual void loginWithAccount(const std::string& account, const std::string& password) = 0;
    virtual void login() = 0;
    virtual void logout() = 0;
    virtual void payWithCpOrderId(const std::string& cpOrderId, const std::string& uid,
                                  const std::string& goodsName, const std::string& price,
                                  const std::string& gameName, const std::string& scheme) = 0;
};

// The process's SDK facade behind the interface.
std::unique_ptr<SdkFacade> makeQdsdkFacade();

// An order of the scripts: "id,_,_,_,price" with the price in whole yuan (or yuan with at most two
// decimals). The id is trimmed of blanks; the price becomes fen. Absent for fewer than five fields,
// an empty id, or a price that is not such a number.
struct PayOrder {
    std::string orderId;
    std::string priceFen;
};
std::optional<PayOrder> parsePayOrder(const std::string& order);

class PelmoraPlatform {
public:
    // Goods and game names of every payment.
    static constexpr const char* kGoodsName = "行者金币";
    static constexpr const char* kGameName = "雾港行者";

    // The one bridge, made on first use over the real SDK.
    static PelmoraPlatform& sharePlatform();
    ~PelmoraPlatform();
    PelmoraPlatform(const PelmoraPlatform&) = delete;
    PelmoraPlatform& operator=(const PelmoraPlatform&) = delete;

    // Replaces the SDK (tests); null puts the real one back. Observations are dropped.
    void setFacade(std::unique_ptr<SdkFacade> facade);

    // Configures the SDK and starts its initialisation; then a login with the old account. When the
    // SDK is already initialised, the login starts at once.
    void initSDK();
    void login();
    void logout();
    // Pays the order (see parsePayOrder); a malformed order pays nothing (one log line).
    void pay(const std::string& order);

    const std::string& userId() const { return userId_; }
    void setUserId(std::string value) { userId_ = std::move(value); }
    const std::string& oldUIAccount() const { return oldUIAccount_; }
    void setOldUIAccount(std::string value) { oldUIAccount_ = std::move(value); }
    const std::string& oldUIPassword() const { return oldUIPassword_; }
    void setOldUIPassword(std::string value) { oldUIPassword_ = std::move(value); }

    // Which SDK notification the bridge waits for.
    enum class Waiting { kNothing, kInitResult, kLoginResults, kLogoutResults };
    Waiting waiting() const { return waiting_; }

private:
    PelmoraPlatform();
    void observe(Waiting what);
    void onSdkInitFin(const Notification& notification);
    void onLoginFin(const Notification& notification);
    void onLogout(const Notification& notification);
    void loginWithOldAccount();

    std::unique_ptr<SdkFacade> facade_;
    std::string userId_;
    std::string oldUIAccount_;
    std::string oldUIPassword_;
    Waiting waiting_ = Waiting::kNothing;
};
