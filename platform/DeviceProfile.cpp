/*
 * Keeps one device profile for the whole process behind a mutex. The first read fills in the
 * kernel's machine name and the network state, unless a profile was set before it; readers get
 * copies, so a later set does not change a profile already handed out.
 */
#include "platform/DeviceProfile.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <mutex>

namespace {

std::string kernelMachine() {
    utsname u {};
    return ::uname(&u) == 0 ? u.machine : "";
}

// Looks at IPv4 addresses only, and yields kWifi or kNone, not kMobile. A failed listing counts as
// no network.
Reachability probeReachability() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return Reachability::kNone;
    Reachability found = Reachability::kNone;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        if ((a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK)) found = Reachability::kWifi;
    }
    ::freeifaddrs(list);
    return found;
}

struct ProfileState {
    std::mutex mutex;
    bool made = false;
    DeviceProfile profile;
};

ProfileState& state() {
    static ProfileState s;
    return s;
}

}  // namespace

double DeviceProfile::systemVersionNumber() const {
    return std::strtod(systemVersion.c_str(), nullptr);
}

DeviceProfile deviceProfile() {
    ProfileState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Probed at most once, so later network changes do not show.
    if (!s.made) {
        s.profile.machine = kernelMachine();
        s.profile.reachability = probeReachability();
        s.made = true;
    }
    return s.profile;
}

void setDeviceProfile(const DeviceProfile& profile) {
    ProfileState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.profile = profile;
    s.made = true;
}
