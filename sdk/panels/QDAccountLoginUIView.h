#pragma once
// The login panel: an account-or-mobile field, a password field, the login button, the drop list
// of the accounts saved on the device, and the links to password recovery, mobile registration,
// account registration, guest login and (when the server enables it) real-name verification.
//
// Login: the two texts as typed go to "/login/v3/nlogin". "QDDL_000" and "QDDL_111" store the
// account (saved accounts, then the last login, then the session id); "QDDL_000" then reports the
// login to the game and closes the container, "QDDL_111" opens the required real-name verification.
// "QDDL_001" counts a wrong password: from the sixth on, the picture-code panel opens. Main thread
// only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/panels/QDPanel.h"

class Button;
class ScrollView;
class TableView;

namespace sdk {

class QDUITextField;
class QDUIButton;
struct HttpResult;

class QDAccountLoginUIView : public QDFieldPanel {
public:
    static std::shared_ptr<QDAccountLoginUIView> create(const std::shared_ptr<PanelContext>& context);
    ~QDAccountLoginUIView() override;

    // The login button.
    void aLogin();
    // True when both fields pass; otherwise shows the first failure as a toast.
    bool checkInputs();
    // Opens or closes the saved-account drop list.
    void displayPreviousUserName();
    // The "×" of a drop-list row: deletes that saved account.
    void deleteSavedAccount(QDUIButton& button);
    // Selecting a row of the drop list.
    void selectSavedAccount(size_t row);
    // Fills both fields from the last-login record (empty when it has no account and password).
    void updateAutoInfo();
    // The account of the last-login record, or "".
    std::string getLastLoginAccount();
    void toFindPassword();
    void phoneRegister();
    void accountRegister();
    void guestLogin();
    // Real-name verification for the last login's account; verifyRequired after "QDDL_111".
    void verify();
    void verifyRequired(const std::string& sid, const std::string& msg);

    QDUITextField& txtUserName() { return *userName_; }
    QDUITextField& txtPassword() { return *password_; }
    Button& btnPhoneLogin() { return *login_; }
    // The drop list while it is shown, else null.
    TableView* accountTableView() const { return table_.get(); }
    bool isTableViewAppear() const { return table_ != nullptr; }
    const std::vector<std::string>& tableData() const { return tableData_; }
    // The link row: each link's label and the view that takes its taps.
    struct Link {
        std::string label;
        std::shared_ptr<View> area;
        bool hasIcon = false;
    };
    const std::vector<Link>& links() const { return links_; }
    ScrollView& scrollView() { return *scroll_; }

    // Text field delegate: editing a field closes the drop list; the input filter.
    void textFieldDidBeginEditing(TextField& field) override;
    bool shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement) override;

private:
    explicit QDAccountLoginUIView(const std::shared_ptr<PanelContext>& context);
    void build();
    void buildFields();
    void buildLinks();
    void addLink(const std::string& label, float x, float width, TextAlignment alignment, const char* icon,
                 float iconShare, void (QDAccountLoginUIView::*action)(), bool badge);
    void onLoginReply(const HttpResult& result, const std::string& account, const std::string& password);
    void onPreRegisterReply(const HttpResult& result);
    void openVerify(HandOver handOver);
    void switchToPanel(PanelKind kind);
    void hideTable();

    std::shared_ptr<QDUITextField> userName_;
    std::shared_ptr<QDUITextField> password_;
    std::shared_ptr<Button> login_;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<TableView> table_;
    std::vector<std::string> tableData_;
    std::vector<Link> links_;
};

}  // namespace sdk
