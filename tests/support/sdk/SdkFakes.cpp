#include "SdkFakes.h"

namespace support_sdk {

void RecordingSdkHost::showInitOverlay(const std::string& label) {
    overlayShown = true;
    events.push_back("overlay " + label);
}

void RecordingSdkHost::hideInitOverlay() {
    overlayShown = false;
    events.push_back("hide overlay");
}

void RecordingSdkHost::showAlert(const std::string&, const std::string& message, const std::string&) {
    events.push_back("alert " + message);
}

void RecordingSdkHost::postNotification(const std::string& name, const sdk::QDResult& result) {
    posted.push_back({name, result});
    events.push_back("post " + name);
    if (onPost) onPost(posted.back());
}

void ScriptedTransport::send(sdk::HttpRequest request, sdk::HttpCompletion completion) {
    requests.push_back({std::move(request), std::move(completion), false});
}

bool ScriptedTransport::end(const sdk::HttpResult& result) {
    for (auto& p : requests) {
        if (p.ended) continue;
        p.ended = true;
        // The completion may send more requests, which moves the vector: take it out first. Like a
        // real transport, the request lets go of it (and of what it holds) once it has run.
        sdk::HttpCompletion completion = std::move(p.completion);
        p.completion = nullptr;
        completion(result);
        return true;
    }
    return false;
}

bool ScriptedTransport::reply(const std::string& data, int statusCode) {
    sdk::HttpResult result;
    result.statusCode = statusCode;
    result.data = data;
    return end(result);
}

bool ScriptedTransport::fail(const std::string& error) {
    sdk::HttpResult result;
    result.transferFailed = true;
    result.error = error;
    return end(result);
}

size_t ScriptedTransport::waiting() const {
    size_t n = 0;
    for (const auto& p : requests) n += p.ended ? 0 : 1;
    return n;
}

namespace {

// Ends the last payment of a fake client: its completion runs once.
template <typename Payments, typename... Args>
bool finishLast(Payments& payments, Args&&... args) {
    if (payments.empty() || !payments.back().completion) return false;
    auto completion = std::move(payments.back().completion);
    payments.back().completion = nullptr;
    completion(std::forward<Args>(args)...);
    return true;
}

}  // namespace

bool RecordingAlipayClient::finish(const std::string& resultStatus) {
    return finishLast(payments, Result{{"resultStatus", resultStatus}});
}

bool RecordingUnionPayClient::finish(const std::string& result) {
    return finishLast(payments, result);
}

bool CountingAggregatorClient::finish(int code, int errorCode, const std::string& errorText) {
    return finishLast(payments, code, errorCode, errorText);
}

}  // namespace support_sdk
