// Runs the login panels in an SDL2 window against the account server at --account-base, driven by
// SDL events as a person would: clicks on the fields, typed text, clicks on the buttons. Saves a
// screenshot of the login, picture-code, real-name and agreement panels in --out, and beside them
// rects.txt: one line per label to check, "picture x y width height pixelSize r g b text" in window
// pixels. The server is expected to answer the first login with a wrong password and the second
// with a demand for real-name verification. Exit status 0 when every step was reached.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "SdkFakes.h"
#include "SdkRig.h"
#include "platform/Button.h"
#include "platform/ProgressOverlay.h"
#include "platform/Display.h"
#include "platform/GlSurface.h"
#include "platform/RunLoop.h"
#include "platform/ScrollView.h"
#include "sdk/core/PlatformHttpTransport.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/PanelContainer.h"
#include "sdk/panels/PlatformSdkHost.h"
#include "sdk/panels/QDAccountLoginUIView.h"
#include "sdk/panels/QDInputValidateCodeAfterWrongPassword.h"
#include "sdk/panels/QDServiceRuleUIView.h"
#include "sdk/panels/QDUITextField.h"
#include "sdk/panels/QDValidateCodeUIView.h"
#include "sdk/panels/QDVerifyUIView.h"
#include "sdk/panels/SdkResources.h"

namespace {

struct Run {
    Display* display = nullptr;
    sdk::qdsdk* facade = nullptr;
    sdk::PlatformSdkHost* host = nullptr;
    std::string out;
    std::ofstream rects;
};

bool fail(const char* what) {
    std::fprintf(stderr, "sdk-panel-window: %s\n", what);
    return false;
}

// Turns of the loop with the display refreshing, until done or seconds have passed.
bool waitFor(const std::function<bool()>& done, double seconds = 10) {
    return RunLoop::main().runUntil(done, std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
}

void settle(Run& run, int frames = 3) {
    for (int i = 0; i < frames; ++i) run.display->refresh();
}

void pushClick(Run& run, View& view) {
    const Point centre = view.convertToWindow({view.frame().width / 2, view.frame().height / 2});
    const int x = static_cast<int>(centre.x * run.display->scale()), y = static_cast<int>(centre.y * run.display->scale());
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
    std::strncpy(e.text.text, text.c_str(), sizeof(e.text.text) - 1);
    SDL_PushEvent(&e);
    settle(run, 1);
}

void noteLabel(Run& run, const char* picture, const Label& label) {
    const Point at = label.convertToWindow({0, 0});
    const float s = run.display->scale();
    const Color c = label.textColor();
    run.rects << picture << ' ' << std::lround(at.x * s) << ' ' << std::lround(at.y * s) << ' '
              << std::lround(label.frame().width * s) << ' ' << std::lround(label.frame().height * s) << ' '
              << std::lround(label.effectiveFontSize() * s) << ' ' << std::lround(c.r * 255) << ' '
              << std::lround(c.g * 255) << ' ' << std::lround(c.b * 255) << ' ' << label.text() << '\n';
}

// The first label under view whose text is text.
const Label* findLabel(View& view, const std::string& text) {
    if (auto* label = dynamic_cast<Label*>(&view); label && label->text() == text) return label;
    for (const auto& child : view.subviews()) {
        if (const Label* found = findLabel(*child, text)) return found;
    }
    return nullptr;
}

bool shoot(Run& run, const char* picture, std::initializer_list<const char*> labels) {
    settle(run, 25);  // fades end
    sdk::QDPanel* panel = run.host->loginContainer()->currentPanel();
    for (const char* text : labels) {
        const Label* label = findLabel(*panel->view(), text);
        if (!label) return fail((std::string("no label ") + text).c_str());
        noteLabel(run, picture, *label);
    }
    const std::vector<uint8_t> pixels = run.display->screenshot();
    return writePngRgba(run.out + "/" + picture + ".png", run.display->surface().width(),
                        run.display->surface().height(), pixels);
}

// Waits until no overlay covers the panel (a hidden spinner fades out first).
bool uncovered(sdk::QDPanel& panel) {
    return waitFor([&] {
        for (const auto& v : panel.view()->subviews()) {
            if (dynamic_cast<ProgressOverlay*>(v.get())) return false;
        }
        return true;
    });
}

template <typename P>
P* shown(Run& run) {
    return dynamic_cast<P*>(run.host->loginContainer()->currentPanel());
}

bool drive(Run& run) {
    run.facade->initSDK();
    run.facade->login();
    if (!waitFor([&] { return run.facade->isInit(); })) return fail("the initialisation got no answer");
    // A new container, now that the server's switches are known.
    run.host->loginContainer()->dismiss();
    run.facade->login();
    auto* login = shown<sdk::QDAccountLoginUIView>(run);
    if (!login) return fail("no login panel");
    settle(run);
    pushClick(run, login->txtUserName());
    pushText(run, "walker1");
    pushClick(run, login->txtPassword());
    pushText(run, "secret12");
    if (login->txtUserName().text() != "walker1" || login->txtPassword().text() != "secret12") {
        return fail("typing did not reach the fields");
    }
    if (!shoot(run, "login", {"登 录", "忘记密码", "账号注册"})) return false;

    // Five wrong passwords went before: the next one brings the picture code.
    run.facade->loginInfo().errorCount = 5;
    pushClick(run, login->btnPhoneLogin());
    std::printf("login request sent\n");
    if (!waitFor([&] { return shown<sdk::QDInputValidateCodeAfterWrongPassword>(run) != nullptr; })) {
        return fail("no picture code after a wrong password");
    }
    auto* code = shown<sdk::QDInputValidateCodeAfterWrongPassword>(run);
    if (!shoot(run, "picture-code", {"账号登录", "提交"})) return false;
    if (!uncovered(*code)) return fail("the picture code stays covered");
    pushClick(run, code->txtValidateCode());
    pushText(run, code->qdValidateCodeUIView().code());
    pushClick(run, code->btnSubmitAccount());
    waitFor([&] { return shown<sdk::QDAccountLoginUIView>(run) == login; }, 2);
    if (shown<sdk::QDAccountLoginUIView>(run) != login) return fail("the picture code did not lead back");

    if (!uncovered(*login)) return fail("the login panel stays covered");
    pushClick(run, login->btnPhoneLogin());
    if (!waitFor([&] {
            auto* v = shown<sdk::QDVerifyUIView>(run);
            return v && !v->tableData().empty();
        })) {
        return fail("no real-name panel after the second login");
    }
    if (!shoot(run, "real-name", {"实名认证", "当前认证账号：walker1", "提 交"})) return false;

    // The agreement, as a registration panel opens it.
    sdk::PanelContainer& container = *run.host->loginContainer();
    std::shared_ptr<sdk::QDPanel> opener = container.currentPanel()->shared_from_this();
    std::shared_ptr<sdk::QDPanel> rule = container.context()->factory.make(sdk::PanelKind::kServiceRule, container.context());
    rule->handOver({opener, {}});
    container.replace(*opener, rule);
    auto* agreement = shown<sdk::QDServiceRuleUIView>(run);
    if (!agreement || agreement->textView().text().empty()) return fail("no agreement text");
    if (!shoot(run, "agreement", {"澄川网络游戏许可及服务协议"})) return false;
    std::printf("all panels shown\n");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Run run;
    std::string accountBase, resources;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--account-base") accountBase = argv[i + 1];
        if (flag == "--out") run.out = argv[i + 1];
        if (flag == "--resources") resources = argv[i + 1];
    }
    if (accountBase.empty() || run.out.empty() || resources.empty()) {
        std::fprintf(stderr, "usage: sdk-panel-window --account-base URL --resources DIR --out DIR\n");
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
    settings.passwordKeyText = "w1nd0wt3st0";
    auto facade = std::make_unique<sdk::qdsdk>(sdk::SdkServices{}, settings);
    sdk::SdkServices services;
    services.store = std::make_unique<support_sdk::MemoryDefaultsStore>();
    services.transport = std::make_unique<sdk::PlatformHttpTransport>(loop);
    services.device = std::make_unique<support_sdk::FakeSdkDevice>();
    auto host = std::make_unique<sdk::PlatformSdkHost>(*facade, std::make_shared<sdk::SdkResources>(resources));
    run.host = host.get();
    services.host = std::move(host);
    facade->installServices(std::move(services));
    facade->setAppId("10001");
    facade->setAppKey(support_sdk::kRigAppKey);
    facade->setExt("window-ext");
    facade->setIsRelease(true);
    run.facade = facade.get();

    display->start();
    const bool ok = drive(run);
    display->stop();
    if (run.host->loginContainer()) run.host->loginContainer()->dismiss();
    facade.reset();
    display.reset();
    return ok ? 0 : 1;
}
