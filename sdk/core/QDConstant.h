#pragma once
// Server bases for the facade's release switch, and URLs made by joining a path to them. Joining is
// plain concatenation; paths begin with "/". Main thread only.

#include <string>

namespace sdk {

class qdsdk;

class QDConstant {
public:
    static std::string getBaseAuthUrl(const qdsdk& sdk);
    static std::string getBasePayUrl(const qdsdk& sdk);
    static std::string getInitFallbackUrl(const qdsdk& sdk);
    // The session's authUrl (the base that answered the initialisation) followed by path when it is
    // not blank, else the account base followed by path.
    static std::string loginAppendURL(qdsdk& sdk, const std::string& path);
    static std::string payAppendURL(const qdsdk& sdk, const std::string& path);
};

}  // namespace sdk
