#pragma once
// The payment clients that the facade hands application events to. Linux has none, so the defaults
// only log; the payment panels install their own. Main thread only.

#include <string>

namespace sdk {

class AlipayClient {
public:
    virtual ~AlipayClient() = default;
    // A URL that came back from the client after a payment.
    virtual void processPaymentResult(const std::string& url);
    // A URL that came back after an authorisation.
    virtual void processAuthResult(const std::string& url);
};

class AggregatorClient {
public:
    virtual ~AggregatorClient() = default;
    // The application is returning to the foreground.
    virtual void willEnterForeground();
};

}  // namespace sdk
