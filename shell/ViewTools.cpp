/*
 * Builds the shell's alerts: the public calls choose the title, the buttons and the action, and
 * all of them go through show, which fills one Alert and passes it on. show localises the buttons
 * but not the title, so the fixed title is localised before it gets there.
 */
#include "shell/ViewTools.h"

#include "platform/Alert.h"
#include "platform/Bundle.h"

namespace {

constexpr const char* kNoticeTitle = "温馨提示";
constexpr const char* kOk = "确定";
constexpr const char* kCancel = "取消";

std::string localized(const std::string& text) {
    return Bundle::main().localizedString(text);
}

void show(const std::string& title, const std::string& message, const std::string& cancel,
          const std::string& other, ViewTools::Action action) {
    Alert alert;
    alert.title = title;
    alert.message = message;
    alert.cancelButton = localized(cancel);
    // An empty other text means an alert with the cancel button alone.
    if (!other.empty()) alert.otherButtons.push_back(localized(other));
    alert.onPress = std::move(action);
    showAlert(std::move(alert));
}

}  // namespace

void ViewTools::showSimpleAlert(const std::string& title, const std::string& message) {
    show(title, message, kOk, "", nullptr);
}

void ViewTools::showSimpleAlert(const std::string& message) {
    show(localized(kNoticeTitle), message, kOk, "", nullptr);
}

void ViewTools::showSimpleAlert(const std::string& message, Action action) {
    show(localized(kNoticeTitle), message, kOk, "", std::move(action));
}

void ViewTools::showDoneOrCancelAlert(const std::string& message, Action action) {
    show(localized(kNoticeTitle), message, kCancel, kOk, std::move(action));
}

void ViewTools::showChoseAlert(const std::string& message, const std::string& positive, const std::string& negative,
                               Action action) {
    // show takes the cancel button first, so negative goes before positive; swapping them would
    // swap the indexes that the action receives.
    show(localized(kNoticeTitle), message, negative, positive, std::move(action));
}
