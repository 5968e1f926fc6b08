#pragma once
// The password reset with an SMS code, and its twin for mobile-number accounts.
//
// QDInputValidateCodeToFindPasswordUIView resets the password of an account whose bound phone got a
// code: the code (4 letters or digits, the digit pad) and a new password (6 to 12) go to
// "/retrievePwd/v2/d"; "QDZHMM_012" saves the account with its new password and makes it the last
// login (a reset logs nobody in), then an alert with the server's message leads to a new login panel.
// The send-again button asks "/retrievePwd/b" (reset type 1) for a new code and starts the
// 60-second countdown at once; the countdown also runs from the moment the panel is made, and no
// new code can be asked for while it runs. A transfer error shows the network alert, which leads to
// a new login panel; back returns to a new recovery entry.
//
// QDFindPasswordByPhoneUIView does the same for the account whose name is the mobile number:
// confirm goes to "/retrievePwd/v2/c", send-again to "/retrievePwd/v2/b" (success "QDYZCF_000"),
// and the number is the account stored. Main thread only.

#include <memory>
#include <string>

#include "sdk/panels/QDNumberPadKeyboard.h"
#include "sdk/panels/QDPanel.h"
#include "sdk/panels/SmsCountdown.h"

class Button;
class ScrollView;

namespace sdk {

class QDUITextField;

inline constexpr int kResetCodeFieldTag = 11;
inline constexpr int kResetPasswordFieldTag = 22;

class QDInputValidateCodeToFindPasswordUIView : public QDFieldPanel, public QDNumberPadKeyboardDelegate {
public:
    static std::shared_ptr<QDInputValidateCodeToFindPasswordUIView> create(
        const std::shared_ptr<PanelContext>& context);
    ~QDInputValidateCodeToFindPasswordUIView() override;

    // "phone" (shown in the hint line) and "account" (the mobile-number twin takes "phone" only).
    void handOver(const HandOver& handOver) override;
    bool checkInputs();
    void submit();
    // The send-again button (refused while the countdown runs).
    void sendValidateCode();
    void startTimer();
    void backToPreviousView();

    const std::string& uaccount() const { return uaccount_; }
    const std::string& phoneNumber() const { return phoneNumber_; }
    QDUITextField& txtValidateCode() { return *code_; }
    QDUITextField& txtPassword() { return *password_; }
    Button& btnTimer() { return *timerButton_; }
    Button& btnSubmit() { return *submit_; }
    // The hint line once the hand-over came, else null.
    Label* hintLine() const { return hint_.get(); }
    QDNumberPadKeyboard& numberPad() { return *pad_; }
    const SmsCountdown& countdown() const { return *countdown_; }

    bool shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement) override;
    void numberKeyboardInput(int digit) override;
    void numberKeyboardBackspace() override;
    void finishInput() override;

protected:
    // The account that is reset and stored: the handed-over account, or the number for the twin.
    enum class ResetBy { kAccount, kMobile };
    QDInputValidateCodeToFindPasswordUIView(PanelKind kind, ResetBy by, const std::shared_ptr<PanelContext>& context);
    void build();

private:
    const std::string& resetAccount() const { return by_ == ResetBy::kMobile ? phoneNumber_ : uaccount_; }
    void onConfirmReply(const HttpResult& result, const std::string& password);
    void onSendAgainReply(const HttpResult& result);
    // The row container of the field being edited: the view that the keyboard lift keeps in sight.
    View* editedRow() const;

    ResetBy by_;
    std::string uaccount_;
    std::string phoneNumber_;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<View> codeView_;
    std::shared_ptr<View> pwdView_;
    std::shared_ptr<QDUITextField> code_;
    std::shared_ptr<QDUITextField> password_;
    std::shared_ptr<Button> timerButton_;
    std::shared_ptr<Button> submit_;
    std::shared_ptr<Label> hint_;
    std::shared_ptr<QDNumberPadKeyboard> pad_;
    std::unique_ptr<SmsCountdown> countdown_;
};

class QDFindPasswordByPhoneUIView : public QDInputValidateCodeToFindPasswordUIView {
public:
    static std::shared_ptr<QDFindPasswordByPhoneUIView> create(const std::shared_ptr<PanelContext>& context);

private:
    explicit QDFindPasswordByPhoneUIView(const std::shared_ptr<PanelContext>& context);
};

}  // namespace sdk
