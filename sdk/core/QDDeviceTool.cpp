/*
 * Reads device facts through the facade. The identifier is kept in the session after the first
 * read, while the address is looked up afresh on each call.
 */
#include "sdk/core/QDDeviceTool.h"

#include "sdk/core/QDStringTool.h"
#include "sdk/core/qdsdk.h"

namespace sdk {

std::string QDDeviceTool::IDFA(qdsdk& sdk) {
    // A reference into the session, so the assignment below fills the cache.
    auto& idfa = sdk.loginInfo().idfa;
    if (!QDStringTool::isBlankString(idfa)) return *idfa;
    idfa = sdk.device().systemVersion() > 6.0 ? sdk.device().advertisingIdentifier() : std::string();
    return *idfa;
}

std::string QDDeviceTool::IP(qdsdk& sdk) {
    auto list = sdk.device().ipv4Interfaces();
    if (!list) return "";
    std::string address;
    for (const auto& entry : *list) {
        if (entry.name == sdk.settings().ipInterfaceName) address = entry.address;
    }
    return address;
}

}  // namespace sdk
