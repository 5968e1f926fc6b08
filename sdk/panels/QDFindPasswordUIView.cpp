// The password-recovery entry.
//
// Sections: layout; modes; typing and the digit pad; submitting and the replies.
#include "sdk/panels/QDFindPasswordUIView.h"

#include "platform/Button.h"
#include "platform/ScrollView.h"
#include "platform/TextUnits.h"
#include "sdk/core/HttpTransport.h"
#include "sdk/core/QDCreateRequestData.h"
#include "sdk/core/QDReply.h"
#include "sdk/core/QDStringTool.h"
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

constexpr const char* kPhonePlaceholder = "请填写手机号";
constexpr const char* kAccountPlaceholder = "请填写账号";
constexpr const char* kAccountMissing = "请填写账号";

}  // namespace

// ---- layout

QDFindPasswordUIView::QDFindPasswordUIView(const std::shared_ptr<PanelContext>& context)
    : QDFieldPanel(PanelKind::kFindPassword, context, QDMultiVersionTool::getLoginRect(context->metrics), 4) {}

QDFindPasswordUIView::~QDFindPasswordUIView() = default;

std::shared_ptr<QDFindPasswordUIView> QDFindPasswordUIView::create(const std::shared_ptr<PanelContext>& context) {
    // build() calls shared_from_this(), which works only once a shared_ptr owns the panel, so it
    // cannot be moved into the constructor. The constructor is private, which rules out
    // make_shared here.
    std::shared_ptr<QDFindPasswordUIView> panel(new QDFindPasswordUIView(context));
    panel->build();
    return panel;
}

void QDFindPasswordUIView::build() {
    const bool tablet = isTablet();
    scroll_ = addSkeletonTop(*this, "找回密码", call(&QDFindPasswordUIView::backToPreviousView));
    View& content = scroll_->contentView();
    // Needs scroll_ from the line above, because the radio buttons and their labels are added to
    // its content view.
    buildModes();

    pad_ = QDNumberPadKeyboard::create(context().metrics, *context().resources);
    // The aliasing constructor gives a pointer to the delegate base that shares the panel's own
    // ownership count, so whoever holds it tracks the life of the panel and not of a separate
    // object.
    pad_->setDelegate(std::shared_ptr<QDNumberPadKeyboardDelegate>(shared_from_this(), this));
    input_ = std::make_shared<QDUITextField>(fraction(0.083f, 0.388f, 0.832f, 0.17f), tablet);
    styleInputField(*input_, tablet);
    input_->setPlaceholder(kPhonePlaceholder);
    input_->setInputView(pad_);
    input_->setDelegate(fieldDelegate());
    content.addSubview(input_);

    submit_ = makeBlueButton(fraction(0.083f, 0.615f, 0.832f, 0.17f), "提 交", 4);
    submit_->addAction(call(&QDFindPasswordUIView::submit));
    content.addSubview(submit_);
    help_ = makeHelpLine(fraction(0.27f, 0.86f, 0.46f, 0.086f), sdk().settings().customerServicePhone);
    content.addSubview(help_);

    QDRadioButton::addObserverForGroupId(kRecoveryGroup,
                                         std::shared_ptr<QDRadioButtonDelegate>(shared_from_this(), this));
    // The starting state is spread over several places that must agree on mode 1: this index, the
    // digit pad and phone placeholder set above, and the radio button that buildModes() creates as
    // checked.
    curSelectIndex_ = 1;
    installKeyboardLift(*scroll_);
}

void QDFindPasswordUIView::buildModes() {
    View& content = scroll_->contentView();
    const float labelY = (isTablet() ? 0.22f : 0.23f) * height();
    // Adds one mode as a radio button of 20 by 20 with a text button beside it, so that a tap on
    // the words works too. The text starts 26 after the radio button's left edge, which leaves a
    // gap of 6. On a panel 300 wide the first mode has its radio button from 56.7 to 76.7 and its
    // text from 82.7.
    auto addMode = [&](float x, uint64_t index, bool checked, const char* text, void (QDFindPasswordUIView::*action)()) {
        QDRadioButtonStyle style;
        style.beforeClickPicture = picture("qdsdk.bundle/uncheck.png");
        style.afterClickPicture = picture("qdsdk.bundle/checked.png");
        style.isBackground = true;
        style.isChecked = checked;
        auto radio = QDRadioButton::create(kRecoveryGroup, index, style);
        radio->setFrame({x * width(), 0.227f * height(), 20, 20});
        content.addSubview(radio);
        auto label = std::make_shared<Button>(Rect{x * width() + 26, labelY, 0.185f * width(), 0.067f * height()});
        label->setBackgroundColor(look::kClear);
        label->setTitle(text, ControlState::kNormal);
        label->setTitleColor({0, 0, 0, 1}, ControlState::kNormal);
        label->setContentAlignment(TextAlignment::kLeft);
        label->titleLabel().setAdjustsFontSizeToFitWidth(true);
        label->addAction(call(action));
        content.addSubview(label);
        return radio;
    };
    // The indexes 1 and 2 given here are the values that radioButtonSelectedAtIndex(),
    // shouldChangeCharacters() and submit() test, so a change to them must be made in all of
    // these.
    phoneRadio_ = addMode(0.189f, 1, true, "手机号", &QDFindPasswordUIView::phoneSelected);
    accountRadio_ = addMode(0.61f, 2, false, "账号", &QDFindPasswordUIView::accountSelected);
}

// ---- modes

void QDFindPasswordUIView::radioButtonSelectedAtIndex(uint64_t index, const std::string&) {
    // Text typed under one mode's rules must not be submitted under the other's. The field is
    // emptied even when the current mode is chosen again.
    input_->setText("");
    curSelectIndex_ = index;
    // Editing ends before the input view is swapped, so the pad and the keyboard do not change
    // places under a field that is being edited.
    endEditing();
    if (index == 2) {
        // With no input view of its own the field goes back to the ordinary keyboard, which
        // account names need for their letters.
        input_->setInputView(nullptr);
        input_->setPlaceholder(kAccountPlaceholder);
    } else if (index == 1) {
        input_->setInputView(pad_);
        input_->setPlaceholder(kPhonePlaceholder);
    }
    input_->setPlaceholderColor(look::kPlaceholder);
}

// A tap on the label marks its radio button, calls the mode switch directly and then clears the
// other mark. accountSelected() mirrors these steps, so the two marks and curSelectIndex_ stay in
// line.
void QDFindPasswordUIView::phoneSelected() {
    phoneRadio_->setSelected();
    radioButtonSelectedAtIndex(1, kRecoveryGroup);
    accountRadio_->setUnSelected();
}

void QDFindPasswordUIView::accountSelected() {
    accountRadio_->setSelected();
    radioButtonSelectedAtIndex(2, kRecoveryGroup);
    phoneRadio_->setUnSelected();
}

// ---- typing and the digit pad

bool QDFindPasswordUIView::shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement) {
    // Mode 1 names a limit of 11 and no character set; the form of the number is tested later by
    // isPhoneNumber() in submit(). Mode 2 limits both the length and the characters while typing,
    // since submit() only tests an account for being blank.
    if (curSelectIndex_ == 1) return acceptsChange(field.text(), range, replacement, 11, {});
    if (curSelectIndex_ == 2) return acceptsChange(field.text(), range, replacement, 12, kLettersDigitsAndUnderscore);
    return true;
}

void QDFindPasswordUIView::numberKeyboardInput(int digit) {
    // The pad passes its digits to appendDigit() with the same limit of 11 that
    // shouldChangeCharacters() sets for mode 1. The two limits have to change together.
    appendDigit(selectedTextField(), digit, 11);
}

void QDFindPasswordUIView::numberKeyboardBackspace() {
    dropLastCharacter(selectedTextField());
}

void QDFindPasswordUIView::finishInput() {
    endEditing();
}

// ---- submitting and the replies

void QDFindPasswordUIView::submit() {
    endEditing();
    // This copy goes into the request and into the reply handler, so the next panel is handed the
    // text that was sent and not what the field holds when the answer arrives.
    const std::string text = input_->text();
    if (curSelectIndex_ == 2) {
        // Any text that is not blank is sent, however short; whether the account exists is left to
        // the server. The test comes before the spinner, so a refused input has no spinner to take
        // down.
        if (QDStringTool::isBlankString(text)) {
            host().showToast(*this, kAccountMissing);
            return;
        }
        host().showSpinner(*this, kPleaseWaitLabel);
        const SignedBody body = QDCreateRequestData(sdk()).createDataWithAccount(text);
        postToAccountServer(path::kRecoverFind, body.body,
                            [this, text](const HttpResult& result) { onAccountReply(result, text); });
    } else if (curSelectIndex_ == 1) {
        if (!isPhoneNumber(text)) {
            host().showToast(*this, kBadPhoneMessage);
            return;
        }
        host().showSpinner(*this, kPleaseWaitLabel);
        const SignedBody body = QDCreateRequestData(sdk()).createDataWithPhone(text);
        postToAccountServer(path::kRecoverCodeByAccountPhone, body.body,
                            [this, text](const HttpResult& result) { onPhoneReply(result, text); });
    }
}

// The spinner stays up on success until the panel is replaced, so the three early returns each
// hide it themselves. A new early return must do the same, or the panel stays under the spinner.
void QDFindPasswordUIView::onPhoneReply(const HttpResult& result, const std::string& phone) {
    if (result.transferFailed) {
        host().hideSpinner(*this);
        host().showNetworkAlert(*this);
        return;
    }
    const QDReply reply = QDReply::parse(result.data);
    if (!reply.statusIs("QDZHMM_005")) {
        host().hideSpinner(*this);
        host().showToast(*this, reply.msg().value_or(""));
        return;
    }
    // Without a next panel there is nothing to switch to, so this one stays usable with its text
    // in place.
    std::shared_ptr<QDPanel> next = makePanel(PanelKind::kFindPasswordByPhone);
    if (!next) {
        host().hideSpinner(*this);
        return;
    }
    // The number is handed over before the switch, so the next panel already has it when it takes
    // this one's place.
    next->handOver({shared_from_this(), {{"phone", ReplyValue::text(phone)}}});
    host().replacePanel(*this, std::move(next));  // the spinner leaves with this panel
}

void QDFindPasswordUIView::onAccountReply(const HttpResult& result, const std::string& account) {
    // Hidden first, unlike in onPhoneReply(), so no path below has to deal with the spinner.
    host().hideSpinner(*this);
    if (result.transferFailed) {
        host().showNetworkAlert(*this);
        return;
    }
    const QDReply reply = QDReply::parse(result.data);
    if (!reply.statusIs("QDZHMM_000")) {
        host().showToast(*this, reply.msg().value_or(""));
        return;
    }
    HandOver handOver{shared_from_this(), {{"account", ReplyValue::text(account)}}};
    for (const char* key : {"phone", "email"}) {
        const std::optional<ReplyValue> bound = reply.value(key);
        // A key that is absent or blank is left out of info altogether, so the next panel can tell
        // a usable way by the key's presence. A reply with a phone and an empty "email" hands over
        // "account" and "phone" only.
        if (bound && !QDStringTool::isBlankString(bound->plain)) handOver.info[key] = ReplyValue::text(bound->plain);
    }
    std::shared_ptr<QDPanel> next = makePanel(PanelKind::kSelectTypeForFindPassword);
    if (!next) return;
    next->handOver(handOver);
    host().replacePanel(*this, std::move(next));
}

void QDFindPasswordUIView::backToPreviousView() {
    // If no login panel can be made, this panel stays where it is.
    if (std::shared_ptr<QDPanel> login = makePanel(PanelKind::kLogin)) host().replacePanel(*this, std::move(login));
}

}  // namespace sdk
