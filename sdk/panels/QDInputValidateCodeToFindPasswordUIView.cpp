// The password reset with an SMS code, by account and by mobile number.
//
// Sections: layout; the hand-over and the hint line; typing and the digit pad; confirming; sending
// the code again.
#include "sdk/panels/QDInputValidateCodeToFindPasswordUIView.h"

#include <algorithm>

#include "platform/Button.h"
#include "platform/ScrollView.h"
#include "platform/TextUnits.h"
#include "sdk/core/HttpTransport.h"
#include "sdk/core/QDCreateRequestData.h"
#include "sdk/core/QDReply.h"
#include "sdk/core/QDUserDefaultsTool.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/InputRules.h"
#include "sdk/panels/PanelStyle.h"
#include "sdk/panels/PasswordRecovery.h"
#include "sdk/panels/QDMultiVersionTool.h"
#include "sdk/panels/QDUITextField.h"
#include "sdk/panels/RegistrationPanel.h"
#include "sdk/panels/SdkResources.h"

namespace sdk {

namespace {

constexpr const char* kProcessingLabel = "处理中";
constexpr const char* kHintPrefix = "正在向手机";  // five units, then the number
// Counted in UTF-16 units, not bytes: each of the five characters takes one unit but three bytes
// in UTF-8. Change it together with the prefix, or the colour range starts in the wrong place.
constexpr size_t kHintPrefixUnits = 5;
// Upper limit for the coloured part of the hint, so a longer handed-over text is coloured only in
// its first 11 units.
constexpr size_t kPhoneUnits = 11;

}  // namespace

// ---- layout

QDInputValidateCodeToFindPasswordUIView::QDInputValidateCodeToFindPasswordUIView(
    PanelKind kind, ResetBy by, const std::shared_ptr<PanelContext>& context)
    : QDFieldPanel(kind, context, QDMultiVersionTool::getLoginRect(context->metrics), 5), by_(by) {}

QDInputValidateCodeToFindPasswordUIView::~QDInputValidateCodeToFindPasswordUIView() = default;

// Construction and layout are two steps because build() calls shared_from_this(), which needs an
// owning shared_ptr and so cannot run inside the constructor.
std::shared_ptr<QDInputValidateCodeToFindPasswordUIView> QDInputValidateCodeToFindPasswordUIView::create(
    const std::shared_ptr<PanelContext>& context) {
    std::shared_ptr<QDInputValidateCodeToFindPasswordUIView> panel(new QDInputValidateCodeToFindPasswordUIView(
        PanelKind::kInputValidateCodeToFindPassword, ResetBy::kAccount, context));
    panel->build();
    return panel;
}

// The twin differs only in the kind and the reset mode it passes on. The mode picks the request
// builder, the path, the expected status and the stored account in the shared methods.
QDFindPasswordByPhoneUIView::QDFindPasswordByPhoneUIView(const std::shared_ptr<PanelContext>& context)
    : QDInputValidateCodeToFindPasswordUIView(PanelKind::kFindPasswordByPhone, ResetBy::kMobile, context) {}

std::shared_ptr<QDFindPasswordByPhoneUIView> QDFindPasswordByPhoneUIView::create(
    const std::shared_ptr<PanelContext>& context) {
    std::shared_ptr<QDFindPasswordByPhoneUIView> panel(new QDFindPasswordByPhoneUIView(context));
    panel->build();
    return panel;
}

// The order matters: the digit pad exists before the code field takes it as input view, and the
// timer button before the countdown that is given a reference to it.
void QDInputValidateCodeToFindPasswordUIView::build() {
    const bool tablet = isTablet();
    scroll_ = addSkeletonTop(*this, "重置密码", call(&QDInputValidateCodeToFindPasswordUIView::backToPreviousView));
    View& content = scroll_->contentView();

    pad_ = QDNumberPadKeyboard::create(context().metrics, *context().resources);
    // This shared_ptr shares the panel's ownership but points at its delegate base. The pad stores
    // it as a weak_ptr, so the pad, which the panel owns, does not keep the panel alive.
    pad_->setDelegate(std::shared_ptr<QDNumberPadKeyboardDelegate>(shared_from_this(), this));
    codeView_ = std::make_shared<View>(fraction(0.083f, 0.337f, 0.832f, 0.157f));
    content.addSubview(codeView_);
    const float cw = codeView_->frame().width, ch = codeView_->frame().height;
    // The field takes 0.732 of the row and the button starts at 0.753, which leaves a gap of
    // 0.021. The button's 0.247 then ends exactly at the row's right edge.
    code_ = makeIconField({0, 0, 0.732f * cw, ch}, tablet, "请填写验证码", picture("qdsdk.bundle/valicode.png"),
                          tablet ? 20 : 17, tablet ? 12 : 9);
    // editedRow() finds the row through this tag, so the tags of the two fields must stay
    // different.
    code_->setTag(kResetCodeFieldTag);
    code_->setInputView(pad_);
    code_->setDelegate(fieldDelegate());
    codeView_->addSubview(code_);
    timerButton_ = makeCodeButton({0.753f * cw, 0, 0.247f * cw, ch}, tablet ? 18 : 14);
    timerButton_->addAction(call(&QDInputValidateCodeToFindPasswordUIView::sendValidateCode));
    codeView_->addSubview(timerButton_);

    pwdView_ = std::make_shared<View>(fraction(0.083f, 0.518f, 0.832f, 0.157f));
    content.addSubview(pwdView_);
    // The sizes cw and ch were measured on the code row. They fit here because both rows use the
    // same width and height fractions; changing one row alone would break that.
    password_ = makeIconField({0, 0, cw, ch}, tablet, "请填写新密码(只能包含数字或字母)",
                              picture("qdsdk.bundle/pwd.png"), tablet ? 19 : 14, tablet ? 22 : 16);
    password_->setTag(kResetPasswordFieldTag);
    password_->setSecureTextEntry(true);
    password_->setDelegate(fieldDelegate());
    pwdView_->addSubview(password_);

    auto submitRow = std::make_shared<View>(fraction(0.083f, 0.734f, 0.832f, 0.157f));
    submit_ = makeBlueButton(submitRow->bounds(), "确 认", 4);
    submit_->addAction(call(&QDInputValidateCodeToFindPasswordUIView::submit));
    submitRow->addSubview(submit_);
    content.addSubview(submitRow);

    // Must come before startTimer(), which dereferences the countdown without a test.
    countdown_ = std::make_unique<SmsCountdown>(*timerButton_);
    startTimer();
    // The panel owns the keyboard lift and the lift owns this closure, so a shared pointer here
    // would form a cycle and the panel would never be freed.
    std::weak_ptr<QDPanel> weak = weak_from_this();
    installKeyboardLift(*scroll_, [weak]() -> View* {
        auto self = weak.lock();
        return self ? static_cast<QDInputValidateCodeToFindPasswordUIView*>(self.get())->editedRow() : nullptr;
    });
}

// Returns the row and not the field, because a field's frame is relative to its row: both fields
// have y 0 there, which would make the lift calculation treat them as lying at the top of the
// content. Null means that no field is being edited, and then the lift moves nothing.
View* QDInputValidateCodeToFindPasswordUIView::editedRow() const {
    TextField* field = selectedTextField();
    if (!field) return nullptr;
    if (field->tag() == kResetCodeFieldTag) return codeView_.get();
    if (field->tag() == kResetPasswordFieldTag) return pwdView_.get();
    return field;
}

// ---- the hand-over and the hint line

void QDInputValidateCodeToFindPasswordUIView::handOver(const HandOver& handOver) {
    // An empty hand-over changes nothing: the number, the account and any hint line stay as they
    // were.
    if (handOver.info.empty()) return;
    phoneNumber_ = handOver.text("phone");
    if (by_ == ResetBy::kAccount) uaccount_ = handOver.text("account");
    // A second hand-over replaces the old hint line instead of laying another label over it.
    if (hint_) hint_->removeFromSuperview();
    hint_ = std::make_shared<Label>(fraction(0.089f, 0.158f, 0.823f, 0.157f));
    // The number is put into the text as it stands; its colour stays within the number.
    hint_->setText(kHintPrefix + phoneNumber_ + "发送验证码");
    hint_->setTextColor(look::kHint);
    // The range is a start and a length. An 11-digit number gives start 5 and length 11; a text of
    // 7 units gives length 7, so the colour does not run into the words after it.
    hint_->setColorRanges(
        {{kHintPrefixUnits, std::min(kPhoneUnits, utf16Length(phoneNumber_)), Color::rgb(255, 102, 0)}});
    hint_->setAlignment(TextAlignment::kCenter);
    hint_->setAdjustsFontSizeToFitWidth(true);
    scroll_->contentView().addSubview(hint_);
}

// ---- typing and the digit pad

bool QDInputValidateCodeToFindPasswordUIView::shouldChangeCharacters(TextField& field, TextRange range,
                                                                     const std::string& replacement) {
    // Fields are told apart by address here, not by tag. The limits are 12 characters for the
    // password and 4 for the code.
    if (&field == password_.get()) return acceptsChange(field.text(), range, replacement, 12, kLettersAndDigits);
    if (&field == code_.get()) return acceptsChange(field.text(), range, replacement, 4, kLettersAndDigits);
    return true;
}

void QDInputValidateCodeToFindPasswordUIView::numberKeyboardInput(int digit) {
    // The pad is the input view of the code field alone, so the limit of 4 is that field's limit
    // and must change together with the one in shouldChangeCharacters().
    appendDigit(selectedTextField(), digit, 4);
}

void QDInputValidateCodeToFindPasswordUIView::numberKeyboardBackspace() {
    dropLastCharacter(selectedTextField());
}

void QDInputValidateCodeToFindPasswordUIView::finishInput() {
    endEditing();
}

// ---- confirming

bool QDInputValidateCodeToFindPasswordUIView::checkInputs() {
    // The check yields a message only on failure, so an empty optional means that both inputs
    // passed.
    if (auto failure = checkCodeAndPassword(code_->text(), password_->text())) {
        host().showToast(*this, *failure);
        return false;
    }
    return true;
}

// Invalid input returns before the spinner appears, so a spinner is shown only when a request
// follows whose reply will hide it.
void QDInputValidateCodeToFindPasswordUIView::submit() {
    endEditing();
    if (!checkInputs()) return;
    host().showSpinner(*this, kProcessingLabel);
    // Copied because the field may change before the reply arrives. The password stored on success
    // must be the one that was sent.
    const std::string password = password_->text();
    QDCreateRequestData builder(sdk());
    const bool mobile = by_ == ResetBy::kMobile;
    const SignedBody body =
        mobile ? builder.createDataWithPhoneAndValidateCodeAndPassword(phoneNumber_, code_->text(), password)
               : builder.createDataWithAccountAndValidateCodeAndPassword(uaccount_, code_->text(), password);
    // The raw this stays valid because post() wraps the handler in a closure that owns the panel
    // until the request lets go of it.
    postToAccountServer(mobile ? path::kRecoverResetByMobile : path::kRecoverResetByAccount, body.body,
                        [this, password](const HttpResult& result) { onConfirmReply(result, password); });
}

void QDInputValidateCodeToFindPasswordUIView::onConfirmReply(const HttpResult& result, const std::string& password) {
    // Hidden before the outcome is examined, so that each branch below leaves the panel without a
    // spinner.
    host().hideSpinner(*this);
    if (result.transferFailed) {
        showAlertLeadingToLogin(*this, kNetworkAlertMessage);
        return;
    }
    const QDReply reply = QDReply::parse(result.data);
    // Any other status shows the server's message and leaves the panel open with its inputs, so
    // the user can correct them and confirm again. Nothing is stored in that case.
    if (!reply.statusIs("QDZHMM_012")) {
        host().showToast(*this, reply.msg().value_or(""));
        return;
    }
    // The stored login changes only after the server confirmed the reset; changing it earlier
    // would replace a working password with one the server might refuse.
    QDUserDefaultsTool tool(sdk());
    tool.saveDataWithAccount(resetAccount(), password);
    tool.updateLastLoginWithAccount(resetAccount(), password);
    showAlertLeadingToLogin(*this, reply.msg().value_or(""));
}

// ---- sending the code again

void QDInputValidateCodeToFindPasswordUIView::startTimer() {
    countdown_->start();
}

void QDInputValidateCodeToFindPasswordUIView::sendValidateCode() {
    endEditing();
    // The method is public and can be called without the button, so the countdown is tested here
    // as well as through the button's disabled state.
    if (countdown_->isRunning()) return;
    timerButton_->setUserInteractionEnabled(false);
    QDCreateRequestData builder(sdk());
    const bool mobile = by_ == ResetBy::kMobile;
    // Both modes send the request again from the handed-over values, so the hand-over must have
    // come first.
    const SignedBody body = mobile ? builder.createDataWithPhone(phoneNumber_)
                                   : builder.createDataWithAccountAndType(uaccount_, 1);
    postToAccountServer(mobile ? path::kRecoverCodeByMobile : path::kRecoverChoose, body.body,
                        [this](const HttpResult& result) { onSendAgainReply(result); });
    // Starts without waiting for the reply, so a request that later fails still uses up the
    // waiting time.
    startTimer();
}

// Success is silent. A failed transfer leads away to the login, while a refusal by the server only
// shows a toast and keeps the panel.
void QDInputValidateCodeToFindPasswordUIView::onSendAgainReply(const HttpResult& result) {
    // While the countdown runs the button stays untouchable: one code a minute.
    if (!countdown_->isRunning()) timerButton_->setUserInteractionEnabled(true);
    if (result.transferFailed) {
        showAlertLeadingToLogin(*this, kNetworkAlertMessage);
        return;
    }
    const QDReply reply = QDReply::parse(result.data);
    // The expected status depends on the mode because the two modes post to different paths.
    // Comparing with the wrong one would show a toast for a code that was sent.
    if (!reply.statusIs(by_ == ResetBy::kMobile ? "QDYZCF_000" : "QDZHMM_005"))
        host().showToast(*this, reply.msg().value_or(""));
}

void QDInputValidateCodeToFindPasswordUIView::backToPreviousView() {
    // The factory returns null for a kind without a maker; the current panel then stays on screen.
    if (std::shared_ptr<QDPanel> entry = makePanel(PanelKind::kFindPassword))
        host().replacePanel(*this, std::move(entry));
}

}  // namespace sdk
