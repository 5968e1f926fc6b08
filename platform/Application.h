// The application object of the stand-in: its delegate and the lifecycle events (launch, resign and
// become active, background and foreground, memory warning, URLs opened by other programs,
// termination), and URLs that the application opens. The windowed display raises the events from
// window focus; tests raise them by hand. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/PropertyList.h"

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching(const PropertyValue::Dictionary& launchOptions) {}
    virtual void applicationWillResignActive() {}
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationDidBecomeActive() {}
    virtual void applicationDidReceiveMemoryWarning() {}
    virtual void applicationWillTerminate() {}
    // A URL handed over by another program; true when handled.
    virtual bool applicationOpenURL(const std::string& url, const std::string& sourceApplication) { return false; }
    // A local notification that fired (or that the user tapped while the application was not active).
    virtual void applicationDidReceiveLocalNotification(const PropertyValue::Dictionary& notification) {}
};

// Launch options: the local notification that started the application (a dictionary), if any.
extern const char* const kLaunchOptionsLocalNotificationKey;
// Key of a local notification's user-info dictionary.
extern const char* const kLocalNotificationUserInfoKey;

// Posted on the notification centre with the memory warning, after the delegate heard of it.
extern const char* const kMemoryWarningNotification;

class Application {
public:
    static Application& shared();

    ApplicationDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }

    enum class State { kNotLaunched, kActive, kInactive, kBackground, kTerminated };
    State state() const { return state_; }
    bool isActive() const { return state_ == State::kActive; }

    // didFinishLaunching with the options, then didBecomeActive.
    void launch(const PropertyValue::Dictionary& launchOptions = {});
    // willResignActive then didEnterBackground (nothing when already in the background).
    void enterBackground();
    // willEnterForeground then didBecomeActive (nothing unless in the background).
    void enterForeground();
    void memoryWarning();
    bool openURLFromOtherApplication(const std::string& url, const std::string& sourceApplication);
    void receiveLocalNotification(const PropertyValue::Dictionary& notification);
    // willTerminate, then the exit code is kept and the main run loop stops; later calls do nothing.
    void terminate(int exitCode);
    std::optional<int> exitCode() const { return exitCode_; }

    // Opens a URL outside the application: only http and https URLs are taken; they are kept (and,
    // on the desktop when enabled, handed to the desktop's opener without a shell). False otherwise.
    bool openExternalURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return opened_; }
    // Hand opened URLs to xdg-open (the windowed display turns this on).
    void setUsesDesktopOpener(bool on) { desktopOpener_ = on; }

private:
    ApplicationDelegate* delegate_ = nullptr;
    State state_ = State::kNotLaunched;
    std::optional<int> exitCode_;
    std::vector<std::string> opened_;
    bool desktopOpener_ = false;
};
