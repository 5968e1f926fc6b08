/*
 * Builds a panel that holds the login flow until a four-character code, drawn by a child view from
 * the device's random source, is typed back. The creation function makes the object and then lays
 * it out, the hand-over stores the panel to return to, and the submit button leads to the
 * comparison. Only a match with a stored panel goes on to clear the session's error count and swap
 * the panels. The hand-over must therefore come before a successful submit.
 */
#include "sdk/panels/QDInputValidateCodeAfterWrongPassword.h"

#include <algorithm>
#include <cctype>

#include "engine_util/PlatformServices.h"
#include "platform/ScrollView.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/InputRules.h"
#include "sdk/panels/PanelStyle.h"
#include "sdk/panels/QDMultiVersionTool.h"
#include "sdk/panels/QDUITextField.h"
#include "sdk/panels/QDValidateCodeUIView.h"
#include "sdk/panels/SdkResources.h"

namespace sdk {

namespace {

// The parameter is unsigned char because std::tolower is undefined for negative values other than
// EOF, which a plain char holding a non-ASCII byte could give.
std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

QDInputValidateCodeAfterWrongPassword::QDInputValidateCodeAfterWrongPassword(
    const std::shared_ptr<PanelContext>& context)
    : QDFieldPanel(PanelKind::kPictureCode, context, QDMultiVersionTool::getLoginRect(context->metrics), 4) {}

QDInputValidateCodeAfterWrongPassword::~QDInputValidateCodeAfterWrongPassword() = default;

std::shared_ptr<QDInputValidateCodeAfterWrongPassword> QDInputValidateCodeAfterWrongPassword::create(
    const std::shared_ptr<PanelContext>& context) {
    // The constructor is private, so std::make_shared could not reach it. Layout waits until a
    // shared_ptr owns the panel, because the delegate and keyboard closures made in build() come
    // from shared_from_this() and weak_from_this().
    std::shared_ptr<QDInputValidateCodeAfterWrongPassword> panel(
        new QDInputValidateCodeAfterWrongPassword(context));
    panel->build();
    return panel;
}

void QDInputValidateCodeAfterWrongPassword::build() {
    const bool tablet = isTablet();
    scroll_ = std::make_shared<ScrollView>(Rect{0, 0, width(), height()});
    view()->addSubview(scroll_);
    View& content = scroll_->contentView();
    addPanelHeader(content, width(), height(), fraction(0.387f, 0.01f, 0.226f, 0.106f), "账号登录", 0.5f,
                   nullptr, {});

    field_ = std::make_shared<QDUITextField>(fraction(0.08f, 0.3f, 0.84f, 0.16f), tablet);
    styleInputField(*field_, tablet);
    field_->setPlaceholder("请填写验证码");
    qdsdk& facade = sdk();
    // The random source captures the facade by reference and not the panel, so the code view does
    // not own its owner. The facade has to outlive the view.
    code_ = QDValidateCodeUIView::create(tablet, *context().resources,
                                         [&facade] { return facade.device().random32(); });
    field_->setRightView(code_);
    field_->setDelegate(fieldDelegate());
    content.addSubview(field_);

    // The divider is placed from the field's right end: a 15 point margin, the code's width and a
    // 10 point gap. On a phone that is 15 + 70 + 10 = 95 points in from the right edge, on a
    // tablet 125.
    const Rect f = field_->frame();
    const float codeWidth = tablet ? 100 : 70;
    content.addSubview(makeLine(
        {f.x + f.width - 15 - codeWidth - 10, f.y + 0.3f * f.height, 2, 0.4f * f.height}, look::kLine));
    auto hint = std::make_shared<Label>(fraction(0.08f, 0.48f, 0.7f, 0.08f));
    hint->setText("您输入密码错误次数超过5次，请输入验证码");
    hint->setTextColor(look::kHint);
    hint->setAdjustsFontSizeToFitWidth(true);
    content.addSubview(hint);

    submit_ = makeBlueButton(fraction(0.08f, 0.6f, 0.84f, 0.18f), "提交", 4);
    submit_->addAction(call(&QDInputValidateCodeAfterWrongPassword::submitValidateCode));
    content.addSubview(submit_);

    // The code field is the reference whichever field is edited.
    installKeyboardLift(*scroll_, field_.get());
}

void QDInputValidateCodeAfterWrongPassword::handOver(const HandOver& handOver) {
    // This shared reference keeps the login panel and its state alive while it is off the screen.
    previous_ = handOver.sender;
}

void QDInputValidateCodeAfterWrongPassword::submitValidateCode() {
    // Both sides are lowered, so "aB3d" matches "Ab3D".
    if (lowerAscii(field_->text()) != lowerAscii(code_->code())) {
        host().showToast(*this, kWrongCodeMessage);
        code_->changeValidateCode();
        field_->setText("");
        return;
    }
    // This test comes before the reset, so without a panel to return to the error count keeps its
    // value.
    if (!previous_) {
        platformLog("qdsdk: the picture code has no login panel to return to\n");
        return;
    }
    sdk().loginInfo().errorCount = 0;
    host().replacePanel(*this, previous_);
}

bool QDInputValidateCodeAfterWrongPassword::shouldChangeCharacters(TextField& field, TextRange range,
                                                                   const std::string& replacement) {
    return acceptsChange(field.text(), range, replacement, 4, {});
}

}  // namespace sdk
