// The channel panel of the payment container.
//
// Sections: texts and shared pieces; layout; sign requests; the channels.
#include "sdk/panels/QDSelectPayTypeUIView.h"

#include <cstdio>
#include <limits>

#include "engine_util/PlatformServices.h"
#include "sdk/core/HttpTransport.h"
#include "sdk/core/QDCreateRequestData.h"
#include "sdk/core/QDReply.h"
#include "sdk/core/QDStringTool.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/PanelStyle.h"
#include "sdk/panels/QDMultiVersionTool.h"
#include "sdk/panels/QDPayViewController.h"

namespace sdk {

namespace {

// The only status with which onWeixinSigned goes on to the signed data.
constexpr const char* kWeixinSignedStatus = "QDZFQM_000";
const Color kSummaryText = Color::rgb(111, 114, 120);
const Color kChannelBorder = Color::rgb(168, 171, 173);
const Color kPortraitBackground = Color::rgb(23, 123, 186);

// A reply that carries signed data for a client.
bool hasSignedData(const QDReply& reply) {
    // The onAlipaySigned, onWeixinSigned and onUnionPaySigned methods dereference msg() only after
    // this has returned true.
    return reply.isObject() && !QDStringTool::isBlankString(reply.msg());
}

std::shared_ptr<Label> makeSummaryLabel(Rect frame, const std::string& text, float fontSize) {
    auto label = std::make_shared<Label>(frame);
    label->setText(text);
    label->setFontSize(fontSize);
    label->setTextColor(kSummaryText);
    return label;
}

}  // namespace

// ---- texts and shared pieces

std::string payTotalText(long long fen) {
    const bool negative = fen < 0;
    // The sign is removed in unsigned arithmetic, since negating the lowest long long would
    // overflow. For -1999 the value is 1999 and the text ends in "-19.99"; for 5 it ends in
    // "0.05", the cents padded to two digits.
    const unsigned long long value = negative ? 0ull - static_cast<unsigned long long>(fen) : fen;
    // Enough for the longest amount: a sign, 17 digits, the point, two digits and the terminator.
    char amount[48];
    std::snprintf(amount, sizeof(amount), "%s%llu.%02llu", negative ? "-" : "", value / 100, value % 100);
    return std::string("总价：￥") + amount;
}

std::optional<std::string> alipayResultMessage(const std::string& resultStatus) {
    if (resultStatus == "9000") return "支付成功";
    if (resultStatus == "8000") return "正在处理";
    if (resultStatus == "4000") return "订单支付失败";
    if (resultStatus == "6002") return "网络连接出错";
    if (resultStatus == "6001") return std::nullopt;
    // An unknown status gives an empty text, not nullopt: onAlipayResult still shows an alert for
    // it, and dismissing that closes the container.
    return "";
}

void setOrangeTail(Label& label, size_t start, float fontSize) {
    // Ranges are cut to the text.
    label.setColorRanges({{start, std::numeric_limits<size_t>::max() - start, Color::rgb(255, 102, 0), fontSize}});
}

// The origin of whole is left out on purpose of the result's use: it is a frame for a subview,
// measured from its parent's corner. A whole of {50, 10, 200, 100} and a share of {0.1, 0.2, 0.5,
// 0.5} give {20, 20, 100, 50}.
Rect shareOf(Rect whole, Rect share) {
    return {share.x * whole.width, share.y * whole.height, share.width * whole.width, share.height * whole.height};
}

std::shared_ptr<View> makePayHeader(Rect frame, std::shared_ptr<const Image> icon, Rect iconShare,
                                    const std::string& text, Rect labelShare, Color textColor) {
    auto header = std::make_shared<View>(frame);
    auto picture = std::make_shared<ImageView>(shareOf(frame, iconShare), std::move(icon));
    picture->setContentMode(ContentMode::kScaleAspectFit);
    header->addSubview(picture);
    auto label = std::make_shared<Label>(shareOf(frame, labelShare));
    label->setText(text);
    label->setTextColor(textColor);
    label->setAdjustsFontSizeToFitWidth(true);
    header->addSubview(label);
    return header;
}

// hyphens must not be negative: the cast to size_t would turn it into an enormous length.
std::shared_ptr<Label> makeDashedRule(Rect frame, int hyphens) {
    auto rule = std::make_shared<Label>(frame);
    rule->setText(std::string(static_cast<size_t>(hyphens), '-'));
    rule->setUserInteractionEnabled(false);
    return rule;
}

// ---- layout

QDSelectPayTypeUIView::QDSelectPayTypeUIView(const std::shared_ptr<PanelContext>& context)
    : QDPanel(PanelKind::kSelectPayType, context, QDMultiVersionTool::getPayRect(context->metrics), 0) {}

QDSelectPayTypeUIView::~QDSelectPayTypeUIView() = default;

std::shared_ptr<QDSelectPayTypeUIView> QDSelectPayTypeUIView::create(const std::shared_ptr<PanelContext>& context) {
    std::shared_ptr<QDSelectPayTypeUIView> panel(new QDSelectPayTypeUIView(context));
    // build runs once a shared_ptr owns the panel; inside the constructor shared_from_this would
    // not work yet.
    panel->build();
    return panel;
}

void QDSelectPayTypeUIView::build() {
    view()->setBackgroundColor(Color::rgb(250, 251, 252));
    view()->setClipsToBounds(true);
    buildSummary();
    buildChannels();
}

void QDSelectPayTypeUIView::buildSummary() {
    const float w = width(), h = height();
    // The left pane starts at the panel's own origin, so positions worked out for the whole panel
    // also hold inside it.
    auto left = std::make_shared<View>(Rect{0, 0, 0.53f * w, h});
    left->setBackgroundColor(Color::rgb(232, 233, 237));
    view()->addSubview(left);
    // The icon takes the left 30 percent of the header and the text the other 70; both leave a
    // fifth of the height free above and below.
    left->addSubview(makePayHeader(fraction(0.02f, 0.06f, 0.15f, 0.08f), picture("qdsdk.bundle/icon_pay_48.png"),
                                   {0, 0.2f, 0.3f, 0.6f}, "支付内容", {0.3f, 0.2f, 0.7f, 0.6f}, look::kHint));
    left->addSubview(makeDashedRule(fraction(0.02f, 0.15f, 0.49f, 0.01f), 84));

    // The labels are filled once, here. signOrder reads the order again when a channel is tapped,
    // so a later change of the order would be signed but not shown.
    const QDPayInfo& order = sdk().payInfo();
    goods_ = makeSummaryLabel(fraction(0.02f, 0.18f, 0.49f, 0.2f), order.goodsName, 28);
    game_ = makeSummaryLabel(fraction(0.02f, 0.4f, 0.49f, 0.1f), "游戏：" + order.gameName, 24);
    account_ = makeSummaryLabel(fraction(0.02f, 0.52f, 0.49f, 0.1f), "账号：" + order.uid, 24);
    // The price is text in fen and goes through the same integerValue conversion as in signOrder,
    // so the total shown and the price signed agree. The first three characters, "总价：", keep the
    // summary colour; the orange tail starts at the fourth.
    total_ = makeSummaryLabel(fraction(0.02f, 0.64f, 0.49f, 0.1f),
                              payTotalText(QDStringTool::integerValue(order.price)), 24);
    // "￥" and the amount.
    setOrangeTail(*total_, 3, 28);
    for (const auto& label : {goods_, game_, account_, total_}) left->addSubview(label);
}

void QDSelectPayTypeUIView::buildChannels() {
    view()->addSubview(makePayHeader(fraction(0.55f, 0.06f, 0.15f, 0.08f), picture("qdsdk.bundle/icon_card_48.png"),
                                     {0, 0.2f, 0.3f, 0.6f}, "支付方式", {0.3f, 0.2f, 0.7f, 0.6f}, look::kHint));
    view()->addSubview(makeDashedRule(fraction(0.55f, 0.15f, 0.44f, 0.01f), 83));

    // 0.92 and 0.1 add up to more than the full width; the clipping switched on in build cuts the
    // surplus. The recognizer sits on this whole area, so a tap beside the small cross counts too.
    close_ = std::make_shared<View>(fraction(0.92f, 0, 0.1f, 0.14f));
    auto cross = std::make_shared<ImageView>(shareOf(close_->frame(), {0, 0.35f, 1, 0.5f}),
                                             picture("qdsdk.bundle/icon_close_83.png"));
    cross->setContentMode(ContentMode::kScaleAspectFit);
    close_->addSubview(cross);
    close_->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(call(&QDSelectPayTypeUIView::ClosePayVC)));
    view()->addSubview(close_);

    const Rect logo{0.02f, 0.05f, 0.43f, 0.9f};
    // The rows are 0.194 apart and 0.16 high, which leaves a gap of 0.034; the last one ends at
    // 0.942 of the height. The order of these calls is the order of channels(), so a new channel
    // belongs at its place from the top.
    addChannel(0.2f, "qdsdk.bundle/icon_zfb_330.png", logo, "| 支付宝", &QDSelectPayTypeUIView::startAlipay);
    addChannel(0.394f, "qdsdk.bundle/icon_weixin.png", logo, "| 微信支付", &QDSelectPayTypeUIView::startWeixin);
    addChannel(0.588f, "qdsdk.bundle/icon_pm_343.png", {0.02f, 0.1f, 0.43f, 0.8f}, "| 银   联",
               &QDSelectPayTypeUIView::startUnionPay);
    addChannel(0.782f, "qdsdk.bundle/icon_szf_296.png", logo, "| 充值卡", &QDSelectPayTypeUIView::toShenzhouFu);
}

// Builds one row and binds its tap to action, a method of this panel. y is a fraction of the
// panel, while logoShare is a fraction of the button itself.
void QDSelectPayTypeUIView::addChannel(float y, const char* logo, Rect logoShare, const std::string& text,
                                       void (QDSelectPayTypeUIView::*action)()) {
    auto button = std::make_shared<View>(fraction(0.55f, y, 0.41f, 0.16f));
    button->setBorderWidth(1);
    button->setBorderColor(kChannelBorder);
    button->setCornerRadius(10);
    // The local variable hides the method of the same name from its own declaration on, hence the
    // explicit this.
    auto picture = std::make_shared<ImageView>(shareOf(button->frame(), logoShare), this->picture(logo));
    picture->setContentMode(ContentMode::kScaleAspectFit);
    button->addSubview(picture);
    // The text begins at 0.47, just past the logos, which end at 0.02 + 0.43 = 0.45 of the button.
    auto label = std::make_shared<Label>(shareOf(button->frame(), {0.47f, 0, 0.53f, 1}));
    label->setText(text);
    label->setAlignment(TextAlignment::kLeft);
    label->setTextColor(kSummaryText);
    label->setBackgroundColor(look::kClear);
    // Tablets get 30, device type "4" gets 22 and other devices 25.
    label->setFontSize(isTablet() ? 30 : (context().metrics.device.deviceType == "4" ? 22 : 25));
    button->addSubview(label);
    button->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(call(action)));
    view()->addSubview(button);
    channels_.push_back({button, label});
}

// ---- sign requests

void QDSelectPayTypeUIView::signOrder(const char* path, void (QDSelectPayTypeUIView::*next)(const QDReply&)) {
    host().showSpinner(*this, kPayWaitLabel);
    const QDPayInfo& order = sdk().payInfo();
    const SignedBody body = QDCreateRequestData(sdk()).createDataWithCpOrderIdAndUidAndPriceAndGoodsName(
        order.cpOrderId, order.uid, QDStringTool::integerValue(order.price), order.goodsName);
    postToPayServer(path, body.body, [this, next](const HttpResult& result) {
        // The spinner goes first, so that it is gone on both the failure path and the path to
        // next.
        host().hideSpinner(*this);
        if (result.transferFailed) {
            // The panel stays open after this alert, and the player can choose a channel again.
            showPlainAlert(result.error);
            return;
        }
        (this->*next)(QDReply::parse(result.data));
    });
}

void QDSelectPayTypeUIView::showPlainAlert(const std::string& message) {
    host().showAlert(*this, "", message, "确定", {});
}

// ---- the channels

void QDSelectPayTypeUIView::startAlipay() {
    signOrder(path::kPayAlipay, &QDSelectPayTypeUIView::onAlipaySigned);
}

void QDSelectPayTypeUIView::onAlipaySigned(const QDReply& reply) {
    // The status is not examined: the client fails on an order text that is an error message.
    if (!hasSignedData(reply)) {
        showPlainAlert(kSignFailedMessage);
        return;
    }
    // The result is shown however late it comes.
    auto self = std::static_pointer_cast<QDSelectPayTypeUIView>(shared_from_this());
    // The callback owns the panel through self, so the panel outlives its removal from the
    // container while the client still holds the callback.
    sdk().alipay().payOrder(*reply.msg(), sdk().payInfo().urlScheme,
                            [self](const AlipayClient::Result& r) { self->onAlipayResult(r); });
}

void QDSelectPayTypeUIView::onAlipayResult(const AlipayClient::Result& result) {
    auto status = result.find("resultStatus");
    // A result without "resultStatus" is treated like an unknown status: an alert with an empty
    // text.
    const std::optional<std::string> message = alipayResultMessage(status == result.end() ? "" : status->second);
    if (!message) return;  // cancelled: the player may choose again
    // Dismissing the alert closes the container after a failure such as "4000" as well as after a
    // success; only "6001" leaves the panel as it was.
    host().showAlert(*this, "", *message, "确定", call(&QDSelectPayTypeUIView::ClosePayVC));
}

void QDSelectPayTypeUIView::startWeixin() {
    signOrder(path::kPayWeixin, &QDSelectPayTypeUIView::onWeixinSigned);
}

void QDSelectPayTypeUIView::onWeixinSigned(const QDReply& reply) {
    // The status is checked before the data because with any other status "msg" is a message for
    // the player, not signed data; without a "msg" the alert is empty.
    if (!reply.statusIs(kWeixinSignedStatus)) {
        showPlainAlert(reply.msg().value_or(""));
        return;
    }
    if (!hasSignedData(reply)) {
        showPlainAlert(kSignFailedMessage);
        return;
    }
    host().redirectToWeiXinPay(*this, *reply.msg());
}

void QDSelectPayTypeUIView::startUnionPay() {
    signOrder(path::kPayUnionpay, &QDSelectPayTypeUIView::onUnionPaySigned);
}

void QDSelectPayTypeUIView::onUnionPaySigned(const QDReply& reply) {
    // The status is not examined, as for Alipay.
    if (!hasSignedData(reply)) {
        showPlainAlert(kSignFailedMessage);
        return;
    }
    // The container runs the payment on tablets; other devices need the portrait controller, which
    // replaces the window's root.
    if (isTablet()) {
        host().redirectToUnionPay(*this, *reply.msg());
    } else {
        startUnionPayInPortrait(*reply.msg());
    }
}

// The order of steps matters: find the window, close the container, remember the root, install the
// controller, start the client.
void QDSelectPayTypeUIView::startUnionPayInPortrait(const std::string& transactionNumber) {
    Window* key = Window::keyWindow();
    // Checked before anything is changed, so without a window the panel and its container stay as
    // they are.
    if (!key) {
        platformLog("qdsdk: no window to start the UnionPay client in\n");
        return;
    }
    auto controller = QDForUniPayOrientationViewController::create(sdk().unionPay());
    std::shared_ptr<QDPanel> keep = shared_from_this();  // the container lets go of this panel
    host().closePayContainer();
    // Read after the container has closed, so the root remembered is the one that is left once the
    // container is gone.
    ViewController* root = key->rootViewController();
    // The controller must own the old root before the next line replaces it, since the window may
    // hold the last reference. A window without a root leaves this null.
    controller->rootViewController = root ? root->shared_from_this() : nullptr;
    key->setRootViewController(controller);
    controller->view().setBackgroundColor(kPortraitBackground);
    // Started last, when the controller is already the window's root.
    controller->redirectToUnionPay(transactionNumber);
}

void QDSelectPayTypeUIView::toShenzhouFu() {
    // If no panel can be made, this one stays in place.
    if (std::shared_ptr<QDPanel> next = makePanel(PanelKind::kShenzhoufuPay)) host().replacePanel(*this, std::move(next));
}

void QDSelectPayTypeUIView::ClosePayVC() {
    // Removing the panel may release its last owner, yet host() is still called on it afterwards;
    // keep holds it until both calls are done.
    std::shared_ptr<QDPanel> keep = shared_from_this();
    host().removePanel(*this);
    host().closePayContainer();
}

}  // namespace sdk
