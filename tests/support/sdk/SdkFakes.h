#pragma once
// Fakes of the SDK's services for tests: a host that records what it was asked to show and post, a
// device with fixed facts, and a transport whose requests the test ends by hand. Main thread only.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/DefaultsStore.h"
#include "sdk/core/HttpTransport.h"
#include "sdk/core/PaymentClients.h"
#include "sdk/core/QDResult.h"
#include "sdk/core/SdkDevice.h"
#include "sdk/core/SdkHost.h"

namespace support_sdk {

struct PostedNotification {
    std::string name;
    sdk::QDResult result;
};

class RecordingSdkHost : public sdk::SdkHost {
public:
    void showInitOverlay(const std::string& label) override;
    void hideInitOverlay() override;
    void showAlert(const std::string& title, const std::string& message, const std::string& button) override;
    void presentLoginContainer() override { ++loginPresented; }
    void presentPayContainer() override { ++payPresented; }
    void postNotification(const std::string& name, const sdk::QDResult& result) override;

    // Called after every post, so a test can act the way the host would.
    std::function<void(const PostedNotification&)> onPost;

    std::vector<std::string> events;  // "overlay <label>", "hide overlay", "alert <message>"
    std::vector<PostedNotification> posted;
    bool overlayShown = false;
    int loginPresented = 0;
    int payPresented = 0;
};

class FakeSdkDevice : public sdk::SdkDevice {
public:
    std::optional<std::vector<sdk::InterfaceAddress>> ipv4Interfaces() override { return interfaces; }
    double systemVersion() override { return version; }
    std::string advertisingIdentifier() override { return advertisingId; }
    std::optional<std::string> vendorIdentifier() override { return vendorId; }
    std::string newUuid() override { return uuid; }
    std::string bundleIdentifier() override { return bundleId; }
    std::chrono::system_clock::time_point now() override { return time; }
    uint32_t random32() override { return random; }

    std::optional<std::vector<sdk::InterfaceAddress>> interfaces = std::vector<sdk::InterfaceAddress>{};
    double version = 9.0;
    std::string advertisingId;
    std::optional<std::string> vendorId;
    std::string uuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    std::string bundleId = "com.example.walker";
    std::chrono::system_clock::time_point time{};
    uint32_t random = 0;
};

// Keeps every request; the test ends each one with reply or fail, which runs its completion.
class ScriptedTransport : public sdk::HttpTransport {
public:
    struct Pending {
        sdk::HttpRequest request;
        sdk::HttpCompletion completion;
        bool ended = false;
    };

    void send(sdk::HttpRequest request, sdk::HttpCompletion completion) override;

    // Ends the oldest request that has not ended. False when none is waiting.
    bool reply(const std::string& data, int statusCode = 200);
    bool fail(const std::string& error = "connection refused");
    bool end(const sdk::HttpResult& result);
    size_t waiting() const;

    std::vector<Pending> requests;
};

// Records kept in memory only.
class MemoryDefaultsStore : public sdk::DefaultsStore {
public:
    std::optional<sdk::TextDictionary> dictionary(const std::string& key) override {
        auto it = records_.find(key);
        if (it == records_.end()) return std::nullopt;
        return it->second;
    }
    void setDictionary(const std::string& key, const sdk::TextDictionary& value) override { records_[key] = value; }
    void remove(const std::string& key) override { records_.erase(key); }

private:
    std::map<std::string, sdk::TextDictionary> records_;
};

// Hands every call to a store that the test keeps, so that records outlive the facade.
class ForwardingStore : public sdk::DefaultsStore {
public:
    explicit ForwardingStore(sdk::DefaultsStore& target) : target_(target) {}
    std::optional<sdk::TextDictionary> dictionary(const std::string& key) override { return target_.dictionary(key); }
    void setDictionary(const std::string& key, const sdk::TextDictionary& value) override {
        target_.setDictionary(key, value);
    }
    void remove(const std::string& key) override { target_.remove(key); }

private:
    sdk::DefaultsStore& target_;
};

// The payment clients: each records the payments it is asked for, and the test ends one with
// finish(), which runs its completion as the client would.
class RecordingAlipayClient : public sdk::AlipayClient {
public:
    struct Payment {
        std::string orderText;
        std::string scheme;
        Completion completion;
    };
    void payOrder(const std::string& orderText, const std::string& scheme, Completion completion) override {
        payments.push_back({orderText, scheme, std::move(completion)});
    }
    void processPaymentResult(const std::string& url) override { calls.push_back("payment " + url); }
    void processAuthResult(const std::string& url) override { calls.push_back("auth " + url); }
    // Ends the last payment with the result status; false when there is none.
    bool finish(const std::string& resultStatus);

    std::vector<Payment> payments;
    std::vector<std::string> calls;
};

class RecordingUnionPayClient : public sdk::UnionPayClient {
public:
    struct Payment {
        std::string transactionNumber;
        std::string mode;
        ViewController* presenter;
        Completion completion;
    };
    void startPay(const std::string& transactionNumber, const std::string& mode, ViewController& presenter,
                  Completion completion) override {
        payments.push_back({transactionNumber, mode, &presenter, std::move(completion)});
    }
    bool finish(const std::string& result);

    std::vector<Payment> payments;
};

class CountingAggregatorClient : public sdk::AggregatorClient {
public:
    struct Payment {
        std::string payData;
        std::string scheme;
        ViewController* presenter;
        Completion completion;
    };
    void hideLogoLabel() override { calls.push_back("hide logo"); }
    void pay(const std::string& payData, const std::string& scheme, ViewController& presenter,
             Completion completion) override {
        calls.push_back("pay " + payData);
        payments.push_back({payData, scheme, &presenter, std::move(completion)});
    }
    void willEnterForeground() override { ++foregrounds; }
    bool finish(int code, int errorCode, const std::string& errorText);

    int foregrounds = 0;
    std::vector<std::string> calls;  // "hide logo", "pay <pay data>"
    std::vector<Payment> payments;
};

}  // namespace support_sdk
