#pragma once
// What the registration panels share (account registration, mobile registration and the guest
// binding): their skeleton (frame, scroll view, back area, title, separator, fields with an icon,
// the agreement row and the confirm button), the agreement box and the service agreement, and the
// registration completion with its hand-over to the required real-name verification.
//
// Completion of a registration of account A with password P: A joins the saved accounts and becomes
// the last login, the reply's "sid" becomes the session's. When the initialisation asked for real
// names ("forceRegistRN" "1") the real-name panel takes over (type "2", with A, the sid and the msg)
// and reports the login itself; otherwise the login is reported to the game at once ({"sid"}, empty
// without one) and the login container closes. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "sdk/panels/QDPanel.h"

class Button;
class ScrollView;

namespace sdk {

class QDReply;
class QDUITextField;
struct HttpResult;

inline constexpr const char* kRegisteringLabel = "注册中";

// The skeleton's top, shared with the guest and recovery panels: a scroll view over the whole panel
// holding the back area (running back) and the centred title above the separator.
std::shared_ptr<ScrollView> addSkeletonTop(QDPanel& panel, const std::string& title, std::function<void()> back);
// A login that succeeded: the game hears it with the reply's msg and {"sid"} (empty without one),
// then panel leaves and the login container closes.
void reportLoginAndClose(QDPanel& panel, const QDReply& reply);

class RegistrationPanel : public QDFieldPanel {
public:
    // The agreement box: flips it; the confirm button is usable (alpha 1.0) only while it is ticked.
    void selectAgree();
    // Opens the service agreement, which comes back to this very panel.
    void displayRule();
    // The back area's action.
    virtual void backToPreviousView();
    // Hands over to the required real-name verification of account.
    void jumpToRealNameView(const std::string& account, const std::string& sid, const std::string& msg);

    Button& agreeBox() { return *agree_; }
    Button& ruleLink() { return *ruleLink_; }
    Button& btnSubmit() { return *submit_; }
    ScrollView& scrollView() { return *scroll_; }

protected:
    using QDFieldPanel::QDFieldPanel;

    // The scroll view, the back area (to backToPreviousView) and the title.
    void buildSkeleton(const std::string& title);
    // A field of the skeleton's style at frame (in the scroll view unless parent is given), with the
    // bundle icon as its left view.
    std::shared_ptr<QDUITextField> addField(Rect frame, const std::string& placeholder, const char* icon,
                                            float iconWidth, float iconHeight, View* parent = nullptr);
    // The account form's two fields in the scroll view: the account, then the secure password, with
    // their icons at the sizes given (width, height).
    struct AccountFields {
        std::shared_ptr<QDUITextField> account, password;
    };
    AccountFields addAccountFields(std::pair<float, float> accountIcon, std::pair<float, float> passwordIcon);
    // The agreement row at ry (a fraction of the height) and the confirm button at frame, running
    // submit.
    void buildAgreementAndConfirm(float ry, Rect confirmFrame, const std::string& title, float fontSize,
                                  std::function<void()> submit);
    // The spinner went up for a registration request: its reply's transfer error and failure
    // statuses, shown as every registration panel shows them. True when the reply had the success
    // status and the caller completes it.
    bool readRegistrationReply(const HttpResult& result, const char* successStatus, QDReply& reply);
    // The completion above for account and password.
    void completeRegistration(const std::string& account, const std::string& password, const QDReply& reply);
    // The steps after storing: the session id, then the real-name hand-over or the login report.
    void finishLogin(const std::string& account, const QDReply& reply);

private:
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<Button> agree_;
    std::shared_ptr<Button> ruleLink_;
    std::shared_ptr<Button> submit_;
};

}  // namespace sdk
