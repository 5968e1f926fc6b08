// Sections: launch; scene switching; lifecycle events.
#include "shell/IGameAppDelegate.h"

#include "game/TaskQueue.h"
#include "platform/Bundle.h"
#include "platform/DeviceProfile.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "sdk/core/qdsdk.h"
#include "shell/Config.h"
#include "shell/Constants.h"
#include "shell/CorvadLogoViewController.h"
#include "shell/GameViewController.h"
#include "shell/LUAInterface.h"
#include "shell/ShellSettings.h"
#include "shell/UpdaterViewController.h"

namespace {

const char* kUserCenterUrlKey = "qdsdk_usercenter_url";

// The user-centre URL of a local notification; "" when it has none.
std::string userCenterUrl(const PropertyValue::Dictionary& notification) {
    const auto info = notification.find(kLocalNotificationUserInfoKey);
    if (info == notification.end()) return "";
    // A missing key and a value that is not text both end as "", so callers need only one
    // emptiness test.
    const PropertyValue* url = info->second.find(kUserCenterUrlKey);
    return url && url->asString() ? *url->asString() : "";
}

}  // namespace

// ---- launch

IGameAppDelegate::IGameAppDelegate(Window& window, Setup setup) : window_(window), setup_(std::move(setup)) {
    // Fills the gaps of the setup once, so wantToSwitch can call makeUpdateScene and gotoGLView
    // can pass on the starter without testing for null.
    if (!setup_.makeUpdateScene) {
        setup_.makeUpdateScene = [](ZRSceneSwitingProtocal* delegate) {
            return std::make_shared<UpdaterViewController>(delegate);
        };
    }
    if (!setup_.gameStarter) setup_.gameStarter = mainGameStarter();
}

IGameAppDelegate::~IGameAppDelegate() = default;

// The crash reporter is installed before the first scene is built, so it is already in place while
// the scenes start. The logo scene gets this delegate and reports back through wantToSwitch.
void IGameAppDelegate::applicationDidFinishLaunching(const PropertyValue::Dictionary& launchOptions) {
    Config::getConfigInstance().resolveServerHost();
    installCrashReporter();

    // Reads the whole profile, changes one field and writes it back, which keeps the other fields
    // as they were.
    DeviceProfile profile = deviceProfile();
    profile.statusBarOrientation = 3;  // landscape right; the status bar stays hidden, the screen awake
    setDeviceProfile(profile);

    window_.setRootViewController(std::make_shared<CorvadLogoViewController>(this));
    window_.makeKeyAndVisible();

    if (const auto it = launchOptions.find(kLaunchOptionsLocalNotificationKey); it != launchOptions.end()) {
        if (const PropertyValue::Dictionary* notification = it->second.asDictionary()) {
            const std::string url = userCenterUrl(*notification);
            if (!url.empty()) Application::shared().openExternalURL(url);
        }
    }

    // Role reports of earlier runs are forgotten.
    UserDefaults::standard().setStringArray("LOGINED_TABLE", {""});
    // sendRoleReport looks up its user and server key in this table, so the first update of each
    // pair goes out again in this run.
    UserDefaults::standard().synchronize();
}

// Directory and URL each fall back on their own when the setup leaves them empty. The directory is
// settled first because the URL may stay empty even after its fallback, and reports are then still
// collected.
void IGameAppDelegate::installCrashReporter() {
    std::string directory = setup_.crashReportDirectory;
    if (directory.empty()) directory = appDirectories().caches + "/crashes";
    std::string url = setup_.crashReportUrl;
    if (url.empty()) url = shippedShellSettings().crashReportUrl;
    crashReporter_ = std::make_unique<CrashReporter>(directory, url);
    const std::string description = "process: " + Bundle::main().name() + " " + Bundle::main().shortVersion();
    // After a failed install nothing is sent, not even reports of earlier runs; crashReporter_
    // still holds the object.
    if (!crashReporter_->install(description)) return;
    if (url.empty()) {
        systemLog("crash reporter: no report URL is set; reports stay in %s", directory.c_str());
        return;
    }
    crashReporter_->sendAllReports(RunLoop::main(),
                                   [](const std::vector<std::string>& sent, const std::string& error) {
                                       // Joins the names for one log line: "a" and "b" are logged
                                       // as "(a, b)", an empty list as "()".
                                       std::string names;
                                       for (const std::string& s : sent)
                                           names += (names.empty() ? "" : ", ") + s;
                                       systemLog("filteredReports: (%s)", names.c_str());
                                       systemLog("error: %s", error.empty() ? "(null)" : error.c_str());
                                   });
}

// ---- scene switching

void IGameAppDelegate::wantToSwitch(ViewController& sender, int type) {
    if (type != 1) return;
    // The logo scene is recognised by its class, the update scene below by identity, since setup_
    // may supply an update scene of any class.
    if (dynamic_cast<CorvadLogoViewController*>(&sender)) {
        std::shared_ptr<ViewController> scene = setup_.makeUpdateScene(this);
        // Kept as a weak pointer so that the delegate does not prolong the scene's life; once the
        // scene is gone, lock() gives null and the test below fails.
        updateScene_ = scene;
        window_.setRootViewController(std::move(scene));
        return;
    }
    // The locked pointer lives until the end of this if statement, so the sender stays alive while
    // gotoGLView replaces it as the root.
    if (std::shared_ptr<ViewController> update = updateScene_.lock(); update && update.get() == &sender)
        gotoGLView();
}

void IGameAppDelegate::gotoGLView() {
    systemLog("gotoGLView");
    // Queued before the game view exists; the text waits for the game thread's next run of posted
    // tasks.
    postSDKInfoToScript(Constants::getSDKInfo("", "").c_str());
    window_.setRootViewController(
        std::make_shared<GameViewController>(setup_.gameStarter, &LUAInterface::callCommandWithTexts));
}

// ---- lifecycle events

GameViewController* IGameAppDelegate::gameViewController() const {
    // During the logo and update scenes the cast gives null, so the lifecycle events below skip
    // the game view until gotoGLView has run.
    return dynamic_cast<GameViewController*>(window_.rootViewController());
}

// Leaving for the background can bring this event and applicationDidEnterBackground in turn, and
// both call enterBackground, so the game view has to accept the call twice in a row. The two
// foreground events pair up in the same way with enterForeground.
void IGameAppDelegate::applicationWillResignActive() {
    if (GameViewController* game = gameViewController()) game->enterBackground();
}

void IGameAppDelegate::applicationDidEnterBackground() {
    systemLog("====applicationDidEnterBackground====");
    if (GameViewController* game = gameViewController()) game->enterBackground();
}

void IGameAppDelegate::applicationWillEnterForeground() {
    systemLog("====applicationWillEnterForeground====");
    if (GameViewController* game = gameViewController()) game->enterForeground();
    // The SDK is told in every scene, whether or not a game view is up.
    sdk::qdsdk::getInstance().weiXinPayWillEnterForeground();
}

void IGameAppDelegate::applicationDidBecomeActive() {
    if (GameViewController* game = gameViewController()) game->enterForeground();
}

void IGameAppDelegate::applicationDidReceiveMemoryWarning() {
    systemLog("----------->applicationDidReceiveMemoryWarning <--------------");
}

void IGameAppDelegate::applicationWillTerminate() {
    systemLog("----------->Ravlin terminated <--------------");
}

bool IGameAppDelegate::applicationOpenURL(const std::string& url, const std::string&) {
    sdk::qdsdk::getInstance().parseAlipayResult(url);
    return true;
}

void IGameAppDelegate::applicationDidReceiveLocalNotification(const PropertyValue::Dictionary& notification) {
    systemLog("Local notification:%s", userCenterUrl(notification).c_str());
    // An active application only logs the notification; the page opens just when the user is not
    // already in the game.
    if (Application::shared().isActive()) return;
    const std::string url = userCenterUrl(notification);
    if (!url.empty()) Application::shared().openExternalURL(url);
}
