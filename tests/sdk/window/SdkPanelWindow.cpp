// The login flow in the SDL2 window: clicks on the fields, typed text and clicks on the buttons type
// an account and a password and log in against the account server, which is expected to answer the
// first login with a wrong password and the second with a demand for real-name verification.
// Screenshots of the login, picture-code, real-name and agreement panels.
#include <cstdio>

#include "WindowDriver.h"
#include "platform/Button.h"
#include "platform/ScrollView.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/QDAccountLoginUIView.h"
#include "sdk/panels/QDInputValidateCodeAfterWrongPassword.h"
#include "sdk/panels/QDServiceRuleUIView.h"
#include "sdk/panels/QDUITextField.h"
#include "sdk/panels/QDValidateCodeUIView.h"
#include "sdk/panels/QDVerifyUIView.h"

namespace window_flow {

bool driveLogin(Run& run) {
    if (!startLogin(run)) return false;
    auto* login = shown<sdk::QDAccountLoginUIView>(run);
    if (!login) return fail("no login panel");
    settle(run);
    pushClick(run, login->txtUserName());
    pushText(run, "walker1");
    pushClick(run, login->txtPassword());
    pushText(run, "secret12");
    if (login->txtUserName().text() != "walker1" || login->txtPassword().text() != "secret12") {
        return fail("typing did not reach the fields");
    }
    if (!shoot(run, "login", {"登 录", "忘记密码", "账号注册"})) return false;

    // Five wrong passwords went before: the next one brings the picture code.
    run.facade->loginInfo().errorCount = 5;
    pushClick(run, login->btnPhoneLogin());
    std::printf("login request sent\n");
    if (!waitFor([&] { return shown<sdk::QDInputValidateCodeAfterWrongPassword>(run) != nullptr; })) {
        return fail("no picture code after a wrong password");
    }
    auto* code = shown<sdk::QDInputValidateCodeAfterWrongPassword>(run);
    if (!shoot(run, "picture-code", {"账号登录", "提交"})) return false;
    if (!uncovered(*code)) return fail("the picture code stays covered");
    pushClick(run, code->txtValidateCode());
    pushText(run, code->qdValidateCodeUIView().code());
    pushClick(run, code->btnSubmitAccount());
    waitFor([&] { return shown<sdk::QDAccountLoginUIView>(run) == login; }, 2);
    if (shown<sdk::QDAccountLoginUIView>(run) != login) return fail("the picture code did not lead back");

    if (!uncovered(*login)) return fail("the login panel stays covered");
    pushClick(run, login->btnPhoneLogin());
    if (!waitFor([&] {
            auto* v = shown<sdk::QDVerifyUIView>(run);
            return v && !v->tableData().empty();
        })) {
        return fail("no real-name panel after the second login");
    }
    if (!shoot(run, "real-name", {"实名认证", "当前认证账号：walker1", "提 交"})) return false;

    // The agreement, as a registration panel opens it.
    sdk::PanelContainer& container = *run.host->loginContainer();
    std::shared_ptr<sdk::QDPanel> opener = container.currentPanel()->shared_from_this();
    std::shared_ptr<sdk::QDPanel> rule = container.context()->factory.make(sdk::PanelKind::kServiceRule, container.context());
    rule->handOver({opener, {}});
    container.replace(*opener, rule);
    auto* agreement = shown<sdk::QDServiceRuleUIView>(run);
    if (!agreement || agreement->textView().text().empty()) return fail("no agreement text");
    if (!shoot(run, "agreement", {"澄川网络游戏许可及服务协议"})) return false;
    std::printf("all panels shown\n");
    return true;
}

}  // namespace window_flow
