#include "sdk/core/QDHttpTool.h"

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
    sdk.transport().send(makeRequest(url, body, sdk.settings().requestTimeout), std::move(completion));
}

}  // namespace sdk
