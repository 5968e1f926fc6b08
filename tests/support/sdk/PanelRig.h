#pragma once
// Fixtures of the panel tests: a panel host that records what the panels ask of their container,
// and a rig of the facade's fakes, a manual main loop and a window that stands in for the login
// container, so that typing and editing go through the view layer as they do on screen.
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SdkRig.h"
#include "platform/RunLoop.h"
#include "platform/TextField.h"
#include "platform/View.h"
#include "sdk/panels/PanelHost.h"
#include "sdk/panels/QDPanel.h"

namespace sdk {
class PlatformSdkHost;
}

namespace support_sdk {

// Records as texts: "spinner <label>", "hide spinner", "toast <text>", "network alert",
// "alert <title>|<message>|<button>", "switch <from> -> <to>", "remove <panel>", "close login",
// "close pay", "union pay <transaction number>", "weixin pay <pay data>". A switch puts the next panel's view in the current one's place in the container
// view, and the host keeps the shown panel as the container would.
class RecordingPanelHost : public sdk::PanelHost {
public:
    explicit RecordingPanelHost(View& container) : container_(container) {}

    void showSpinner(sdk::QDPanel& panel, const std::string& label) override;
    void hideSpinner(sdk::QDPanel& panel) override;
    void showToast(sdk::QDPanel& panel, const std::string& text) override;
    void showNetworkAlert(sdk::QDPanel& panel) override;
    void showAlert(sdk::QDPanel& panel, const std::string& title, const std::string& message,
                   const std::string& button, std::function<void()> onDismiss) override;
    void replacePanel(sdk::QDPanel& current, std::shared_ptr<sdk::QDPanel> next) override;
    void removePanel(sdk::QDPanel& panel) override;
    void closeLoginContainer() override;
    void closePayContainer() override;
    void redirectToUnionPay(sdk::QDPanel& panel, const std::string& unionTN) override;
    void redirectToWeiXinPay(sdk::QDPanel& panel, const std::string& payData) override;

    // Puts panel in the container as the panel shown.
    void show(std::shared_ptr<sdk::QDPanel> panel);
    // Presses the button of the last alert.
    void dismissAlert();
    // Whether the last alert does something when dismissed.
    bool alertActs() const { return static_cast<bool>(lastDismiss_); }
    // The events since the last take, and forgets them.
    std::vector<std::string> take();

    std::vector<std::string> events;
    std::shared_ptr<sdk::QDPanel> current;
    // The panel each toast was put on.
    std::vector<sdk::QDPanel*> toastPanels;

private:
    View& container_;
    std::function<void()> lastDismiss_;
};

struct PanelRigOptions {
    bool tablet = false;
    // The facade's settings (the rig's defaults when absent) and transport (a scripted one when
    // absent), made on the rig's main loop.
    std::optional<sdk::SdkSettings> settings;
    std::function<std::unique_ptr<sdk::HttpTransport>(RunLoop&)> transport;
    std::string machine;                 // hardware model text
    std::optional<std::string> showSMZ;  // the initialisation's switch in the session
    std::string resourceRoot;            // "" for the source tree's sdk/res
};

struct PanelRig {
    explicit PanelRig(PanelRigOptions options = {});
    ~PanelRig();

    // A new panel of kind shown in the container.
    std::shared_ptr<sdk::QDPanel> open(sdk::PanelKind kind);
    template <typename P>
    P& shown() {
        return dynamic_cast<P&>(*host->current);
    }
    // Makes field the first responder and sends text as the keyboard would.
    void type(TextField& field, const std::string& text);
    // Sends backspace n times to the field being edited.
    void backspace(int n = 1);
    // A finger pressed and lifted at the middle of view, as a person taps it.
    void tap(View& view);

    ManualLoopClock clock;
    RunLoop loop{clock};
    ScopedMainRunLoop scope{loop};
    SdkRig sdk;
    std::shared_ptr<Window> window;
    std::shared_ptr<RecordingPanelHost> host;
    std::shared_ptr<sdk::PanelContext> context;
};

// One row of a typing table: what is done to the account or the password field, and the text the
// field must hold after it.
struct FieldStep {
    using Act = std::function<void(PanelRig&, TextField&)>;
    const char* what;
    bool password;
    Act act;
    std::string text;
};
FieldStep::Act typing(std::string text);
// Puts text on the pasteboard and pastes it into the field.
FieldStep::Act pasting(std::string text);
// Runs the steps in order against the two fields, checking each field's text after its step.
void runFieldSteps(PanelRig& rig, const std::vector<FieldStep>& steps, TextField& account, TextField& password);

// The source tree's folder of the SDK's pictures and texts.
std::string sdkResourceRoot();

// Services for a facade over the view layer: its PlatformSdkHost on the source tree's pictures, a
// scripted transport, the fake device and store; the payment clients stay unset.
struct ViewHostServices {
    sdk::SdkServices services;
    ScriptedTransport* transport = nullptr;
    sdk::PlatformSdkHost* host = nullptr;
};
ViewHostServices viewHostServices(sdk::qdsdk& facade, std::unique_ptr<sdk::DefaultsStore> store);

}  // namespace support_sdk
