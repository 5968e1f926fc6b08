/*
 * Lets a test open a panel in a window over a facade of fakes, type, paste and tap in it, and
 * compare as texts what the panel asked of its container. PanelRig's constructor derives the
 * metrics from a device profile, sizes the window by them, and gives facade, host and metrics to
 * the panels through one shared context. open() makes a panel from that context and hands it to
 * the host, whose current pointer then names the shown panel until a switch moves it on.
 */
#include "PanelRig.h"

#include <gtest/gtest.h>

#include "platform/DeviceProfile.h"
#include "platform/Pasteboard.h"
#include "platform/ViewTransition.h"
#include "sdk/panels/PlatformSdkHost.h"
#include "sdk/panels/QDMultiVersionTool.h"
#include "sdk/panels/SdkResources.h"

namespace support_sdk {

void RecordingPanelHost::showSpinner(sdk::QDPanel&, const std::string& label) {
    events.push_back("spinner " + label);
}

void RecordingPanelHost::hideSpinner(sdk::QDPanel&) {
    events.push_back("hide spinner");
}

void RecordingPanelHost::showToast(sdk::QDPanel& panel, const std::string& text) {
    events.push_back("toast " + text);
    // The pointer doesn't keep the panel alive, and take() leaves this list as it is, so it grows
    // over the whole test.
    toastPanels.push_back(&panel);
}

void RecordingPanelHost::showNetworkAlert(sdk::QDPanel&) {
    events.push_back("network alert");
    // This alert carries no action, so the one left by an earlier alert is dropped and alertActs()
    // turns false.
    lastDismiss_ = nullptr;
}

void RecordingPanelHost::showAlert(sdk::QDPanel&, const std::string& title, const std::string& message,
                                   const std::string& button, std::function<void()> onDismiss) {
    events.push_back("alert " + title + "|" + message + "|" + button);
    lastDismiss_ = std::move(onDismiss);
}

void RecordingPanelHost::replacePanel(sdk::QDPanel& from, std::shared_ptr<sdk::QDPanel> next) {
    // Recorded before the check below, so a request from a panel that isn't shown still leaves its
    // text, though nothing is switched.
    events.push_back(std::string("switch ") + sdk::panelKindName(from.kind()) + " -> " +
                     sdk::panelKindName(next->kind()));
    if (current.get() != &from) return;  // as the container: only the panel shown is replaced
    // Holds the outgoing panel until the end of the call: current may be its last owner, and the
    // transition still needs its view.
    std::shared_ptr<sdk::QDPanel> old = std::move(current);
    current = std::move(next);
    transitionFromView(old->view(), current->view(), 0);
}

void RecordingPanelHost::removePanel(sdk::QDPanel& panel) {
    events.push_back(std::string("remove ") + sdk::panelKindName(panel.kind()));
    // Only the view goes; current still holds the panel.
    panel.view()->removeFromSuperview();
}

void RecordingPanelHost::closeLoginContainer() {
    events.push_back("close login");
}

void RecordingPanelHost::closePayContainer() {
    events.push_back("close pay");
}

void RecordingPanelHost::redirectToUnionPay(sdk::QDPanel&, const std::string& unionTN) {
    events.push_back("union pay " + unionTN);
}

void RecordingPanelHost::redirectToWeiXinPay(sdk::QDPanel&, const std::string& payData) {
    events.push_back("weixin pay " + payData);
}

void RecordingPanelHost::show(std::shared_ptr<sdk::QDPanel> panel) {
    if (current) current->view()->removeFromSuperview();
    current = std::move(panel);
    container_.addSubview(current->view());
}

void RecordingPanelHost::dismissAlert() {
    // The action is moved out before it runs, so one that raises another alert can store a new
    // action without destroying itself midway.
    if (auto dismiss = std::move(lastDismiss_)) dismiss();
}

std::vector<std::string> RecordingPanelHost::take() {
    std::vector<std::string> out;
    out.swap(events);
    return out;
}

std::string sdkResourceRoot() {
    return SDK_RESOURCES_DIR;
}

ViewHostServices viewHostServices(sdk::qdsdk& facade, std::unique_ptr<sdk::DefaultsStore> store) {
    ViewHostServices out;
    out.services.store = std::move(store);
    auto scripted = std::make_unique<ScriptedTransport>();
    // The plain pointer is taken before ownership moves into the services, and is valid for as
    // long as their owner keeps the object.
    out.transport = scripted.get();
    out.services.transport = std::move(scripted);
    out.services.device = std::make_unique<FakeSdkDevice>();
    auto host = std::make_unique<sdk::PlatformSdkHost>(facade, std::make_shared<sdk::SdkResources>(sdkResourceRoot()));
    out.host = host.get();
    out.services.host = std::move(host);
    return out;
}

// A transport factory gets the rig's own loop, which is declared before sdk and so already exists
// here. Without a factory the null pointer makes SdkRig build a scripted transport.
PanelRig::PanelRig(PanelRigOptions options)
    : sdk(options.settings ? *options.settings : SdkRig::defaultSettings(),
          options.transport ? options.transport(loop) : nullptr) {
    DeviceProfile profile;
    profile.idiom = options.tablet ? DeviceIdiom::kPad : DeviceIdiom::kPhone;
    if (options.tablet) {
        profile.screenWidth = 1024;
        profile.screenHeight = 768;
    }
    profile.machine = options.machine;
    const sdk::PanelMetrics metrics = sdk::PanelMetrics::forProfile(profile);
    window = std::make_shared<Window>(Rect{0, 0, metrics.screenWidth, metrics.screenHeight});
    window->makeKeyAndVisible();
    host = std::make_shared<RecordingPanelHost>(*window);
    sdk.sdk->loginInfo().showSMZ = options.showSMZ;
    auto resources = std::make_shared<sdk::SdkResources>(options.resourceRoot.empty() ? sdkResourceRoot()
                                                                                      : options.resourceRoot);
    context = std::make_shared<sdk::PanelContext>(
        sdk::PanelContext{*sdk.sdk, host, sdk::PanelFactory::standard(), std::move(resources), metrics});
}

PanelRig::~PanelRig() {
    // Runs while the window and facade still exist, as members are destroyed after this body. The
    // context holds the host and the host holds the panel, so current is cleared by hand in case
    // the panel holds the context in turn.
    if (host->current) host->current->view()->removeFromSuperview();
    host->current.reset();
}

std::shared_ptr<sdk::QDPanel> PanelRig::open(sdk::PanelKind kind) {
    std::shared_ptr<sdk::QDPanel> panel = context->factory.make(kind, context);
    host->show(panel);
    return panel;
}

void PanelRig::type(TextField& field, const std::string& text) {
    // A field already being edited isn't focused again, so a second call carries on the same edit.
    if (!field.isFirstResponder()) field.becomeFirstResponder();
    window->sendText(text);
}

void PanelRig::backspace(int n) {
    // The keys go to the window, not to a named field, so one must have been focused first, as
    // type() does. Zero or a negative n sends nothing.
    for (int i = 0; i < n; ++i) window->sendBackspace();
}

FieldStep::Act typing(std::string text) {
    // The text is captured by value, because the step runs later, from a table, when the argument
    // is gone.
    return [text](PanelRig& rig, TextField& field) { rig.type(field, text); };
}

FieldStep::Act pasting(std::string text) {
    return [text](PanelRig&, TextField& field) {
        // The text stays on the general pasteboard after the step. Unlike typing, this step
        // doesn't focus the field itself.
        generalPasteboard().setString(text);
        field.paste();
    };
}

void runFieldSteps(PanelRig& rig, const std::vector<FieldStep>& steps, TextField& account, TextField& password) {
    // The fields aren't cleared between steps, so each expected text includes what earlier steps
    // left: typing "ab" and then "c" in a field that accepts both expects "ab", then "abc". A
    // mismatch doesn't stop the run, so one wrong step can make later ones fail too.
    for (const FieldStep& s : steps) {
        TextField& field = s.password ? password : account;
        s.act(rig, field);
        EXPECT_EQ(field.text(), s.text) << s.what;
    }
}

void PanelRig::tap(View& view) {
    // The middle is in the view's own coordinates, so a view of 80 by 30 gives (40, 15) wherever
    // it lies, and is then converted for the window. The window is told only the point, not the
    // view.
    const Point at = view.convertToWindow({view.frame().width / 2, view.frame().height / 2});
    window->sendTouches(Window::TouchPhase::kBegan, {{1, at}});
    window->sendTouches(Window::TouchPhase::kEnded, {{1, at}});
}

}  // namespace support_sdk
