// The application delegate: the launch (login host, crash reports, presentation, the logo scene, the
// user-centre page of a launching notification, the role-report table), the scene sequence logo →
// update → game view through wantToSwitch, background and foreground for the game view, and URLs and
// the foreground for the account SDK.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/CrashReporter.h"
#include "platform/View.h"
#include "shell/GameGLView.h"
#include "shell/ZRSceneSwitchingViewController.h"

class GameViewController;

class IGameAppDelegate : public ApplicationDelegate, public ZRSceneSwitingProtocal {
public:
    using SceneMaker = std::function<std::shared_ptr<ViewController>(ZRSceneSwitingProtocal* delegate)>;

    struct Setup {
        // The update scene (null: the updater's scene).
        SceneMaker makeUpdateScene;
        // What the game view starts on its first layout (null: the game object).
        std::shared_ptr<GameStarter> gameStarter;
        // Where crash reports are kept ("": Library/Caches/crashes) and where they go ("": the
        // shipped shell settings' crash-report URL).
        std::string crashReportDirectory;
        std::string crashReportUrl;
    };

    // window is the application's one window (the display's); it outlives the delegate.
    explicit IGameAppDelegate(Window& window, Setup setup = {});
    ~IGameAppDelegate() override;

    void applicationDidFinishLaunching(const PropertyValue::Dictionary& launchOptions) override;
    void applicationWillResignActive() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationDidBecomeActive() override;
    void applicationDidReceiveMemoryWarning() override;
    void applicationWillTerminate() override;
    // Hands the URL to the SDK's payment-result parser; always handled.
    bool applicationOpenURL(const std::string& url, const std::string& sourceApplication) override;
    // Opens the notification's user-centre page unless the application is active.
    void applicationDidReceiveLocalNotification(const PropertyValue::Dictionary& notification) override;

    // Type 1 from the logo scene installs the update scene; type 1 from that update scene goes on to
    // the game view; anything else changes nothing.
    void wantToSwitch(ViewController& sender, int type) override;
    // Queues the start-up JSON for the scripts and makes the game view's controller the root.
    void gotoGLView();

    Window& window() const { return window_; }
    CrashReporter* crashReporter() const { return crashReporter_.get(); }

private:
    // The root's game view controller, or null.
    GameViewController* gameViewController() const;
    void installCrashReporter();

    Window& window_;
    Setup setup_;
    std::unique_ptr<CrashReporter> crashReporter_;
    std::weak_ptr<ViewController> updateScene_;
};
