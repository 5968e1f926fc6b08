#pragma once
// A facade wired to the fakes: a recording host, a fixed device, records kept by the rig (so that a
// second facade over them is a reopen), and a scripted transport unless the test gives another.
// Main thread only.

#include <memory>

#include "SdkFakes.h"
#include "sdk/core/qdsdk.h"

namespace support_sdk {

inline constexpr const char* kRigAppKey = "rig-app-key";
inline constexpr const char* kRigPasswordKey = "k3y7ext0set";

struct SdkRig {
    // Release bases on port 4003 (account) and 4004 (pay) of one host, test bases on 8085, a fallback.
    static sdk::SdkSettings defaultSettings();

    explicit SdkRig(sdk::SdkSettings settings = defaultSettings(), std::unique_ptr<sdk::HttpTransport> transport = {});
    // Builds a new facade over the same records, as a restart would.
    void reopen(std::unique_ptr<sdk::HttpTransport> transport = {});

    MemoryDefaultsStore records;
    sdk::SdkSettings settings;
    RecordingSdkHost* host = nullptr;
    ScriptedTransport* transport = nullptr;  // null when the test gave its own
    FakeSdkDevice* device = nullptr;
    RecordingAlipayClient* alipay = nullptr;
    CountingAggregatorClient* aggregator = nullptr;
    RecordingUnionPayClient* unionPay = nullptr;
    std::unique_ptr<sdk::qdsdk> sdk;
};

}  // namespace support_sdk
