#pragma once
// The prepaid-card panel of the payment container: six face values (10, 20, 30, 50, 100 and 300
// yuan) as radio buttons of the group "cardPriceGroup", the amount they make, the card's serial
// number and password (30 characters at most each, any characters), "立即支付", and a link back to
// the channel choice.
//
// The face value starts at the default for the order's price (the smallest one not below it, 300
// above 300 yuan). Paying checks that both card fields are filled, then sends the order with the
// card to "/pay/sign/szf" (spinner "请稍等"); the server's "QDZFQM_000" closes the container without
// a word, any other answer is shown in an alert and leaves the panel with its data. While the
// keyboard is up the whole panel moves up so that the password field stays above it.
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/panels/QDPanel.h"
#include "sdk/panels/QDRadioButton.h"

class Button;

namespace sdk {

class QDUITextField;
struct HttpResult;

inline constexpr const char* kCardPriceGroup = "cardPriceGroup";
inline constexpr int kCardFaceValues[] = {10, 20, 30, 50, 100, 300};
inline constexpr size_t kCardFieldMaxLength = 30;

// "支付金额：￥%d元".
std::string cardAmountText(int faceValue);

class QDShenzhoufuPayUIView : public QDFieldPanel, public QDRadioButtonDelegate {
public:
    static std::shared_ptr<QDShenzhoufuPayUIView> create(const std::shared_ptr<PanelContext>& context);
    ~QDShenzhoufuPayUIView() override;

    // The radio group's call: for "cardPriceGroup", index is the face value chosen.
    void radioButtonSelectedAtIndex(uint64_t index, const std::string& groupId) override;
    // True when both card fields are filled; otherwise a toast of the first empty one.
    bool checkInputs();
    // "立即支付".
    void startShenzhoufu();
    // "其他支付方式": back to a new channel panel.
    void toOtherPayType();

    // Both card fields take at most kCardFieldMaxLength units, without a character filter.
    bool shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement) override;

    int cardType() const { return cardType_; }
    int cardPrice() const { return cardPrice_; }
    const Label& payCountLabel() const { return *payCount_; }
    QDUITextField& cardAccount() { return *cardAccount_; }
    QDUITextField& cardPassword() { return *cardPassword_; }
    Button& payButton() { return *pay_; }
    View& otherPayTypeLink() { return *other_; }
    // The face-value buttons in the order of kCardFaceValues.
    const std::vector<std::shared_ptr<QDRadioButton>>& radioButtons() const { return radios_; }

private:
    explicit QDShenzhoufuPayUIView(const std::shared_ptr<PanelContext>& context);
    void build();
    void buildFaceValues();
    void buildCardFields();
    void setAmount(int faceValue, float orangeSize);
    void onPayReply(const HttpResult& result);
    std::optional<float> liftFor(float keyboardTop, float statusBarHeight) const;
    void moveUp(float offset);

    int cardType_ = 0;
    int cardPrice_ = 10;
    std::shared_ptr<Label> payCount_;
    std::shared_ptr<QDUITextField> cardAccount_;
    std::shared_ptr<QDUITextField> cardPassword_;
    std::shared_ptr<Button> pay_;
    std::shared_ptr<View> other_;
    std::vector<std::shared_ptr<QDRadioButton>> radios_;
};

}  // namespace sdk
