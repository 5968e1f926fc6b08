#pragma once
// The payment container's channel panel: the order summary on the left (goods, game, account and
// the total in yuan), four channel buttons on the right (Alipay, WeChat pay, UnionPay, prepaid
// card) and the close icon.
//
// The three signed channels first have the payment server sign the order (spinner "请稍等"), then
// hand the signed data to a payment client: Alipay from this panel, its result shown in an alert
// whose dismissal closes the container; WeChat pay and UnionPay (tablets) through the container,
// which shows their results; UnionPay on phones from a portrait controller that takes the window's
// root for the payment, the container closed first. A reply that carries no signed data (not a JSON
// object, or a blank "msg") is shown as a sign failure and starts no client. The prepaid card opens
// its own panel. No result reaches the game. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "sdk/core/PaymentClients.h"
#include "sdk/panels/QDPanel.h"

namespace sdk {

class QDReply;
struct HttpResult;

// "总价：￥%.2f" of a price in fen (exact: 1999 gives "总价：￥19.99").
std::string payTotalText(long long fen);
// Shown for a sign reply without signed data.
inline constexpr const char* kSignFailedMessage = "订单签名失败，请稍后重试";
// The Alipay client's result as the alert's message; nothing for a cancelled payment ("6001").
std::optional<std::string> alipayResultMessage(const std::string& resultStatus);

class QDSelectPayTypeUIView : public QDPanel {
public:
    static std::shared_ptr<QDSelectPayTypeUIView> create(const std::shared_ptr<PanelContext>& context);
    ~QDSelectPayTypeUIView() override;

    void startAlipay();
    void startWeixin();
    void startUnionPay();
    void toShenzhouFu();
    // The close icon: the panel leaves and the container closes.
    void ClosePayVC();

    // The summary's labels.
    const Label& goodsLabel() const { return *goods_; }
    const Label& gameLabel() const { return *game_; }
    const Label& accountLabel() const { return *account_; }
    const Label& totalLabel() const { return *total_; }
    // The channel buttons from the top (Alipay, WeChat pay, UnionPay, prepaid card) and their labels.
    struct Channel {
        std::shared_ptr<View> button;
        std::shared_ptr<Label> label;
    };
    const std::vector<Channel>& channels() const { return channels_; }
    View& closeArea() { return *close_; }

private:
    explicit QDSelectPayTypeUIView(const std::shared_ptr<PanelContext>& context);
    void build();
    void buildSummary();
    void buildChannels();
    void addChannel(float y, const char* logo, Rect logoShare, const std::string& text,
                    void (QDSelectPayTypeUIView::*action)());
    // Has the payment server sign the order at path; then runs next with the reply, unless the
    // transfer failed (an alert of the error).
    void signOrder(const char* path, void (QDSelectPayTypeUIView::*next)(const QDReply&));
    void onAlipaySigned(const QDReply& reply);
    void onWeixinSigned(const QDReply& reply);
    void onUnionPaySigned(const QDReply& reply);
    void onAlipayResult(const AlipayClient::Result& result);
    void startUnionPayInPortrait(const std::string& transactionNumber);
    // An alert with an empty title and "确定" that closes nothing.
    void showPlainAlert(const std::string& message);

    std::shared_ptr<Label> goods_;
    std::shared_ptr<Label> game_;
    std::shared_ptr<Label> account_;
    std::shared_ptr<Label> total_;
    std::shared_ptr<View> close_;
    std::vector<Channel> channels_;
};

// The header of a payment panel at frame: the icon at iconShare of it (aspect fit) and the label at
// labelShare in (90, 102, 127), shrinking to fit, on a clear background.
std::shared_ptr<View> makePayHeader(Rect frame, std::shared_ptr<const Image> icon, Rect iconShare,
                                    const std::string& text, Rect labelShare, Color textColor);
// A rule of hyphens, clipped to frame.
std::shared_ptr<Label> makeDashedRule(Rect frame, int hyphens);
// A part of a rectangle given in fractions of its size.
Rect shareOf(Rect whole, Rect share);
// The spinner's label of the payment panels' requests.
inline constexpr const char* kPayWaitLabel = "请稍等";
// Draws label's text from the UTF-16 unit start to its end in orange, at fontSize.
void setOrangeTail(Label& label, size_t start, float fontSize);

}  // namespace sdk
