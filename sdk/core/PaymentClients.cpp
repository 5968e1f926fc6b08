/*
 * Fails every payment on a system without payment clients: a pay call logs one line, then posts
 * its completion to the main run loop, so the caller has returned before the failure reaches it.
 * The calls that start no payment only log or do nothing.
 */
#include "sdk/core/PaymentClients.h"

#include "engine_util/PlatformServices.h"
#include "platform/RunLoop.h"

namespace sdk {

namespace {

// Reports in a later turn, as a real client would after its own screens.
void later(std::function<void()> report) {
    RunLoop::main().post(std::move(report));
}

}  // namespace

void AlipayClient::payOrder(const std::string&, const std::string&, Completion completion) {
    platformLog("qdsdk: no Alipay client on this system; the payment fails\n");
    // The posted closure owns the completion until the loop runs it. An empty one is skipped,
    // because calling an empty std::function throws.
    later([completion = std::move(completion)] {
        if (completion) completion({{"resultStatus", kAlipayUnavailableStatus}});
    });
}

void AlipayClient::processPaymentResult(const std::string&) {
    platformLog("qdsdk: no Alipay client for a payment result\n");
}

void AlipayClient::processAuthResult(const std::string&) {
    platformLog("qdsdk: no Alipay client for an authorisation result\n");
}

void UnionPayClient::startPay(const std::string&, const std::string&, ViewController&, Completion completion) {
    platformLog("qdsdk: no UnionPay client on this system; the payment fails\n");
    later([completion = std::move(completion)] {
        if (completion) completion(kUnionPayUnavailableResult);
    });
}

void AggregatorClient::hideLogoLabel() {}

void AggregatorClient::pay(const std::string&, const std::string&, ViewController&, Completion completion) {
    platformLog("qdsdk: no WeChat pay client on this system; the payment fails\n");
    later([completion = std::move(completion)] {
        // Result code 0 already means failed; -1 fills the separate error code beside the text.
        if (completion) completion(kAggregatorUnavailableCode, -1, kAggregatorUnavailableText);
    });
}

void AggregatorClient::willEnterForeground() {}

}  // namespace sdk
