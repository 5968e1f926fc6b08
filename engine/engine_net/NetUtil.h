#pragma once

// Host-name lookups of the network client.

#include <string>

// Numeric text of an address of host for a stream connection (the first IPv4 address, else the first
// IPv6 one); "0*" followed by host when the lookup fails, which a later connect fails to resolve.
std::string resolveHostAddress(const std::string& host);

// Dotted text of the first IPv4 address of host; false when the lookup finds none.
bool lookupIPv4(const std::string& host, std::string& address);

// Replaces the lookup used by resolveHostAddress (null restores getaddrinfo); for tests that need a
// failing or fixed answer without depending on the machine's resolver.
using HostResolver = std::string (*)(const std::string& host);
void setHostResolver(HostResolver resolver);
