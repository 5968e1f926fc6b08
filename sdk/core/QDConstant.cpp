/*
 * Picks a server base from the settings by the release switch and appends the path unchanged.
 * Login URLs prefer the base held in the session; payment URLs go by the switch alone.
 */
#include "sdk/core/QDConstant.h"

#include "sdk/core/QDStringTool.h"
#include "sdk/core/qdsdk.h"

namespace sdk {

std::string QDConstant::getBaseAuthUrl(const qdsdk& sdk) {
    return sdk.isRelease() ? sdk.settings().releaseAccountBase : sdk.settings().testAccountBase;
}

std::string QDConstant::getBasePayUrl(const qdsdk& sdk) {
    return sdk.isRelease() ? sdk.settings().releasePayBase : sdk.settings().testPayBase;
}

std::string QDConstant::getInitFallbackUrl(const qdsdk& sdk) {
    return sdk.settings().fallbackBase;
}

std::string QDConstant::loginAppendURL(qdsdk& sdk, const std::string& path) {
    const auto& authUrl = sdk.loginInfo().authUrl;
    // Guards the dereference: an unset authUrl has to count as blank here.
    if (!QDStringTool::isBlankString(authUrl)) return *authUrl + path;
    return getBaseAuthUrl(sdk) + path;
}

std::string QDConstant::payAppendURL(const qdsdk& sdk, const std::string& path) {
    return getBasePayUrl(sdk) + path;
}

}  // namespace sdk
