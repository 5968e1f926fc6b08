/*
 * Settles two paths from the command line, the environment and the defaults, then starts the
 * platform from them. startPlatform does its fallible work first, into locals, and installs the
 * services, defaults and bundle once that has succeeded. The directories are kept in a copy behind
 * a mutex, which appDirectories hands out by value.
 */
#include "platform/Platform.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine_util/PlatformServices.h"
#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"

namespace {

// The engine's directories from the stand-in; its log stays silent, as on the phone.
class StandInServices : public PlatformServices {
public:
    StandInServices(AppDirectories dirs, std::string resources)
        : dirs_(std::move(dirs)), resources_(std::move(resources)) {}
    std::string documentPath() override { return dirs_.documents; }
    std::string resourcesPath() override { return resources_; }
    std::string temporaryPath() override { return dirs_.temporary; }

private:
    const AppDirectories dirs_;
    const std::string resources_;
};

std::mutex g_mutex;
AppDirectories g_directories;

// Gives "" both for another argument and for a flag with nothing after the "=", so the caller
// treats "--bundle=" as not given.
std::string flagValue(const char* arg, const char* flag) {
    const size_t n = std::strlen(flag);
    return std::strncmp(arg, flag, n) == 0 ? std::string(arg + n) : std::string();
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

PlatformOptions readPlatformOptions(int argc, const char* const argv[]) {
    PlatformOptions options;
    // Starts past the program name. A repeated flag's last non-empty value wins.
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string root = flagValue(argv[i], "--app-root=");
        const std::string bundle = flagValue(argv[i], "--bundle=");
        if (!root.empty()) options.appRoot = root;
        if (!bundle.empty()) options.bundlePath = bundle;
    }
    if (options.appRoot.empty()) options.appRoot = environment("GAME_CLIENT_ROOT");
    if (options.bundlePath.empty()) options.bundlePath = environment("GAME_CLIENT_BUNDLE");
    if (options.appRoot.empty()) options.appRoot = defaultAppRoot();
    if (options.bundlePath.empty()) options.bundlePath = defaultBundlePath();
    return options;
}

bool startPlatform(const PlatformOptions& options, std::string* error) {
    // Options filled in by hand may leave a path empty; the default then applies without a look at
    // the environment.
    const std::string rootPath = options.appRoot.empty() ? defaultAppRoot() : options.appRoot;
    const std::string bundlePath = options.bundlePath.empty() ? defaultBundlePath() : options.bundlePath;
    std::optional<AppDirectories> dirs = AppDirectories::create(rootPath, error);
    if (!dirs) return false;
    std::unique_ptr<Bundle> bundle = Bundle::open(bundlePath, error);
    if (!bundle) return false;
    const std::string id = bundle->identifier();
    // The identifier is spliced into a path below, where a slash would lead to another folder. An
    // empty one passes and becomes "defaults".
    if (id.find('/') != std::string::npos || id == "." || id == "..") {
        if (error) *error = "the bundle identifier \"" + id + "\" is not a file name";
        return false;
    }
    const std::string defaultsPath = dirs->preferences + "/" + (id.empty() ? "defaults" : id) + ".plist";
    RunLoop::main();  // the calling thread owns the main loop
    // The bundle's path must be read before setMain takes the bundle over.
    installPlatformServices(std::make_unique<StandInServices>(*dirs, bundle->resourcePath()));
    UserDefaults::setStandard(UserDefaults::open(defaultsPath));
    Bundle::setMain(std::move(bundle));
    std::lock_guard<std::mutex> lock(g_mutex);
    g_directories = *dirs;
    return true;
}

AppDirectories appDirectories() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_directories;
}
