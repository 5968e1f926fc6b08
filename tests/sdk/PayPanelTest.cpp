// The channel panel and the prepaid-card panel against the recording panel host, the scripted
// transport and the fake payment clients: the order summary, the sign request of each channel and
// what its reply starts, the Alipay result table, replies without signed data, the UnionPay path of
// phones through the window's root, the close icon; the face values, the card fields, paying with a
// card and the keyboard lift.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "PanelRig.h"
#include "platform/Button.h"
#include "platform/ViewController.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/QDPayViewController.h"
#include "sdk/panels/QDSelectPayTypeUIView.h"
#include "sdk/panels/QDShenzhoufuPayUIView.h"
#include "sdk/panels/QDUITextField.h"

namespace {

using namespace sdk;
using support_sdk::PanelRig;
using support_sdk::PanelRigOptions;
using Events = std::vector<std::string>;

// The price is in fen, passed as text: "1999" is shown as ￥19.99. The ids and names are fixed
// because the tests compare them with labels and request bodies.
void order(PanelRig& rig, const std::string& price = "1999") {
    rig.sdk.sdk->payWithCpOrderId("cp-77", "u-42", "一袋金币", price, "雾川", "demo-scheme");
}

// Places the order before opening the panel, since the summary is filled from it. The returned
// reference points to the panel the host is showing, so take a new one after opening another
// panel.
QDSelectPayTypeUIView& openChannels(PanelRig& rig, const std::string& price = "1999") {
    order(rig, price);
    rig.open(PanelKind::kSelectPayType);
    return rig.shown<QDSelectPayTypeUIView>();
}

PanelRigOptions tablet() {
    PanelRigOptions o;
    o.tablet = true;
    return o;
}

// Needs at least one recorded request, as back() on an empty list is undefined; tests check the
// request count first.
nlohmann::json lastBody(PanelRig& rig) {
    return nlohmann::json::parse(rig.sdk.transport->requests.back().request.body);
}

const std::string& lastUrl(PanelRig& rig) {
    return rig.sdk.transport->requests.back().request.url;
}

// Sends a real touch through the window instead of calling a handler. The centre is computed in
// the view's own coordinates and converted, and both phases use touch id 1 at the same point, so
// they form one tap without movement.
void tap(PanelRig& rig, View& view) {
    const Point at = view.convertToWindow({view.frame().width / 2, view.frame().height / 2});
    rig.window->sendTouches(Window::TouchPhase::kBegan, {{1, at}});
    rig.window->sendTouches(Window::TouchPhase::kEnded, {{1, at}});
}

TEST(PayChannelPanel, TheSummaryShowsTheOrderWithItsTotalInYuan) {
    // Amounts are in fen and always printed with two decimals: 1 becomes 0.01, 1999 becomes 19.99,
    // and 0 still gives 0.00.
    const std::pair<long long, const char*> totals[] = {
        {1, "总价：￥0.01"}, {100, "总价：￥1.00"}, {1999, "总价：￥19.99"}, {100000, "总价：￥1000.00"}, {0, "总价：￥0.00"},
    };
    for (const auto& [fen, text] : totals) EXPECT_EQ(payTotalText(fen), text) << fen;

    PanelRig rig;
    auto& panel = openChannels(rig, "1999");
    EXPECT_EQ(panel.goodsLabel().text(), "一袋金币");
    EXPECT_EQ(panel.gameLabel().text(), "游戏：雾川");
    EXPECT_EQ(panel.accountLabel().text(), "账号：u-42");
    EXPECT_EQ(panel.totalLabel().text(), "总价：￥19.99");
    // "￥19.99" in orange at the larger size.
    ASSERT_EQ(panel.totalLabel().colorRanges().size(), 1u);
    // Offsets count characters, not bytes: the label "总价：" is three characters, so the coloured
    // range starts at index 3, on the ￥ sign. In UTF-8 bytes the same place would be 9.
    EXPECT_EQ(panel.totalLabel().colorRanges()[0].start, 3u);
    EXPECT_EQ(panel.totalLabel().colorRanges()[0].fontSize, 28);
    std::vector<std::string> labels;
    for (const auto& c : panel.channels()) labels.push_back(c.label->text());
    EXPECT_EQ(labels, (std::vector<std::string>{"| 支付宝", "| 微信支付", "| 银   联", "| 充值卡"}));
    // Opening the panel must not contact the server; signing starts only when a channel is chosen.
    EXPECT_TRUE(rig.sdk.transport->requests.empty());
}

TEST(PayChannelPanel, EachSignedChannelHasThePaymentServerSignTheOrderFirst) {
    struct Case {
        const char* name;
        void (QDSelectPayTypeUIView::*start)();
        const char* path;
    };
    const Case cases[] = {
        {"Alipay", &QDSelectPayTypeUIView::startAlipay, "/pay/sign/alipay"},
        {"WeChat pay", &QDSelectPayTypeUIView::startWeixin, "/pay/sign/weixinpay"},
        {"UnionPay", &QDSelectPayTypeUIView::startUnionPay, "/pay/sign/unionpay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each channel keeps the request count and the recorded events from carrying
        // over.
        PanelRig rig;
        auto& panel = openChannels(rig);
        (panel.*c.start)();
        // take() hands over the events so far and empties the record, so each later list holds
        // only what happened since.
        EXPECT_EQ(rig.host->take(), (Events{"spinner 请稍等"}));
        ASSERT_EQ(rig.sdk.transport->requests.size(), 1u);
        EXPECT_EQ(lastUrl(rig), "http://release.test:4004" + std::string(c.path));
        const auto body = lastBody(rig);
        EXPECT_EQ(body["cpOrderId"], "cp-77");
        EXPECT_EQ(body["uid"], "u-42");
        EXPECT_EQ(body["price"], "1999");
        EXPECT_EQ(body["goodsName"], "一袋金币");
        // A transfer error is shown and the player may choose again.
        rig.sdk.transport->fail("connection refused");
        EXPECT_EQ(rig.host->take(), (Events{"hide spinner", "alert |connection refused|确定"}));
        // The alert carries no follow-up, unlike the Alipay result alerts, whose dismissal closes
        // the container.
        EXPECT_FALSE(rig.host->alertActs());
        EXPECT_TRUE(rig.sdk.alipay->payments.empty());
    }
}

TEST(PayChannelPanel, AlipayPaysTheSignedOrderAndEveryResultButACancelClosesAfterItsAlert) {
    struct Case {
        const char* status;
        // No value and an empty string differ: 6001, the cancel, shows no alert and leaves the
        // panel open, while the unknown status 7777 shows an alert with an empty message and still
        // closes.
        std::optional<std::string> shown;  // the alert's message; none for no alert
    };
    const Case cases[] = {
        {"9000", "支付成功"},     {"8000", "正在处理"}, {"4000", "订单支付失败"},
        {"6002", "网络连接出错"}, {"6001", std::nullopt}, {"7777", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        PanelRig rig;
        openChannels(rig).startAlipay();
        // An error status is not looked at: the client is given what the server signed.
        rig.sdk.transport->reply(R"({"status":"QDZFQM_001","msg":"ORDER-TEXT"})");
        ASSERT_EQ(rig.sdk.alipay->payments.size(), 1u);
        EXPECT_EQ(rig.sdk.alipay->payments[0].orderText, "ORDER-TEXT");
        EXPECT_EQ(rig.sdk.alipay->payments[0].scheme, "demo-scheme");
        // Drops the spinner events of the sign request, so the lists below contain only what the
        // payment result caused.
        rig.host->take();
        ASSERT_TRUE(rig.sdk.alipay->finish(c.status));
        if (!c.shown) {
            EXPECT_TRUE(rig.host->take().empty());
            EXPECT_NE(rig.host->current, nullptr);
            continue;
        }
        EXPECT_EQ(rig.host->take(), (Events{"alert |" + *c.shown + "|确定"}));
        // The panel is removed only on dismissal; the list taken just before holds the alert
        // alone.
        rig.host->dismissAlert();
        EXPECT_EQ(rig.host->take(), (Events{"remove QDSelectPayTypeUIView", "close pay"}));
    }
}

TEST(PayChannelPanel, WeChatPayHandsTheContainerThePayDataOnlyWhenTheServerSignedIt) {
    PanelRig rig;
    auto& panel = openChannels(rig);
    panel.startWeixin();
    rig.sdk.transport->reply(R"({"status":"QDZFQM_000","msg":"PAY-DATA"})");
    EXPECT_EQ(rig.host->take(), (Events{"spinner 请稍等", "hide spinner", "weixin pay PAY-DATA"}));

    // Uses the same panel again: handing over the pay data neither closes it nor blocks a second
    // attempt. This time the status is not QDZFQM_000, so msg is shown as an error instead of
    // being passed on.
    panel.startWeixin();
    rig.sdk.transport->reply(R"({"status":"QDZFQM_003","msg":"订单已过期"})");
    EXPECT_EQ(rig.host->take(), (Events{"spinner 请稍等", "hide spinner", "alert |订单已过期|确定"}));
    EXPECT_FALSE(rig.host->alertActs());
    EXPECT_EQ(rig.host->current.get(), &panel);
}

TEST(PayChannelPanel, UnionPayOnATabletHandsTheContainerTheTransactionNumber) {
    // The tablet setting decides the path: here the container receives the transaction number,
    // while a phone goes through the portrait controller tested further down.
    PanelRig rig(tablet());
    openChannels(rig).startUnionPay();
    rig.sdk.transport->reply(R"({"msg":"TN-900"})");
    EXPECT_EQ(rig.host->take(), (Events{"spinner 请稍等", "hide spinner", "union pay TN-900"}));
}

TEST(PayChannelPanel, AReplyWithoutSignedDataIsASignFailureAndStartsNoClient) {
    struct Channel {
        const char* name;
        void (QDSelectPayTypeUIView::*start)();
        bool tablet;
    };
    const Channel channels[] = {
        {"Alipay", &QDSelectPayTypeUIView::startAlipay, false},
        {"WeChat pay", &QDSelectPayTypeUIView::startWeixin, false},
        {"UnionPay on a tablet", &QDSelectPayTypeUIView::startUnionPay, true},
        {"UnionPay on a phone", &QDSelectPayTypeUIView::startUnionPay, false},
    };
    // WeChat pay shows a reply that is no JSON object as an unsigned one: its (missing) msg.
    struct Reply {
        const char* body;
        bool json;
    };
    // The JSON replies all carry the success status, so the refusal can come only from msg:
    // missing, blank, empty, or a number instead of a string. The last two bodies can't be parsed
    // at all.
    const Reply replies[] = {
        {R"({"status":"QDZFQM_000"})", true},         {R"({"status":"QDZFQM_000","msg":"  "})", true},
        {R"({"status":"QDZFQM_000","msg":""})", true}, {R"({"status":"QDZFQM_000","msg":7})", true},
        {"<html>500</html>", false},                  {"", false},
    };
    for (const Channel& c : channels) {
        for (const Reply& reply : replies) {
            SCOPED_TRACE(std::string(c.name) + ": " + reply.body);
            const bool weixin = c.start == &QDSelectPayTypeUIView::startWeixin;
            // Evaluates as (not JSON and WeChat pay) ? "" : the sign failure text.
            // "<html>500</html>" thus gives WeChat pay an empty alert and Alipay the sign failure,
            // while a JSON reply without msg gives every channel the sign failure.
            const std::string shown = !reply.json && weixin ? "" : kSignFailedMessage;
            PanelRigOptions options;
            options.tablet = c.tablet;
            PanelRig rig(options);
            // Remembered because the phone path of UnionPay replaces the window's root; after a
            // failed signing it must still be this controller.
            ViewController* root = rig.window->rootViewController();
            auto& panel = openChannels(rig);
            (panel.*c.start)();
            rig.sdk.transport->reply(reply.body);
            // UnionPay on a phone starts its client in a later turn of the loop. Without this
            // turn, a payment started by mistake would not yet be recorded and the empty checks
            // below would pass for nothing.
            rig.loop.runPending();
            EXPECT_EQ(rig.host->take(),
                      (Events{"spinner 请稍等", "hide spinner", "alert |" + shown + "|确定"}));
            EXPECT_FALSE(rig.host->alertActs());
            EXPECT_TRUE(rig.sdk.alipay->payments.empty());
            EXPECT_TRUE(rig.sdk.unionPay->payments.empty());
            EXPECT_TRUE(rig.sdk.aggregator->payments.empty());
            EXPECT_EQ(rig.window->rootViewController(), root);
            EXPECT_EQ(rig.host->current.get(), &panel);
        }
    }
}

// The game's own root controller, as the shell sets it.
class GameRoot : public ViewController {};

TEST(PayChannelPanel, UnionPayOnAPhoneClosesTheContainerAndLendsTheWindowToAPortraitControllerForThePayment) {
    // The last value is a result the code has no name for; it must give the window back just like
    // the known ones.
    for (const char* result : {"success", "fail", "cancel", "unheard-of"}) {
        SCOPED_TRACE(result);
        PanelRig rig;
        // The test keeps its own reference, so the game's controller stays alive and comparable
        // while the portrait controller stands in as the window's root.
        auto game = std::make_shared<GameRoot>();
        rig.window->setRootViewController(game);
        openChannels(rig).startUnionPay();
        rig.sdk.transport->reply(R"({"msg":"TN-901"})");
        // The container is closed as soon as the signed reply arrives, before the payment starts,
        // and no transaction number is handed to the host as it is on a tablet.
        EXPECT_EQ(rig.host->take(), (Events{"spinner 请稍等", "hide spinner", "close pay"}));
        auto* portrait = dynamic_cast<QDForUniPayOrientationViewController*>(rig.window->rootViewController());
        ASSERT_NE(portrait, nullptr);
        // The portrait controller holds the replaced root itself; that is what it puts back when
        // the payment ends.
        EXPECT_EQ(portrait->rootViewController, game);
        EXPECT_EQ(portrait->supportedInterfaceOrientations(), QDForUniPayOrientationViewController::kPortraitMask);
        EXPECT_EQ(portrait->view().backgroundColor(), Color::rgb(23, 123, 186));
        // Started in a later turn, once.
        EXPECT_TRUE(rig.sdk.unionPay->payments.empty());
        rig.loop.runPending();
        ASSERT_EQ(rig.sdk.unionPay->payments.size(), 1u);
        EXPECT_EQ(rig.sdk.unionPay->payments[0].transactionNumber, "TN-901");
        EXPECT_EQ(rig.sdk.unionPay->payments[0].mode, "00");
        // The payment page is presented on the portrait controller, not on the game's root, so
        // that it follows the portrait mask checked above.
        EXPECT_EQ(rig.sdk.unionPay->payments[0].presenter, portrait);
        // A controller can appear more than once, for example when a page presented over it goes
        // away. A second appearance must not start a second payment.
        portrait->viewDidAppear(false);
        rig.loop.runPending();
        EXPECT_EQ(rig.sdk.unionPay->payments.size(), 1u);

        // Finishing puts the game's root back in the window. The portrait pointer is only borrowed
        // from the window, so don't use it after this call.
        ASSERT_TRUE(rig.sdk.unionPay->finish(result));
        EXPECT_EQ(rig.window->rootViewController(), game.get());
        EXPECT_TRUE(rig.host->take().empty());  // no alert on this path
    }
}

TEST(PayChannelPanel, APortraitControllerWithoutATransactionNumberGivesTheWindowBackAtOnce) {
    PanelRig rig;
    auto game = std::make_shared<GameRoot>();
    rig.window->setRootViewController(game);
    // Created without a transaction number, the state in which there is nothing to pay; only the
    // root to restore is set.
    auto portrait = QDForUniPayOrientationViewController::create(*rig.sdk.unionPay);
    portrait->rootViewController = game;
    rig.window->setRootViewController(portrait);
    // The flag is still set right after installation and cleared by the next turn of the loop. The
    // window is given back in that turn, not inside setRootViewController, so the root must be
    // checked after runPending.
    EXPECT_TRUE(portrait->flag());
    rig.loop.runPending();
    EXPECT_FALSE(portrait->flag());
    EXPECT_TRUE(rig.sdk.unionPay->payments.empty());
    EXPECT_EQ(rig.window->rootViewController(), game.get());
}

TEST(PayChannelPanel, TheCloseIconClosesTheContainerWithoutARequestAndThePrepaidCardOpensItsPanel) {
    PanelRig rig;
    auto& panel = openChannels(rig);
    // Switching to the card panel is a single switch event with no "close pay": the container
    // stays open and only its content changes.
    panel.toShenzhouFu();
    EXPECT_EQ(rig.host->take(), (Events{"switch QDSelectPayTypeUIView -> QDShenzhoufuPayUIView"}));
    EXPECT_NE(dynamic_cast<QDShenzhoufuPayUIView*>(rig.host->current.get()), nullptr);

    // The host has moved on to the card panel, so the channel panel is opened afresh instead of
    // reusing the earlier reference.
    auto& again = openChannels(rig);
    tap(rig, again.closeArea());
    EXPECT_EQ(rig.host->take(), (Events{"remove QDSelectPayTypeUIView", "close pay"}));
    EXPECT_TRUE(rig.sdk.transport->requests.empty());
}

// ---- the prepaid card

QDShenzhoufuPayUIView& openCard(PanelRig& rig, const std::string& price = "1999") {
    // The order has to come first, because the panel picks its starting face value from the
    // order's price.
    order(rig, price);
    rig.open(PanelKind::kShenzhoufuPay);
    return rig.shown<QDShenzhoufuPayUIView>();
}

// Relies on the buttons standing in the same order as kCardFaceValues, index for index. It returns
// a list rather than one value, so that two checked buttons, or none, fail the comparison with a
// single expected value.
std::vector<int> checkedValues(QDShenzhoufuPayUIView& panel) {
    std::vector<int> checked;
    for (size_t i = 0; i < panel.radioButtons().size(); ++i) {
        if (panel.radioButtons()[i]->isSelected()) checked.push_back(kCardFaceValues[i]);
    }
    return checked;
}

TEST(PrepaidCardPanel, TheFaceValueStartsAtTheSmallestNotBelowThePrice) {
    // Prices are in fen and face values in yuan, so 1000 fen is exactly covered by the 10 card and
    // 1001 needs the 20 card. There is no 40, so 3001 goes to 50. Above the largest card the
    // choice stays at 300, even for 99999 fen, which is 999.99 yuan.
    const std::pair<const char*, int> cases[] = {
        {"1", 10},    {"1000", 10}, {"1001", 20},  {"2000", 20},   {"2001", 30},   {"3001", 50},
        {"5000", 50}, {"5001", 100}, {"10000", 100}, {"10001", 300}, {"99999", 300},
    };
    for (const auto& [price, value] : cases) {
        SCOPED_TRACE(price);
        PanelRig rig;
        auto& panel = openCard(rig, price);
        EXPECT_EQ(panel.cardPrice(), value);
        EXPECT_EQ(checkedValues(panel), std::vector<int>{value});
        EXPECT_EQ(panel.payCountLabel().text(), "支付金额：￥" + std::to_string(value) + "元");
        ASSERT_EQ(panel.payCountLabel().colorRanges().size(), 1u);
        // "支付金额：" is five characters, so the coloured part begins at index 5, on the ￥ sign.
        EXPECT_EQ(panel.payCountLabel().colorRanges()[0].start, 5u);
        EXPECT_EQ(panel.payCountLabel().colorRanges()[0].fontSize, 18);
        EXPECT_EQ(panel.cardType(), 0);
    }
}

TEST(PrepaidCardPanel, PayingSendsTheChosenFaceValueTheOrderPriceAndTheCardAsTyped) {
    struct Case {
        const char* name;
        // No value leaves the panel untouched, which tests the default: 1999 fen is 19.99 yuan, so
        // the 20 card is sent.
        std::optional<size_t> tapped;  // index into kCardFaceValues
        int sent;
    };
    const Case cases[] = {{"untouched: the default", std::nullopt, 20}, {"10 tapped", 0, 10},  {"20 tapped", 1, 20},
                          {"30 tapped", 2, 30},  {"50 tapped", 3, 50},   {"100 tapped", 4, 100},
                          {"300 tapped", 5, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig rig;
        auto& panel = openCard(rig, "1999");
        if (c.tapped) {
            tap(rig, *panel.radioButtons()[*c.tapped]);
            EXPECT_EQ(checkedValues(panel), std::vector<int>{c.sent});
            EXPECT_EQ(panel.payCountLabel().text(), "支付金额：￥" + std::to_string(c.sent) + "元");
            // The amount is drawn at size 20 once a face value has been tapped; on opening it is
            // 18.
            EXPECT_EQ(panel.payCountLabel().colorRanges()[0].fontSize, 20);
        }
        rig.type(panel.cardAccount(), "1234 5678-abc");
        rig.type(panel.cardPassword(), "p@ss 99");
        // The password field is still being edited here; the tap on the button has to end editing
        // as well as send the request.
        tap(rig, panel.payButton());
        EXPECT_FALSE(panel.cardPassword().isFirstResponder());
        EXPECT_EQ(rig.host->take(), (Events{"spinner 请稍等"}));
        ASSERT_EQ(rig.sdk.transport->requests.size(), 1u);
        EXPECT_EQ(lastUrl(rig), "http://release.test:4004/pay/sign/szf");
        const auto body = lastBody(rig);
        EXPECT_EQ(body["cpOrderId"], "cp-77");
        EXPECT_EQ(body["uid"], "u-42");
        EXPECT_EQ(body["cardType"], "0");
        EXPECT_EQ(body["price"], "1999");
        // The face value is sent in yuan beside the order price in fen, and the two are
        // independent: tapping 10 for an order of 19.99 yuan sends cardPrice 10 and leaves price
        // at 1999.
        EXPECT_EQ(body["cardPrice"], std::to_string(c.sent));
        EXPECT_EQ(body["cardNo"], "1234 5678-abc");
        EXPECT_EQ(body["cardPassword"], "p@ss 99");
    }
}

TEST(PrepaidCardPanel, TheServersAnswerClosesTheContainerSilentlyOrIsShownWithTheCardKept) {
    struct Case {
        const char* name;
        std::function<void(support_sdk::ScriptedTransport&)> answer;
        // The order matters: when the server answers, the result is handled first and the spinner
        // hidden last, while a transfer error hides the spinner before its alert. A reply that is
        // not JSON counts as an answer, and its alert is empty because there is no msg to show.
        Events shown;
    };
    const Case cases[] = {
        {"accepted", [](auto& t) { t.reply(R"({"status":"QDZFQM_000","msg":"ok"})"); },
         {"remove QDShenzhoufuPayUIView", "close pay", "hide spinner"}},
        {"refused", [](auto& t) { t.reply(R"({"status":"QDZFQM_104","msg":"卡号或密码错误"})"); },
         {"alert |卡号或密码错误|确定", "hide spinner"}},
        {"not JSON", [](auto& t) { t.reply("<html>500</html>", 500); }, {"alert ||确定", "hide spinner"}},
        {"transfer error", [](auto& t) { t.fail("timed out"); }, {"hide spinner", "alert |timed out|确定"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig rig;
        auto& panel = openCard(rig);
        panel.cardAccount().setText("card-1");
        panel.cardPassword().setText("pw-1");
        panel.startShenzhoufu();
        // Drops the spinner event of the request, so that the expected lists begin with the
        // reaction to the answer.
        rig.host->take();
        c.answer(*rig.sdk.transport);
        EXPECT_EQ(rig.host->take(), c.shown);
        EXPECT_FALSE(rig.host->alertActs());
        EXPECT_EQ(panel.cardAccount().text(), "card-1");
        EXPECT_EQ(panel.cardPassword().text(), "pw-1");
    }
}

TEST(PrepaidCardPanel, BlankCardFieldsAreNamedAndNothingIsSent) {
    struct Case {
        const char* serial;
        const char* password;
        const char* toast;
    };
    // The serial number is checked first, so when both fields are blank only it is named. Blank
    // includes runs of spaces and the ideographic space U+3000, which a test for plain ASCII
    // spaces would miss.
    const Case cases[] = {
        {"", "pw", "请输入充值卡序列号"},
        {"   ", "pw", "请输入充值卡序列号"},
        {"", "", "请输入充值卡序列号"},
        {"card", "", "请输入充值卡密码"},
        {"card", "\u3000 ", "请输入充值卡密码"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.serial) + "/" + c.password);
        PanelRig rig;
        auto& panel = openCard(rig);
        panel.cardAccount().setText(c.serial);
        panel.cardPassword().setText(c.password);
        EXPECT_FALSE(panel.checkInputs());
        // Clears whatever the direct checkInputs call recorded, so the single toast expected below
        // comes from startShenzhoufu alone.
        rig.host->take();
        panel.startShenzhoufu();
        EXPECT_EQ(rig.host->take(), (Events{std::string("toast ") + c.toast}));
        EXPECT_TRUE(rig.sdk.transport->requests.empty());
    }
}

TEST(PrepaidCardPanel, TheCardFieldsTakeAnyCharacterUpToThirty) {
    PanelRig rig;
    auto& panel = openCard(rig);
    for (QDUITextField* field : {&panel.cardAccount(), &panel.cardPassword()}) {
        rig.type(*field, std::string(29, '7'));
        // Two bytes in UTF-8 but one character: the text is now 30 characters and 31 bytes long,
        // so a limit counted in bytes would refuse it.
        rig.type(*field, "é");
        EXPECT_EQ(field->text(), std::string(29, '7') + "é");
        rig.type(*field, "x");  // the 31st
        EXPECT_EQ(field->text(), std::string(29, '7') + "é");
        // Removes the whole é, leaving 29 characters and room for one more.
        rig.backspace();
        // An insertion that doesn't fit is refused as a whole, not cut to the part that would fit;
        // the single "#" typed next is accepted.
        rig.type(*field, "#!");  // two where one fits
        EXPECT_EQ(field->text(), std::string(29, '7'));
        rig.type(*field, "#");
        EXPECT_EQ(field->text(), std::string(29, '7') + "#");
    }
}

TEST(PrepaidCardPanel, TheWholePanelRisesAboveTheKeyboardByThePasswordFieldAndComesBack) {
    PanelRig rig;
    auto& panel = openCard(rig);
    // The lower edge of the password field, the lower of the two card fields, while the panel is
    // at rest. It must be read before the keyboard appears, as the expected shift is measured from
    // this position.
    const float passwordBottom = panel.cardPassword().frame().y + panel.cardPassword().frame().height;
    rig.window->setKeyboardHeight(162);
    // The serial number is edited, yet the password field decides.
    panel.cardAccount().becomeFirstResponder();
    // Gives the lift time to run to its end before the frame is compared.
    rig.loop.runFor(std::chrono::seconds(1));
    const float keyboardTop = rig.window->bounds().height - 162;
    // The panel moves up by exactly the overlap. With a field bottom at 200 and a keyboard top at
    // 158, for example, y would be -42.
    EXPECT_FLOAT_EQ(panel.view()->frame().y, -(passwordBottom - keyboardTop));
    EXPECT_EQ(panel.view()->frame().x, 0);

    // A tap on the panel ends editing and the panel comes back.
    tap(rig, *panel.view());  // between the face values and the fields
    rig.loop.runFor(std::chrono::seconds(1));
    EXPECT_FALSE(panel.cardAccount().isFirstResponder());
    EXPECT_EQ(panel.view()->frame().y, 0);

    // A keyboard that leaves the password field free moves nothing.
    rig.window->setKeyboardHeight(40);
    panel.cardPassword().becomeFirstResponder();
    rig.loop.runFor(std::chrono::seconds(1));
    EXPECT_EQ(panel.view()->frame().y, 0);
}

TEST(PrepaidCardPanel, TheLinkLeadsBackToANewChannelPanelAndDropsTheCard) {
    PanelRig rig;
    auto& panel = openCard(rig);
    panel.cardAccount().setText("card-1");
    // Going back is a switch like the one that led here: a new channel panel replaces this one,
    // the container stays open and the typed card goes with the old panel.
    tap(rig, panel.otherPayTypeLink());
    EXPECT_EQ(rig.host->take(), (Events{"switch QDShenzhoufuPayUIView -> QDSelectPayTypeUIView"}));
    EXPECT_NE(dynamic_cast<QDSelectPayTypeUIView*>(rig.host->current.get()), nullptr);
}

TEST(PrepaidCardPanel, OnlyTheNewestPanelHearsTheFaceValueGroup) {
    PanelRig rig;
    auto& first = openCard(rig, "100");
    // Keeps the first panel alive after the host replaces it; without this reference, reading
    // first.cardPrice() below could touch a destroyed object.
    auto keep = rig.host->current;
    auto& second = openCard(rig, "100");
    // Index 4 is the 100 card. Both panels started at 10, the default for an order of 100 fen, so
    // a first panel that still listened to the group would change too.
    tap(rig, *second.radioButtons()[4]);
    EXPECT_EQ(second.cardPrice(), 100);
    EXPECT_EQ(first.cardPrice(), 10);
    // Another group's call is not the face value.
    second.radioButtonSelectedAtIndex(30, "typeGroup");
    EXPECT_EQ(second.cardPrice(), 100);
}

}  // namespace
