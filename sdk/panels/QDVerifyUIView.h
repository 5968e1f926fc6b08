#pragma once
// Real-name verification: the legal name, certificate type and number of an account, registered
// with the account server. Type "1" is voluntary (from the login panel's link; back and success
// return to a new login panel); type "2" is required after a login or registration whose reply
// asked for it (no back; success reports that login to the game and closes the container).
// The panel first fetches its tip and the certificate types ("/realname/initInfo"), then submits
// ("/realname/save"). Main thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/panels/QDPanel.h"

class Button;
class ScrollView;
class TableView;

namespace sdk {

class QDUITextField;
struct HttpResult;

class QDVerifyUIView : public QDFieldPanel {
public:
    static std::shared_ptr<QDVerifyUIView> create(const std::shared_ptr<PanelContext>& context);
    ~QDVerifyUIView() override;

    // "type", "account", and for type "2" "sid" and "msg"; then fetches the verification texts.
    void handOver(const HandOver& handOver) override;
    void fetchVerificationInfo();
    // The list button: opens or closes the certificate-type list.
    void toggleCardTypeList();
    void selectCardType(size_t row);
    void submit();
    void back();

    const std::string& type() const { return type_; }
    const std::string& uaccount() const { return account_; }
    const std::string& cardTypeSelect() const { return cardTypeSelect_; }
    const std::vector<std::string>& tableData() const { return tableData_; }
    const std::map<std::string, std::string>& cardTypeListDictionary() const { return cardTypes_; }
    bool isTableViewAppear() const { return table_ != nullptr; }
    TableView* cardTypeTable() const { return table_.get(); }
    QDUITextField& cardTypeField() { return *cardType_; }
    QDUITextField& realNameField() { return *realName_; }
    QDUITextField& cardNumField() { return *cardNum_; }
    Label& tipLabel() { return *tip_; }
    Label& accountLabel() { return *accountLine_; }
    View& backArea() { return *back_; }
    Button& submitButton() { return *submit_; }

    // The certificate-type field is never edited.
    bool textFieldShouldBeginEditing(TextField& field) override;

private:
    explicit QDVerifyUIView(const std::shared_ptr<PanelContext>& context);
    void build();
    std::shared_ptr<QDUITextField> addField(float y, const std::string& placeholder, bool styledText);
    void onInfoReply(const HttpResult& result);
    void onSaveReply(const HttpResult& result);
    void hideTable();

    std::string type_;
    std::string account_;
    std::string loginSid_;
    std::string loginMsg_;
    std::map<std::string, std::string> cardTypes_;
    std::vector<std::string> tableData_;
    std::string cardTypeSelect_;

    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<View> back_;
    std::shared_ptr<Label> tip_;
    std::shared_ptr<QDUITextField> cardType_;
    std::shared_ptr<QDUITextField> realName_;
    std::shared_ptr<QDUITextField> cardNum_;
    std::shared_ptr<Label> accountLine_;
    std::shared_ptr<Button> submit_;
    std::shared_ptr<TableView> table_;
};

}  // namespace sdk
