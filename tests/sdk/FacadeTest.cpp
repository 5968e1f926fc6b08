// The facade: the initialisation runs and their results, the account hand-over, logout, the payment
// entry and the payment-client events, all against a scripted transport and a recording host; then
// the results on the platform's notification centre.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "SdkRig.h"
#include "sdk/core/QDConstant.h"
#include "sdk/core/QDCreateRequestData.h"
#include "platform/NotificationCenter.h"
#include "sdk/core/QDUserDefaultsTool.h"
#include "sdk/core/ResultNotifications.h"

namespace {

using support_sdk::SdkRig;

// A success reply with both switches as texts; the tests reuse it wherever a run has to end well.
constexpr const char* kInitOk = R"({"status":"QDCSH_000","msg":"ok","showSMZ":"SMZ_000","forceRegistRN":"1"})";

// One answer of the scripted transport. With fail set the request ends in a transfer error, and
// data and status are not used.
struct Step {
    bool fail;
    std::string data;
    int status = 200;
};

// The urls and timeouts run in parallel, one entry for each request expected. No msg means that
// the posted result carries none, and no authUrl that no base was settled on.
struct InitCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> urls;
    std::vector<double> timeouts;
    bool success;
    std::optional<std::string> msg;
    std::optional<std::string> authUrl;
};

TEST(FacadeInit, EachRunTriesAccountFallbackAccountAndPostsOneResult) {
    const std::string account = "http://release.test:4003/init";
    const std::string fallback = "http://192.0.2.10:4003/init";
    // Only a transfer error leads to another try: account base with 6 seconds, fallback with 8,
    // account again with 6. Any reply ends the run, even an error page or an empty body, which
    // then counts as a refusal without a message. The base that answered becomes authUrl; a status
    // of numeric 0 does not pass for the success text.
    const InitCase cases[] = {
        {"answered at once", {{false, kInitOk}}, {account}, {6.0}, true, "ok", "http://release.test:4003"},
        {"fallback answers after a refusal",
         {{true, ""}, {false, kInitOk}},
         {account, fallback},
         {6.0, 8.0},
         true,
         "ok",
         "http://192.0.2.10:4003"},
        {"third try answers", {{true, ""}, {true, ""}, {false, kInitOk}}, {account, fallback, account},
         {6.0, 8.0, 6.0}, true, "ok", "http://release.test:4003"},
        {"three transfer errors are a failure told to the host",
         {{true, ""}, {true, ""}, {true, ""}},
         {account, fallback, account},
         {6.0, 8.0, 6.0},
         false,
         "网络连接不可用,请稍后重试",
         std::nullopt},
        {"another status", {{false, R"({"status":"QDCSH_001","msg":"应用不存在"})"}}, {account}, {6.0}, false,
         "应用不存在", std::nullopt},
        {"an HTML error page is a reply without members", {{false, "<html>500</html>", 500}}, {account}, {6.0}, false,
         std::nullopt, std::nullopt},
        {"an empty body is a reply without members", {{false, ""}}, {account}, {6.0}, false, std::nullopt,
         std::nullopt},
        {"a numeric status is no status", {{false, R"({"status":0,"msg":"x"})"}}, {account}, {6.0}, false, "x",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SdkRig rig;
        rig.sdk->initSDK();
        EXPECT_EQ(rig.sdk->packageName(), "com.example.walker");
        for (const auto& step : c.steps) {
            // One request is open before each step, so the tries follow one another and the next
            // starts only when the last has failed.
            ASSERT_EQ(rig.transport->waiting(), 1u);
            step.fail ? rig.transport->fail() : rig.transport->reply(step.data, step.status);
        }
        // Nothing may follow the last step, in particular no fourth try after three transfer
        // errors.
        EXPECT_EQ(rig.transport->waiting(), 0u);
        // Fatal, because the loop below indexes the recorded requests by the expected ones.
        ASSERT_EQ(rig.transport->requests.size(), c.urls.size());
        for (size_t i = 0; i < c.urls.size(); ++i) {
            const auto& request = rig.transport->requests[i].request;
            EXPECT_EQ(request.url, c.urls[i]);
            EXPECT_EQ(request.timeoutSeconds, c.timeouts[i]);
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.headers,
                      (std::vector<std::pair<std::string, std::string>>{
                          {"Content-Type", "application/x-www-form-urlencoded"}}));
            // The body is one line of JSON although the header names a form; both are pinned as
            // they go out.
            const auto body = nlohmann::json::parse(request.body);
            EXPECT_EQ(body["packageName"], "com.example.walker");
            EXPECT_EQ(request.body.find('\n'), std::string::npos);
        }
        ASSERT_EQ(rig.host->posted.size(), 1u);
        EXPECT_EQ(rig.host->posted[0].name, "qdsdk_init_result_notification");
        EXPECT_EQ(rig.host->posted[0].result.isSuccess, c.success);
        EXPECT_EQ(rig.host->posted[0].result.msg, c.msg);
        // An initialisation result carries an empty text as data, not a dictionary; std::get would
        // throw on the other kind.
        EXPECT_EQ(std::get<std::string>(rig.host->posted[0].result.data), "");
        EXPECT_EQ(rig.host->events.front(), "overlay 正在初始化");
        EXPECT_FALSE(rig.host->overlayShown);
        EXPECT_EQ(rig.sdk->loginInfo().authUrl, c.authUrl);
        EXPECT_EQ(rig.sdk->isInit(), c.success);
        // The running flag stays set after a success and is cleared by a failure, which is what
        // lets a later call start a new run.
        EXPECT_EQ(rig.sdk->isIniting(), c.success);
        // Counts requests, not runs: a run that needs the fallback ends with 2.
        EXPECT_EQ(rig.sdk->initNum(), static_cast<int>(c.urls.size()));
    }
}

TEST(FacadeInit, SuccessStoresTheSwitchesAndIsFinal) {
    SdkRig rig;
    rig.sdk->initSDK();
    // The first request is still waiting, so the second call must not send another.
    rig.sdk->initSDK();
    EXPECT_EQ(rig.transport->requests.size(), 1u);
    rig.transport->reply(kInitOk);
    EXPECT_EQ(rig.sdk->loginInfo().showSMZ, "SMZ_000");
    EXPECT_EQ(rig.sdk->loginInfo().forceRegistRN, "1");
    // After a success neither call sends a request or posts a result again; login only presents
    // its panel.
    rig.sdk->initSDK();
    rig.sdk->login();
    EXPECT_EQ(rig.transport->requests.size(), 1u);
    EXPECT_EQ(rig.host->posted.size(), 1u);
    EXPECT_EQ(rig.host->loginPresented, 1);
}

TEST(FacadeInit, SwitchesOfAnotherKindReadAsAbsent) {
    SdkRig rig;
    rig.sdk->initSDK();
    // One switch is null and the other the number 1 instead of the text "1". Both read as absent,
    // and the run still succeeds.
    rig.transport->reply(R"({"status":"QDCSH_000","msg":"ok","showSMZ":null,"forceRegistRN":1})");
    EXPECT_TRUE(rig.sdk->isInit());
    EXPECT_EQ(rig.sdk->loginInfo().showSMZ, std::nullopt);
    EXPECT_EQ(rig.sdk->loginInfo().forceRegistRN, std::nullopt);
}

TEST(FacadeInit, AFailedRunIsRetriedByALaterLoginFromTheAccountBase) {
    SdkRig rig;
    rig.sdk->initSDK();
    // Each failure triggers the next try, so the loop answers the account base, the fallback and
    // the account base again, and ends the run.
    for (int i = 0; i < 3; ++i) rig.transport->fail();
    ASSERT_FALSE(rig.sdk->isIniting());

    rig.sdk->login();
    // The panel is presented at once, while the new initialisation is still waiting for its reply.
    EXPECT_EQ(rig.host->loginPresented, 1);
    ASSERT_EQ(rig.transport->waiting(), 1u);
    EXPECT_EQ(rig.transport->requests.back().request.url, "http://release.test:4003/init");
    EXPECT_EQ(rig.transport->requests.back().request.timeoutSeconds, 6.0);
    // The counter goes on from 3 to 4, but the choice of base starts afresh: this request goes to
    // the account base and its failure leads to the fallback.
    EXPECT_EQ(rig.sdk->initNum(), 4);
    rig.transport->fail();
    EXPECT_EQ(rig.transport->requests.back().request.url, "http://192.0.2.10:4003/init");
    rig.transport->reply(kInitOk);
    EXPECT_TRUE(rig.sdk->isInit());
    // Entry 0 is the failure of the first run and entry 1 the success of the second: one result
    // for each run.
    ASSERT_EQ(rig.host->posted.size(), 2u);
    EXPECT_TRUE(rig.host->posted[1].result.isSuccess);
    EXPECT_EQ(rig.sdk->loginInfo().authUrl, "http://192.0.2.10:4003");

    // A refused run is retried too.
    SdkRig refused;
    refused.sdk->initSDK();
    refused.transport->reply(R"({"status":"QDCSH_001","msg":"no"})");
    refused.sdk->initSDK();
    EXPECT_EQ(refused.transport->waiting(), 1u);
}

// Account addresses use the base that answered the initialisation and otherwise the one chosen by
// the release switch. Payment addresses look at the release switch alone.
TEST(FacadeInit, AccountRequestsFollowTheBaseThatAnsweredAndPaymentsThePayBase) {
    SdkRig rig;
    rig.sdk->setIsRelease(false);
    EXPECT_EQ(sdk::QDConstant::loginAppendURL(*rig.sdk, "/login/v3/nlogin"), "http://staging.test:8085/login/v3/nlogin");
    rig.sdk->setIsRelease(true);
    EXPECT_EQ(sdk::QDConstant::loginAppendURL(*rig.sdk, "/login/v3/nlogin"), "http://release.test:4003/login/v3/nlogin");
    // A base of nothing but blanks counts as absent, so the release base is used again.
    rig.sdk->loginInfo().authUrl = " \t";
    EXPECT_EQ(sdk::QDConstant::loginAppendURL(*rig.sdk, "/register/g"), "http://release.test:4003/register/g");

    rig.sdk->initSDK();
    // The failure moves the run to the fallback, whose answer then decides the account base but
    // leaves the payment base alone.
    rig.transport->fail();
    rig.transport->reply(kInitOk);
    EXPECT_EQ(sdk::QDConstant::loginAppendURL(*rig.sdk, "/realname/save"), "http://192.0.2.10:4003/realname/save");
    EXPECT_EQ(sdk::QDConstant::payAppendURL(*rig.sdk, "/pay/sign/szf"), "http://release.test:4004/pay/sign/szf");
    rig.sdk->setIsRelease(false);
    EXPECT_EQ(sdk::QDConstant::payAppendURL(*rig.sdk, "/pay/sign/szf"), "http://staging.test:8085/pay/sign/szf");
}

TEST(FacadeAccounts, HandedOverAccountIsKeptOnlyWithoutALastLogin) {
    struct Case {
        const char* name;
        std::string account;
        std::string password;
        bool lastLogin;
        bool kept;
    };
    // The handed-over pair is kept only if both texts hold more than blanks and no last login is
    // on record.
    const Case cases[] = {
        {"both given, no last login", "walker", "secret1", false, true},
        {"empty texts after a logout", "", "", false, false},
        {"blank password", "walker", " \t", false, false},
        {"a last-login record exists", "walker", "secret1", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SdkRig rig;
        // Written before the hand-over, since the record has to be there when loginWithAccount
        // decides.
        if (c.lastLogin) sdk::QDUserDefaultsTool(*rig.sdk).updateLastLoginWithAccount("older", "pw0000");
        rig.sdk->loginWithAccount(c.account, c.password);
        EXPECT_EQ(rig.sdk->loginInfo().account.has_value(), c.kept);
        EXPECT_EQ(rig.sdk->loginInfo().password.has_value(), c.kept);
        if (c.kept) {
            EXPECT_EQ(rig.sdk->loginInfo().password, c.password);
        }
        // The panel comes up in every case; keeping the pair or not makes no difference to that.
        EXPECT_EQ(rig.host->loginPresented, 1);
        EXPECT_TRUE(rig.sdk->isDisplay());
        // login started the initialisation.
        EXPECT_EQ(rig.transport->waiting(), 1u);
    }
}

TEST(FacadeAccounts, LogoutClearsTheSessionAndTellsTheHost) {
    SdkRig rig;
    rig.sdk->loginInfo().updateSid("S1");
    EXPECT_EQ(rig.sdk->sid(), "S1");
    rig.sdk->logout();
    EXPECT_EQ(rig.sdk->sid(), std::nullopt);
    ASSERT_EQ(rig.host->posted.size(), 1u);
    EXPECT_EQ(rig.host->posted[0].name, "qdsdk_logout_result_notification");
    EXPECT_TRUE(rig.host->posted[0].result.isSuccess);
    EXPECT_EQ(rig.host->posted[0].result.msg, "注销成功");
    EXPECT_EQ(std::get<std::string>(rig.host->posted[0].result.data), "");
    // Logging out is local: the session id is dropped and the result posted without asking the
    // server.
    EXPECT_TRUE(rig.transport->requests.empty());
}

TEST(FacadeAccounts, LoginResultCarriesTheSessionIdAsADictionary) {
    SdkRig rig;
    // Posts directly, with no request before it, to pin the form in which the game receives a
    // login result.
    sdk::QDSendMsgToGame::sendMsgToGameWithStatus(*rig.sdk, true, std::string("登录成功"),
                                                  std::map<std::string, std::string>{{"sid", "S9"}},
                                                  sdk::kLoginResultNotification);
    ASSERT_EQ(rig.host->posted.size(), 1u);
    EXPECT_EQ(rig.host->posted[0].name, "qdsdk_login_result_notification");
    EXPECT_EQ((std::get<std::map<std::string, std::string>>(rig.host->posted[0].result.data)),
              (std::map<std::string, std::string>{{"sid", "S9"}}));
}

TEST(FacadePayment, EveryOrderReplacesThePreviousOneWhole) {
    SdkRig rig;
    rig.sdk->payWithCpOrderId("O1", "U1", "行者金币", "600", "雾港行者", "walker1");
    // Cleared between the orders, so that the check below proves the second order sets it again.
    rig.sdk->setIsDisplay(false);
    rig.sdk->payWithCpOrderId("O2", "U2", "金币", "1200", "游戏", "walker2");
    // Each field of the second order differs from the first, so a value left over from the earlier
    // order would show.
    const sdk::QDPayInfo& pay = rig.sdk->payInfo();
    EXPECT_EQ(pay.cpOrderId, "O2");
    EXPECT_EQ(pay.uid, "U2");
    EXPECT_EQ(pay.goodsName, "金币");
    EXPECT_EQ(pay.price, "1200");
    EXPECT_EQ(pay.gameName, "游戏");
    EXPECT_EQ(pay.urlScheme, "walker2");
    EXPECT_TRUE(rig.sdk->isDisplay());
    EXPECT_EQ(rig.host->payPresented, 2);
}

TEST(FacadePayment, ApplicationUrlsReachThePaymentClientByHost) {
    // The host alone decides, and the client gets the address unchanged. User and port are not
    // part of it, so "user@safepay:80" counts as "safepay". The name in the path, a longer host
    // such as "safepayx" or a text without a scheme does not match; nullptr stands for no call.
    const std::pair<const char*, const char*> cases[] = {
        {"walker://safepay/?ResultStatus=9000", "payment walker://safepay/?ResultStatus=9000"},
        {"walker://platformapi/startapp?x=1", "auth walker://platformapi/startapp?x=1"},
        {"walker://user@safepay:80/r", "payment walker://user@safepay:80/r"},
        {"walker://safepay", "payment walker://safepay"},
        {"walker://other/safepay", nullptr},
        {"walker://safepayx/", nullptr},
        {"safepay", nullptr},
        {"", nullptr},
    };
    for (const auto& [url, call] : cases) {
        SCOPED_TRACE(url);
        // A fresh rig for each address, so that the recorded calls belong to this one alone.
        SdkRig rig;
        rig.sdk->parseAlipayResult(url);
        if (call) {
            EXPECT_EQ(rig.alipay->calls, std::vector<std::string>{call});
        } else {
            EXPECT_TRUE(rig.alipay->calls.empty());
        }
    }
    SdkRig rig;
    rig.sdk->weiXinPayWillEnterForeground();
    EXPECT_EQ(rig.aggregator->foregrounds, 1);
    EXPECT_STREQ(sdk::qdsdk::version(), "2.2.7");
}

}  // namespace

namespace {

TEST(ResultNotifications, ObserversReadTheResultOnlyFromTheSdksOwnPosts) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Only its address is used, as the identity under which the observer is added and removed.
    int token = 0;
    std::vector<std::string> seen;
    // The null sender takes posts from anyone, which is what lets the foreign post below reach
    // this observer.
    center.addObserver(&token, sdk::kLoginResultNotification, nullptr, [&](const Notification& n) {
        const sdk::QDResult* r = sdk::resultOfNotification(n);
        if (!r) {
            seen.push_back("foreign");
            return;
        }
        const auto& data = std::get<std::map<std::string, std::string>>(r->data);
        seen.push_back(std::string(r->isSuccess ? "yes " : "no ") + r->msg.value_or("-") + " " + data.at("sid"));
        // A post from inside an observer keeps the outer result readable afterwards.
        if (data.at("sid") == "S1") {
            sdk::QDResult inner;
            inner.isSuccess = false;
            inner.data = std::map<std::string, std::string>{{"sid", "S2"}};
            // The observer is called before this returns, so "no - S2" is recorded ahead of "outer
            // kept". The inner result has no message, hence the dash.
            sdk::postResultNotification(sdk::kLoginResultNotification, inner);
            // The pointer must still be the one read at the start: the inner post may not clear or
            // replace the result of the outer one.
            seen.push_back(sdk::resultOfNotification(n) == r ? "outer kept" : "outer lost");
        }
    });
    sdk::QDResult result;
    result.isSuccess = true;
    result.msg = "登录成功";
    result.data = std::map<std::string, std::string>{{"sid", "S1"}};
    sdk::postResultNotification(sdk::kLoginResultNotification, result);
    const int other = 0;
    // Uses the right name but another sender, so no result can be read from it and the observer
    // records "foreign".
    center.post(Notification{sdk::kLoginResultNotification, &other, {}});
    // The centre is shared by the whole process and the observer holds references to locals, so it
    // has to be removed before the test returns.
    center.removeObserver(&token);
    EXPECT_EQ(seen, (std::vector<std::string>{"yes 登录成功 S1", "no - S2", "outer kept", "foreign"}));
}

}  // namespace
