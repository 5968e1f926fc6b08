/*
 * Passes a host to the shared lookup and reports the last usable address. A single process-wide
 * slot holds the waiting completion and a serial raised by each request; an answer whose serial is
 * no longer current is dropped.
 */
#include "shell/DNSResolver.h"

#include <cstdint>
#include <memory>

#include "platform/HostLookup.h"
#include "platform/SystemLog.h"

namespace {

// Numeric address texts longer than this are not taken.
constexpr size_t kMaxAddressText = 63;

struct Pending {
    uint64_t serial = 0;
    DNSResolver::Completion completion;
};

Pending& pending() {
    static Pending p;
    return p;
}

}  // namespace

void DNSResolver::resolveHost(const std::string& host, Completion complete) {
    Pending& p = pending();
    const uint64_t serial = ++p.serial;
    p.completion = std::move(complete);
    HostLookup::shared().lookup(host, [serial](bool resolved, const std::vector<std::string>& addresses) {
        Pending& now = pending();
        if (now.serial != serial || !now.completion) return;  // replaced by a later request
        // Moved out and cleared before it is called, so a completion may start another lookup
        // without its new entry being wiped.
        Completion completion = std::move(now.completion);
        now.completion = nullptr;
        std::optional<std::string> last;
        if (resolved) {
            for (const std::string& a : addresses) {
                // Skipping such a text keeps an earlier good address in last.
                if (a.empty() || a.size() > kMaxAddressText) {
                    systemLog("地址格式转换错误：%d\n", static_cast<int>(a.size()));
                    continue;
                }
                systemLog("解析到ip地址：%s\n", a.c_str());
                last = a;
            }
        }
        completion(last.has_value(), last);
    });
}
