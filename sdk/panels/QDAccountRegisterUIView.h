#pragma once
// Account registration: an account name, prefilled with the one that the account server proposed
// at pre-registration, and a password, both of letters and digits (at most 12). Confirm sends the
// proposed uid, the password and the name to "/register/v2/r"; "QDZC_000" completes the
// registration (RegistrationPanel.h), any other answer is shown and the inputs stay. Back returns
// to a new login panel. Main thread only.

#include <memory>
#include <string>

#include "sdk/panels/RegistrationPanel.h"

namespace sdk {

class QDUITextField;

class QDAccountRegisterUIView : public RegistrationPanel {
public:
    static std::shared_ptr<QDAccountRegisterUIView> create(const std::shared_ptr<PanelContext>& context);
    ~QDAccountRegisterUIView() override;

    // "uid" (kept with its JSON kind) and "account" of the pre-registration reply.
    void handOver(const HandOver& handOver) override;
    void submit();
    // True when both fields pass; otherwise shows the first failure as a toast.
    bool checkInputs();

    QDUITextField& txtUserName() { return *userName_; }
    QDUITextField& txtPassword() { return *password_; }
    const ReplyValue& uuid() const { return uuid_; }
    const std::string& uaccount() const { return uaccount_; }

    bool shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement) override;

private:
    explicit QDAccountRegisterUIView(const std::shared_ptr<PanelContext>& context);
    void build();
    void onReply(const HttpResult& result, const std::string& account, const std::string& password);

    std::shared_ptr<QDUITextField> userName_;
    std::shared_ptr<QDUITextField> password_;
    ReplyValue uuid_;
    std::string uaccount_;
};

}  // namespace sdk
