// The prepaid-card panel of the payment container.
//
// Sections: layout; face values; input; paying; the keyboard lift.
#include "sdk/panels/QDShenzhoufuPayUIView.h"

#include "platform/Button.h"
#include "sdk/core/HttpTransport.h"
#include "sdk/core/QDCreateRequestData.h"
#include "sdk/core/QDReply.h"
#include "sdk/core/QDStringTool.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/InputRules.h"
#include "sdk/panels/PanelStyle.h"
#include "sdk/panels/QDMultiVersionTool.h"
#include "sdk/panels/QDSelectPayTypeUIView.h"
#include "sdk/panels/QDUITextField.h"

namespace sdk {

namespace {

// The one status onPayReply takes as success; it closes the container, and any other status goes
// to an alert.
constexpr const char* kAcceptedStatus = "QDZFQM_000";
// Each of these two texts serves twice: as the placeholder of its field in buildCardFields and as
// the toast of checkInputs when that field is blank.
constexpr const char* kSerialMissing = "请输入充值卡序列号";
constexpr const char* kPasswordMissing = "请输入充值卡密码";
constexpr double kLiftSeconds = 0.3;

}  // namespace

// setAmount colours this text from index 5, so the prefix before "￥" must stay five characters
// long, or the range there has to change with it.
std::string cardAmountText(int faceValue) {
    return "支付金额：￥" + std::to_string(faceValue) + "元";
}

// ---- layout

QDShenzhoufuPayUIView::QDShenzhoufuPayUIView(const std::shared_ptr<PanelContext>& context)
    : QDFieldPanel(PanelKind::kShenzhoufuPay, context, QDMultiVersionTool::getPayRect(context->metrics), 0) {}

QDShenzhoufuPayUIView::~QDShenzhoufuPayUIView() = default;

std::shared_ptr<QDShenzhoufuPayUIView> QDShenzhoufuPayUIView::create(const std::shared_ptr<PanelContext>& context) {
    // Building is a second step because build() calls weak_from_this() and shared_from_this(),
    // which need an owning shared_ptr that does not exist yet inside the constructor. The
    // constructor is private, so make_shared cannot be used.
    std::shared_ptr<QDShenzhoufuPayUIView> panel(new QDShenzhoufuPayUIView(context));
    panel->build();
    return panel;
}

void QDShenzhoufuPayUIView::build() {
    view()->setBackgroundColor(Color::rgb(244, 245, 247));
    const bool tablet = isTablet();
    view()->addSubview(makePayHeader(fraction(0.05f, 0.03f, 0.15f, 0.08f), picture("qdsdk.bundle/icon_card_48.png"),
                                     {0, 0.2f, 0.3f, 0.6f}, "充值卡", {0.3f, 0.15f, 0.7f, 0.7f}, look::kHint));
    // Both layouts end at 0.95 of the width: 0.8 + 0.15 on a tablet, 0.7 + 0.25 on a phone, where
    // the link needs the larger share.
    other_ = makePayHeader(fraction(tablet ? 0.8f : 0.7f, 0.03f, tablet ? 0.15f : 0.25f, 0.08f),
                           picture("qdsdk.bundle/icon_money_49.png"), {0, 0.2f, 0.2f, 0.6f}, "其他支付方式",
                           {0.2f, 0.15f, 0.8f, 0.7f}, look::kLink);
    other_->addGestureRecognizer(
        std::make_shared<TapGestureRecognizer>(call(&QDShenzhoufuPayUIView::toOtherPayType)));
    view()->addSubview(other_);
    view()->addSubview(makeDashedRule(fraction(0.05f, 0.12f, 0.93f, 0.01f), 135));

    // Must exist before buildFaceValues(), which writes the starting amount into it.
    payCount_ = std::make_shared<Label>(fraction(0.2f, 0.18f, 0.6f, 0.06f));
    payCount_->setFontSize(16);
    payCount_->setAlignment(TextAlignment::kCenter);
    payCount_->setAdjustsFontSizeToFitWidth(true);
    view()->addSubview(payCount_);
    buildFaceValues();
    buildCardFields();

    auto tip = std::make_shared<Label>(fraction(0.2f, 0.75f, 0.6f, 0.05f));
    tip->setText("提示：支付金额必须和卡面额一致(支持移动、联通、电信)");
    tip->setAdjustsFontSizeToFitWidth(true);
    tip->setBackgroundColor(look::kClear);
    view()->addSubview(tip);

    pay_ = makeBlueButton(fraction(0.2f, 0.83f, 0.6f, 0.11f), "立即支付", 6);
    pay_->titleLabel().setFontSize(18);
    pay_->addAction(call(&QDShenzhoufuPayUIView::startShenzhoufu));
    view()->addSubview(pay_);

    // The panel's own keyboard callbacks hold it weakly, so they do not keep it alive. Once it is
    // gone, the first answers that no lift is needed and the second does nothing. weak_from_this()
    // yields the base type, hence the downcasts.
    std::weak_ptr<QDPanel> weak = weak_from_this();
    installKeyboardLift(
        [weak](float keyboardTop, float statusBarHeight) -> std::optional<float> {
            auto self = std::static_pointer_cast<QDShenzhoufuPayUIView>(weak.lock());
            return self ? self->liftFor(keyboardTop, statusBarHeight) : std::nullopt;
        },
        [weak](float offset) {
            if (auto self = std::static_pointer_cast<QDShenzhoufuPayUIView>(weak.lock())) self->moveUp(offset);
        });
}

// ---- face values

void QDShenzhoufuPayUIView::buildFaceValues() {
    // Set before the loop, which compares each face value with it to decide which button starts
    // checked. With a default of 50, only the fourth button does.
    cardPrice_ = QDStringTool::getShenzhoufuDefaultSelectedPrice(sdk().payInfo());
    // The starting amount is drawn at size 18; a choice by the user redraws it at 20.
    setAmount(cardPrice_, 18);
    const float xs[] = {0.2f, 0.44f, 0.68f};
    for (size_t i = 0; i < std::size(kCardFaceValues); ++i) {
        const int value = kCardFaceValues[i];
        QDRadioButtonStyle style;
        style.beforeClickPicture = picture("qdsdk.bundle/icon_val_178.png");
        style.afterClickPicture = picture("qdsdk.bundle/icon_valsel_278.png");
        style.isBackground = true;
        style.title = std::to_string(value) + "元";
        style.width = 0.12f * width();
        style.height = 0.1f * height();
        style.isChecked = value == cardPrice_;
        style.isChangeBackGroundColor = true;
        // The button's index is the face value itself, not its position, so
        // radioButtonSelectedAtIndex can store it without a lookup.
        auto radio = QDRadioButton::create(kCardPriceGroup, static_cast<uint64_t>(value), style);
        // The digits in the SDK blue, the rest in the title's plain colour.
        Button& button = radio->button();
        button.setTitleColor(look::kDark, ControlState::kNormal);
        // The coloured range is the number of digits: 2 for 10 to 50 and 3 for 100 and 300. A face
        // value with one or four digits would need another case here.
        button.titleLabel().setColorRanges({{0, value >= 100 ? 3u : 2u, sdkBlue()}});
        const Rect frame = radio->frame();
        // Three columns and two rows, filled row by row. The value 100 has i = 4, so it lands in
        // column 4 % 3 = 1 at x = 0.44 and in the second row at y = 0.39. Only the origin changes;
        // the size stays as the button made it.
        radio->setFrame({xs[i % 3] * width(), (i < 3 ? 0.28f : 0.39f) * height(), frame.width, frame.height});
        view()->addSubview(radio);
        radios_.push_back(std::move(radio));
    }
    // This shared_ptr shares ownership with the panel but points to its QDRadioButtonDelegate
    // base, so no second owner with its own count is created.
    QDRadioButton::addObserverForGroupId(
        kCardPriceGroup, std::shared_ptr<QDRadioButtonDelegate>(shared_from_this(), this));
}

void QDShenzhoufuPayUIView::setAmount(int faceValue, float orangeSize) {
    // The text is replaced first, because the coloured tail is set on the text now in the label.
    // For "支付金额：￥50元" index 5 is the "￥".
    payCount_->setText(cardAmountText(faceValue));
    // "￥", the number and "元".
    setOrangeTail(*payCount_, 5, orangeSize);
}

void QDShenzhoufuPayUIView::radioButtonSelectedAtIndex(uint64_t index, const std::string& groupId) {
    // Choices in other radio groups must not change the price, as their index need not be a face
    // value.
    if (groupId != kCardPriceGroup) return;
    cardPrice_ = static_cast<int>(index);
    setAmount(cardPrice_, 20);
}

// ---- input

void QDShenzhoufuPayUIView::buildCardFields() {
    const bool tablet = isTablet();
    // Both card fields are made here so that they look and behave alike; they differ in frame and
    // placeholder only. On a phone the font size is left at the field's own default.
    auto makeField = [&](Rect frame, const char* placeholder) {
        auto field = std::make_shared<QDUITextField>(frame, tablet);
        field->setTextColor(look::kFieldText);
        field->setPlaceholderColor(look::kPlaceholder);
        field->setPlaceholder(placeholder);
        if (tablet) field->setFontSize(20);
        field->setBackgroundColor(look::kWhite);
        field->setBorderWidth(0.5f);
        field->setBorderColor(look::kLine);
        field->setCornerRadius(5);
        field->setClipsToBounds(true);
        // Edits are limited through this delegate, whose answer for these fields comes from
        // shouldChangeCharacters.
        field->setDelegate(fieldDelegate());
        view()->addSubview(field);
        return field;
    };
    cardAccount_ = makeField(fraction(0.2f, 0.52f, 0.6f, 0.1f), kSerialMissing);
    cardPassword_ = makeField(fraction(0.2f, 0.63f, 0.6f, 0.1f), kPasswordMissing);
}

bool QDShenzhoufuPayUIView::shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement) {
    // Fields are told apart by address. A field that is neither of the two is left unrestricted.
    if (&field != cardAccount_.get() && &field != cardPassword_.get()) return true;
    return acceptsChange(field.text(), range, replacement, kCardFieldMaxLength, "");
}

bool QDShenzhoufuPayUIView::checkInputs() {
    // The serial number is checked first, so with both fields blank the user sees only the serial
    // number's toast.
    if (QDStringTool::isBlankString(cardAccount_->text())) {
        host().showToast(*this, kSerialMissing);
        return false;
    }
    if (QDStringTool::isBlankString(cardPassword_->text())) {
        host().showToast(*this, kPasswordMissing);
        return false;
    }
    return true;
}

// ---- paying

void QDShenzhoufuPayUIView::startShenzhoufu() {
    // The keyboard is closed before the checks, so it is gone even when a toast is all that
    // follows.
    endEditing();
    if (!checkInputs()) return;
    // Shown only after the inputs pass, so the early return above has no spinner to hide; from
    // here on onPayReply has to hide it.
    host().showSpinner(*this, kPayWaitLabel);
    const QDPayInfo& order = sdk().payInfo();
    // The order's price and the card's face value are sent as separate numbers: an order of 40
    // paid with a 50 yuan card sends 40 and 50. cardType_ is still its initial 0, as no method of
    // this class assigns it.
    const SignedBody body =
        QDCreateRequestData(sdk()).createDataWithCpOrderIdAndUidAndCardTypeAndPriceAndCardPriceAndCardNoAndCardPassword(
            order.cpOrderId, order.uid, cardType_, QDStringTool::integerValue(order.price), cardPrice_,
            cardAccount_->text(), cardPassword_->text());
    postToPayServer(path::kPayCard, body.body, [this](const HttpResult& result) { onPayReply(result); });
}

void QDShenzhoufuPayUIView::onPayReply(const HttpResult& result) {
    // A failed transfer is handled before parsing, with the transport's own error text in the
    // alert.
    if (result.transferFailed) {
        host().hideSpinner(*this);
        host().showAlert(*this, "", result.error, "确定", {});
        return;
    }
    const QDReply reply = QDReply::parse(result.data);
    if (reply.statusIs(kAcceptedStatus)) {
        host().removePanel(*this);
        host().closePayContainer();
    } else {
        // A reply without a message still raises the alert, with an empty text. The panel stays,
        // so the card data can be corrected and sent again.
        host().showAlert(*this, "", reply.msg().value_or(""), "确定", {});
    }
    host().hideSpinner(*this);
}

void QDShenzhoufuPayUIView::toOtherPayType() {
    endEditing();
    // If no channel panel can be made, this one stays in place. The new panel receives nothing
    // from this one, so the card data typed here is not carried over.
    if (std::shared_ptr<QDPanel> next = makePanel(PanelKind::kSelectPayType)) host().replacePanel(*this, std::move(next));
}

// ---- the keyboard lift

std::optional<float> QDShenzhoufuPayUIView::liftFor(float keyboardTop, float statusBarHeight) const {
    // Always the password field, whichever field is edited, and no margin.
    const Rect field = cardPassword_->frame();
    // The test compares the field's frame with keyboardTop directly, so both must be in the same
    // coordinates. With the bottom at 292, the keyboard top at 250 and a status bar of 20, the
    // lift is 292 - 250 + 20 = 62. A bottom exactly at the keyboard's top needs no lift.
    const float bottom = field.y + field.height;
    if (bottom <= keyboardTop) return std::nullopt;
    return bottom - keyboardTop + statusBarHeight;
}

void QDShenzhoufuPayUIView::moveUp(float offset) {
    const Rect frame = view()->frame();
    AnimationOptions options;
    options.duration = kLiftSeconds;
    // The offset is absolute, not added to the current position: 62 puts the panel at y = -62
    // however often it is called, and 0 puts it back at the top.
    animateViews(options, [&] { view()->setFrame({frame.x, -offset, frame.width, frame.height}); });
}

}  // namespace sdk
