#include "sdk/panels/QDAccountLoginUIView.h"
#include "sdk/panels/QDInputValidateCodeAfterWrongPassword.h"
#include "sdk/panels/QDServiceRuleUIView.h"
#include "sdk/panels/QDVerifyUIView.h"

namespace sdk {

PanelFactory PanelFactory::standard() {
    PanelFactory f;
    f.add(PanelKind::kLogin, [](const auto& c) { return QDAccountLoginUIView::create(c); });
    f.add(PanelKind::kPictureCode,
          [](const auto& c) { return QDInputValidateCodeAfterWrongPassword::create(c); });
    f.add(PanelKind::kVerify, [](const auto& c) { return QDVerifyUIView::create(c); });
    f.add(PanelKind::kServiceRule, [](const auto& c) { return QDServiceRuleUIView::create(c); });
    return f;
}

}  // namespace sdk
