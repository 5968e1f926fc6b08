/*
 * Tracks the application's lifecycle state, reports its changes to the delegate and filters the
 * URLs that the program opens. Launch, background, foreground and terminate check state_ first and
 * ignore an event that does not fit it. Memory warnings, incoming URLs and local notifications are
 * passed on in whatever state. The delegate may be null; the state still advances.
 */
#include "platform/Application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <thread>

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/SystemLog.h"

extern char** environ;

const char* const kMemoryWarningNotification = "ApplicationDidReceiveMemoryWarning";
const char* const kLaunchOptionsLocalNotificationKey = "LaunchOptionsLocalNotification";
const char* const kLocalNotificationUserInfoKey = "userInfo";

namespace {

bool startsWithNoCase(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// The URL is one argument of the opener, never shell text; a thread reaps the opener when it ends.
void spawnOpener(const std::string& url) {
    pid_t pid = 0;
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        systemLog("openExternalURL: xdg-open could not be started");
        return;
    }
    // Waiting on a detached thread keeps the ended child from staying a zombie without blocking
    // the caller; pid is captured by value because this function returns first.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace

Application& Application::shared() {
    static auto* app = new Application();
    return *app;
}

void Application::launch(const PropertyValue::Dictionary& launchOptions) {
    if (state_ != State::kNotLaunched) return;
    // The state is set before each delegate call: applicationDidFinishLaunching sees kInactive and
    // applicationDidBecomeActive sees kActive.
    state_ = State::kInactive;
    if (delegate_) delegate_->applicationDidFinishLaunching(launchOptions);
    state_ = State::kActive;
    if (delegate_) delegate_->applicationDidBecomeActive();
}

void Application::enterBackground() {
    if (state_ != State::kActive && state_ != State::kInactive) return;
    state_ = State::kInactive;
    if (delegate_) delegate_->applicationWillResignActive();
    state_ = State::kBackground;
    if (delegate_) delegate_->applicationDidEnterBackground();
}

void Application::enterForeground() {
    if (state_ != State::kBackground) return;
    state_ = State::kInactive;
    if (delegate_) delegate_->applicationWillEnterForeground();
    state_ = State::kActive;
    if (delegate_) delegate_->applicationDidBecomeActive();
}

void Application::memoryWarning() {
    if (delegate_) delegate_->applicationDidReceiveMemoryWarning();
    NotificationCenter::defaultCenter().post({kMemoryWarningNotification, this, {}});
}

bool Application::openURLFromOtherApplication(const std::string& url, const std::string& sourceApplication) {
    // Without a delegate the URL counts as not handled.
    return delegate_ && delegate_->applicationOpenURL(url, sourceApplication);
}

void Application::receiveLocalNotification(const PropertyValue::Dictionary& notification) {
    if (delegate_) delegate_->applicationDidReceiveLocalNotification(notification);
}

void Application::terminate(int exitCode) {
    if (state_ == State::kTerminated) return;
    if (delegate_) delegate_->applicationWillTerminate();
    state_ = State::kTerminated;
    // Kept before the run loop is stopped, so the code that continues after the loop can read it.
    exitCode_ = exitCode;
    RunLoop::main().stop();
}

bool Application::openExternalURL(const std::string& url) {
    if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://")) {
        systemLog("openExternalURL: refused %s", url.c_str());
        return false;
    }
    // Recorded whether or not the opener is enabled. True means that the scheme was accepted, not
    // that a browser started.
    opened_.push_back(url);
    if (desktopOpener_) spawnOpener(url);
    return true;
}
