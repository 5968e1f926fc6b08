#pragma once
// What the SDK needs of the application around it: the progress overlay of the initialisation,
// alerts, the two modal containers and the notifications to the host. The shell installs the real
// one; tests record. Main thread only.

#include <string>

namespace sdk {

struct QDResult;

class SdkHost {
public:
    virtual ~SdkHost() = default;
    // A spinner with a label over the key window's root view, until hideInitOverlay.
    virtual void showInitOverlay(const std::string& label) = 0;
    virtual void hideInitOverlay() = 0;
    // A system alert with one button that only closes it.
    virtual void showAlert(const std::string& title, const std::string& message, const std::string& button) = 0;
    // Presents the login container (clear background, over the root view controller, animated).
    virtual void presentLoginContainer() = 0;
    // Presents the payment container the same way.
    virtual void presentPayContainer() = 0;
    // Posts a notification with the result as its object and no user info.
    virtual void postNotification(const std::string& name, const QDResult& result) = 0;
};

// A host that shows and posts nothing: the facade's host until the shell installs one.
class SilentSdkHost : public SdkHost {
public:
    void showInitOverlay(const std::string&) override {}
    void hideInitOverlay() override {}
    void showAlert(const std::string&, const std::string&, const std::string&) override {}
    void presentLoginContainer() override {}
    void presentPayContainer() override {}
    void postNotification(const std::string&, const QDResult&) override {}
};

}  // namespace sdk
