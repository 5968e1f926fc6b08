#pragma once
// The SDK's transport over the platform's HTTP client: requests run on the client's own worker
// thread, completions on the given run loop's thread (the main loop). Any HTTP answer is a reply;
// only a transfer that failed (refused, dropped, timed out, truncated, bad URL) is an error.
// Owner thread of the loop only. Destroying the transport drops the completions of requests in
// flight.

#include <memory>

#include "sdk/core/HttpTransport.h"

class HttpClient;
class RunLoop;

namespace sdk {

class PlatformHttpTransport : public HttpTransport {
public:
    explicit PlatformHttpTransport(RunLoop& loop);
    ~PlatformHttpTransport() override;

    void send(HttpRequest request, HttpCompletion completion) override;
    // Requests started and not yet ended.
    size_t inFlight() const;

private:
    std::unique_ptr<HttpClient> client_;
};

}  // namespace sdk
