// A full run of the SDK against the loopback server, failures included, with every log captured:
// the platform log, the system log and the engine's log files. No password, key or session id may
// appear in any of them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "LoopbackSdkServer.h"
#include "SdkRig.h"
#include "engine_util/FileUtil.h"
#include "log/LogCapture.h"
#include "platform/RunLoop.h"
#include "platform/SystemLog.h"
#include "sdk/core/Des_Base64.h"
#include "sdk/core/PlatformHttpTransport.h"
#include "sdk/core/QDConstant.h"
#include "sdk/core/QDCreateRequestData.h"
#include "sdk/core/QDHttpTool.h"
#include "sdk/core/QDUserDefaultsTool.h"

namespace {

using support_sdk::LoopbackSdkServer;
using support_sdk::ServerReply;
using support_sdk::ServerRole;

// The sink is installed as a plain function, which can hold no state of its own, so the captured
// lines live in globals. The lock lets lines written on different threads be appended one at a
// time.
std::mutex g_systemMutex;
std::vector<std::string> g_systemLines;

void captureSystemLine(const std::string& line) {
    std::lock_guard lock(g_systemMutex);
    g_systemLines.push_back(line);
}

// The final check is a plain substring search, so these values are distinctive enough not to turn
// up in a log by chance. A short value such as the code 1234 sent below would not do.
constexpr const char* kPassword = "Secr3tPass";
constexpr const char* kNewPassword = "N3wSecret9";
constexpr const char* kSid = "SID-7f3a9c21";
constexpr const char* kCardPassword = "CardPw-5521";
constexpr const char* kCardNumber = "110101199001011234";

TEST(SdkLogs, AFullRunWritesNoSecretToAnyLog) {
    std::string logDir = (std::filesystem::temp_directory_path() / "sdk_logs.XXXXXX").string();
    // mkdtemp writes the directory's real name over the six X characters, so it needs the string's
    // own writable buffer.
    ASSERT_TRUE(mkdtemp(logDir.data()));
    // Both outputs are redirected before the SDK exists, so its very first lines are captured too.
    setLogDirectory(logDir.c_str());
    setSystemLogSink(&captureSystemLine);
    LogCapture log;
    {
        // The inner scope ends the rig, the server and the loop before the logs are read, so
        // anything written while they shut down is searched as well. The loop is declared first
        // and so destroyed last, because the transport works on it.
        RunLoop loop;
        ScopedMainRunLoop mainScope(loop);
        LoopbackSdkServer server(support_sdk::kRigAppKey);
        sdk::SdkSettings settings = support_sdk::SdkRig::defaultSettings();
        // The release address refuses connections, which makes the first initialisation try fail
        // and log. The fallback address then answers.
        settings.releaseAccountBase = server.refusedBase();
        settings.fallbackBase = server.base(ServerRole::Fallback);
        settings.releasePayBase = server.base(ServerRole::Pay);
        // One second is well below the ten seconds the waits allow, so the held payment request
        // ends as a timeout within the wait.
        settings.initOddTimeout = settings.initEvenTimeout = settings.requestTimeout = 1.0;
        support_sdk::SdkRig rig(settings, std::make_unique<sdk::PlatformHttpTransport>(loop));
        sdk::qdsdk& facade = *rig.sdk;

        int ended = 0;
        // The completion captures ended and facade by reference, so both must live until the loop
        // has delivered every result. Failed transfers are counted too; otherwise the wait for
        // five would never be met.
        auto send = [&](const std::string& url, const sdk::SignedBody& body) {
            sdk::QDHttpTool::sendAsynchronousHttpRequest(facade, url, body.body, [&](const sdk::HttpResult& r) {
                ++ended;
                if (!r.transferFailed) {
                    const auto reply = sdk::QDReply::parse(r.data);
                    if (reply.statusIs("QDDL_000")) facade.loginInfo().updateSid(reply.text("sid"));
                }
            });
        };
        auto runUntilEnded = [&](int n) { return loop.runUntil([&] { return ended == n; }, std::chrono::seconds(10)); };

        // The initialisation: a refused port, then the fallback.
        facade.initSDK();
        ASSERT_TRUE(loop.runUntil([&] { return !rig.host->posted.empty(); }, std::chrono::seconds(10)));
        ASSERT_TRUE(facade.isInit());

        // Requests carrying every kind of secret, answered, refused, held and broken.
        server.script("/login/v3/nlogin",
                      ServerReply::json(std::string(R"({"status":"QDDL_000","msg":"ok","sid":")") + kSid + "\"}"));
        server.script("/retrievePwd/v2/c", ServerReply::of(ServerReply::Kind::Html500));
        server.script("/pay/sign/szf", ServerReply::of(ServerReply::Kind::Hold));
        sdk::QDCreateRequestData builder(facade);
        send(sdk::QDConstant::loginAppendURL(facade, "/login/v3/nlogin"),
             builder.createDataWithAccountAndPassword("walker", kPassword));
        send(sdk::QDConstant::loginAppendURL(facade, "/retrievePwd/v2/c"),
             builder.createDataWithPhoneAndValidateCodeAndPassword("13800138000", "1234", kNewPassword));
        send(sdk::QDConstant::loginAppendURL(facade, "/realname/save"),
             builder.createDataWithAccountAndRealNameAndCardNumAndCardType("walker", "张三", kCardNumber, "1"));
        send(sdk::QDConstant::payAppendURL(facade, "/pay/sign/szf"),
             builder.createDataWithCpOrderIdAndUidAndCardTypeAndPriceAndCardPriceAndCardNoAndCardPassword(
                 "ORD1", "u1", 1, 2000, 20, "12345678901234", kCardPassword));
        send(server.refusedBase() + "/register/g", builder.createGuestLoginData());
        ASSERT_TRUE(runUntilEnded(5));
        EXPECT_EQ(facade.sid(), kSid);
        // Five requests reach the server: one initialisation through the fallback, then login,
        // password retrieval, real name and payment. The guest registration goes to the refused
        // port and is not counted here, though it is among the five that ended.
        EXPECT_EQ(server.requestCount(), 5u);

        sdk::QDUserDefaultsTool records(facade);
        // Storing the password in both records takes the secret through the storage code as well,
        // so that its log lines are part of the search.
        records.saveDataWithAccount("walker", kPassword);
        records.updateLastLoginWithAccount("walker", kPassword);
        EXPECT_EQ(records.savedPassword("walker"), kPassword);
        facade.logout();
    }
    // The sink is removed before g_systemLines is read below without its lock, and the global log
    // settings are put back for the tests that follow.
    setSystemLogSink(nullptr);
    setLogDirectory(nullptr);

    std::vector<std::string> lines = log.lines();
    lines.insert(lines.end(), g_systemLines.begin(), g_systemLines.end());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(logDir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // A log file goes in as one entry with its line breaks, so a hit there prints the whole
        // file.
        lines.push_back(text.str());
    }
    std::filesystem::remove_all(logDir);
    // The run did log: its failures are there, without their secrets.
    EXPECT_TRUE(log.contains("initialisation try 1"));
    // Without these checks an empty log would pass the search below. They prove that the failing
    // requests were logged by path.
    EXPECT_TRUE(log.contains("/retrievePwd/v2/c answered HTTP 500"));
    EXPECT_TRUE(log.contains("/pay/sign/szf failed"));
    EXPECT_TRUE(log.contains("/register/g failed"));
    // The list also holds the text that Des_Base64 makes of the password with the rig's password
    // key, so logging the password in that form fails the test just as the plain one does.
    const std::string secrets[] = {kPassword,
                                   kNewPassword,
                                   kSid,
                                   kCardPassword,
                                   kCardNumber,
                                   support_sdk::kRigAppKey,
                                   support_sdk::kRigPasswordKey,
                                   sdk::Des_Base64::base64StringFromText(std::string(kPassword),
                                                                         support_sdk::kRigPasswordKey)};
    for (const auto& line : lines) {
        for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << secret << " in: " << line;
    }
}

}  // namespace
