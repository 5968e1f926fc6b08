/*
 * Builds a facade that owns its fakes, while the rig keeps plain pointers to them for the test to
 * read and steer. The constructor and a later restart both go through reopen(). Only the records
 * and settings outlive a facade, so a test must fetch the fakes from the rig again after
 * reopening.
 */
#include "SdkRig.h"

namespace support_sdk {

sdk::SdkSettings SdkRig::defaultSettings() {
    sdk::SdkSettings s;
    s.releaseAccountBase = "http://release.test:4003";
    s.releasePayBase = "http://release.test:4004";
    s.testAccountBase = "http://staging.test:8085";
    s.testPayBase = "http://staging.test:8085";
    s.fallbackBase = "http://192.0.2.10:4003";
    s.passwordKeyText = kRigPasswordKey;
    return s;
}

SdkRig::SdkRig(sdk::SdkSettings settings, std::unique_ptr<sdk::HttpTransport> transport) : settings(std::move(settings)) {
    // In this body settings names the parameter, already moved from; reopen() reads the member.
    reopen(std::move(transport));
}

void SdkRig::reopen(std::unique_ptr<sdk::HttpTransport> given) {
    // The old facade goes before the new one is built, so two never share the records. Its fakes
    // go with it, and the pointers to them are replaced below.
    sdk.reset();
    sdk::SdkServices services;
    services.store = std::make_unique<ForwardingStore>(records);
    auto recordingHost = std::make_unique<RecordingSdkHost>();
    host = recordingHost.get();
    services.host = std::move(recordingHost);
    if (given) {
        transport = nullptr;
        services.transport = std::move(given);
    } else {
        auto scripted = std::make_unique<ScriptedTransport>();
        transport = scripted.get();
        services.transport = std::move(scripted);
    }
    auto fakeDevice = std::make_unique<FakeSdkDevice>();
    device = fakeDevice.get();
    services.device = std::move(fakeDevice);
    auto recordingAlipay = std::make_unique<RecordingAlipayClient>();
    alipay = recordingAlipay.get();
    services.alipay = std::move(recordingAlipay);
    auto counting = std::make_unique<CountingAggregatorClient>();
    aggregator = counting.get();
    services.aggregator = std::move(counting);
    auto recordingUnionPay = std::make_unique<RecordingUnionPayClient>();
    unionPay = recordingUnionPay.get();
    services.unionPay = std::move(recordingUnionPay);
    // The settings are passed without a move, so they are still there for the next reopen.
    sdk = std::make_unique<sdk::qdsdk>(std::move(services), settings);
    sdk->setAppId("10001");
    sdk->setAppKey(kRigAppKey);
    sdk->setExt("rig-ext");
    sdk->setIsRelease(true);
}

}  // namespace support_sdk
