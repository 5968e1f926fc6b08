#pragma once
// How the SDK's requests travel: one HTTP request handed to a transport, its end delivered to a
// completion on the main thread. send is called on the main thread; completions run there too, after
// send has returned, each exactly once.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sdk {

struct HttpRequest {
    std::string url;
    std::string method = "POST";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double timeoutSeconds = 8.0;
};

// What came back. A transfer that failed (refused, dropped, timed out, bad URL) has an error text and
// no reply; any HTTP answer, whatever its status code and even with an empty body, is a reply.
struct HttpResult {
    bool transferFailed = false;
    std::string error;   // readable reason when transferFailed (never holds the body)
    int statusCode = 0;  // the HTTP status of a reply
    std::string data;    // the reply's body
};

using HttpCompletion = std::function<void(const HttpResult&)>;

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Starts the request and returns at once. Several requests may be in flight; nothing orders them.
    virtual void send(HttpRequest request, HttpCompletion completion) = 0;
};

}  // namespace sdk
