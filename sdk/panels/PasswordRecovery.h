#pragma once
// What the password-recovery panels share: the radio group of their ways, the customer-service line,
// and the alert whose dismissal leaves recovery for a new login panel. Main thread only.

#include <memory>
#include <string>

#include "platform/View.h"

namespace sdk {

class QDPanel;

inline constexpr const char* kRecoveryGroup = "typeGroup";
inline constexpr const char* kPleaseWaitLabel = "请稍等";

// "客服求助电话:" and the customer-service number of the settings, centred, shrinking to fit.
std::shared_ptr<Label> makeHelpLine(Rect frame, const std::string& phone);
// A system alert with an empty title, message and "确定" on panel; pressing it puts a new login panel
// in panel's place (when panel is still the one shown).
void showAlertLeadingToLogin(QDPanel& panel, const std::string& message);

}  // namespace sdk
