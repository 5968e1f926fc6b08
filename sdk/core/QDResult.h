#pragma once
// The result that the SDK posts to the host, the notification names, and the operation that posts.
// Main thread only.

#include <map>
#include <optional>
#include <string>
#include <variant>

namespace sdk {

class qdsdk;

inline constexpr const char* kInitResultNotification = "qdsdk_init_result_notification";
inline constexpr const char* kLoginResultNotification = "qdsdk_login_result_notification";
inline constexpr const char* kLogoutResultNotification = "qdsdk_logout_result_notification";

struct QDResult {
    bool isSuccess = false;
    std::optional<std::string> msg;  // nothing when the reply had none
    // A dictionary for logins ("sid"), an empty text otherwise.
    std::variant<std::string, std::map<std::string, std::string>> data = std::string();
};

class QDSendMsgToGame {
public:
    // Makes a result of the three values and posts it under name through the facade's host.
    static void sendMsgToGameWithStatus(qdsdk& sdk, bool isSuccess, std::optional<std::string> msg,
                                        std::variant<std::string, std::map<std::string, std::string>> data,
                                        const std::string& name);
};

}  // namespace sdk
