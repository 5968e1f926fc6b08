// Mobile-number registration.
//
// Sections: layout; typing and the digit pad; checks; the SMS code; registering.
#include "sdk/panels/QDPhoneRegisterUIView.h"

#include "platform/Button.h"
#include "platform/ScrollView.h"
#include "platform/TextUnits.h"
#include "sdk/core/HttpTransport.h"
#include "sdk/core/QDCreateRequestData.h"
#include "sdk/core/QDReply.h"
#include "sdk/core/QDStringTool.h"
#include "sdk/panels/InputRules.h"
#include "sdk/panels/QDMultiVersionTool.h"
#include "sdk/panels/QDUITextField.h"
#include "sdk/panels/SdkResources.h"

namespace sdk {

namespace {

// Registers an account from a mobile number in two exchanges with the account server: one asks for
// an SMS code, the other sends number, code and password. Each starts from a button, ends editing,
// checks the fields and posts a signed body; its reply handler then starts the countdown or
// completes the registration. The asking flag and the countdown together keep a second code
// request out. The digit pad types into whichever field is being edited, under the same length
// limits as ordinary typing.
constexpr const char* kPhoneMissing = "手机号不能为空";

}  // namespace

// ---- layout

QDPhoneRegisterUIView::QDPhoneRegisterUIView(const std::shared_ptr<PanelContext>& context)
    : RegistrationPanel(PanelKind::kPhoneRegister, context, QDMultiVersionTool::getLoginRect(context->metrics),
                        5) {}

QDPhoneRegisterUIView::~QDPhoneRegisterUIView() = default;

std::shared_ptr<QDPhoneRegisterUIView> QDPhoneRegisterUIView::create(const std::shared_ptr<PanelContext>& context) {
    std::shared_ptr<QDPhoneRegisterUIView> panel(new QDPhoneRegisterUIView(context));
    // Building waits until a shared pointer owns the panel: shared_from_this would throw inside
    // the constructor, and the callbacks made by call() would hold an empty weak pointer and do
    // nothing.
    panel->build();
    return panel;
}

void QDPhoneRegisterUIView::build() {
    const bool tablet = isTablet();
    buildSkeleton("手机注册");
    // The pad comes before the phone row, because buildPhoneRow already hands it to the number
    // field as its input view.
    pad_ = QDNumberPadKeyboard::create(context().metrics, *context().resources);
    // This pointer shares ownership with the panel but points at its delegate base.
    pad_->setDelegate(std::shared_ptr<QDNumberPadKeyboardDelegate>(shared_from_this(), this));
    buildPhoneRow();

    // The three input rows start 0.169 of the height apart (0.164, 0.333, 0.502) and are 0.141
    // high, which leaves a gap of 0.028. The last one ends at 0.643, just above the agreement at
    // 0.667.
    code_ = addField(fraction(0.083f, 0.333f, 0.832f, 0.141f), "请填写验证码", "qdsdk.bundle/valicode.png",
                     tablet ? 20 : 17, tablet ? 12 : 9);
    code_->setTag(kPhoneCodeFieldTag);
    code_->setInputView(pad_);
    password_ = addField(fraction(0.083f, 0.502f, 0.832f, 0.141f), "请填写密码(只能包含数字或字母)",
                         "qdsdk.bundle/pwd.png", tablet ? 19 : 14, tablet ? 22 : 16);
    password_->setSecureTextEntry(true);
    buildAgreementAndConfirm(0.667f, fraction(0.083f, 0.782f, 0.832f, 0.141f), "确 认", 24,
                             call(&QDPhoneRegisterUIView::submit));
    installKeyboardLift(scrollView());
}

void QDPhoneRegisterUIView::buildPhoneRow() {
    const bool tablet = isTablet();
    auto row = std::make_shared<View>(fraction(0.083f, 0.164f, 0.832f, 0.141f));
    // Field and button are placed relative to the row, not the panel. In a row 300 points wide the
    // field takes 219.6, the button starts at 225.9 and its 74.1 reach the right edge.
    const float rw = row->frame().width, rh = row->frame().height;
    scrollView().contentView().addSubview(row);
    phone_ = addField({0, 0, 0.732f * rw, rh}, "请填写手机号", "qdsdk.bundle/phone_login.png", tablet ? 20 : 15,
                      tablet ? 23 : 17, row.get());
    phone_->setTag(kPhoneFieldTag);
    phone_->setInputView(pad_);

    timerButton_ = makeCodeButton({0.753f * rw, 0, 0.247f * rw, rh}, tablet ? 18 : 17);
    timerButton_->addAction(call(&QDPhoneRegisterUIView::sendValidateCode));
    row->addSubview(timerButton_);
    // The countdown keeps a reference to the button and a bare pointer to the number field. Both
    // members are declared before it, so it is destroyed first; keep that order.
    countdown_ = std::make_unique<SmsCountdown>(*timerButton_, std::vector<View*>{phone_.get()});
    countdown_->showIdleTitle();
}

// ---- typing and the digit pad

bool QDPhoneRegisterUIView::shouldChangeCharacters(TextField& field, TextRange range,
                                                   const std::string& replacement) {
    // Zero means the field is none of the three, and its change is accepted unchecked. The same
    // character set is passed for all three, so the form of the number is left to isPhoneNumber.
    size_t limit = 0;
    if (&field == phone_.get()) limit = 11;
    if (&field == password_.get()) limit = 12;
    if (&field == code_.get()) limit = 4;
    if (limit == 0) return true;
    return acceptsChange(field.text(), range, replacement, limit, kLettersAndDigits);
}

void QDPhoneRegisterUIView::numberKeyboardInput(int digit) {
    TextField* field = selectedTextField();
    if (!field) return;
    // The tag picks the limit: 11 for the number, otherwise 4 for the code, the other field that
    // has the pad. Keep these equal to the limits in shouldChangeCharacters.
    appendDigit(field, digit, field->tag() == kPhoneFieldTag ? 11 : 4);
}

void QDPhoneRegisterUIView::numberKeyboardBackspace() {
    dropLastCharacter(selectedTextField());
}

void QDPhoneRegisterUIView::finishInput() {
    endEditing();
}

// ---- checks

bool QDPhoneRegisterUIView::checkPhoneNumber() {
    const std::string& phone = phone_->text();
    const char* failure = nullptr;
    // Tested first so that a blank number gets its own message instead of the one for a malformed
    // number.
    if (QDStringTool::isBlankString(phone)) {
        failure = kPhoneMissing;
    } else if (!isPhoneNumber(phone)) {
        failure = kBadPhoneMessage;
    }
    if (failure) host().showToast(*this, failure);
    return failure == nullptr;
}

bool QDPhoneRegisterUIView::checkInputs() {
    std::optional<std::string> failure;
    if (!isPhoneNumber(phone_->text())) {
        failure = kBadPhoneMessage;
    } else {
        // Reached only with a well-formed number, so at most one failure is toasted per press.
        failure = checkCodeAndPassword(code_->text(), password_->text());
    }
    if (failure) host().showToast(*this, *failure);
    return !failure;
}

// ---- the SMS code

void QDPhoneRegisterUIView::sendValidateCode() {
    endEditing();
    if (countdown_->isRunning() || asking_) return;
    if (!checkPhoneNumber()) return;
    // Flag and button are locked before the post and released together in onCodeReply.
    asking_ = true;
    timerButton_->setUserInteractionEnabled(false);
    const SignedBody body = QDCreateRequestData(sdk()).createDataWithPhone(phone_->text());
    // Capturing this bare relies on postToAccountServer keeping the panel alive until the reply
    // has run.
    postToAccountServer(path::kRegisterCode, body.body, [this](const HttpResult& result) { onCodeReply(result); });
}

void QDPhoneRegisterUIView::onCodeReply(const HttpResult& result) {
    // Released before the result is looked at, so a failed transfer or a refusal allows another
    // try at once. It must also come before startTimer: enabling the button afterwards would undo
    // the countdown's lock on it.
    asking_ = false;
    timerButton_->setUserInteractionEnabled(true);
    if (result.transferFailed) {
        host().showNetworkAlert(*this);
        return;
    }
    const QDReply reply = QDReply::parse(result.data);
    if (reply.statusIs("QDZCYZ_000")) startTimer();
    // The server's message is shown for success and refusal alike; only the status decides about
    // the countdown.
    host().showToast(*this, reply.msg().value_or(""));
}

void QDPhoneRegisterUIView::startTimer() {
    countdown_->start();
}

// ---- registering

void QDPhoneRegisterUIView::submit() {
    endEditing();
    if (!checkInputs()) return;
    host().showSpinner(*this, kRegisteringLabel);
    // Copies travel with the request, so the registration completes with the number and password
    // that were sent, even if the fields change before the reply.
    const std::string phone = phone_->text(), password = password_->text();
    const SignedBody body =
        QDCreateRequestData(sdk()).createDataWithPhoneAndValidateCodeAndPassword(phone, code_->text(), password);
    postToAccountServer(path::kMobileRegister, body.body, [this, phone, password](const HttpResult& result) {
        onRegisterReply(result, phone, password);
    });
}

void QDPhoneRegisterUIView::onRegisterReply(const HttpResult& result, const std::string& phone,
                                            const std::string& password) {
    QDReply reply;
    // The reply goes in empty for readRegistrationReply to fill, and is used only when that
    // returns true; otherwise nothing more happens here.
    if (readRegistrationReply(result, "QDZC_000", reply)) completeRegistration(phone, password, reply);
}

}  // namespace sdk
