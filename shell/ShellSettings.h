#pragma once

// Settings of the shell that do not belong in the code: the server hosts and addresses. They ship in
// the bundle's "shell-settings.json" (source: shell/shell-settings.json). Values; any thread.

#include <optional>
#include <string>

struct ShellSettings {
    std::string updateHost;             // update server host, when config.json names none
    std::string loginAddress;           // login server address, when config.json names none
    std::string pushHost;               // push-token server host, when config.json names none
    std::string fallbackUpdateAddress;  // numeric IPv4 address of the fallback update server
    std::string paymentBase;            // "http://host:port" of the payment server, no trailing "/"
    std::string cdnHost;                // host of the patch CDN, replaced by the fallback address in retries
    std::string collectorHost;          // host of the feedback collector of download failures
    std::string locationHost;           // host of the address-location lookup service
    std::string publicAddressHost;      // host of the public-address service
    std::string crashReportUrl;         // http(s) URL that crash reports are posted to
    std::string urlScheme;              // the application's URL scheme, for payment clients returning
};

// Reads the members "updateHost", "loginAddress", "pushHost", "fallbackUpdateAddress", "paymentBase",
// "cdnHost", "collectorHost", "locationHost", "publicAddressHost", "crashReportUrl" and "urlScheme"
// (texts; absent ones stay empty). Nothing, and one log line, when the text is not a JSON object, a
// member is not a text, the fallback address is not a numeric IPv4 address or the payment base or the
// crash-report URL has no http or https scheme.
std::optional<ShellSettings> parseShellSettings(const std::string& jsonText);
// The same from a file.
std::optional<ShellSettings> readShellSettingsFile(const std::string& path);
// The settings of the main bundle's "shell-settings.json"; empty settings (and one log line) when it is
// missing or damaged.
ShellSettings shippedShellSettings();
