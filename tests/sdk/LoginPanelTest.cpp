// The login panel against the recording panel host and the scripted transport: typing filters and
// input checks, every login reply, the wrong-password count with the picture code, the saved-account
// drop list, the link row, pre-registration and the real-name link.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "PanelRig.h"
#include "platform/Pasteboard.h"
#include "platform/ScrollView.h"
#include "sdk/core/QDUserDefaultsTool.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/QDAccountLoginUIView.h"
#include "sdk/panels/QDInputValidateCodeAfterWrongPassword.h"
#include "sdk/panels/QDUIButton.h"
#include "sdk/panels/QDUITextField.h"
#include "sdk/panels/QDValidateCodeUIView.h"
#include "sdk/panels/QDVerifyUIView.h"

namespace {

using namespace sdk;
using support_sdk::PanelRig;
using support_sdk::PanelRigOptions;
using Events = std::vector<std::string>;

// A panel of a kind that another issue builds, standing in so that switches to it can be seen.
class StandInPanel : public QDPanel {
public:
    // The constructor is private, so std::make_shared could not reach it; the pointer is built
    // from new inside the class.
    static std::shared_ptr<StandInPanel> create(PanelKind kind, const std::shared_ptr<PanelContext>& c) {
        return std::shared_ptr<StandInPanel>(new StandInPanel(kind, c));
    }
    // The switch passes its data here. It is kept as received, so that a test can compare what the
    // login panel sent.
    void handOver(const HandOver& h) override { received = h; }
    HandOver received;

private:
    StandInPanel(PanelKind kind, const std::shared_ptr<PanelContext>& c)
        : QDPanel(kind, c, {0, 0, 100, 100}, 0) {}
};

// Must run before the switch under test, because the panel is made by the factory at that moment.
// The lambda takes kind by value, since the loop variable is gone by the time it is called. The
// host's events still show names such as QDPhoneRegisterUIView, so those follow the kind and not
// the C++ class.
void addStandIns(PanelRig& rig) {
    for (PanelKind kind : {PanelKind::kFindPassword, PanelKind::kPhoneRegister, PanelKind::kAccountRegister,
                           PanelKind::kGuestRegister}) {
        rig.context->factory.add(kind, [kind](const auto& c) { return StandInPanel::create(kind, c); });
    }
}

QDAccountLoginUIView& openLogin(PanelRig& rig) {
    rig.open(PanelKind::kLogin);
    return rig.shown<QDAccountLoginUIView>();
}

// Needs at least one recorded request, because back() on an empty list is undefined; callers
// assert the count first.
nlohmann::json lastBody(PanelRig& rig) {
    return nlohmann::json::parse(rig.sdk.transport->requests.back().request.body);
}

TEST(LoginPanelInput, TheFieldsFilterWhatIsTypedAndPasted) {
    const auto type = support_sdk::typing;
    const auto paste = support_sdk::pasting;
    // The steps run in order on the same two fields, and the last value is the whole text expected
    // after the step. The flag picks the password field. Walker_01 has 9 characters and abc makes
    // 12, so d is refused; two deletions leave 10, and pasting bc fills it to 12 again. In the
    // password, Secret12 with 3456 is also exactly 12.
    const std::vector<support_sdk::FieldStep> steps = {
        {"account takes letters, digits and _", false, type("Walker_01"), "Walker_01"},
        {"account refuses a space", false, type(" "), "Walker_01"},
        {"account refuses a non-ASCII letter", false, type("é"), "Walker_01"},
        {"account takes up to 12", false, type("abc"), "Walker_01abc"},
        {"account refuses the 13th", false, type("d"), "Walker_01abc"},
        {"deleting works at the limit", false, [](PanelRig& r, TextField&) { r.backspace(2); }, "Walker_01a"},
        {"a paste with one bad character is refused whole", false, paste("bc-d"), "Walker_01a"},
        {"a good paste", false, paste("bc"), "Walker_01abc"},
        {"password refuses _", true, type("_"), ""},
        {"password takes letters and digits", true, type("Secret12"), "Secret12"},
        {"password refuses a space", true, type(" "), "Secret12"},
        {"password takes up to 12", true, type("3456"), "Secret123456"},
        {"password refuses the 13th", true, type("7"), "Secret123456"},
    };
    PanelRig rig;
    QDAccountLoginUIView& login = openLogin(rig);
    support_sdk::runFieldSteps(rig, steps, login.txtUserName(), login.txtPassword());
    EXPECT_TRUE(login.txtPassword().isSecureTextEntry());
    // Return ends editing.
    rig.type(login.txtPassword(), "\n");
    // No view holds the focus any more, which is how the end of editing shows.
    EXPECT_EQ(rig.window->firstResponder(), nullptr);
}

TEST(LoginPanelInput, ChecksShowTheFirstFailureAndSendNothingElseTheTypedTextsGoOut) {
    struct Case {
        std::string account, password;
        std::optional<std::string> toast;
    };
    // The account is checked before the password, so two empty fields give the account message
    // alone. Accounts of 3 and 13 characters fail and 4, 11 and 12 pass; passwords of 0 and 5 fail
    // and 6, 7 and 12 pass.
    const Case cases[] = {
        {"abc", "secret1", "请输入4至12位账号"},
        {"abcdefghijklm", "secret1", "请输入4至12位账号"},
        {"", "", "请输入4至12位账号"},
        {"abcd", "secre", "请输入6至12位密码"},
        {"abcd", "", "请输入6至12位密码"},
        {"abcd", "abcdef", std::nullopt},
        {"abcdefghijkl", "abcdefghijkl", std::nullopt},
        {"13800138000", "secret1", std::nullopt},  // a mobile number logs in the same way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account + " / " + c.password);
        PanelRig rig;
        QDAccountLoginUIView& login = openLogin(rig);
        // The texts are set directly because typing would refuse the 13th character, and the check
        // on submitting has to be seen working without that filter.
        login.txtUserName().setText(c.account);
        login.txtPassword().setText(c.password);
        login.btnPhoneLogin().sendActions();
        if (c.toast) {
            EXPECT_EQ(rig.host->take(), Events{"toast " + *c.toast});
            EXPECT_TRUE(rig.sdk.transport->requests.empty());
            continue;
        }
        // The transport answers only when told to, so the accepted cases end with the spinner up
        // and one request waiting.
        EXPECT_EQ(rig.host->take(), Events{"spinner 登陆中"});
        ASSERT_EQ(rig.sdk.transport->requests.size(), 1u);
        EXPECT_EQ(rig.sdk.transport->requests[0].request.url, "http://release.test:4003/login/v3/nlogin");
        const nlohmann::json body = lastBody(rig);
        EXPECT_EQ(body["account"], c.account);
        EXPECT_EQ(body["password"], c.password);
    }
}

TEST(LoginPanelReplies, EachReplyStoresReportsOrShowsAsItShould) {
    struct Case {
        const char* name;
        std::optional<std::string> reply;  // nothing: a transfer error
        Events events;
        bool stored;
        std::optional<std::string> sid;
        std::optional<std::map<std::string, std::string>> posted;
        int64_t errorCount;
        PanelKind shown;
    };
    // In posted, an empty map and no map mean different things: the success without a sid still
    // posts one notification with no data in it, while std::nullopt means that none is posted. A
    // status that is a number matches no known text and is treated as another status, and a reply
    // that is not JSON gives an empty toast.
    const Case cases[] = {
        {"success",
         R"({"status":"QDDL_000","msg":"登录成功","sid":"S1"})",
         {"spinner 登陆中", "hide spinner", "remove QDAccountLoginUIView", "close login"},
         true,
         "S1",
         std::map<std::string, std::string>{{"sid", "S1"}},
         0,
         PanelKind::kLogin},
        {"success without a sid",
         R"({"status":"QDDL_000","msg":"登录成功"})",
         {"spinner 登陆中", "hide spinner", "remove QDAccountLoginUIView", "close login"},
         true,
         std::nullopt,
         std::map<std::string, std::string>{},
         0,
         PanelKind::kLogin},
        {"real-name verification required",
         R"({"status":"QDDL_111","msg":"请先实名认证","sid":"S9"})",
         {"spinner 登陆中", "hide spinner", "spinner 实名制初始信息获取中",
          "switch QDAccountLoginUIView -> QDVerifyUIView"},
         true,
         "S9",
         std::nullopt,
         0,
         PanelKind::kVerify},
        {"wrong password",
         R"({"status":"QDDL_001","msg":"密码错误"})",
         {"spinner 登陆中", "hide spinner", "toast 密码错误"},
         false,
         std::nullopt,
         std::nullopt,
         3,
         PanelKind::kLogin},
        {"another status",
         R"({"status":"QDDL_005","msg":"账号不存在"})",
         {"spinner 登陆中", "hide spinner", "toast 账号不存在"},
         false,
         std::nullopt,
         std::nullopt,
         2,
         PanelKind::kLogin},
        {"a numeric status",
         R"({"status":0,"msg":"x"})",
         {"spinner 登陆中", "hide spinner", "toast x"},
         false,
         std::nullopt,
         std::nullopt,
         2,
         PanelKind::kLogin},
        {"not JSON",
         "<html>502</html>",
         {"spinner 登陆中", "hide spinner", "toast "},
         false,
         std::nullopt,
         std::nullopt,
         2,
         PanelKind::kLogin},
        {"transfer error",
         std::nullopt,
         {"spinner 登陆中", "hide spinner", "network alert"},
         false,
         std::nullopt,
         std::nullopt,
         2,
         PanelKind::kLogin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig rig;
        // Starting from 2 keeps the outcomes apart: a success ends at 0, a wrong password at 3,
        // and a different failure leaves 2. From 0, a reset could not be told from a count left
        // alone.
        rig.sdk.sdk->loginInfo().errorCount = 2;
        QDAccountLoginUIView& login = openLogin(rig);
        login.txtUserName().setText("walker");
        login.txtPassword().setText("secret1");
        login.aLogin();
        c.reply ? rig.sdk.transport->reply(*c.reply) : rig.sdk.transport->fail();
        EXPECT_EQ(rig.host->take(), c.events);
        QDUserDefaultsTool tool(*rig.sdk.sdk);
        // The account is also stored when real-name verification is still required, since the
        // password has been accepted by then. The other replies must leave the records empty.
        EXPECT_EQ(tool.savedAccounts(),
                  c.stored ? std::vector<std::string>{"walker"} : std::vector<std::string>{});
        EXPECT_EQ(tool.savedPassword("walker"),
                  c.stored ? std::optional<std::string>("secret1") : std::nullopt);
        const auto last = tool.lastLoginInfo();
        EXPECT_EQ(last.has_value(), c.stored);
        if (last) {
            EXPECT_EQ(last->at("account"), "walker");
        }
        EXPECT_EQ(rig.sdk.sdk->sid(), c.sid);
        EXPECT_EQ(rig.sdk.sdk->loginInfo().errorCount, c.errorCount);
        // The reply that asks for real names sets the session id but posts nothing, so a stored
        // sid does not mean that the game has been told.
        ASSERT_EQ(rig.sdk.host->posted.size(), c.posted ? 1u : 0u);
        if (c.posted) {
            const auto& p = rig.sdk.host->posted[0];
            EXPECT_EQ(p.name, "qdsdk_login_result_notification");
            EXPECT_TRUE(p.result.isSuccess);
            EXPECT_EQ(p.result.msg, "登录成功");
            using Data = std::map<std::string, std::string>;
            EXPECT_EQ(std::get<Data>(p.result.data), *c.posted);
        }
        // After a success the recording host still holds the removed login panel as its current
        // one, so kLogin in those cases does not mean that the panel was opened again. The events
        // above show the removal.
        EXPECT_EQ(rig.host->current->kind(), c.shown);
        if (c.shown == PanelKind::kLogin && !c.stored) {
            // Left as it was, ready for another try.
            EXPECT_EQ(login.txtUserName().text(), "walker");
            EXPECT_EQ(login.txtPassword().text(), "secret1");
        }
        if (c.shown == PanelKind::kVerify) {
            auto& verify = rig.shown<QDVerifyUIView>();
            // This verification was demanded by the server, so its type is 2 and there is no way
            // back. Opened from the link row, the same panel has type 1 and a visible back area.
            EXPECT_EQ(verify.type(), "2");
            EXPECT_EQ(verify.uaccount(), "walker");
            EXPECT_TRUE(verify.backArea().isHidden());
        }
    }
}

TEST(LoginPanelWrongPasswords, TheSixthWrongPasswordBringsThePictureCodeUntilItIsTypedRight) {
    PanelRig rig;
    // A pointer and not a reference, because the lambda below must follow when the test opens a
    // second login panel and points shown at it.
    QDAccountLoginUIView* shown = &openLogin(rig);
    auto wrongPassword = [&] {
        shown->aLogin();
        rig.sdk.transport->reply(R"({"status":"QDDL_001","msg":"密码错误"})");
        return rig.host->take();
    };
    // A wrong password, then a success: the count starts again in the next container.
    shown->txtUserName().setText("walker");
    shown->txtPassword().setText("secret1");
    wrongPassword();
    // The first wrong password brings the count to 1 and this success sets it back to 0. Had the 1
    // remained, the picture code below would come at the fifth wrong password instead of the
    // sixth.
    shown->aLogin();
    rig.sdk.transport->reply(R"({"status":"QDDL_000","msg":"ok","sid":"S1"})");
    EXPECT_EQ(rig.host->take().back(), "close login");
    QDAccountLoginUIView& login = openLogin(rig);
    shown = &login;
    // Holds the panel for the identity checks: the picture-code panel must refer to this very
    // object and later return to it, not to a new login panel.
    std::shared_ptr<QDPanel> loginObject = rig.host->current;
    login.txtUserName().setText("walker");
    login.txtPassword().setText("wrong12");
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(wrongPassword(), (Events{"spinner 登陆中", "hide spinner", "toast 密码错误"})) << i;
    }
    // The sixth wrong password shows no toast; the switch to the picture code takes its place.
    EXPECT_EQ(wrongPassword(),
              (Events{"spinner 登陆中", "hide spinner",
                      "switch QDAccountLoginUIView -> QDInputValidateCodeAfterWrongPassword"}));
    EXPECT_EQ(rig.sdk.sdk->loginInfo().errorCount, 6);
    auto& code = rig.shown<QDInputValidateCodeAfterWrongPassword>();
    EXPECT_EQ(code.previousUIView(), loginObject.get());
    // The login panel is out of the window but still exists, which is what allows its texts to
    // survive until the return.
    EXPECT_EQ(loginObject->view()->superview(), nullptr);

    // A wrong or empty code: a toast, a new code, an empty field, the count as it was.
    rig.sdk.device->random = 7;
    // Kept as the code to compare with. It was drawn when the panel opened, before the device's
    // random value was changed to 7.
    const std::string shownCode = code.qdValidateCodeUIView().code();
    for (const std::string& typed : {std::string("zzzz"), std::string()}) {
        code.txtValidateCode().setText(typed);
        // The picture code is drawn from the device's random value, which is fixed in the rig. It
        // must change before each submission, or the redrawn code could come out the same and the
        // comparison below would prove nothing.
        rig.sdk.device->random += 1;
        code.btnSubmitAccount().sendActions();
        EXPECT_EQ(rig.host->take(), Events{"toast 验证码错误"});
        EXPECT_TRUE(code.txtValidateCode().text().empty());
        EXPECT_NE(code.qdValidateCodeUIView().code(), shownCode);
        // A wrong code costs the player a new picture only; it neither adds to the count nor
        // clears it.
        EXPECT_EQ(rig.sdk.sdk->loginInfo().errorCount, 6);
    }
    // The field holds four characters of any kind.
    rig.type(code.txtValidateCode(), "ab中");
    // The text already has 3 characters, so cd would make 5 and is refused whole, not cut to one
    // letter. The limit counts characters and not bytes: in UTF-8 the three already take 5 bytes.
    rig.type(code.txtValidateCode(), "cd");
    EXPECT_EQ(code.txtValidateCode().text(), "ab中");
    code.txtValidateCode().setText("");

    // The code typed in the other case: back to the very login panel, texts in place.
    std::string other = code.qdValidateCodeUIView().code();
    // Swaps upper and lower case letter by letter and leaves digits as they are, so the code
    // matches only if case is ignored.
    for (char& ch : other)
        ch = std::islower(static_cast<unsigned char>(ch)) ? std::toupper(ch) : std::tolower(ch);
    rig.type(code.txtValidateCode(), other);
    code.btnSubmitAccount().sendActions();
    EXPECT_EQ(rig.host->take(),
              Events{"switch QDInputValidateCodeAfterWrongPassword -> QDAccountLoginUIView"});
    // The same object as before, not merely a panel of the same kind; a newly made one would have
    // lost the typed texts.
    EXPECT_EQ(rig.host->current, loginObject);
    EXPECT_EQ(rig.sdk.sdk->loginInfo().errorCount, 0);
    EXPECT_EQ(login.txtUserName().text(), "walker");
    EXPECT_EQ(login.txtPassword().text(), "wrong12");
    EXPECT_EQ(login.view()->superview(), rig.window.get());

    // The right code set the count to 0, so the player has five more wrong passwords with a toast
    // before the sixth brings the picture code again.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(wrongPassword().back(), "toast 密码错误") << i;
    EXPECT_EQ(wrongPassword().back(), "switch QDAccountLoginUIView -> QDInputValidateCodeAfterWrongPassword");
}

TEST(LoginPanelPictureCode, TappingTheCodeDrawsANewOneAndLeavesTheFieldAndCount) {
    PanelRig rig;
    // The panel is opened directly and not from a login panel, so it has no previous panel to go
    // back to. The count is set by hand to what it would be after six wrong passwords.
    rig.sdk.sdk->loginInfo().errorCount = 6;
    rig.open(PanelKind::kPictureCode);
    auto& code = rig.shown<QDInputValidateCodeAfterWrongPassword>();
    code.txtValidateCode().setText("ab");
    const std::string before = code.qdValidateCodeUIView().code();
    // A new random value makes sure that the redrawn code can differ from the one before.
    rig.sdk.device->random = 3;
    // Touches are sent in window coordinates, so the point 5, 5 inside the picture has to be
    // converted first.
    const Point at = code.qdValidateCodeUIView().convertToWindow({5, 5});
    rig.window->sendTouches(Window::TouchPhase::kBegan, {{1, at}});
    // A tap is a begin and an end with the same touch number at the same point.
    rig.window->sendTouches(Window::TouchPhase::kEnded, {{1, at}});
    EXPECT_NE(code.qdValidateCodeUIView().code(), before);
    EXPECT_EQ(code.txtValidateCode().text(), "ab");
    EXPECT_EQ(rig.sdk.sdk->loginInfo().errorCount, 6);
    // Redrawing is the picture view's own affair: the host sees neither a toast nor a switch.
    EXPECT_TRUE(rig.host->take().empty());
    // Without a login panel to return to, a right code leaves this panel shown.
    code.txtValidateCode().setText(code.qdValidateCodeUIView().code());
    code.submitValidateCode();
    // The right code was given, yet there was no panel to switch to, so the current one stays and
    // the player is not left with an empty window.
    EXPECT_EQ(rig.host->current->kind(), PanelKind::kPictureCode);
}

// A rig whose storage already holds three accounts, with bravo1 as the last login. The panel is
// left for each test to open, because it fills its fields and list from storage and a test may
// want to add to the records first.
class LoginPanelSavedAccounts : public ::testing::Test {
protected:
    void SetUp() override {
        QDUserDefaultsTool tool(*rig.sdk.sdk);
        for (const auto& [account, password] : accounts) tool.saveDataWithAccount(account, password);
        // The last login is a record separate from the saved accounts and decides what the fields
        // show on opening. Picking the middle account shows that neither the first nor the latest
        // saved one is used.
        tool.updateLastLoginWithAccount("bravo1", "pass02");
    }
    // Asks the host on every call, so it works only after a test has opened the login panel.
    QDAccountLoginUIView& login() { return rig.shown<QDAccountLoginUIView>(); }
    // Finds the button by its type among the cell's subviews, and gives a null pointer if the row
    // has none. The row is counted in the list as it is now: after a deletion the rows below move
    // up by one.
    Button* deleteButtonOfRow(size_t row) {
        for (const auto& v : login().accountTableView()->cellForRow(row)->subviews()) {
            if (auto* b = dynamic_cast<QDUIButton*>(v.get())) return b;
        }
        return nullptr;
    }

    // Saved in this order, which is also the order of the list, so row 0 is alpha1, row 1 bravo1
    // and row 2 charlie1.
    std::vector<std::pair<std::string, std::string>> accounts{
        {"alpha1", "pass01"}, {"bravo1", "pass02"}, {"charlie1", "pass03"}};
    PanelRig rig;
};

TEST_F(LoginPanelSavedAccounts, TheListShowsTheSavedAccountsAndAPickedOneFillsBothFields) {
    rig.open(PanelKind::kLogin);
    EXPECT_EQ(login().txtUserName().text(), "bravo1");  // the last login
    EXPECT_EQ(login().txtPassword().text(), "pass02");
    rig.type(login().txtUserName(), "x");
    login().displayPreviousUserName();
    EXPECT_EQ(rig.window->firstResponder(), nullptr);  // the drop button ends editing first
    ASSERT_TRUE(login().isTableViewAppear());
    TableView& table = *login().accountTableView();
    EXPECT_EQ(login().tableData(), (std::vector<std::string>{"alpha1", "bravo1", "charlie1"}));
    const float h = login().view()->frame().height, w = login().view()->frame().width;
    // A row is 0.14 of the panel's height, so three rows take 0.42. The frame is checked against
    // the panel's size because the layout is in fractions and not in fixed points.
    EXPECT_NEAR(table.frame().height, 3 * 0.14f * h, 1e-3);
    EXPECT_NEAR(table.frame().y, 0.253f * h, 1e-3);
    EXPECT_NEAR(table.frame().width, 0.717f * w, 1e-3);
    EXPECT_EQ(table.superview(), login().view().get());  // over the scroll view
    EXPECT_EQ(table.cellForRow(2)->textLabel().text(), "charlie1");

    // Picking a row replaces both texts, including the x typed above, with the account and the
    // password saved for it, and closes the list.
    table.selectRow(2);
    EXPECT_EQ(login().txtUserName().text(), "charlie1");
    EXPECT_EQ(login().txtPassword().text(), "pass03");
    EXPECT_FALSE(login().isTableViewAppear());
    // The drop button toggles; editing a field closes the list.
    login().displayPreviousUserName();
    // The first call opened the list and this second one closes it.
    login().displayPreviousUserName();
    EXPECT_FALSE(login().isTableViewAppear());
    login().displayPreviousUserName();
    // Moving the focus to a field closes the list without the drop button.
    login().txtPassword().becomeFirstResponder();
    EXPECT_FALSE(login().isTableViewAppear());
}

TEST_F(LoginPanelSavedAccounts, DeletingTheLastLoginAccountEmptiesTheFieldsAndReopensTheList) {
    rig.open(PanelKind::kLogin);
    login().displayPreviousUserName();
    // Row 1 is both a saved account and the last login, so the deletion has to clean up two
    // records and the fields that showed them.
    deleteButtonOfRow(1)->sendActions();  // bravo1, the last login
    EXPECT_EQ(login().txtUserName().text(), "");
    EXPECT_EQ(login().txtPassword().text(), "");
    ASSERT_TRUE(login().isTableViewAppear());
    EXPECT_EQ(login().tableData(), (std::vector<std::string>{"alpha1", "charlie1"}));
    // The last-login record is not removed: its account and password go and loginType stays. Code
    // that reads the record must therefore not take its presence as proof that it names an
    // account.
    EXPECT_EQ(QDUserDefaultsTool(*rig.sdk.sdk).lastLoginInfo(), (TextDictionary{{"loginType", "account"}}));

    deleteButtonOfRow(0)->sendActions();  // another account: the fields stay empty, the record stays
    // Row 0 again, but now it is charlie1, which moved up when alpha1 was deleted.
    deleteButtonOfRow(0)->sendActions();
    ASSERT_TRUE(login().isTableViewAppear());
    EXPECT_TRUE(login().tableData().empty());
    // No rows give a height of 0, yet the list still counts as open, so the state and the height
    // have to be checked separately.
    EXPECT_EQ(login().accountTableView()->frame().height, 0);
    EXPECT_TRUE(QDUserDefaultsTool(*rig.sdk.sdk).savedAccounts().empty());
}

TEST_F(LoginPanelSavedAccounts, FourOrMoreAccountsKeepAThreeRowListThatScrolls) {
    // The fourth account goes in before the panel opens and joins the three from SetUp.
    QDUserDefaultsTool(*rig.sdk.sdk).saveDataWithAccount("delta1", "pass04");
    rig.open(PanelKind::kLogin);
    login().displayPreviousUserName();
    TableView& table = *login().accountTableView();
    EXPECT_EQ(table.numberOfRows(), 4u);
    // The height stops at three rows, 3 times 0.14, while four rows need 0.56 of the panel's
    // height. The remaining row is what the table must be able to scroll to, hence the positive
    // offset below.
    EXPECT_NEAR(table.frame().height, 0.42f * login().view()->frame().height, 1e-3);
    EXPECT_GT(table.maximumOffset().y, 0);
}

TEST(LoginPanelFields, AGameAccountFillsTheFieldsOnlyWithoutALastLogin) {
    PanelRig rig;
    // The account is handed over by the game while there is no last login, so it is the only
    // source for the fields of the first panel.
    rig.sdk.sdk->loginWithAccount("oldwalker", "oldpass1");
    QDAccountLoginUIView& first = openLogin(rig);
    EXPECT_EQ(first.txtUserName().text(), "oldwalker");
    EXPECT_EQ(first.txtPassword().text(), "oldpass1");
    // From here on there are two candidates, and the stored last login wins over the game's
    // account when the next panel opens.
    QDUserDefaultsTool(*rig.sdk.sdk).updateLastLoginWithAccount("walker", "secret1");
    QDAccountLoginUIView& second = openLogin(rig);
    EXPECT_EQ(second.txtUserName().text(), "walker");
    EXPECT_EQ(second.txtPassword().text(), "secret1");
}

TEST(LoginPanelLinks, TheLinkRowHasARealNameLinkOnlyWhenTheServerEnablesIt) {
    struct Case {
        std::optional<std::string> showSMZ;
        std::vector<std::string> labels;
        bool icons;
    };
    // Of these values SMZ_000 alone adds the fourth link; a different value and no value at all
    // behave alike. The row has icons when it holds three links and none when it holds four.
    const Case cases[] = {
        {"SMZ_000", {"手机注册", "账号注册", "游客登录", "实名认证"}, false},
        {"SMZ_001", {"手机注册", "账号注册", "游客登录"}, true},
        {std::nullopt, {"手机注册", "账号注册", "游客登录"}, true},
    };
    for (const Case& c : cases) {
        PanelRigOptions o;
        o.showSMZ = c.showSMZ;
        PanelRig rig(o);
        QDAccountLoginUIView& login = openLogin(rig);
        std::vector<std::string> labels;
        for (const auto& link : login.links()) {
            labels.push_back(link.label);
            EXPECT_EQ(link.hasIcon, c.icons);
        }
        // The value is printed on failure because the cases carry no name of their own.
        EXPECT_EQ(labels, c.labels) << c.showSMZ.value_or("none");
    }
}

TEST(LoginPanelLinks, TappingALinkOrTheStripUnderItOpensItsPanel) {
    struct Case {
        size_t link;
        bool strip;
        const char* opened;
    };
    const Case cases[] = {{0, false, "QDPhoneRegisterUIView"},
                          {2, true, "QDGuestRegisterUIView"},
                          {0, true, "QDPhoneRegisterUIView"}};
    for (const Case& c : cases) {
        PanelRig rig;
        addStandIns(rig);
        QDAccountLoginUIView& login = openLogin(rig);
        // The index follows the order of the link row: 0 is the phone registration and 2 the guest
        // login.
        const View& area = *login.links()[c.link].area;
        Point at = area.convertToWindow({area.frame().width / 2, area.frame().height / 2});
        // Moves the touch down by 0.09 of the panel's height, from the middle of the link to the
        // strip below it, which has to open the same panel.
        if (c.strip) at.y += 0.09f * login.view()->frame().height;
        rig.window->sendTouches(Window::TouchPhase::kBegan, {{1, at}});
        rig.window->sendTouches(Window::TouchPhase::kEnded, {{1, at}});
        EXPECT_EQ(rig.host->take(), Events{std::string("switch QDAccountLoginUIView -> ") + c.opened});
    }
    PanelRig rig;
    addStandIns(rig);
    openLogin(rig).toFindPassword();
    EXPECT_EQ(rig.host->take(), Events{"switch QDAccountLoginUIView -> QDFindPasswordUIView"});
    // A panel that is not available leaves the login panel shown.
    PanelRig bare;
    // The factory entry exists but yields no panel, which is how an unavailable panel looks to the
    // login panel. The switch must be dropped before the host is touched, so there is no event and
    // the current panel stays.
    bare.context->factory.add(PanelKind::kGuestRegister, [](const auto&) { return std::shared_ptr<QDPanel>(); });
    openLogin(bare).guestLogin();
    EXPECT_TRUE(bare.host->take().empty());
    EXPECT_EQ(bare.host->current->kind(), PanelKind::kLogin);
}

TEST(LoginPanelVerify, TheRealNameLinkNeedsALastLoginAccount) {
    PanelRigOptions o;
    o.showSMZ = "SMZ_000";
    PanelRig rig(o);
    QDAccountLoginUIView& login = openLogin(rig);
    login.verify();
    // Without a last login there is no account to verify, so the player gets a message and neither
    // the spinner nor the switch appears.
    EXPECT_EQ(rig.host->take(), Events{"toast 检测不到上次登录账号，无法认证"});
    EXPECT_EQ(rig.host->current->kind(), PanelKind::kLogin);

    // The record is written while the login panel is already open and the next verify() finds it,
    // so the account is looked up at each call and not remembered from the opening.
    QDUserDefaultsTool(*rig.sdk.sdk).updateLastLoginWithAccount("walker", "secret1");
    login.verify();
    EXPECT_EQ(rig.host->take(),
              (Events{"spinner 实名制初始信息获取中", "switch QDAccountLoginUIView -> QDVerifyUIView"}));
    auto& verify = rig.shown<QDVerifyUIView>();
    // The player asked for this verification, so its type is 1 and the back area stays visible.
    EXPECT_EQ(verify.type(), "1");
    EXPECT_EQ(verify.uaccount(), "walker");
    EXPECT_FALSE(verify.backArea().isHidden());
    EXPECT_EQ(verify.accountLabel().text(), "当前认证账号：walker");
}

TEST(LoginPanelPreRegistration, AProposedAccountOpensTheRegistrationWithItsUidAsTheServerGaveIt) {
    struct Case {
        const char* name;
        std::optional<std::string> reply;
        Events events;
        std::optional<std::string> uidJson;
    };
    // The registration opens only when the reply has the right status, a uid and an account. With
    // either value missing the status alone is not enough and the message is shown; the case
    // without an account has no message, so its toast is empty.
    const Case cases[] = {
        {"numeric uid",
         R"({"status":"QDZCXX_000","uid":12345,"account":"qd12345"})",
         {"spinner 注册中", "hide spinner", "switch QDAccountLoginUIView -> QDAccountRegisterUIView"},
         "12345"},
        {"text uid",
         R"({"status":"QDZCXX_000","uid":"u77","account":"qd77"})",
         {"spinner 注册中", "hide spinner", "switch QDAccountLoginUIView -> QDAccountRegisterUIView"},
         "\"u77\""},
        {"no uid",
         R"({"status":"QDZCXX_000","msg":"稍后再试","account":"qd1"})",
         {"spinner 注册中", "hide spinner", "toast 稍后再试"},
         std::nullopt},
        {"no account",
         R"({"status":"QDZCXX_000","uid":5})",
         {"spinner 注册中", "hide spinner", "toast "},
         std::nullopt},
        {"another status",
         R"({"status":"QDZCXX_001","msg":"注册已关闭"})",
         {"spinner 注册中", "hide spinner", "toast 注册已关闭"},
         std::nullopt},
        {"transfer error", std::nullopt, {"spinner 注册中", "hide spinner", "network alert"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig rig;
        addStandIns(rig);
        openLogin(rig).accountRegister();
        EXPECT_EQ(rig.sdk.transport->requests.at(0).request.url, "http://release.test:4003/register/v2/prer");
        c.reply ? rig.sdk.transport->reply(*c.reply) : rig.sdk.transport->fail();
        EXPECT_EQ(rig.host->take(), c.events);
        if (!c.uidJson) continue;
        auto& next = rig.shown<StandInPanel>();
        // The uid is passed on as JSON text so that its type survives: the number 12345 stays
        // without quotes, while the text u77 keeps them. Turned into plain text, both would look
        // like strings when sent back to the server.
        EXPECT_EQ(next.received.info.at("uid").json, *c.uidJson);
        EXPECT_EQ(next.received.info.at("account").plain, nlohmann::json::parse(*c.reply)["account"]);
        // The receiving panel is also told which panel sent it the data, here the login panel.
        EXPECT_EQ(next.received.sender->kind(), PanelKind::kLogin);
    }
}

}  // namespace
