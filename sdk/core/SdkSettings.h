#pragma once
// Settings of the SDK that do not belong in the code: the server bases, the key text of the stored-
// password cipher and the network interface whose address is sent. The shell reads them from the
// shipped settings file (sdk/qdsdk-settings.json) and hands them to the facade before initSDK.

#include <optional>
#include <string>

namespace sdk {

struct SdkSettings {
    // Bases are "scheme://host:port" without a trailing slash; the scheme is http or https.
    std::string releaseAccountBase;
    std::string releasePayBase;
    std::string testAccountBase;
    std::string testPayBase;
    // Second base of the initialisation request, in both modes.
    std::string fallbackBase;
    // Key text of the stored-password cipher (its first 8 bytes are the DES key). Empty: passwords
    // are stored as empty texts and cannot be read back.
    std::string passwordKeyText;
    // Interface whose IPv4 address goes into requests as "ip".
    std::string ipInterfaceName = "en0";
    // The customer-service number shown on the password-recovery panels.
    std::string customerServicePhone;
    // Time-outs in seconds: the initialisation tries (odd, even) and every other request.
    double initOddTimeout = 6.0;
    double initEvenTimeout = 8.0;
    double requestTimeout = 8.0;
};

// Reads settings from JSON text with the members "releaseAccountBase", "releasePayBase",
// "testAccountBase", "testPayBase", "fallbackBase", "passwordKeyText", "ipInterfaceName" and
// "customerServicePhone" (texts)
// and "initOddTimeout", "initEvenTimeout", "requestTimeout" (seconds). Absent members keep their
// defaults. Nothing (and one log line) when the text is not a JSON object, a member has the wrong
// type, a base lacks an http or https scheme, or a time-out is not positive.
std::optional<SdkSettings> parseSdkSettings(const std::string& jsonText);
// The same from a file.
std::optional<SdkSettings> readSdkSettingsFile(const std::string& path);

}  // namespace sdk
