// Resolution of a host name to one numeric address, asynchronously: the lookup runs on the
// platform's lookup worker and the completion on the main run loop. One lookup is pending at a time: a
// new request replaces the completion of the one before, whose answer is then dropped. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

class DNSResolver {
public:
    DNSResolver() = delete;
    using Completion = std::function<void(bool resolved, const std::optional<std::string>& address)>;

    // complete gets true and the last address the lookup gives (each logged), or false and none.
    static void resolveHost(const std::string& host, Completion complete);
};
