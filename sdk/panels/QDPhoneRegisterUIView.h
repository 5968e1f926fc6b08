#pragma once
// Mobile-number registration: the number, an SMS code that the account server sends to it, and a
// password. The code button asks "/register/v2/rvcode" for a code; a "QDZCYZ_000" answer starts its
// 60-second countdown, during which neither the button nor the number can be touched and no second
// code can be asked for. Confirm sends the number, the code and the password to "/register/v2/mr";
// "QDZC_000" completes the registration of the number as the account (RegistrationPanel.h). The
// number and code fields take the digit pad in place of the keyboard. Main thread only.

#include <memory>
#include <string>

#include "sdk/panels/QDNumberPadKeyboard.h"
#include "sdk/panels/RegistrationPanel.h"
#include "sdk/panels/SmsCountdown.h"

namespace sdk {

class QDUITextField;

inline constexpr int kPhoneFieldTag = 100;
inline constexpr int kPhoneCodeFieldTag = 200;

class QDPhoneRegisterUIView : public RegistrationPanel, public QDNumberPadKeyboardDelegate {
public:
    static std::shared_ptr<QDPhoneRegisterUIView> create(const std::shared_ptr<PanelContext>& context);
    ~QDPhoneRegisterUIView() override;

    // The code button: checks the number and asks for a code (refused while a countdown runs or a
    // code request is on its way).
    void sendValidateCode();
    void startTimer();
    void submit();
    // The number before a code is asked for, and all inputs before registering; a failure is shown
    // as a toast.
    bool checkPhoneNumber();
    bool checkInputs();

    QDUITextField& txtPhoneNumber() { return *phone_; }
    QDUITextField& txtValidateCode() { return *code_; }
    QDUITextField& txtPassword() { return *password_; }
    Button& btnTimer() { return *timerButton_; }
    QDNumberPadKeyboard& numberPad() { return *pad_; }
    const SmsCountdown& countdown() const { return *countdown_; }

    bool shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement) override;
    void numberKeyboardInput(int digit) override;
    void numberKeyboardBackspace() override;
    void finishInput() override;

private:
    explicit QDPhoneRegisterUIView(const std::shared_ptr<PanelContext>& context);
    void build();
    void buildPhoneRow();
    void onCodeReply(const HttpResult& result);
    void onRegisterReply(const HttpResult& result, const std::string& phone, const std::string& password);

    std::shared_ptr<QDUITextField> phone_;
    std::shared_ptr<QDUITextField> code_;
    std::shared_ptr<QDUITextField> password_;
    std::shared_ptr<Button> timerButton_;
    std::shared_ptr<QDNumberPadKeyboard> pad_;
    std::unique_ptr<SmsCountdown> countdown_;
    bool asking_ = false;  // a code request is on its way
};

}  // namespace sdk
