#pragma once
// Device facts that go into requests and the device id: interface addresses, advertising and vendor
// identifiers, the system version, the bundle identifier, the clock and random numbers. SystemDevice
// reads the real ones on Linux; tests give fixed ones. Main thread only.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sdk {

struct InterfaceAddress {
    std::string name;     // interface name, e.g. "en0"
    std::string address;  // IPv4 address in dotted-decimal form
};

class SdkDevice {
public:
    virtual ~SdkDevice() = default;
    // Every IPv4 address of every interface, in the system's order; nothing when listing fails.
    virtual std::optional<std::vector<InterfaceAddress>> ipv4Interfaces() = 0;
    // The system version as a number (the advertising identifier is asked for above 6.0).
    virtual double systemVersion() = 0;
    // The advertising identifier as upper-case UUID text, or "" when the device gives none.
    virtual std::string advertisingIdentifier() = 0;
    // The identifier for the vendor as UUID text; nothing when the device offers none.
    virtual std::optional<std::string> vendorIdentifier() = 0;
    // A newly generated UUID as upper-case text.
    virtual std::string newUuid() = 0;
    virtual std::string bundleIdentifier() = 0;
    // Wall-clock time (shown in the device's time zone).
    virtual std::chrono::system_clock::time_point now() = 0;
    virtual uint32_t random32() = 0;
};

// The Linux machine: getifaddrs, no advertising or vendor identifier, the system version of the
// platform's device profile, the main bundle's identifier, random UUIDs, the system clock.
class SystemDevice : public SdkDevice {
public:
    std::optional<std::vector<InterfaceAddress>> ipv4Interfaces() override;
    double systemVersion() override;
    std::string advertisingIdentifier() override;
    std::optional<std::string> vendorIdentifier() override;
    std::string newUuid() override;
    std::string bundleIdentifier() override;
    std::chrono::system_clock::time_point now() override;
    uint32_t random32() override;
};

}  // namespace sdk
