/*
 * Collects a name and a password for a new account and registers them under a uid that an earlier
 * step supplies. create() builds the fields, and handOver() must then bring the uid, because
 * submit() sends uuid_ as it stands and does not check it. From there control runs through
 * checkInputs(), the request and onReply(), which completes the registration with the reply.
 */
#include "sdk/panels/QDAccountRegisterUIView.h"

#include "sdk/core/HttpTransport.h"
#include "sdk/core/QDCreateRequestData.h"
#include "sdk/core/QDReply.h"
#include "sdk/panels/InputRules.h"
#include "sdk/panels/QDMultiVersionTool.h"
#include "sdk/panels/QDUITextField.h"

namespace sdk {

QDAccountRegisterUIView::QDAccountRegisterUIView(const std::shared_ptr<PanelContext>& context)
    : RegistrationPanel(PanelKind::kAccountRegister, context, QDMultiVersionTool::getLoginRect(context->metrics),
                        5) {}

QDAccountRegisterUIView::~QDAccountRegisterUIView() = default;

std::shared_ptr<QDAccountRegisterUIView> QDAccountRegisterUIView::create(
    const std::shared_ptr<PanelContext>& context) {
    std::shared_ptr<QDAccountRegisterUIView> panel(new QDAccountRegisterUIView(context));
    panel->build();
    return panel;
}

void QDAccountRegisterUIView::build() {
    const bool tablet = isTablet();
    buildSkeleton("账号注册");
    auto fields = addAccountFields({tablet ? 20.0f : 15.0f, tablet ? 24.0f : 17.0f}, {tablet ? 19.0f : 14.0f, tablet ? 22.0f : 16.0f});
    userName_ = fields.account;
    password_ = fields.password;
    buildAgreementAndConfirm(0.561f, fraction(0.083f, 0.676f, 0.832f, 0.17f), "确 认", 20,
                             call(&QDAccountRegisterUIView::submit));
    installKeyboardLift(scrollView());
}

void QDAccountRegisterUIView::handOver(const HandOver& handOver) {
    // An empty info changes nothing. A non-empty one without "uid" keeps the previous uid but
    // still overwrites the account text.
    if (handOver.info.empty()) return;
    if (auto it = handOver.info.find("uid"); it != handOver.info.end()) uuid_ = it->second;
    uaccount_ = handOver.text("account");
    userName_->setText(uaccount_);
}

bool QDAccountRegisterUIView::shouldChangeCharacters(TextField& field, TextRange range,
                                                     const std::string& replacement) {
    // The rule depends only on the text of the field passed in, so name and password share it.
    return acceptsChange(field.text(), range, replacement, 12, kLettersAndDigits);
}

bool QDAccountRegisterUIView::checkInputs() {
    if (auto failure = checkAccountAndPassword(userName_->text(), password_->text())) {
        host().showToast(*this, *failure);
        return false;
    }
    return true;
}

void QDAccountRegisterUIView::submit() {
    endEditing();
    if (!checkInputs()) return;
    host().showSpinner(*this, kRegisteringLabel);
    // The lambda captures these copies, so onReply() completes the registration with the name and
    // password that were sent, even if the fields have changed by then.
    const std::string account = userName_->text(), password = password_->text();
    const SignedBody body =
        QDCreateRequestData(sdk()).createDataWithUidAndPasswordAndNewAccount(uuid_, password, account);
    postToAccountServer(path::kRegister, body.body, [this, account, password](const HttpResult& result) {
        onReply(result, account, password);
    });
}

void QDAccountRegisterUIView::onReply(const HttpResult& result, const std::string& account,
                                      const std::string& password) {
    QDReply reply;
    if (readRegistrationReply(result, "QDZC_000", reply)) completeRegistration(account, password, reply);
}

}  // namespace sdk
