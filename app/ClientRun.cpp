// Sections: logs; alerts of a headless run; the set-up; the frame loop; the run.
#include "app/ClientRun.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/ClientEvents.h"
#include "engine_util/FileUtil.h"
#include "engine_video/opengl/SystemText.h"
#include "game/MainGameV2.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/Display.h"
#include "platform/GlSurface.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/SystemLog.h"
#include "sdk/core/SdkSettings.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/PlatformSdkHost.h"
#include "sdk/panels/SdkResources.h"
#include "shell/GameViewController.h"
#include "shell/IGameAppDelegate.h"
#include "shell/NativeViews.h"
#include "shell/PlatformGlue.h"

namespace {

// ---- logs

struct LogFile {
    // Guards file and echo, and keeps lines written by different threads whole.
    std::mutex mutex;
    std::FILE* file = nullptr;
    bool echo = false;
};

LogFile& logFile() {
    static LogFile log;
    return log;
}

void writeLogLine(const std::string& line) {
    LogFile& log = logFile();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (log.file) {
        std::fprintf(log.file, "%s\n", line.c_str());
        // Flushed after each line, so the log is complete up to the last line if the process dies.
        std::fflush(log.file);
    }
    // Without an open file the line goes to standard error whatever echo says, so a log that could
    // not be opened is not lost.
    if (log.echo || !log.file) std::fprintf(stderr, "%s\n", line.c_str());
}

// The shell's log into logs/system.log (and on standard error when asked for); the engine's logs
// below the same folder.
std::string openLogs(const AppDirectories& dirs, bool echo) {
    const std::string folder = dirs.library + "/Logs";
    std::error_code ec;
    // The error code form does not throw. If the folder cannot be made, fopen fails as well and
    // writeLogLine falls back to standard error.
    std::filesystem::create_directories(folder, ec);
    setLogDirectory(folder.c_str());
    LogFile& log = logFile();
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        log.file = std::fopen((folder + "/system.log").c_str(), "a");
        log.echo = echo;
    }
    // Installed last, when file and echo are set; lines sent through it earlier would miss the
    // file.
    setSystemLogSink(writeLogLine);
    return folder;
}

void closeLogs() {
    // The sink goes before the file. The lock lets a writeLogLine already under way finish before
    // fclose, and the null pointer keeps a late one from writing to a closed file.
    setSystemLogSink(nullptr);
    LogFile& log = logFile();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (log.file) std::fclose(log.file);
    log.file = nullptr;
}

// ---- alerts of a headless run

// Alerts are shown over the window as always, and their texts printed, since nobody sees them.
class PrintingAlertPresenter : public WindowAlertPresenter {
public:
    void present(Alert alert) override {
        // Text and count are taken before the alert is moved on to the base class. frameLoop polls
        // count() to notice that the start-up is stuck and prints last() as the reason.
        last_ = alert.title.empty() ? alert.message : alert.title + ": " + alert.message;
        ++count_;
        std::printf("game-client: alert \"%s\"\n", last_.c_str());
        std::fflush(stdout);
        WindowAlertPresenter::present(std::move(alert));
    }
    int count() const { return count_; }
    const std::string& last() const { return last_; }

private:
    int count_ = 0;
    std::string last_;
};

// ---- the set-up

bool fail(const std::string& message) {
    std::fprintf(stderr, "game-client: %s\n", message.c_str());
    return false;
}

// Prints like fail() but returns the exit code, so that each failing step of runClient is a single
// return.
int setupFailed(const std::string& message) {
    fail(message);
    return kClientSetupFailed;
}

// Rebuilds a small command line, since readPlatformOptions takes argc and argv. Options left empty
// are not passed on, which leaves their defaults to the platform.
PlatformOptions platformOptions(const ClientOptions& o) {
    std::vector<std::string> flags = {"game-client"};
    if (!o.appRoot.empty()) flags.push_back("--app-root=" + o.appRoot);
    if (!o.bundlePath.empty()) flags.push_back("--bundle=" + o.bundlePath);
    std::vector<const char*> argv;
    // The pointers refer into the strings of flags, so they are collected only once that vector is
    // complete; a later push_back could move the strings.
    for (const std::string& f : flags) argv.push_back(f.c_str());
    return readPlatformOptions(static_cast<int>(argv.size()), argv.data());
}

// A variable that is set but empty counts as no display.
bool displayAround() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// The SDK's servers and keys from the bundle's settings; its overlay, alerts and panels over the
// platform's views, with the pictures of the bundle's qdsdk.bundle.
void configureSdk() {
    sdk::qdsdk& facade = sdk::qdsdk::getInstance();
    const std::string path = Bundle::main().pathForResource("qdsdk-settings", "json");
    // A missing file ends like an unusable one: a log line, and the run goes on. The services
    // below are installed in both cases.
    std::optional<sdk::SdkSettings> settings = path.empty() ? std::nullopt : sdk::readSdkSettingsFile(path);
    if (settings) {
        facade.setSettings(std::move(*settings));
    } else {
        systemLog("the bundle has no usable qdsdk-settings.json: the account SDK has no servers");
    }
    sdk::SdkServices services;
    services.host = std::make_unique<sdk::PlatformSdkHost>(facade, std::make_shared<sdk::SdkResources>());
    facade.installServices(std::move(services));
}

bool savePicture(Display& display, const std::string& path) {
    const GlSurface& surface = display.surface();
    if (!writePngRgba(path, surface.width(), surface.height(), display.screenshot())) {
        return fail("cannot write the screenshot " + path);
    }
    return true;
}

// ---- the frame loop

// Sends the touches and keys due by frame to the window.
void sendInput(Window& window, const std::vector<ClientEvent>& events, size_t& next, int frame) {
    using Kind = ClientEvent::Kind;
    using Phase = Window::TouchPhase;
    // next belongs to frameLoop and lives on between calls, so each event is sent once. The test
    // is <= so that events of earlier frames are taken too: the first call asks for frame 2 and
    // also sends those of frame 1.
    for (; next < events.size() && events[next].frame <= frame; ++next) {
        const ClientEvent& e = events[next];
        const Point at{e.x, e.y};
        switch (e.kind) {
            case Kind::kPress:
                // Every touch has the id 0, so a script plays a single finger.
                window.sendTouches(Phase::kBegan, {{0, at}});
                break;
            case Kind::kMove:
                window.sendTouches(Phase::kMoved, {{0, at}});
                break;
            case Kind::kRelease:
                window.sendTouches(Phase::kEnded, {{0, at}});
                break;
            case Kind::kText:
                window.sendText(e.text);
                break;
            case Kind::kBackspace:
                window.sendBackspace();
                break;
            case Kind::kReturn:
                window.sendText("\n");
                break;
            // runApplication puts shots in a list of their own, which frameLoop handles.
            case Kind::kShot:
                break;
        }
    }
}

// Null until the root controller is the game's, its view is loaded and the engine window exists.
// frameLoop takes null to mean that the start-up is still going on.
GameGLView* runningGameView(Window& window) {
    auto* controller = dynamic_cast<GameViewController*>(window.rootViewController());
    GameGLView* view = controller && controller->isViewLoaded() ? controller->gameView() : nullptr;
    return view && view->engineWindow() ? view : nullptr;
}

struct Run {
    const ClientOptions& options;
    Display& display;
    PrintingAlertPresenter* alerts;  // headless runs only
    std::vector<ClientEvent> input;  // touches and keys
    std::vector<ClientEvent> shots;
    bool headless = false;
    int frameLimit = 0;  // 0: none
    // Counts refreshes with the game running in the foreground; start-up scenes and time in the
    // background do not add to it.
    int gameFrames = 0;
};

// Each turn runs the main loop for one tick, refreshes the display, then either does the game's
// shots and input or looks for an alert that blocks a headless start-up. The result is the exit
// code of the run.
int frameLoop(Run& run) {
    RunLoop& loop = RunLoop::main();
    Application& app = Application::shared();
    // The time-out needs a real clock, because the loop's own time may come from the fast clock.
    const auto realStart = std::chrono::steady_clock::now();
    const LoopDuration frame = loopSeconds(1.0 / 60);
    LoopTime nextFrame = loop.now();
    size_t nextInput = 0, nextShot = 0;
    while (true) {
        // Steps from the previous due time and not from now, so a late frame does not shift the
        // schedule: after a delay, turns only run what is pending until they have caught up.
        nextFrame += frame;
        if (loop.now() < nextFrame)
            loop.runFor(nextFrame - loop.now());
        else
            loop.runPending();
        if (app.exitCode()) return *app.exitCode();
        // An exit code set during the refresh wins over the plain result for a closed window.
        if (!run.display.refresh()) return app.exitCode().value_or(kClientOk);  // the window was closed

        if (GameGLView* game = runningGameView(run.display.window()); game && !game->isInBackground()) {
            // Counted after the refresh, so this is the number of the frame just drawn. After
            // frame 10, shots up to 10 are saved first and then the input for 11 is sent, so a
            // picture never shows input meant for later.
            ++run.gameFrames;
            for (; nextShot < run.shots.size() && run.shots[nextShot].frame <= run.gameFrames; ++nextShot) {
                const std::string& file = run.shots[nextShot].text;
                if (savePicture(run.display, file))
                    std::printf("game-client: frame %d saved to %s\n", run.gameFrames, file.c_str());
            }
            // What the next frame is to take.
            sendInput(run.display.window(), run.input, nextInput, run.gameFrames + 1);
            // Checked after the shots, so one asked for at the last frame is still saved.
            if (run.frameLimit && run.gameFrames >= run.frameLimit) return kClientOk;
        } else if (run.headless && run.alerts && run.alerts->count() > 0) {
            // Nobody can answer an alert of the start-up in a headless run.
            for (int i = 0; i < 30; ++i) run.display.refresh();
            // Saved here because runApplication takes the last picture only when the code is
            // kClientOk.
            if (!run.options.screenshot.empty()) savePicture(run.display, run.options.screenshot);
            std::fprintf(stderr, "game-client: the start-up stopped before the game: %s\n",
                         run.alerts->last().c_str());
            return kClientStartStopped;
        }
        // Looked at once a turn, so a long callback is noticed only when it returns. Windowed runs
        // have no time limit.
        if (run.headless && std::chrono::steady_clock::now() - realStart >
                                std::chrono::duration<double>(run.options.timeoutSeconds)) {
            std::fprintf(stderr, "game-client: the run took longer than %g s (%d game frames)\n",
                         run.options.timeoutSeconds, run.gameFrames);
            return kClientStartStopped;
        }
    }
}

// The application over the display: its launch, the frame loop, the last screenshot, then the game,
// its view and the delegate go in that order.
int runApplication(const ClientOptions& options, Display& display, PrintingAlertPresenter* alerts,
                   std::vector<ClientEvent> events, bool windowed) {
    IGameAppDelegate delegate(display.window());
    Application& app = Application::shared();
    app.setDelegate(&delegate);
    app.launch();
    Run run{options, display, alerts, {}, {}};
    // The events come sorted by frame and are dealt out in that order, so both lists stay sorted,
    // as the loops in frameLoop and sendInput require.
    for (ClientEvent& e : events)
        (e.kind == ClientEvent::Kind::kShot ? run.shots : run.input).push_back(std::move(e));
    run.headless = !windowed;
    // With frames at -1 a window gets 0, no limit, and a headless run 600; --frames=300 gives 300
    // in both.
    run.frameLimit = options.frames > 0 ? options.frames : (windowed ? 0 : 600);
    const int code = frameLoop(run);
    // savePicture comes last in the condition, so it runs only after a good run with a file named.
    // If it fails, the exit code stays kClientOk.
    if (code == kClientOk && !options.screenshot.empty() && savePicture(display, options.screenshot)) {
        std::printf("game-client: screenshot of frame %d saved to %s\n", run.gameFrames,
                    options.screenshot.c_str());
    }
    if (code == kClientOk) std::printf("game-client: ran %d frames of the game\n", run.gameFrames);
    app.terminate(code);
    waitForRoleReports();
    // The game goes while its GL context is still there, then its view, then the display.
    MainGameV2::destroyInstance();
    display.window().setRootViewController(nullptr);
    // The delegate is a local of this function, so the application must let go of its pointer
    // before the return.
    app.setDelegate(nullptr);
    return code;
}

}  // namespace

// ---- the run

int runClient(const ClientOptions& options) {
    // The fast clock must be the main loop's before the platform starts.
    std::unique_ptr<ManualLoopClock> fastClock;
    // Declared in the order clock, loop, scope so that they are destroyed in reverse: the loop
    // refers to the clock and the scope to the loop. Without --fast-clock all three stay null.
    std::unique_ptr<RunLoop> fastLoop;
    std::unique_ptr<ScopedMainRunLoop> fastScope;
    if (options.fastClock) {
        fastClock = std::make_unique<ManualLoopClock>();
        fastLoop = std::make_unique<RunLoop>(*fastClock);
        fastScope = std::make_unique<ScopedMainRunLoop>(*fastLoop);
    }

    const PlatformOptions platform = platformOptions(options);
    std::string error;
    if (platform.appRoot.empty()) return setupFailed("no application root: set HOME or pass --app-root=DIR");
    if (!startPlatform(platform, &error)) return setupFailed("cannot start: " + error);
    if (Bundle::main().pathForResource("assets", "zip").empty()) {
        return setupFailed(
            "the bundle " + Bundle::main().resourcePath() +
            " has no assets.zip: build the demo game (cmake --build --preset default) or name a "
            "bundle with --bundle=DIR");
    }
    // Read before the display opens, so a bad script is reported without starting a run.
    std::vector<ClientEvent> events;
    if (!options.events.empty()) {
        std::optional<std::vector<ClientEvent>> read = readClientEvents(options.events, &error);
        if (!read) return setupFailed("the events file " + options.events + ": " + error);
        events = std::move(*read);
    }

    const AppDirectories dirs = appDirectories();
    const std::string logs = openLogs(dirs, options.verbose);
    // --window is tried even where no display is announced; only kAuto asks the environment.
    const bool windowed = options.screen == ClientOptions::Screen::kWindow ||
                          (options.screen == ClientOptions::Screen::kAuto && displayAround());
    std::printf("game-client: %s; data in %s, logs in %s\n", windowed ? "in a window" : "headless",
                dirs.root.c_str(), logs.c_str());
    // Flushed so that this line comes before later messages on standard error when the output is a
    // pipe.
    std::fflush(stdout);

    installSystemText();
    installShellGameHostServices();
    configureSdk();
    std::unique_ptr<Display> display = Display::open({windowed, "game client"}, &error);
    if (!display) {
        // The logs are open from openLogs on, so a failure after it has to close them.
        closeLogs();
        return setupFailed(std::string("cannot open ") + (windowed ? "a window" : "an offscreen display") +
                           ": " + error);
    }
    PrintingAlertPresenter* alerts = nullptr;
    if (!windowed) {
        auto presenter = std::make_unique<PrintingAlertPresenter>();
        // The presenter's ownership passes to setAlertPresenter; this plain pointer is for
        // frameLoop, so the presenter must not be replaced before runApplication returns.
        alerts = presenter.get();
        setAlertPresenter(std::move(presenter));
    }

    const int code = runApplication(options, *display, alerts, std::move(events), windowed);
    setAlertPresenter(nullptr);
    // Reset by hand, since the display would otherwise go at the end of the function, after the
    // logs are closed.
    display.reset();
    closeLogs();
    return code;
}
