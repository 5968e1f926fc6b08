// The payment flow in the SDL2 window: an order's channel panel, then a click on the prepaid card,
// whose panel gets a card clicked and typed in and paid against the payment server, which is
// expected to accept it. Screenshots of the channel and prepaid-card panels.
#include <cstdio>

#include "WindowDriver.h"
#include "platform/Button.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/QDPayViewController.h"
#include "sdk/panels/QDSelectPayTypeUIView.h"
#include "sdk/panels/QDShenzhoufuPayUIView.h"
#include "sdk/panels/QDUITextField.h"

namespace window_flow {

bool drivePay(Run& run) {
    run.facade->payWithCpOrderId("demo-1", "walker1", "一袋金币", "600", "雾川", "demo");
    auto* channels = shown<sdk::QDSelectPayTypeUIView>(run);
    if (!channels) return fail("no channel panel");
    if (!shoot(run, "pay-channels", {"支付内容", "支付方式", "游戏：雾川", "| 支付宝", "| 微信支付", "| 充值卡"})) {
        return false;
    }
    pushClick(run, *channels->channels().back().button);
    auto* card = shown<sdk::QDShenzhoufuPayUIView>(run);
    if (!card) return fail("the prepaid card did not open its panel");
    settle(run);
    pushClick(run, card->cardAccount());
    pushText(run, "1100220033");
    pushClick(run, card->cardPassword());
    pushText(run, "pw99");
    if (card->cardAccount().text() != "1100220033" || card->cardPassword().text() != "pw99") {
        return fail("typing did not reach the card fields");
    }
    if (!shoot(run, "prepaid-card", {"充值卡", "其他支付方式", "立即支付"})) return false;
    pushClick(run, card->payButton());
    std::printf("card payment sent\n");
    if (!waitFor([&] { return run.host->payContainer() == nullptr; })) return fail("the accepted card left the panel up");
    std::printf("all panels shown\n");
    return true;
}

}  // namespace window_flow
