#pragma once
// The picture code after wrong passwords: a code drawn on the device and a field to type it. A code
// typed right (in any case) sets the session's wrong-password count back to 0 and returns to the very
// login panel that opened this one, its typed texts in place; a wrong one draws a new code. There is
// no other way out. Nothing is sent to any server. Main thread only.

#include <memory>
#include <string>

#include "sdk/panels/QDPanel.h"

class Button;
class ScrollView;

namespace sdk {

class QDUITextField;
class QDValidateCodeUIView;

inline constexpr const char* kWrongCodeMessage = "验证码错误";

class QDInputValidateCodeAfterWrongPassword : public QDFieldPanel {
public:
    static std::shared_ptr<QDInputValidateCodeAfterWrongPassword> create(
        const std::shared_ptr<PanelContext>& context);
    ~QDInputValidateCodeAfterWrongPassword() override;

    // The sender is the login panel to return to.
    void handOver(const HandOver& handOver) override;
    void submitValidateCode();

    QDUITextField& txtValidateCode() { return *field_; }
    QDValidateCodeUIView& qdValidateCodeUIView() { return *code_; }
    Button& btnSubmitAccount() { return *submit_; }
    QDPanel* previousUIView() const { return previous_.get(); }

    bool shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement) override;

private:
    explicit QDInputValidateCodeAfterWrongPassword(const std::shared_ptr<PanelContext>& context);
    void build();

    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<QDUITextField> field_;
    std::shared_ptr<QDValidateCodeUIView> code_;
    std::shared_ptr<Button> submit_;
    std::shared_ptr<QDPanel> previous_;
};

}  // namespace sdk
