#pragma once

// Facts about the device: identifiers, memory figures, the hardware model and its name. The stand-in's
// identifiers are derived from the machine's id (one per purpose, never the id itself); memory figures
// come from the kernel. Both sources can be replaced (tests fix them).
//
// Main thread only, like the rest of the shell; the source setters are meant for start-up and tests.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The identifiers the platform would give, as UUID texts ("" when there is none).
struct DeviceIdentity {
    std::string udid;              // the old system interface's unique identifier
    std::string vendorIdentifier;  // the device identifier service's stable text
    std::string advertising;       // the advertising identifier
    std::string vendor;            // the identifier for vendor
};

// Memory figures in bytes; absent when the query failed.
struct MemoryFigures {
    std::optional<std::uint64_t> totalBytes;     // physical memory
    std::optional<std::uint64_t> freeBytes;      // free pages times the page size
    std::optional<std::uint64_t> residentBytes;  // this process's resident size
};

// From /etc/machine-id (else /var/lib/dbus/machine-id); empty texts when neither can be read.
DeviceIdentity systemDeviceIdentity();
// From sysinfo, /proc/meminfo and /proc/self/statm.
MemoryFigures systemMemoryFigures();
// Replace the sources; an empty function restores the system's.
void setDeviceIdentitySource(std::function<DeviceIdentity()> source);
void setMemoryFiguresSource(std::function<MemoryFigures()> source);

class DeviceInfo {
public:
    DeviceInfo() = delete;

    static std::string UDID();
    static std::string deviceIdentifierValue();
    // The link-level address of interface "en0" as "%02X:..."; none, after a log line, when there is no
    // such interface or its address cannot be read.
    static std::optional<std::string> MACAddress();
    // The advertising identifier on systems 6 and later, else "".
    static std::string IDFA();
    // The identifier for vendor on systems 7 and later, else "".
    static std::string IDFV();

    // Memory figures in whole MB ("" when the query failed).
    static std::string totalRam();
    static std::string avaiableRam();
    static std::string CurTaskMem();

    // The hardware model text ("hw.machine").
    static std::string getDeviceVersion();
    // The model's name from the table of known models; simulator names for the desktop's machine
    // names; any other text unchanged.
    static std::string platformString();
};
