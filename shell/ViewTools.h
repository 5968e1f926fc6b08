// The shell's system alerts. The fixed title and every button text pass through the bundle's
// localisation; the message is shown as it is. An action gets the index of the pressed button: the
// cancel button is 0, the other button 1. Main thread only.
#pragma once

#include <functional>
#include <string>

class ViewTools {
public:
    ViewTools() = delete;
    using Action = std::function<void(int buttonIndex)>;

    // One button "确定".
    static void showSimpleAlert(const std::string& title, const std::string& message);
    // The same, titled "温馨提示".
    static void showSimpleAlert(const std::string& message);
    static void showSimpleAlert(const std::string& message, Action action);
    // "取消" (0) and "确定" (1).
    static void showDoneOrCancelAlert(const std::string& message, Action action);
    // negative (0) and positive (1).
    static void showChoseAlert(const std::string& message, const std::string& positive, const std::string& negative,
                               Action action);
};
