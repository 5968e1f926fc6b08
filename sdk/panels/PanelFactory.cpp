/*
 * Fills the table that ties each listed panel kind to the function creating its panel. A container
 * keeps such a factory in its context and asks it for the opening panel by kind, passing that same
 * context on to the creator. Nothing is built while the table is filled; the creators run when a
 * panel is asked for.
 */
#include "sdk/panels/QDAccountLoginUIView.h"
#include "sdk/panels/QDAccountRegisterUIView.h"
#include "sdk/panels/QDFindPasswordUIView.h"
#include "sdk/panels/QDGuestRegisterUIView.h"
#include "sdk/panels/QDInputValidateCodeAfterWrongPassword.h"
#include "sdk/panels/QDInputValidateCodeToFindPasswordUIView.h"
#include "sdk/panels/QDPhoneRegisterUIView.h"
#include "sdk/panels/QDSelectTypeForFindPasswordUIView.h"
#include "sdk/panels/QDSelectPayTypeUIView.h"
#include "sdk/panels/QDServiceRuleUIView.h"
#include "sdk/panels/QDShenzhoufuPayUIView.h"
#include "sdk/panels/QDVerifyUIView.h"

namespace sdk {

// PanelContainer::create uses this table unless given another. A new panel kind needs its own
// entry here, since a container whose first panel comes back null is not shown.
PanelFactory PanelFactory::standard() {
    PanelFactory f;
    f.add(PanelKind::kLogin, [](const auto& c) { return QDAccountLoginUIView::create(c); });
    f.add(PanelKind::kPictureCode,
          [](const auto& c) { return QDInputValidateCodeAfterWrongPassword::create(c); });
    f.add(PanelKind::kVerify, [](const auto& c) { return QDVerifyUIView::create(c); });
    f.add(PanelKind::kServiceRule, [](const auto& c) { return QDServiceRuleUIView::create(c); });
    f.add(PanelKind::kAccountRegister, [](const auto& c) { return QDAccountRegisterUIView::create(c); });
    f.add(PanelKind::kPhoneRegister, [](const auto& c) { return QDPhoneRegisterUIView::create(c); });
    f.add(PanelKind::kGuestRegister, [](const auto& c) { return QDGuestRegisterUIView::create(c); });
    // No include above bears this class's name, so its declaration arrives through one of the
    // others; check this before removing a header that looks unneeded.
    f.add(PanelKind::kGuestBind, [](const auto& c) { return QDGuestBindUIView::create(c); });
    f.add(PanelKind::kFindPassword, [](const auto& c) { return QDFindPasswordUIView::create(c); });
    f.add(PanelKind::kSelectTypeForFindPassword,
          [](const auto& c) { return QDSelectTypeForFindPasswordUIView::create(c); });
    f.add(PanelKind::kInputValidateCodeToFindPassword,
          [](const auto& c) { return QDInputValidateCodeToFindPasswordUIView::create(c); });
    f.add(PanelKind::kFindPasswordByPhone, [](const auto& c) { return QDFindPasswordByPhoneUIView::create(c); });
    f.add(PanelKind::kSelectPayType, [](const auto& c) { return QDSelectPayTypeUIView::create(c); });
    f.add(PanelKind::kShenzhoufuPay, [](const auto& c) { return QDShenzhoufuPayUIView::create(c); });
    return f;
}

}  // namespace sdk
