// Guest login and guest binding.
//
// Sections: the guest panel; the binding panel.
#include "sdk/panels/QDGuestRegisterUIView.h"

#include "platform/Button.h"
#include "platform/ScrollView.h"
#include "platform/TextUnits.h"
#include "sdk/core/HttpTransport.h"
#include "sdk/core/QDCreateRequestData.h"
#include "sdk/core/QDReply.h"
#include "sdk/core/QDResult.h"
#include "sdk/core/QDStringTool.h"
#include "sdk/core/QDUserDefaultsTool.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/InputRules.h"
#include "sdk/panels/PanelStyle.h"
#include "sdk/panels/QDMultiVersionTool.h"
#include "sdk/panels/QDUITextField.h"

namespace sdk {

namespace {

constexpr const char* kLoggingInLabel = "登陆中";
constexpr const char* kDisclaimer =
    "   敬爱的玩家，您正在使用游客模式进行游戏。游客模式下的游戏数据（包含付费数据）会在删除游戏，更换设备后清空。\n"
    "    为了保障您的虚拟财产安全，以及让您获得更完善的游戏体验，我们建议您使用手机号/账号登陆进行游戏！";

}  // namespace

// ---- the guest panel

QDGuestRegisterUIView::QDGuestRegisterUIView(const std::shared_ptr<PanelContext>& context)
    : QDPanel(PanelKind::kGuestRegister, context, QDMultiVersionTool::getLoginRect(context->metrics), 5) {}

QDGuestRegisterUIView::~QDGuestRegisterUIView() = default;

std::shared_ptr<QDGuestRegisterUIView> QDGuestRegisterUIView::create(const std::shared_ptr<PanelContext>& context) {
    std::shared_ptr<QDGuestRegisterUIView> panel(new QDGuestRegisterUIView(context));
    panel->build();
    return panel;
}

void QDGuestRegisterUIView::build() {
    const bool tablet = isTablet();
    scroll_ = addSkeletonTop(*this, "游客登录", call(&QDGuestRegisterUIView::backToPreviousView));

    auto heading = std::make_shared<Label>(fraction(0.247f, 0.183f, 0.507f, 0.077f));
    heading->setText("免责声明");
    heading->setAlignment(TextAlignment::kCenter);
    heading->setFontSize(16);
    heading->setAdjustsFontSizeToFitWidth(true);
    view()->addSubview(heading);

    disclaimer_ = std::make_shared<Label>(fraction(0.085f, 0.299f, 0.83f, 0.394f));
    disclaimer_->setText(kDisclaimer);
    disclaimer_->setTextColor(look::kHint);
    // Zero lifts the limit on lines, which the two long paragraphs of the disclaimer need.
    disclaimer_->setNumberOfLines(0);
    // Tablets get a fixed size of 20 and phones before system 7.0 a fixed 13. Phones from 7.0 on,
    // including 7.0 itself, shrink the text to fit the label instead.
    if (tablet) {
        disclaimer_->setFontSize(20);
    } else if (context().metrics.systemVersion < 7.0) {
        disclaimer_->setFontSize(13);
    } else {
        disclaimer_->setAdjustsFontSizeToFitWidth(true);
    }
    view()->addSubview(disclaimer_);

    // Read once, while building, and used for both the width of the login button and the existence
    // of the other one. With a stored guest account the two buttons span 0.085 to 0.457 and 0.542
    // to 0.914 of the width; without one a single button spans 0.083 to 0.915 and bind_ stays
    // null.
    const bool stored = !QDUserDefaultsTool(sdk()).isGuestFirstLogin();
    login_ = makeBlueButton(stored ? fraction(0.085f, 0.762f, 0.372f, 0.17f) : fraction(0.083f, 0.762f, 0.832f, 0.17f),
                            "同意并登录", 4);
    login_->addAction(call(&QDGuestRegisterUIView::guestLogin));
    view()->addSubview(login_);
    if (stored) {
        bind_ = makeBlueButton(fraction(0.542f, 0.762f, 0.372f, 0.17f), "转正式账号", 4);
        bind_->addAction(call(&QDGuestRegisterUIView::toGuestBound));
        view()->addSubview(bind_);
    }
}

void QDGuestRegisterUIView::guestLogin() {
    host().showSpinner(*this, kLoggingInLabel);
    const SignedBody body = QDCreateRequestData(sdk()).createGuestLoginData();
    postToAccountServer(path::kGuestLogin, body.body, [this](const HttpResult& result) { onLoginReply(result); });
}

void QDGuestRegisterUIView::onLoginReply(const HttpResult& result) {
    if (result.transferFailed) {
        host().hideSpinner(*this);
        host().showNetworkAlert(*this);
        return;
    }
    const QDReply reply = QDReply::parse(result.data);
    // Both codes mean a successful login and are treated alike from here on. With any other status
    // the server's message is shown, or an empty text if it sent none, and nothing is stored.
    if (!reply.statusIs("QDYKZC_000") && !reply.statusIs("QDYKDL_000")) {
        host().hideSpinner(*this);
        host().showToast(*this, reply.msg().value_or(""));
        return;
    }
    // A reply that names no account leaves the stored guest account as it was.
    const std::optional<std::string> account = reply.text("account");
    // The dereference relies on isBlankString() counting an absent value as blank.
    if (!QDStringTool::isBlankString(account)) QDUserDefaultsTool(sdk()).updateGuestAccount(*account);
    // The session id is updated before the login is reported, so it is already in place when the
    // game hears of it.
    sdk().loginInfo().updateSid(reply.text("sid"));
    host().hideSpinner(*this);
    reportLoginAndClose(*this, reply);
}

void QDGuestRegisterUIView::toGuestBound() {
    if (std::shared_ptr<QDPanel> bind = makePanel(PanelKind::kGuestBind)) host().replacePanel(*this, std::move(bind));
}

void QDGuestRegisterUIView::backToPreviousView() {
    if (std::shared_ptr<QDPanel> login = makePanel(PanelKind::kLogin)) host().replacePanel(*this, std::move(login));
}

// ---- the binding panel

QDGuestBindUIView::QDGuestBindUIView(const std::shared_ptr<PanelContext>& context)
    : RegistrationPanel(PanelKind::kGuestBind, context, QDMultiVersionTool::getLoginRect(context->metrics), 5) {}

QDGuestBindUIView::~QDGuestBindUIView() = default;

std::shared_ptr<QDGuestBindUIView> QDGuestBindUIView::create(const std::shared_ptr<PanelContext>& context) {
    std::shared_ptr<QDGuestBindUIView> panel(new QDGuestBindUIView(context));
    panel->build();
    return panel;
}

void QDGuestBindUIView::build() {
    const bool tablet = isTablet();
    buildSkeleton("转为正式账号");
    auto fields = addAccountFields({tablet ? 28.0f : 15.0f, tablet ? 30.0f : 17.0f}, {tablet ? 25.0f : 14.0f, tablet ? 25.0f : 16.0f});
    userName_ = fields.account;
    password_ = fields.password;
    buildAgreementAndConfirm(0.561f, fraction(0.083f, 0.676f, 0.832f, 0.17f), "确认", 20,
                             call(&QDGuestBindUIView::guestBind));
    // uuid_ keeps the stored guest account while the field, which starts with the same text, may
    // be edited. If "guest01" is stored and the player types "player7", the request binds uid
    // "guest01" to the account "player7". The field must exist first, so this follows
    // addAccountFields().
    uuid_ = QDUserDefaultsTool(sdk()).getGuestAccount();
    userName_->setText(uuid_);
    installKeyboardLift(scrollView());
}

bool QDGuestBindUIView::shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement) {
    // The typing limit of 12 is tighter than the 20 that checkInputs() allows, so a prefilled
    // guest account of 13 to 20 units passes the check if it is left as it is.
    return acceptsChange(field.text(), range, replacement, 12, kLettersAndDigits);
}

bool QDGuestBindUIView::checkInputs() {
    const std::string& account = userName_->text();
    // The length counts UTF-16 units: "ab1" has 3 and fails, "ab12" has 4 and passes.
    const size_t a = utf16Length(account);
    std::optional<std::string> failure;
    if (QDStringTool::isBlankString(account) || a < 4 || a > 20) {
        failure = kAccountLengthMessage;
    } else {
        // The password is tested only once the account has passed, so one toast at most is shown,
        // and the account's failure comes first.
        failure = checkPassword(password_->text());
    }
    if (failure) host().showToast(*this, *failure);
    return !failure;
}

void QDGuestBindUIView::guestBind() {
    endEditing();
    if (!checkInputs()) return;
    host().showSpinner(*this, kRegisteringLabel);
    // These copies travel with the request, so the records written in onBindReply() hold the
    // password that the server accepted, whatever the fields contain by then.
    const std::string account = userName_->text(), password = password_->text();
    const SignedBody body = QDCreateRequestData(sdk()).createDataWithUidAndPasswordAndNewAccount(
        ReplyValue::text(uuid_), password, account);
    postToAccountServer(path::kBindGuest, body.body, [this, account, password](const HttpResult& result) {
        onBindReply(result, account, password);
    });
}

void QDGuestBindUIView::onBindReply(const HttpResult& result, const std::string& typed, const std::string& password) {
    QDReply reply;
    // Leaving here, before the stores below, keeps the guest account available for another
    // attempt.
    if (!readRegistrationReply(result, "QDBD_000", reply)) return;
    // The formal account as the server names it; the typed one when the reply names none.
    const std::optional<std::string> named = reply.text("account");
    const std::string account = QDStringTool::isBlankString(named) ? typed : *named;
    QDUserDefaultsTool tool(sdk());
    // The formal account is saved and made the last login before the guest record is deleted, so
    // the device is not left without a stored account between these steps. finishLogin() comes
    // last and finds the records already updated.
    tool.saveDataWithAccount(account, password);
    tool.updateLastLoginWithAccount(account, password);
    tool.deleteGuestInfo();
    finishLogin(account, reply);
}

void QDGuestBindUIView::backToPreviousView() {
    // The new guest panel reads the stored state again while building, so its buttons match what
    // is stored at that moment.
    if (std::shared_ptr<QDPanel> guest = makePanel(PanelKind::kGuestRegister))
        host().replacePanel(*this, std::move(guest));
}

}  // namespace sdk
