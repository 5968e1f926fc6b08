#pragma once
// The SDK's session in memory and the order being paid. Both live as long as the facade (the
// process, for the shared one); nothing of them is stored. Main thread only.

#include <cstdint>
#include <optional>
#include <string>

namespace sdk {

struct QDLoginInfo {
    std::optional<std::string> sid;
    // Handed over by loginWithAccount when no last-login record exists.
    std::optional<std::string> account;
    std::optional<std::string> password;
    int64_t errorCount = 0;  // wrong passwords since the last success or picture code
    std::optional<std::string> imei;
    std::optional<std::string> idfa;
    std::optional<std::string> authUrl;  // the account base that answered the initialisation
    std::optional<std::string> showSMZ;
    std::optional<std::string> forceRegistRN;

    void updateSid(std::optional<std::string> value) { sid = std::move(value); }
    void clearSid() { sid.reset(); }
};

struct QDPayInfo {
    std::string cpOrderId;
    std::string uid;
    std::string goodsName;
    std::string price;  // in fen, decimal text
    std::string gameName;
    std::string urlScheme;
};

}  // namespace sdk
