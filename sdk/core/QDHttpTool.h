#pragma once
// Sends a request body to a URL as an HTTP POST through the facade's transport and hands the end to
// the completion on the main thread: "Content-Type: application/x-www-form-urlencoded" (the body is
// JSON all the same), the request time-out of the settings, no retry, no check of the HTTP status.
// Main thread only.

#include <string>

#include "sdk/core/HttpTransport.h"

namespace sdk {

class qdsdk;

inline constexpr const char* kFormContentType = "application/x-www-form-urlencoded";

class QDHttpTool {
public:
    static void sendAsynchronousHttpRequest(qdsdk& sdk, const std::string& url, const std::string& body,
                                            HttpCompletion completion);
    // The request as it is sent, with the given time-out.
    static HttpRequest makeRequest(const std::string& url, const std::string& body, double timeoutSeconds);
};

}  // namespace sdk
