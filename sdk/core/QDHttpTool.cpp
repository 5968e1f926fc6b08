/*
 * Wraps a body in a POST request, sends it through the facade's transport and logs failures on the
 * way back. Logging never changes the outcome: the caller's completion receives the same result
 * and has to judge the status itself.
 */
#include "sdk/core/QDHttpTool.h"

#include "engine_util/PlatformServices.h"
#include "sdk/core/qdsdk.h"

namespace sdk {

HttpRequest QDHttpTool::makeRequest(const std::string& url, const std::string& body, double timeoutSeconds) {
    HttpRequest request;
    request.url = url;
    request.method = "POST";
    request.headers = {{"Content-Type", kFormContentType}};
    request.body = body;
    request.timeoutSeconds = timeoutSeconds;
    return request;
}

void QDHttpTool::sendAsynchronousHttpRequest(qdsdk& sdk, const std::string& url, const std::string& body,
                                             HttpCompletion completion) {
    // The closure holds its own copy of url, because it runs after this call has returned and the
    // caller's string may be gone.
    sdk.transport().send(makeRequest(url, body, sdk.settings().requestTimeout),
                         [url, completion = std::move(completion)](const HttpResult& result) {
                             // The URL only: bodies carry passwords and replies session ids.
                             if (result.transferFailed) {
                                 platformLog("qdsdk: request to %s failed: %s\n", url.c_str(), result.error.c_str());
                             } else if (result.statusCode < 200 || result.statusCode >= 300) {
                                 platformLog("qdsdk: request to %s answered HTTP %d\n", url.c_str(), result.statusCode);
                             }
                             // Called without a check for emptiness, so callers must pass a real
                             // function. A 404 is logged above and still arrives here as a reply.
                             completion(result);
                         });
}

}  // namespace sdk
