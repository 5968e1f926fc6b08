// The windowed panel flows' harness: flags, the window, the SDK over a real HTTP client, and the
// helpers that push SDL events and take screenshots. Usage:
//   sdk-panel-window --account-base URL --resources DIR --out DIR [--flow login|registration]
// Exit status 0 when every step of the flow was reached.
#include "WindowDriver.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "SdkFakes.h"
#include "SdkRig.h"
#include "platform/Display.h"
#include "platform/GlSurface.h"
#include "platform/ProgressOverlay.h"
#include "platform/RunLoop.h"
#include "sdk/core/PlatformHttpTransport.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/QDPanel.h"
#include "sdk/panels/QDPayViewController.h"
#include "sdk/panels/SdkResources.h"

namespace window_flow {

// The constant false lets a caller report and leave in one statement, as in "return fail(...)".
bool fail(const std::string& what) {
    std::fprintf(stderr, "sdk-panel-window: %s\n", what.c_str());
    return false;
}

bool waitFor(const std::function<bool()>& done, double seconds) {
    // Seconds become whole milliseconds, any remainder being cut: 0.5 gives 500. The answer of
    // runUntil is passed on, so callers can tell a met condition from a timeout.
    return RunLoop::main().runUntil(done, std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
}

void settle(Run& run, int frames) {
    for (int i = 0; i < frames; ++i) run.display->refresh();
}

void pushClick(Run& run, View& view) {
    // The middle is taken in the view's own coordinates, moved to the window and multiplied by the
    // scale. A 100 by 40 view at (10, 20) has its middle at (60, 40), which at scale 2 gives the
    // event position (120, 80).
    const Point centre = view.convertToWindow({view.frame().width / 2, view.frame().height / 2});
    const int x = static_cast<int>(centre.x * run.display->scale()), y = static_cast<int>(centre.y * run.display->scale());
    // Press and release are both queued at the same point before the display is refreshed, so the
    // view cannot move between them.
    for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    settle(run, 1);
}

void pushText(Run& run, const std::string& text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // At most one byte less than the array is copied and the event starts zeroed, so the text
    // stays terminated. SDL2's array has 32 bytes, so anything past 31 bytes is dropped; a longer
    // text needs several calls.
    std::strncpy(e.text.text, text.c_str(), sizeof(e.text.text) - 1);
    SDL_PushEvent(&e);
    // Callers compare the field's text right after this returns, so the refresh belongs to the
    // typing.
    settle(run, 1);
}

namespace {

// Positions and sizes are scaled to window pixels and rounded, and colour parts go from 0..1 to
// 0..255, so 0.5 is written as 128. The text comes last on the line because it may contain spaces.
void noteLabel(Run& run, const char* picture, const Label& label) {
    const Point at = label.convertToWindow({0, 0});
    const float s = run.display->scale();
    const Color c = label.textColor();
    run.rects << picture << ' ' << std::lround(at.x * s) << ' ' << std::lround(at.y * s) << ' '
              << std::lround(label.frame().width * s) << ' ' << std::lround(label.frame().height * s) << ' '
              << std::lround(label.effectiveFontSize() * s) << ' ' << std::lround(c.r * 255) << ' '
              << std::lround(c.g * 255) << ' ' << std::lround(c.b * 255) << ' ' << label.text() << '\n';
}

}  // namespace

Label* findLabel(View& view, const std::string& text) {
    // The view itself is tested before its children, and each child's whole subtree before the
    // next child, so with equal texts the earliest in that order is found. The text must match in
    // full.
    if (auto* label = dynamic_cast<Label*>(&view); label && label->text() == text) return label;
    for (const auto& child : view.subviews()) {
        if (Label* found = findLabel(*child, text)) return found;
    }
    return nullptr;
}

sdk::QDPanel* shownPanel(Run& run) {
    // The payment container is consulted only when there is no login container; a login container
    // without a panel gives null.
    sdk::PanelContainer* container = run.host->loginContainer();
    if (!container) container = run.host->payContainer();
    return container ? container->currentPanel() : nullptr;
}

bool shoot(Run& run, const char* picture, std::initializer_list<const char*> labels) {
    settle(run, 25);  // fades end
    sdk::QDPanel* panel = shownPanel(run);
    if (!panel) return fail(std::string("no panel for ") + picture);
    // The first missing text ends the function without a picture, though lines already noted for
    // earlier labels stay in rects.txt.
    for (const char* text : labels) {
        const Label* label = findLabel(*panel->view(), text);
        if (!label) return fail(std::string("no label ") + text);
        noteLabel(run, picture, *label);
    }
    // Nothing refreshes the display between noting the labels and taking the picture, so the
    // rectangles describe this very frame.
    const std::vector<uint8_t> pixels = run.display->screenshot();
    return writePngRgba(run.out + "/" + picture + ".png", run.display->surface().width(),
                        run.display->surface().height(), pixels);
}

bool uncovered(sdk::QDPanel& panel) {
    return waitFor([&] {
        // The children are examined afresh on every turn of the wait. Only direct children of the
        // panel's view count; an overlay nested deeper is not noticed.
        for (const auto& v : panel.view()->subviews()) {
            if (dynamic_cast<ProgressOverlay*>(v.get())) return false;
        }
        return true;
    });
}

bool startLogin(Run& run) {
    // This first login puts up a container before the server has answered. It is dismissed further
    // down and replaced by one made after the answer.
    run.facade->initSDK();
    run.facade->login();
    if (!waitFor([&] { return run.facade->isInit(); })) return fail("the initialisation got no answer");
    // A new container, now that the server's switches are known.
    run.host->loginContainer()->dismiss();
    run.facade->login();
    settle(run);
    // fail runs only when no panel is shown, and its false then becomes the result.
    return shownPanel(run) != nullptr || fail("no login container");
}

}  // namespace window_flow

// Exit statuses: 0 when the flow passed, 1 when a step failed, 2 for unusable arguments and 3 when
// no window could be opened.
int main(int argc, char** argv) {
    window_flow::Run run;
    std::string accountBase, payBase, resources, flow = "login";
    // Arguments are read in pairs. A last flag without a value is ignored, an unknown flag is
    // skipped with its value, and a repeated flag keeps the last value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--account-base") accountBase = argv[i + 1];
        if (flag == "--pay-base") payBase = argv[i + 1];
        if (flag == "--out") run.out = argv[i + 1];
        if (flag == "--resources") resources = argv[i + 1];
        if (flag == "--flow") flow = argv[i + 1];
    }
    if (accountBase.empty() || run.out.empty() || resources.empty() ||
        (flow != "login" && flow != "registration" && flow != "pay")) {
        std::fprintf(stderr, "usage: sdk-panel-window --account-base URL [--pay-base URL] --resources DIR --out DIR "
                             "[--flow login|registration|pay]\n");
        return 2;
    }
    RunLoop& loop = RunLoop::main();
    std::string error;
    std::unique_ptr<Display> display = Display::open({true, "sdk panels"}, &error);
    if (!display) {
        std::fprintf(stderr, "sdk-panel-window: no window: %s\n", error.c_str());
        return 3;
    }
    run.display = display.get();
    run.rects.open(run.out + "/rects.txt");

    sdk::SdkSettings settings;
    settings.releaseAccountBase = accountBase;
    settings.fallbackBase = accountBase;
    settings.releasePayBase = payBase;
    settings.passwordKeyText = "w1nd0wt3st0";
    settings.customerServicePhone = "400-000-0000";
    // The facade is first built with empty services because the host needs a reference to it. The
    // real services, host included, are installed afterwards.
    auto facade = std::make_unique<sdk::qdsdk>(sdk::SdkServices{}, settings);
    sdk::SdkServices services;
    services.store = std::make_unique<support_sdk::MemoryDefaultsStore>();
    services.transport = std::make_unique<sdk::PlatformHttpTransport>(loop);
    services.device = std::make_unique<support_sdk::FakeSdkDevice>();
    auto host = std::make_unique<sdk::PlatformSdkHost>(*facade, std::make_shared<sdk::SdkResources>(resources));
    // The plain pointer is taken before ownership moves into the services and on to the facade, so
    // run.host must not be used once the facade is gone.
    run.host = host.get();
    services.host = std::move(host);
    facade->installServices(std::move(services));
    facade->setAppId("10001");
    facade->setAppKey(support_sdk::kRigAppKey);
    facade->setExt("window-ext");
    facade->setIsRelease(true);
    run.facade = facade.get();

    display->start();
    // The argument check admitted three names only, so the last branch is the payment flow.
    const bool ok = flow == "login"          ? window_flow::driveLogin(run)
                    : flow == "registration" ? window_flow::driveRegistration(run)
                                             : window_flow::drivePay(run);
    display->stop();
    // Containers are dismissed while the host still exists; the facade goes next and the display
    // last.
    if (run.host->loginContainer()) run.host->loginContainer()->dismiss();
    if (run.host->payContainer()) run.host->payContainer()->dismiss();
    facade.reset();
    display.reset();
    return ok ? 0 : 1;
}
