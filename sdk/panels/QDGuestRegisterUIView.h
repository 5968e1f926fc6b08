#pragma once
// Guest login and guest binding.
//
// The guest panel shows a disclaimer and logs the device in as a guest with one tap ("/register/g"):
// the server creates a guest account for the device ("QDYKZC_000") or recognises the one it made
// before ("QDYKDL_000"); the device then keeps the reply's account as its guest account, the game
// hears of the login, and the container closes. A guest login stores no saved account and no last
// login, and never passes through real-name verification. Once a guest account is stored, the panel
// also offers "转正式账号", the binding panel.
//
// The binding panel binds the stored guest account to an account name (prefilled with the guest
// account) and a password ("/register/v2/g"). "QDBD_000" saves the formal account that the reply
// names (the typed one when it names none) with the password, makes it the last login, forgets the
// guest account and completes the login as a registration does (RegistrationPanel.h). Any failure
// leaves every record as it was. Back leads to a new guest panel. Main thread only.

#include <memory>
#include <string>

#include "sdk/panels/RegistrationPanel.h"

class Button;
class ScrollView;

namespace sdk {

class QDUITextField;

class QDGuestRegisterUIView : public QDPanel {
public:
    static std::shared_ptr<QDGuestRegisterUIView> create(const std::shared_ptr<PanelContext>& context);
    ~QDGuestRegisterUIView() override;

    void guestLogin();
    void toGuestBound();
    void backToPreviousView();

    Button& loginButton() { return *login_; }
    // "转正式账号", shown only when a guest account was stored when the panel was built.
    Button* bindButton() const { return bind_.get(); }
    Label& disclaimer() { return *disclaimer_; }

private:
    explicit QDGuestRegisterUIView(const std::shared_ptr<PanelContext>& context);
    void build();
    void onLoginReply(const HttpResult& result);

    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<Label> disclaimer_;
    std::shared_ptr<Button> login_;
    std::shared_ptr<Button> bind_;
};

class QDGuestBindUIView : public RegistrationPanel {
public:
    static std::shared_ptr<QDGuestBindUIView> create(const std::shared_ptr<PanelContext>& context);
    ~QDGuestBindUIView() override;

    void guestBind();
    // An account of 4 to 20 units (the message names 12) and a password of 6 to 12, neither blank.
    bool checkInputs();
    void backToPreviousView() override;

    QDUITextField& txtUserName() { return *userName_; }
    QDUITextField& txtPassword() { return *password_; }
    // The guest account read when the panel was built.
    const std::string& uuid() const { return uuid_; }

    bool shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement) override;

private:
    explicit QDGuestBindUIView(const std::shared_ptr<PanelContext>& context);
    void build();
    void onBindReply(const HttpResult& result, const std::string& account, const std::string& password);

    std::shared_ptr<QDUITextField> userName_;
    std::shared_ptr<QDUITextField> password_;
    std::string uuid_;
};

}  // namespace sdk
