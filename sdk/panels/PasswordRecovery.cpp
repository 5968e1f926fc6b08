/*
 * Builds the customer-service line and an alert whose button swaps the current panel for a login
 * panel from the panel factory.
 */
#include "sdk/panels/PasswordRecovery.h"

#include "sdk/panels/QDPanel.h"

namespace sdk {

std::shared_ptr<Label> makeHelpLine(Rect frame, const std::string& phone) {
    auto line = std::make_shared<Label>(frame);
    line->setText("客服求助电话:" + phone);
    line->setAlignment(TextAlignment::kCenter);
    line->setAdjustsFontSizeToFitWidth(true);
    return line;
}

void showAlertLeadingToLogin(QDPanel& panel, const std::string& message) {
    // The alert may outlast the panel, so it holds a weak pointer and does nothing once the panel
    // is gone.
    std::weak_ptr<QDPanel> weak = panel.weak_from_this();
    panel.host().showAlert(panel, "", message, "确定", [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto login = self->context().factory.make(PanelKind::kLogin, self->contextPointer()))
            self->host().replacePanel(*self, std::move(login));
    });
}

}  // namespace sdk
