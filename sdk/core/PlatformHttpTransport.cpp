/*
 * Translates the SDK's request into the platform client's own type, and the client's response back
 * into an HttpResult. The run loop given at construction decides where completions run.
 */
#include "sdk/core/PlatformHttpTransport.h"

#include <cmath>

#include "platform/HttpClient.h"

namespace sdk {

PlatformHttpTransport::PlatformHttpTransport(RunLoop& loop) : client_(std::make_unique<HttpClient>(loop)) {}

PlatformHttpTransport::~PlatformHttpTransport() = default;

void PlatformHttpTransport::send(HttpRequest request, HttpCompletion completion) {
    ::HttpRequest r;
    // The match is exact: anything but "POST", even "post", goes out as GET.
    r.method = request.method == "POST" ? HttpMethod::Post : HttpMethod::Get;
    r.url = std::move(request.url);
    r.headers = std::move(request.headers);
    r.body = std::move(request.body);
    // 8.0 seconds become 8000 ms. Zero, negative or NaN becomes 1 ms, since fmax raises it to
    // 0.001.
    r.timeoutMs = static_cast<int>(std::lround(std::fmax(request.timeoutSeconds, 0.001) * 1000.0));
    client_->send(std::move(r), [completion = std::move(completion)](const HttpResponse& response) {
        HttpResult result;
        if (response.end == HttpEnd::Completed) {
            result.statusCode = response.status;
            result.data = response.body;
        } else {
            result.transferFailed = true;
            // Falls back to the text for the end kind, so a failure without its own message can
            // still be logged.
            result.error = response.error.empty() ? httpEndText(response.end) : response.error;
        }
        completion(result);
    });
}

size_t PlatformHttpTransport::inFlight() const {
    return client_->activeCount();
}

}  // namespace sdk
