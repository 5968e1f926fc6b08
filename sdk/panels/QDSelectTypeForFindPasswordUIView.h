#pragma once
// Recovery by account, first step: the ways that the found account has, an SMS code to its bound
// mobile number ("手机找回（推荐）", index 1) and a reset mail to its bound e-mail address ("邮箱找回",
// index 2). A tap on a way sends "/retrievePwd/b" with that reset type at once, also on the way
// already chosen. "QDZHMM_005" hands over to the reset with the code; "QDZHMM_006" says where the
// mail went, and its alert, like the network alert here, leads to a new login panel. Back returns to
// a new recovery entry. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/panels/QDPanel.h"
#include "sdk/panels/QDRadioButton.h"

class ScrollView;

namespace sdk {

class QDSelectTypeForFindPasswordUIView : public QDPanel, public QDRadioButtonDelegate {
public:
    static std::shared_ptr<QDSelectTypeForFindPasswordUIView> create(const std::shared_ptr<PanelContext>& context);
    ~QDSelectTypeForFindPasswordUIView() override;

    // "account", and "phone" and "email" when the account has them: adds a way for each.
    void handOver(const HandOver& handOver) override;
    // A way was tapped: asks the server to send the code or the mail.
    void radioButtonSelectedAtIndex(uint64_t index, const std::string& groupId) override;
    void backToPreviousView();

    const std::string& inputAccount() const { return inputAccount_; }
    const std::optional<std::string>& phone() const { return phone_; }
    const std::optional<std::string>& email() const { return email_; }
    // The ways shown, in order, and their labels.
    const std::vector<std::shared_ptr<QDRadioButton>>& ways() const { return ways_; }
    const std::vector<std::shared_ptr<Label>>& wayLabels() const { return labels_; }

private:
    explicit QDSelectTypeForFindPasswordUIView(const std::shared_ptr<PanelContext>& context);
    void build();
    void addWay(uint64_t index, float y, const std::string& text, std::vector<TextColorRange> colours);
    void onReply(const HttpResult& result);

    std::string inputAccount_;
    std::optional<std::string> phone_;
    std::optional<std::string> email_;
    std::shared_ptr<ScrollView> scroll_;
    std::vector<std::shared_ptr<QDRadioButton>> ways_;
    std::vector<std::shared_ptr<Label>> labels_;
};

}  // namespace sdk
