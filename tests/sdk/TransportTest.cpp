// The transport over the platform's HTTP client against the loopback account and payment server:
// what the server sees, how each kind of answer or failure comes back, completions on the loop's
// thread, requests in flight side by side, and the initialisation falling back to a second port.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "LoopbackSdkServer.h"
#include "SdkRig.h"
#include "platform/RunLoop.h"
#include "sdk/core/PlatformHttpTransport.h"
#include "sdk/core/QDConstant.h"
#include "sdk/core/QDCreateRequestData.h"
#include "sdk/core/QDHttpTool.h"

namespace {

using support_sdk::LoopbackSdkServer;
using support_sdk::SdkRig;
using support_sdk::ServerReply;
using support_sdk::ServerRole;

// Sends real HTTP requests from a facade to a loopback server and checks both ends: the result
// given to the completion and the request the server recorded. The rig ties the transport to a run
// loop on the test's own thread, so completions arrive only while a test runs that loop. Tests
// script the server's answers first, then send, then run the loop until a condition holds. This
// limit is only a guard against a hang; the time-outs under test are much shorter.
constexpr auto kRealTimeout = std::chrono::seconds(10);

// A rig whose transport is the platform's HTTP client on this thread's loop, aimed at the server.
struct LoopbackRig {
    using Adjust = std::function<void(sdk::SdkSettings&, LoopbackSdkServer&)>;
    // The server is started with the rig's app key, so it can check signatures made with the same
    // key.
    explicit LoopbackRig(Adjust adjust = {}) : server(support_sdk::kRigAppKey) {
        sdk::SdkSettings settings = SdkRig::defaultSettings();
        settings.releaseAccountBase = server.base(ServerRole::Account);
        settings.fallbackBase = server.base(ServerRole::Fallback);
        settings.releasePayBase = server.base(ServerRole::Pay);
        settings.requestTimeout = 2.0;
        // Runs after the default addresses are filled in and before the facade is built, so a test
        // can point one of them at a refused port or shorten a time-out.
        if (adjust) adjust(settings, server);
        auto transport = std::make_unique<sdk::PlatformHttpTransport>(loop);
        // Kept for looking at the transport later, because the next line gives its ownership away.
        platformTransport = transport.get();
        rig = std::make_unique<SdkRig>(settings, std::move(transport));
    }

    sdk::qdsdk& facade() { return *rig->sdk; }

    // Sends body to the account path and runs the loop until its completion ran.
    sdk::HttpResult post(const std::string& path, const std::string& body) {
        // Stays empty until the completion runs, which separates no answer yet from a failed one.
        // The callback holds it by reference, so it must not outlive this call.
        std::optional<sdk::HttpResult> out;
        sdk::QDHttpTool::sendAsynchronousHttpRequest(facade(), sdk::QDConstant::loginAppendURL(facade(), path), body,
                                                     [&](const sdk::HttpResult& r) { out = r; });
        EXPECT_TRUE(loop.runUntil([&] { return out.has_value(); }, kRealTimeout));
        // When the wait runs out, the failure is already recorded and the caller gets an empty
        // result instead of reading an absent one.
        return out.value_or(sdk::HttpResult{});
    }

    // Runs the loop until done, looking every few milliseconds, for conditions that no post signals
    // (what the server has seen).
    bool waitFor(const std::function<bool()>& done) {
        // The timer does nothing itself. It wakes the loop every 2 milliseconds, so that done is
        // looked at again although no event arrives on this thread.
        const RunLoop::TimerId tick = loop.addRepeatingTimer(std::chrono::milliseconds(2), [] {});
        const bool ok = loop.runUntil(done, kRealTimeout);
        loop.cancelTimer(tick);
        return ok;
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // rig with its transport goes before the server, and the loop that the transport uses goes
    // last.
    RunLoop loop;
    ScopedMainRunLoop mainScope{loop};
    LoopbackSdkServer server;
    sdk::PlatformHttpTransport* platformTransport = nullptr;
    std::unique_ptr<SdkRig> rig;
};

TEST(SdkTransport, TheServerSeesASignedFormPostAndEveryAnswerComesBackAsAReply) {
    struct Case {
        const char* name;
        // When absent, the server gives its own answer, which is a success for a well-signed
        // login.
        std::optional<ServerReply> scripted;
        int statusCode;
        // Absent also when the reply has a status that is not a text: the number 0 is not taken as
        // a status.
        std::optional<std::string> status;
        bool isObject;
    };
    const Case cases[] = {
        {"success", std::nullopt, 200, "QDDL_000", true},
        {"error status", ServerReply::json(R"({"status":"QDDL_001","msg":"密码错误"})"), 200, "QDDL_001", true},
        {"no status", ServerReply::json(R"({"msg":"x"})"), 200, std::nullopt, true},
        {"numeric status", ServerReply::json(R"({"status":0,"msg":"x"})"), 200, std::nullopt, true},
        {"HTTP 500 with HTML", ServerReply::of(ServerReply::Kind::Html500), 500, std::nullopt, false},
        {"empty body", ServerReply::of(ServerReply::Kind::Empty), 200, std::nullopt, false},
        {"error status code with JSON", ServerReply::json(R"({"status":"QDDL_000","msg":"x"})", 503), 503, "QDDL_000",
         true},
    };
    LoopbackRig t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.scripted) t.server.script("/login/v3/nlogin", *c.scripted);
        const auto body = sdk::QDCreateRequestData(t.facade()).createDataWithAccountAndPassword("walker", "secret1");
        const sdk::HttpResult r = t.post("/login/v3/nlogin", body.body);
        // An HTTP error code is still an answer. The 500 and 503 cases must come back with their
        // code and body, not as a failed transfer.
        EXPECT_FALSE(r.transferFailed) << r.error;
        EXPECT_EQ(r.statusCode, c.statusCode);
        const auto reply = sdk::QDReply::parse(r.data);
        EXPECT_EQ(reply.status(), c.status);
        EXPECT_EQ(reply.isObject(), c.isObject);
    }
    const auto seen = t.server.requests();
    // One request per case, so nothing was sent twice after an error answer. It also keeps the
    // loop below from passing on an empty list.
    ASSERT_EQ(seen.size(), std::size(cases));
    for (const auto& r : seen) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/login/v3/nlogin");
        // The header names a form although the body is JSON text; the server is to see exactly
        // this pair.
        EXPECT_EQ(r.headers.at("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_TRUE(r.signatureOk);
    }
}

TEST(SdkTransport, TransferFailuresAreErrorsWithoutAReply) {
    struct Case {
        const char* name;
        std::optional<ServerReply> scripted;
        bool refusedBase;
    };
    const Case cases[] = {
        {"held past the time-out", ServerReply::of(ServerReply::Kind::Hold), false},
        {"connection dropped", ServerReply::of(ServerReply::Kind::Drop), false},
        {"port refused", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Short, because the held case has to wait for the time-out to pass.
        LoopbackRig t([](sdk::SdkSettings& s, LoopbackSdkServer&) { s.requestTimeout = 0.3; });
        // The account address is read from the login information when the URL is made, so setting
        // it here redirects the request without building another rig.
        if (c.refusedBase) t.facade().loginInfo().authUrl = t.server.refusedBase();
        if (c.scripted) t.server.script("/register/v2/prer", *c.scripted);
        const auto start = std::chrono::steady_clock::now();
        const auto r = t.post("/register/v2/prer", sdk::QDCreateRequestData(t.facade()).createDataWithAccountPrer().body);
        EXPECT_TRUE(r.transferFailed);
        EXPECT_FALSE(r.error.empty());
        EXPECT_TRUE(r.data.empty());
        if (c.scripted && c.scripted->kind == ServerReply::Kind::Hold) {
            // The lower limit shows that the request really waited and did not fail at once. It
            // sits 10 milliseconds under the 0.3 seconds to leave room for timer rounding.
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
        }
    }
}

TEST(SdkTransport, AWrongAppKeyIsAnsweredWithASignatureError) {
    LoopbackRig t;
    // Only the facade's key changes; the server keeps the one it was started with. The fields are
    // the same on both sides but the signatures differ, and the refusal comes back as an ordinary
    // reply with a status.
    t.facade().setAppKey("another-key");
    const auto r = t.post("/register/g", sdk::QDCreateRequestData(t.facade()).createGuestLoginData().body);
    EXPECT_EQ(sdk::QDReply::parse(r.data).status(), "SIGN_ERR");
    EXPECT_FALSE(t.server.requests().at(0).signatureOk);
}

TEST(SdkTransport, CompletionsRunOnTheLoopThreadAfterSendReturnsAndRequestsDoNotWaitForEachOther) {
    LoopbackRig t([](sdk::SdkSettings& s, LoopbackSdkServer&) { s.requestTimeout = 0.5; });
    const auto mainThread = std::this_thread::get_id();
    // Scripted twice, once for each of the two requests that are to be held.
    for (int i = 0; i < 2; ++i) t.server.script("/retrievePwd/a", ServerReply::of(ServerReply::Kind::Hold));
    std::vector<std::string> ended;
    // True only while a send call is running. A completion that finds it set was called from
    // inside the send, which callers must not have to expect.
    bool sending = false;
    int offThread = 0;
    int duringSend = 0;
    auto send = [&](const std::string& name, const std::string& path, const sdk::SignedBody& body) {
        sending = true;
        sdk::QDHttpTool::sendAsynchronousHttpRequest(t.facade(), sdk::QDConstant::loginAppendURL(t.facade(), path),
                                                     body.body, [&, name](const sdk::HttpResult& r) {
                                                         // Adds 1 for a completion on another thread and 0
                                                         // otherwise; the next line counts in the same way.
                                                         // Both sums have to be zero at the end.
                                                         offThread += std::this_thread::get_id() != mainThread;
                                                         duringSend += sending;
                                                         ended.push_back(name + (r.transferFailed ? " failed" : " ok"));
                                                     });
        sending = false;
    };
    sdk::QDCreateRequestData builder(t.facade());
    send("held 1", "/retrievePwd/a", builder.createDataWithAccount("walker"));
    send("held 2", "/retrievePwd/a", builder.createDataWithAccount("walker"));
    send("code", "/register/v2/rvcode", builder.createDataWithPhone("13800138000"));
    send("reset", "/retrievePwd/v2/c", builder.createDataWithPhoneAndValidateCodeAndPassword("13800138000", "1234", "abc123"));
    ASSERT_TRUE(t.loop.runUntil([&] { return ended.size() == 4; }, kRealTimeout));
    EXPECT_EQ(offThread, 0);
    EXPECT_EQ(duringSend, 0);
    // The answered requests ended while the held ones were still waiting for their time-out.
    ASSERT_EQ(ended.size(), 4u);
    // The last two entries are the held requests in the order they were sent. The two answered
    // ones therefore came first, but their own order is left open, since it depends on the server.
    // Had the requests waited for each other, "held 1 failed" would stand at the front.
    EXPECT_EQ(std::vector<std::string>(ended.begin() + 2, ended.end()),
              (std::vector<std::string>{"held 1 failed", "held 2 failed"}));
    // Failed requests must leave the transport's count as well as answered ones.
    EXPECT_EQ(t.platformTransport->inFlight(), 0u);
}

TEST(SdkTransport, InitFallsBackFromARefusedPortAndAccountRequestsFollow) {
    LoopbackRig t([](sdk::SdkSettings& s, LoopbackSdkServer& server) {
        // The first try goes to a port that refuses, while the fallback address still leads to the
        // server. The two time-outs belong to odd and even tries, so both are shortened.
        s.releaseAccountBase = server.refusedBase();
        s.initOddTimeout = 1.0;
        s.initEvenTimeout = 1.0;
    });
    t.facade().initSDK();
    ASSERT_TRUE(t.loop.runUntil([&] { return !t.rig->host->posted.empty(); }, kRealTimeout));
    ASSERT_TRUE(t.rig->host->posted[0].result.isSuccess);
    // The address that answered is stored, and later account requests are built on it. The count
    // of 2 is the refused try plus the one that succeeded.
    EXPECT_EQ(t.facade().loginInfo().authUrl, t.server.base(ServerRole::Fallback));
    EXPECT_EQ(t.facade().initNum(), 2);

    const auto r = t.post("/login/v3/nlogin",
                          sdk::QDCreateRequestData(t.facade()).createDataWithAccountAndPassword("walker", "secret1").body);
    EXPECT_EQ(sdk::QDReply::parse(r.data).status(), "QDDL_000");
    const auto seen = t.server.requests();
    // The refused try did not reach the server, so it sees the second initialisation try and the
    // login, both in the fallback role.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/init");
    EXPECT_EQ(seen[0].role, ServerRole::Fallback);
    EXPECT_TRUE(seen[0].signatureOk);
    EXPECT_EQ(seen[1].role, ServerRole::Fallback);
    EXPECT_TRUE(seen[1].signatureOk);
}

TEST(SdkTransport, AFacadeDestroyedWithARequestInFlightHearsNothingMore) {
    LoopbackRig t([](sdk::SdkSettings& s, LoopbackSdkServer&) { s.initOddTimeout = 1.0; });
    t.server.script("/init", ServerReply::of(ServerReply::Kind::Hold));
    t.facade().initSDK();
    // Waits until the server has the request, so that the facade is destroyed while it is truly in
    // flight. No completion would wake the loop here, hence waitFor.
    ASSERT_TRUE(t.waitFor([&] { return t.server.requestCount() == 1; }));
    t.rig->sdk.reset();
    // Longer than the 1.0 second time-out, so the failure falls inside this run while the
    // transport and the loop are still alive.
    t.loop.runFor(std::chrono::milliseconds(1200));
    // No retry went out: the time-out of the first try reached no one.
    EXPECT_EQ(t.server.requestCount(), 1u);
}

}  // namespace
