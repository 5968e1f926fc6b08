/*
 * Supplies the device facts from the Linux system and the platform's device profile and bundle.
 * Identifiers this machine does not have are reported as absent, and new UUIDs are assembled from
 * random32.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdio>
#include <random>

#include "platform/Bundle.h"
#include "platform/DeviceProfile.h"
#include "sdk/core/SdkDevice.h"

namespace sdk {

std::optional<std::vector<InterfaceAddress>> SystemDevice::ipv4Interfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::vector<InterfaceAddress> out;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface may have no address at all, and the cast below is valid only for AF_INET
        // entries.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text))) out.push_back({entry->ifa_name, text});
    }
    // out holds its own copies of the names and addresses, so the list can be released before
    // returning.
    freeifaddrs(list);
    return out;
}

double SystemDevice::systemVersion() {
    return deviceProfile().systemVersionNumber();
}

std::string SystemDevice::advertisingIdentifier() {
    return "";
}

std::optional<std::string> SystemDevice::vendorIdentifier() {
    // Having none sends QDUserDefaultsTool::getLoginImei to newUuid when no id is stored.
    return std::nullopt;
}

std::string SystemDevice::newUuid() {
    uint8_t b[16];
    for (int i = 0; i < 16; i += 4) {
        const uint32_t r = random32();
        // Each 32-bit number fills four bytes, lowest byte first.
        for (int k = 0; k < 4; ++k) b[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
    // The masks keep the random low bits and set the fixed high ones: 0xAB becomes 0x4B here, and
    // 0xFF becomes 0xBF in the next line.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // 32 hex digits, 4 hyphens and the terminating zero.
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::string SystemDevice::bundleIdentifier() {
    return Bundle::main().identifier();
}

std::chrono::system_clock::time_point SystemDevice::now() {
    return std::chrono::system_clock::now();
}

uint32_t SystemDevice::random32() {
    static std::random_device device;
    return device();
}

}  // namespace sdk
