// The Linux device facts: the machine's own interfaces, the platform's bundle identifier and device
// profile, and the UUID form.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "SdkFakes.h"
#include "platform/Bundle.h"
#include "platform/DeviceProfile.h"
#include "sdk/core/QDDeviceTool.h"
#include "sdk/core/qdsdk.h"

namespace {

// Checks the device facts against the running machine and then follows the bundle identifier into
// an initialisation request. The first test needs only the device object. The second replaces the
// main bundle and the device profile, both shared by the whole process, sends through a scripted
// transport instead of the network, and restores the shared state at the end.
TEST(SystemDevice, ListsTheLoopbackAddressAndMakesVersion4Uuids) {
    sdk::SystemDevice device;
    auto list = device.ipv4Interfaces();
    ASSERT_TRUE(list);
    EXPECT_NE(std::find_if(list->begin(), list->end(),
                           [](const sdk::InterfaceAddress& a) { return a.name == "lo" && a.address == "127.0.0.1"; }),
              list->end());
    EXPECT_EQ(device.advertisingIdentifier(), "");
    EXPECT_EQ(device.vendorIdentifier(), std::nullopt);
    const std::string a = device.newUuid();
    const std::string b = device.newUuid();
    ASSERT_EQ(a.size(), 36u);
    EXPECT_NE(a, b);
    // In the 36-character form, index 14 is the version digit.
    EXPECT_EQ(a[14], '4');
    // Index 19 holds the variant, whose top two bits are 10, so only 8, 9, A and B are possible.
    EXPECT_NE(std::string("89AB").find(a[19]), std::string::npos);
    for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(a[i], '-');
    EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
}

TEST(SystemDevice, InitialisationTakesThePackageNameFromTheMainBundle) {
    std::string dir = (std::filesystem::temp_directory_path() / "sdk_bundle.XXXXXX").string();
    ASSERT_TRUE(mkdtemp(dir.data()));
    std::ofstream(dir + "/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.example.fogharbour</string></dict></plist>\n";
    Bundle::setMain(Bundle::open(dir));
    // Copied before the change, so that only the version differs during the test and everything
    // can be put back.
    const DeviceProfile saved = deviceProfile();
    DeviceProfile old = saved;
    old.systemVersion = "6.0";
    setDeviceProfile(old);

    sdk::SdkServices services;
    auto transport = std::make_unique<support_sdk::ScriptedTransport>();
    // The raw pointer is taken before ownership moves into the services and on to the facade. It
    // is valid only while the facade lives.
    auto* scripted = transport.get();
    services.transport = std::move(transport);
    services.store = std::make_unique<support_sdk::MemoryDefaultsStore>();
    sdk::qdsdk facade(std::move(services));
    // A name set beforehand, to show that initialisation replaces it with the bundle's identifier.
    facade.setPackageName("set.by.the.host");
    facade.initSDK();
    EXPECT_EQ(facade.packageName(), "com.example.fogharbour");
    ASSERT_EQ(scripted->requests.size(), 1u);
    EXPECT_NE(scripted->requests[0].request.body.find("\"packageName\":\"com.example.fogharbour\""), std::string::npos);
    EXPECT_EQ(facade.device().systemVersion(), 6.0);

    // The profile is shared, so later tests would otherwise run with version 6.0.
    setDeviceProfile(saved);
    // Back to the bundle beside the program, when there is one; else the removed folder stays main and
    // finds nothing.
    if (auto bundle = Bundle::open(defaultBundlePath())) Bundle::setMain(std::move(bundle));
    std::filesystem::remove_all(dir);
}

}  // namespace
