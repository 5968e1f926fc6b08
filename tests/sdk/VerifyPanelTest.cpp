// Real-name verification against the recording panel host and the scripted transport: opening by
// type, the verification texts and certificate types, the list, the checks and what each submit
// reply does.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "PanelRig.h"
#include "platform/Button.h"
#include "platform/ScrollView.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/QDAccountLoginUIView.h"
#include "sdk/panels/QDUITextField.h"
#include "sdk/panels/QDVerifyUIView.h"

namespace {

using namespace sdk;
using support_sdk::PanelRig;
using Events = std::vector<std::string>;

// Plays the real-name verification panel through its whole course: opening with handed-over data,
// the information reply, the choice of a certificate type, the submit and its reply. The scripted
// transport holds each request until the test answers or fails it, and the recording host lists
// toasts, spinners and panel changes in order. Taking that list empties it, so each check sees
// only the events since the last take. This information reply is the default for tests that start
// with the panel already filled.
constexpr const char* kInfo =
    R"({"status":"SMZXX_000","msg":"ok","realNameTip":"根据国家规定，请填写真实信息",)"
    R"("cardTypeList":{"1":"身份证","10":"护照","2":"军官证"}})";

// Type "1" is a voluntary verification and "2" one that a login requires. The second carries the
// session id and message of that login, because the panel has to report the login itself once the
// verification succeeds.
HandOver verification(const std::string& type) {
    HandOver h;
    h.info = {{"type", ReplyValue::text(type)}, {"account", ReplyValue::text("walker")}};
    if (type == "2") {
        h.info["sid"] = ReplyValue::text("S9");
        h.info["msg"] = ReplyValue::text("登录成功");
    }
    return h;
}

// A verification panel shown and opened with type, its information request answered with info.
QDVerifyUIView& openVerify(PanelRig& rig, const std::string& type, const char* info = kInfo) {
    rig.open(PanelKind::kVerify)->handOver(verification(type));
    if (info) rig.sdk.transport->reply(info);
    // Throws away the events of the opening, so that tests start from an empty list.
    rig.host->take();
    return rig.shown<QDVerifyUIView>();
}

TEST(VerifyPanelOpening, TheTypeDecidesTheBackAreaAndTheInformationIsFetched) {
    PanelRig rig;
    rig.open(PanelKind::kVerify)->handOver({});  // no data: nothing happens
    EXPECT_TRUE(rig.sdk.transport->requests.empty());
    for (const std::string& type : {std::string("1"), std::string("2")}) {
        PanelRig r;
        QDVerifyUIView& v = openVerify(r, type, nullptr);
        EXPECT_EQ(v.backArea().isHidden(), type == "2");
        ASSERT_EQ(r.sdk.transport->requests.size(), 1u);
        EXPECT_EQ(r.sdk.transport->requests[0].request.url, "http://release.test:4003/realname/initInfo");
        const auto body = nlohmann::json::parse(r.sdk.transport->requests[0].request.body);
        // The real-name information request is built without ext, unlike most other requests.
        EXPECT_FALSE(body.contains("ext"));
        EXPECT_EQ(v.accountLabel().text(), "当前认证账号：walker");
        // The field has a name before any reply has come, so the panel can be read and submitted
        // even if the list does not arrive.
        EXPECT_EQ(v.cardTypeField().text(), "身份证");
    }
}

TEST(VerifyPanelOpening, TheInformationReplyFillsTheTipAndTheCertificateTypesInCodeOrder) {
    struct Case {
        const char* name;
        std::optional<std::string> reply;
        // The events that follow the hiding of the spinner, which is common to all cases.
        Events after;
        std::vector<std::string> names;
        std::string field;
        std::string tip;
    };
    // Codes are ordered as texts: "1", "10", "2" puts the name of code 10 in the middle, where
    // order by number would put it last. Likewise "1x" comes before "3", although the reply lists
    // it second. If no names arrive, the field keeps its first text.
    const Case cases[] = {
        {"codes sorted as texts",
         kInfo,
         {},
         {"身份证", "护照", "军官证"},
         "身份证",
         "根据国家规定，请填写真实信息"},
        {"the first name is shown",
         R"({"status":"SMZXX_000","cardTypeList":{"3":"护照","1x":"台胞证"}})",
         {},
         {"台胞证", "护照"},
         "台胞证",
         ""},
        {"an empty list",
         R"({"status":"SMZXX_000","realNameTip":"t","cardTypeList":{}})",
         {},
         {},
         "身份证",
         "t"},
        {"another status",
         R"({"status":"SMZXX_001","msg":"服务繁忙"})",
         {"toast 服务繁忙"},
         {},
         "身份证",
         ""},
        {"no status", R"({"msg":"x"})", {"network alert"}, {}, "身份证", ""},
        {"not JSON", "<html></html>", {"network alert"}, {}, "身份证", ""},
        {"transfer error", std::nullopt, {"network alert"}, {}, "身份证", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig rig;
        QDVerifyUIView& v = openVerify(rig, "1", nullptr);
        // An absent reply stands for a transfer that failed, which must look to the user just like
        // an answer that cannot be read.
        c.reply ? rig.sdk.transport->reply(*c.reply) : rig.sdk.transport->fail();
        Events expected{"hide spinner"};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(rig.host->take(), expected);
        EXPECT_EQ(v.tableData(), c.names);
        EXPECT_EQ(v.cardTypeField().text(), c.field);
        EXPECT_EQ(v.tipLabel().text(), c.tip);
        // Showing the first name is not a choice. The selected code stays empty until a row is
        // picked.
        EXPECT_EQ(v.cardTypeSelect(), "");
    }
}

TEST(VerifyPanelList, ASecondOpeningFetchesAgainButKeepsTheFirstNames) {
    PanelRig rig;
    QDVerifyUIView& v = openVerify(rig, "1");
    // The same panel is handed its data again, which sends a second information request.
    v.handOver(verification("1"));
    rig.sdk.transport->reply(R"({"status":"SMZXX_000","cardTypeList":{"1":"身份证","5":"港澳通行证"}})");
    EXPECT_EQ(v.tableData(), (std::vector<std::string>{"身份证", "护照", "军官证"}));
    // The dictionary follows the new reply with its two codes while the table keeps the three
    // earlier names, so the two can differ after a second opening.
    EXPECT_EQ(v.cardTypeListDictionary().size(), 2u);
}

TEST(VerifyPanelList, ThePickedNameSelectsItsCodeAndTheTypeFieldIsNeverEdited) {
    PanelRig rig;
    QDVerifyUIView& v = openVerify(rig, "1");
    // The type can be changed only through the list, so the field refuses the focus.
    EXPECT_FALSE(v.cardTypeField().becomeFirstResponder());
    rig.type(v.realNameField(), "张三");
    v.toggleCardTypeList();
    // Opening the list takes the focus from the name field.
    EXPECT_EQ(rig.window->firstResponder(), nullptr);
    ASSERT_TRUE(v.isTableViewAppear());
    const float h = v.view()->frame().height;
    // Three rows, each 0.14 of the panel's height; the tolerance allows for float rounding.
    EXPECT_NEAR(v.cardTypeTable()->frame().height, 3 * 0.14f * h, 1e-3);
    EXPECT_EQ(v.cardTypeTable()->superview(), v.view().get());
    v.cardTypeTable()->selectRow(1);
    EXPECT_FALSE(v.isTableViewAppear());
    EXPECT_EQ(v.cardTypeField().text(), "护照");
    // Row 1 is the second name, whose code is "10". The code comes from the name shown and not
    // from the row number.
    EXPECT_EQ(v.cardTypeSelect(), "10");
    v.toggleCardTypeList();
    // A second call closes what the first one opened, so a pair of calls leaves the list hidden.
    v.toggleCardTypeList();
    EXPECT_FALSE(v.isTableViewAppear());
}

TEST(VerifyPanelSubmit, BlankFieldsAreRefusedAndTheCodeIsOneUntilAListRowIsPicked) {
    struct Case {
        std::string name, number;
        std::optional<size_t> pickedRow;
        // The expected refusal. When absent, the submit must go out with the card type below.
        std::optional<std::string> toast;
        std::string cardType;
    };
    const Case cases[] = {
        {"", "110101199001011234", std::nullopt, "请输入真实姓名", ""},
        {" \t", "110101199001011234", std::nullopt, "请输入真实姓名", ""},
        {"张三", "", std::nullopt, "请输入证件号", ""},
        {"张三", "110101199001011234", std::nullopt, std::nullopt, "1"},
        {"张三", "E12345678", 1, std::nullopt, "10"},
        {"张三", "G1", 2, std::nullopt, "2"},
    };
    for (const Case& c : cases) {
        PanelRig rig;
        QDVerifyUIView& v = openVerify(rig, "1");
        if (c.pickedRow) {
            v.toggleCardTypeList();
            v.cardTypeTable()->selectRow(*c.pickedRow);
        }
        v.realNameField().setText(c.name);
        v.cardNumField().setText(c.number);
        v.submitButton().sendActions();
        if (c.toast) {
            EXPECT_EQ(rig.host->take(), Events{"toast " + *c.toast});
            // Only the information request from the opening is there, so the refused submit sent
            // nothing.
            EXPECT_EQ(rig.sdk.transport->requests.size(), 1u);
            continue;
        }
        EXPECT_EQ(rig.host->take(), Events{"spinner 认证中"});
        // The information request and the submit, which is why the submit is read at index 1.
        ASSERT_EQ(rig.sdk.transport->requests.size(), 2u);
        const auto& request = rig.sdk.transport->requests[1].request;
        EXPECT_EQ(request.url, "http://release.test:4003/realname/save");
        const auto body = nlohmann::json::parse(request.body);
        EXPECT_EQ(body["account"], "walker");
        EXPECT_EQ(body["realName"], c.name);
        EXPECT_EQ(body["cardNum"], c.number);
        EXPECT_EQ(body["cardType"], c.cardType);
    }
}

TEST(VerifyPanelSubmit, SuccessReturnsToLoginOrCompletesTheRequiredLogin) {
    struct Case {
        const char* name;
        std::string type;
        std::optional<std::string> reply;
        Events events;
        // Whether the host is told of a finished login, which happens only for the required type
        // after a success.
        bool posted;
        PanelKind shown;
    };
    // Success is the text "0", while the information request uses another success status. The
    // number 0 is not accepted: its message is shown as for a refusal and the panel stays.
    const Case cases[] = {
        {"voluntary",
         "1",
         R"({"status":"0","msg":"认证成功"})",
         {"hide spinner", "toast 认证成功", "switch QDVerifyUIView -> QDAccountLoginUIView"},
         false,
         PanelKind::kLogin},
        {"required",
         "2",
         R"({"status":"0","msg":"认证成功"})",
         {"hide spinner", "remove QDVerifyUIView", "close login"},
         true,
         PanelKind::kVerify},
        {"refused",
         "2",
         R"({"status":"SMZ_003","msg":"证件号与姓名不符"})",
         {"hide spinner", "toast 证件号与姓名不符"},
         false,
         PanelKind::kVerify},
        {"a numeric status",
         "1",
         R"({"status":0,"msg":"x"})",
         {"hide spinner", "toast x"},
         false,
         PanelKind::kVerify},
        {"transfer error", "1", std::nullopt, {"hide spinner", "network alert"}, false, PanelKind::kVerify},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig rig;
        QDVerifyUIView& v = openVerify(rig, c.type);
        v.realNameField().setText("张三");
        v.cardNumField().setText("110101199001011234");
        v.submit();
        // Drops the spinner event of the submit, so that the list below starts with the reply.
        rig.host->take();
        c.reply ? rig.sdk.transport->reply(*c.reply) : rig.sdk.transport->fail();
        EXPECT_EQ(rig.host->take(), c.events);
        // In the required case the panel is removed without a switch to another one, so the host
        // still names it as its current panel.
        EXPECT_EQ(rig.host->current->kind(), c.shown);
        ASSERT_EQ(rig.sdk.host->posted.size(), c.posted ? 1u : 0u);
        if (c.posted) {
            const auto& p = rig.sdk.host->posted[0];
            EXPECT_EQ(p.name, "qdsdk_login_result_notification");
            EXPECT_TRUE(p.result.isSuccess);
            EXPECT_EQ(p.result.msg, "登录成功");  // the login's message, not the verification's
            using Data = std::map<std::string, std::string>;
            // Only the session id is passed on as data. The message travels in its own field, and
            // the type and account stay inside the panel.
            EXPECT_EQ(std::get<Data>(p.result.data), (Data{{"sid", "S9"}}));
        }
        if (c.shown == PanelKind::kLogin) {
            // The success message belongs to the new login panel, since the old one is being
            // replaced and would take the toast with it.
            EXPECT_EQ(rig.host->toastPanels.back(), rig.host->current.get());
        }
        if (c.shown == PanelKind::kVerify && !c.posted) {
            // The panel stays usable: another submit goes out.
            v.submit();
            // Exactly one request is waiting, so the earlier answer or failure did not leave the
            // panel blocked.
            EXPECT_EQ(rig.sdk.transport->waiting(), 1u);
        }
    }
}

TEST(VerifyPanelBack, OnlyAVoluntaryVerificationGoesBackToANewLoginPanel) {
    PanelRig rig;
    QDVerifyUIView& voluntary = openVerify(rig, "1");
    // A point inside the area, turned into window coordinates because touches enter through the
    // window. The touch begins and ends at the same place, which makes it a tap.
    const Point at = voluntary.backArea().convertToWindow({10, 10});
    rig.window->sendTouches(Window::TouchPhase::kBegan, {{1, at}});
    rig.window->sendTouches(Window::TouchPhase::kEnded, {{1, at}});
    EXPECT_EQ(rig.host->take(), Events{"switch QDVerifyUIView -> QDAccountLoginUIView"});

    PanelRig other;
    // Called directly, since the back area is hidden for this type and cannot be tapped. The panel
    // itself has to refuse, because going back would drop a login that still waits for its
    // verification.
    openVerify(other, "2").back();
    EXPECT_TRUE(other.host->take().empty());
    EXPECT_EQ(other.host->current->kind(), PanelKind::kVerify);
}

}  // namespace
