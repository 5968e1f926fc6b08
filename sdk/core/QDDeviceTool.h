#pragma once
// The device facts of every account request ("ip", "mac") and the text digest. Main thread only.

#include <string>

#include "engine_util/MD5.h"

namespace sdk {

class qdsdk;

class QDDeviceTool {
public:
    // The advertising identifier, cached in the session; "" on systems of version 6.0 and lower.
    static std::string IDFA(qdsdk& sdk);
    // The IPv4 address of the configured interface (the last one listed wins), or "".
    static std::string IP(qdsdk& sdk);
};

class QDMD5Tool {
public:
    // MD5 of the text's bytes as 32 lower-case hexadecimal digits.
    static std::string MD5(const std::string& text) { return md5HexBytes(text.data(), text.size()); }
};

}  // namespace sdk
