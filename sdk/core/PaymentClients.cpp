#include "sdk/core/PaymentClients.h"

#include "engine_util/PlatformServices.h"

namespace sdk {

void AlipayClient::processPaymentResult(const std::string&) {
    platformLog("qdsdk: no Alipay client for a payment result\n");
}

void AlipayClient::processAuthResult(const std::string&) {
    platformLog("qdsdk: no Alipay client for an authorisation result\n");
}

void AggregatorClient::willEnterForeground() {}

}  // namespace sdk
