#pragma once
// The first panel of password recovery: by the mobile number of a mobile-number account (mode 1,
// the digit pad) or by the name of an account (mode 2, the keyboard), chosen with two radio buttons.
// A valid number goes to "/retrievePwd/v2/a", whose "QDZHMM_005" (a code was sent by SMS) opens the
// reset by mobile number; an account goes to "/retrievePwd/a", whose "QDZHMM_000" hands the account
// and its bound phone and e-mail (those that are not blank) to the choice of a recovery way. Any
// other answer is shown and the panel stays. Back returns to a new login panel. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/panels/QDNumberPadKeyboard.h"
#include "sdk/panels/QDPanel.h"
#include "sdk/panels/QDRadioButton.h"

class Button;
class ScrollView;

namespace sdk {

class QDUITextField;

class QDFindPasswordUIView : public QDFieldPanel,
                             public QDRadioButtonDelegate,
                             public QDNumberPadKeyboardDelegate {
public:
    static std::shared_ptr<QDFindPasswordUIView> create(const std::shared_ptr<PanelContext>& context);
    ~QDFindPasswordUIView() override;

    // The mode switch: empties the field and sets the field up for mode index (1 number, 2 account).
    void radioButtonSelectedAtIndex(uint64_t index, const std::string& groupId) override;
    // The label buttons beside the radio buttons.
    void phoneSelected();
    void accountSelected();
    void submit();
    void backToPreviousView();

    uint64_t curSelectIndex() const { return curSelectIndex_; }
    QDUITextField& txtInput() { return *input_; }
    QDRadioButton& phoneRadioButton() { return *phoneRadio_; }
    QDRadioButton& accountRadioButton() { return *accountRadio_; }
    Button& btnSubmit() { return *submit_; }
    QDNumberPadKeyboard& numberPad() { return *pad_; }
    Label& helpLine() { return *help_; }

    bool shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement) override;
    void numberKeyboardInput(int digit) override;
    void numberKeyboardBackspace() override;
    void finishInput() override;

private:
    explicit QDFindPasswordUIView(const std::shared_ptr<PanelContext>& context);
    void build();
    void buildModes();
    void onPhoneReply(const HttpResult& result, const std::string& phone);
    void onAccountReply(const HttpResult& result, const std::string& account);

    uint64_t curSelectIndex_ = 1;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<QDRadioButton> phoneRadio_;
    std::shared_ptr<QDRadioButton> accountRadio_;
    std::shared_ptr<QDUITextField> input_;
    std::shared_ptr<QDNumberPadKeyboard> pad_;
    std::shared_ptr<Button> submit_;
    std::shared_ptr<Label> help_;
};

}  // namespace sdk
