/*
 * Turns host names into numeric address text with blocking system lookups. resolveHostAddress asks
 * the installed replacement first and the system otherwise, while lookupIPv4 always uses the
 * system. The replacement pointer is atomic, so it can be swapped while another thread resolves.
 */
#include "engine_net/NetUtil.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<HostResolver> g_resolver{nullptr};

std::string numericText(const addrinfo* ai) {
    char text[INET6_ADDRSTRLEN] = {};
    if (getnameinfo(ai->ai_addr, ai->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return text;
}

std::string systemResolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // An empty host fails without a lookup and gives just "0*".
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return "0*" + host;
    std::string v4;
    std::string any;
    // Walks the whole list, so an IPv4 address wins even behind an IPv6 one; entries without
    // numeric text are skipped.
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        const std::string text = numericText(ai);
        if (text.empty()) continue;
        if (ai->ai_family == AF_INET && v4.empty()) v4 = text;
        if (any.empty()) any = text;
    }
    freeaddrinfo(list);
    if (!v4.empty()) return v4;
    if (!any.empty()) return any;
    return "0*" + host;
}

}  // namespace

std::string resolveHostAddress(const std::string& host) {
    if (HostResolver r = g_resolver.load()) return r(host);
    return systemResolve(host);
}

void setHostResolver(HostResolver resolver) {
    g_resolver.store(resolver);
}

bool lookupIPv4(const std::string& host, std::string& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
    char text[INET_ADDRSTRLEN] = {};
    // The cast holds because the hints ask for AF_INET only.
    const auto* sin = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    const bool ok = inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(list);
    // On failure the caller's string stays unchanged.
    if (ok) address = text;
    return ok;
}
