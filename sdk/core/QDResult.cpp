/*
 * Packs an outcome into a QDResult and hands it to the facade's host under a notification name.
 */
#include "sdk/core/QDResult.h"

#include "sdk/core/qdsdk.h"

namespace sdk {

void QDSendMsgToGame::sendMsgToGameWithStatus(qdsdk& sdk, bool isSuccess, std::optional<std::string> msg,
                                              std::variant<std::string, std::map<std::string, std::string>> data,
                                              const std::string& name) {
    QDResult result;
    result.isSuccess = isSuccess;
    result.msg = std::move(msg);
    result.data = std::move(data);
    // The result is a local passed by reference, so it ends when this function returns.
    sdk.host().postNotification(name, result);
}

}  // namespace sdk
