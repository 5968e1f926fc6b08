/*
 * Offers the recovery ways of an account as radio buttons and acts on a tap at once. The data
 * arrives through handOver, which must run after create: it stores the account, adds a button and
 * a label for each way present and registers the panel as the group's observer. A tap then reaches
 * radioButtonSelectedAtIndex, which posts the account and the button's index, and onReply chooses
 * between the next panel, an alert and a toast by the reply's status.
 */
#include "sdk/panels/QDSelectTypeForFindPasswordUIView.h"

#include "platform/ScrollView.h"
#include "sdk/core/HttpTransport.h"
#include "sdk/core/QDCreateRequestData.h"
#include "sdk/core/QDReply.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/PanelStyle.h"
#include "sdk/panels/PasswordRecovery.h"
#include "sdk/panels/QDMultiVersionTool.h"
#include "sdk/panels/RegistrationPanel.h"
#include "sdk/panels/SdkResources.h"

namespace sdk {

namespace {

constexpr const char* kMailSentMessage = "密码重置邮件已经发送至";

}  // namespace

QDSelectTypeForFindPasswordUIView::QDSelectTypeForFindPasswordUIView(const std::shared_ptr<PanelContext>& context)
    : QDPanel(PanelKind::kSelectTypeForFindPassword, context, QDMultiVersionTool::getLoginRect(context->metrics), 5) {}

QDSelectTypeForFindPasswordUIView::~QDSelectTypeForFindPasswordUIView() = default;

std::shared_ptr<QDSelectTypeForFindPasswordUIView> QDSelectTypeForFindPasswordUIView::create(
    const std::shared_ptr<PanelContext>& context) {
    std::shared_ptr<QDSelectTypeForFindPasswordUIView> panel(new QDSelectTypeForFindPasswordUIView(context));
    panel->build();
    return panel;
}

void QDSelectTypeForFindPasswordUIView::build() {
    scroll_ = addSkeletonTop(*this, "找回密码", call(&QDSelectTypeForFindPasswordUIView::backToPreviousView));
    View& content = scroll_->contentView();
    content.addSubview(makeHelpLine(fraction(0.27f, 0.86f, 0.46f, 0.086f), sdk().settings().customerServicePhone));
}

// Meant to run once per panel, since addWay appends to ways_ and labels_. Without any info it
// leaves the panel with no ways and no observer.
void QDSelectTypeForFindPasswordUIView::handOver(const HandOver& handOver) {
    if (handOver.info.empty()) return;
    // Tells a missing key from an empty value: "phone" present but empty still yields a way.
    auto optionalText = [&](const char* key) -> std::optional<std::string> {
        if (!handOver.info.count(key)) return std::nullopt;
        return handOver.text(key);
    };
    phone_ = optionalText("phone");
    email_ = optionalText("email");
    inputAccount_ = handOver.text("account");
    // Five characters, "手机找回（", come before the range, so the two red ones are "推荐".
    if (phone_) addWay(1, 0.4f, "手机找回（推荐）", {{5, 2, Color::rgb(255, 0, 0)}});
    // The mail way sits below the phone way at 0.55, or takes its place at 0.4 when there is no
    // phone.
    if (email_) addWay(2, phone_ ? 0.55f : 0.4f, "邮箱找回", {});
    // This shared_ptr shares the panel's ownership but points to its delegate base. The registry
    // keeps only a weak pointer, so it does not hold the panel alive.
    QDRadioButton::addObserverForGroupId(kRecoveryGroup,
                                         std::shared_ptr<QDRadioButtonDelegate>(shared_from_this(), this));
}

// index doubles as the reset type sent to the server, so it must stay 1 for the phone and 2 for
// the mail.
void QDSelectTypeForFindPasswordUIView::addWay(uint64_t index, float y, const std::string& text,
                                               std::vector<TextColorRange> colours) {
    QDRadioButtonStyle style;
    style.beforeClickPicture = picture("qdsdk.bundle/uncheck.png");
    style.afterClickPicture = picture("qdsdk.bundle/checked.png");
    auto radio = QDRadioButton::create(kRecoveryGroup, index, style);
    radio->setFrame({0.08f * width(), y * height(), 20, 20});
    view()->addSubview(radio);
    // With a width of 400 the button spans 32 to 52 and the label 64 to 384.
    auto label = std::make_shared<Label>(Rect{0.11f * width() + 20, y * height(), 0.8f * width(), 20});
    label->setText(text);
    label->setTextColor(look::kHint);
    label->setColorRanges(std::move(colours));
    label->setAdjustsFontSizeToFitWidth(true);
    view()->addSubview(label);
    ways_.push_back(std::move(radio));
    labels_.push_back(std::move(label));
}

// Called from within QDRadioButton::tap, before the other way is deselected.
void QDSelectTypeForFindPasswordUIView::radioButtonSelectedAtIndex(uint64_t index, const std::string&) {
    host().showSpinner(*this, kPleaseWaitLabel);
    const SignedBody body =
        QDCreateRequestData(sdk()).createDataWithAccountAndType(inputAccount_, static_cast<int>(index));
    postToAccountServer(path::kRecoverChoose, body.body, [this](const HttpResult& result) { onReply(result); });
}

void QDSelectTypeForFindPasswordUIView::onReply(const HttpResult& result) {
    host().hideSpinner(*this);
    if (result.transferFailed) {
        showAlertLeadingToLogin(*this, kNetworkAlertMessage);
        return;
    }
    const QDReply reply = QDReply::parse(result.data);
    if (reply.statusIs("QDZHMM_005")) {
        std::shared_ptr<QDPanel> next = makePanel(PanelKind::kInputValidateCodeToFindPassword);
        // Without a next panel this one stays, its spinner already hidden.
        if (!next) return;
        // The data is handed over before the panels are swapped, so the next panel has its phone
        // and account when it appears.
        next->handOver({shared_from_this(),
                        {{"phone", ReplyValue::text(phone_.value_or(""))},
                         {"account", ReplyValue::text(inputAccount_)}}});
        host().replacePanel(*this, std::move(next));
    } else if (reply.statusIs("QDZHMM_006")) {
        // The address is put into the text as it stands, never read as a format.
        showAlertLeadingToLogin(*this, kMailSentMessage + email_.value_or(""));
    } else {
        // Any other status only shows the server's message; the panel stays and a way can be
        // tapped again.
        host().showToast(*this, reply.msg().value_or(""));
    }
}

// Builds a new entry panel, so nothing typed into an earlier one is carried over from here.
void QDSelectTypeForFindPasswordUIView::backToPreviousView() {
    if (std::shared_ptr<QDPanel> entry = makePanel(PanelKind::kFindPassword))
        host().replacePanel(*this, std::move(entry));
}

}  // namespace sdk
