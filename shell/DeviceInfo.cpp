/*
 * Answers questions about the device: its identifiers, memory sizes and model name. Identifiers
 * and memory go through identity() and memory(), which prefer a source set by the caller and
 * otherwise ask the system, where identifiers are derived from the machine id and memory figures
 * come from sysinfo and /proc. The figures are read anew at each call, and the public methods turn
 * them into texts, with "" for a value that could not be read.
 */
#include "shell/DeviceInfo.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "engine_util/MD5.h"
#include "platform/DeviceProfile.h"
#include "platform/SystemLog.h"

namespace {

constexpr std::uint64_t kMB = 1024 * 1024;

std::function<DeviceIdentity()>& identitySource() {
    static std::function<DeviceIdentity()> source;
    return source;
}

std::function<MemoryFigures()>& memorySource() {
    static std::function<MemoryFigures()> source;
    return source;
}

// An empty function means no replacement, so setting one brings the system's own values back.
DeviceIdentity identity() { return identitySource() ? identitySource()() : systemDeviceIdentity(); }
MemoryFigures memory() { return memorySource() ? memorySource()() : systemMemoryFigures(); }

// A file that is missing or cannot be opened gives "", which systemDeviceIdentity uses to move on
// to its second path.
std::string firstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// An upper-case UUID text made from the digest of the machine's id and a purpose.
std::string derivedUuid(const std::string& machineId, const char* purpose) {
    // The purpose is hashed along with the machine id, so one machine gets a different identifier
    // for each use, and the same one again in every run while its machine id stays.
    const std::string hex = md5HexString((machineId + ":" + purpose).c_str());
    std::string out;
    for (std::size_t i = 0; i < hex.size(); ++i) {
        // Hyphens go in before digits 8, 12, 16 and 20 of the 32, giving the usual UUID groups of
        // 8, 4, 4, 4 and 12.
        if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i])));
    }
    return out;
}

std::string megabytes(const std::optional<std::uint64_t>& bytes) {
    // Whole megabytes, rounded down: 1572864 bytes give "1". A size below one megabyte gives "0",
    // which differs from the "" of an unknown one.
    return bytes ? std::to_string(*bytes / kMB) : std::string();
}

const std::map<std::string, std::string>& modelNames() {
    static const std::map<std::string, std::string> names = {
        {"iPhone1,1", "iPhone 1G"},
        {"iPhone1,2", "iPhone 3G"},
        {"iPhone2,1", "iPhone 3GS"},
        {"iPhone3,1", "iPhone 4 (GSM)"},
        {"iPhone3,2", "iPhone 4 (GSM Rev A)"},
        {"iPhone3,3", "iPhone 4 (CDMA)"},
        {"iPhone4,1", "iPhone 4S"},
        {"iPhone5,1", "iPhone 5 (GSM)"},
        {"iPhone5,2", "iPhone 5 (Global)"},
        {"iPhone5,3", "iPhone 5c (GSM)"},
        {"iPhone5,4", "iPhone 5c (Global)"},
        {"iPhone6,1", "iPhone 5s (GSM)"},
        {"iPhone6,2", "iPhone 5s (Global)"},
        {"iPad1,1", "iPad 1G"},
        {"iPad2,1", "iPad 2 (WiFi)"},
        {"iPad2,2", "iPad 2 (GSM)"},
        {"iPad2,3", "iPad 2 (CDMA)"},
        {"iPad2,4", "iPad 2 (Rev A)"},
        {"iPad3,1", "iPad 3 (WiFi)"},
        {"iPad3,2", "iPad 3 (GSM)"},
        {"iPad3,3", "iPad 3 (Global)"},
        {"iPad3,4", "iPad 4 (WiFi)"},
        {"iPad3,5", "iPad 4 (GSM)"},
        {"iPad3,6", "iPad 4 (Global)"},
        {"iPad4,1", "iPad Air (WiFi)"},
        {"iPad4,2", "iPad Air (Cellular)"},
        {"iPad2,5", "iPad mini 1G (WiFi)"},
        {"iPad2,6", "iPad mini 1G (GSM)"},
        {"iPad2,7", "iPad mini 1G (Global)"},
        {"iPad4,4", "iPad mini 2G (WiFi)"},
        {"iPad4,5", "iPad mini 2G (Cellular)"},
        {"iPod1,1", "iPod touch 1G"},
        {"iPod2,1", "iPod touch 2G"},
        {"iPod3,1", "iPod touch 3G"},
        {"iPod4,1", "iPod touch 4G"},
        {"iPod5,1", "iPod touch 5G"},
    };
    return names;
}

}  // namespace

DeviceIdentity systemDeviceIdentity() {
    std::string machineId = firstLine("/etc/machine-id");
    if (machineId.empty()) machineId = firstLine("/var/lib/dbus/machine-id");
    // Without a machine id the identifiers stay empty; hashing an empty id would give all such
    // machines the same ones.
    if (machineId.empty()) return {};
    return {derivedUuid(machineId, "udid"), derivedUuid(machineId, "device"),
            derivedUuid(machineId, "advertising"), derivedUuid(machineId, "vendor")};
}

// The three figures are read independently, so a failure of one leaves it unset and does not
// affect the others.
MemoryFigures systemMemoryFigures() {
    MemoryFigures out;
    struct sysinfo info {};
    // sysinfo counts memory in blocks of mem_unit bytes; widening before the multiplication avoids
    // overflow where the count is a 32-bit type.
    if (::sysinfo(&info) == 0) out.totalBytes = static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);) {
        unsigned long long kb = 0;
        // sscanf answers 1 only on the line that starts with "MemFree:" and has a number, and the
        // search ends there. The figure is in kB, so 2048 becomes 2097152 bytes.
        if (std::sscanf(line.c_str(), "MemFree: %llu kB", &kb) == 1) {
            out.freeBytes = static_cast<std::uint64_t>(kb) * 1024;
            break;
        }
    }
    std::ifstream statm("/proc/self/statm");
    unsigned long long size = 0;
    unsigned long long resident = 0;
    const long page = ::sysconf(_SC_PAGESIZE);
    // The first two fields of statm are the total and the resident size in pages, so size is read
    // only to reach the second. 25600 pages of 4096 bytes are 104857600 bytes, or "100" from
    // CurTaskMem.
    if (statm >> size >> resident && page > 0) out.residentBytes = resident * static_cast<std::uint64_t>(page);
    return out;
}

void setDeviceIdentitySource(std::function<DeviceIdentity()> source) { identitySource() = std::move(source); }
void setMemoryFiguresSource(std::function<MemoryFigures()> source) { memorySource() = std::move(source); }

std::string DeviceInfo::UDID() { return identity().udid; }
std::string DeviceInfo::deviceIdentifierValue() { return identity().vendorIdentifier; }

std::optional<std::string> DeviceInfo::MACAddress() {
    if (::if_nametoindex("en0") == 0) {
        systemLog("Error: if_nametoindex error");
        return std::nullopt;
    }
    // The socket only gives ioctl a descriptor to work on; nothing is sent through it.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", "en0");
    // ioctl is skipped when the socket could not be opened, and the descriptor is closed before
    // the result is tested, so both outcomes release it.
    const bool read = fd >= 0 && ::ioctl(fd, SIOCGIFHWADDR, &request) == 0;
    if (fd >= 0) ::close(fd);
    if (!read) {
        systemLog("Error: sysctl, take 1");
        return std::nullopt;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
    // Six pairs of digits, five colons and the closing NUL.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
    return std::string(text);
}

std::string DeviceInfo::IDFA() {
    // Below version 6 the answer is "" without asking for the identity; IDFV does the same below
    // 7.
    return deviceProfile().systemVersionNumber() >= 6 ? identity().advertising : std::string();
}

std::string DeviceInfo::IDFV() {
    return deviceProfile().systemVersionNumber() >= 7 ? identity().vendor : std::string();
}

std::string DeviceInfo::totalRam() { return megabytes(memory().totalBytes); }
std::string DeviceInfo::avaiableRam() { return megabytes(memory().freeBytes); }
std::string DeviceInfo::CurTaskMem() { return megabytes(memory().residentBytes); }

std::string DeviceInfo::getDeviceVersion() { return deviceProfile().machine; }

std::string DeviceInfo::platformString() {
    const DeviceProfile profile = deviceProfile();
    const std::string& id = profile.machine;
    const auto known = modelNames().find(id);
    if (known != modelNames().end()) return known->second;
    // "x86_64" needs its own test because it ends in "64"; the suffix test catches names such as
    // "i386". The length check keeps the subtraction from wrapping on a shorter id.
    const bool simulator = id == "x86_64" || (id.size() >= 2 && id.compare(id.size() - 2, 2, "86") == 0);
    if (simulator) return profile.screenWidth < 768 ? "iPhone Simulator" : "iPad Simulator";
    // A model that is not in the table, such as "iPhone7,1", is reported by its raw identifier.
    return id;
}
