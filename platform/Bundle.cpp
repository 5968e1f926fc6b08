/*
 * Finds resource files in one folder and answers questions from its Info.plist. open reads the
 * plist once into info_, and the string getters look there afterwards. main falls back to the
 * folder beside the executable until setMain installs another bundle. Missing files and keys give
 * empty results rather than errors.
 */
#include "platform/Bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/KeptSingleton.h"
#include "platform/SystemLog.h"

namespace {

KeptSingleton<Bundle>& mainBundle() {
    static auto* m = new KeptSingleton<Bundle>();
    return *m;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string defaultBundlePath() {
    char exe[PATH_MAX];
    // readlink does not end the text with a zero byte, so the string is built from the returned
    // length. /opt/game/client gives /opt/game/res; if the link cannot be read, the result is
    // relative to the working directory.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0) return "res";
    std::string path(exe, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    path.resize(slash == std::string::npos ? 0 : slash);
    return path + "/res";
}

std::unique_ptr<Bundle> Bundle::open(const std::string& resourcePath, std::string* error) {
    struct stat st {};
    if (resourcePath.empty() || ::stat(resourcePath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error) *error = "no bundle folder at \"" + resourcePath + "\"";
        return nullptr;
    }
    std::string path = resourcePath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::unique_ptr<Bundle> bundle(new Bundle(path));
    const std::string infoPath = path + "/Info.plist";
    // Info.plist is optional. Without it, or when it cannot be read as a dictionary, the bundle
    // still opens with no info; only the second case is logged.
    if (isRegularFile(infoPath)) {
        std::string why;
        std::optional<PropertyValue> info = readPropertyListFile(infoPath, &why);
        if (info && info->asDictionary()) {
            bundle->info_ = *info->asDictionary();
        } else {
            // An empty reason is taken to mean that the list was read but its top level is not a
            // dictionary.
            systemLog("Bundle: %s: %s", infoPath.c_str(), why.empty() ? "not a dictionary" : why.c_str());
        }
    }
    return bundle;
}

const Bundle& Bundle::main() {
    return mainBundle().current([] {
        std::unique_ptr<Bundle> fallback = open(defaultBundlePath());
        // Even without the folder a bundle object is made, so main has something to refer to; its
        // lookups then find no files.
        if (!fallback) fallback.reset(new Bundle(defaultBundlePath()));
        return fallback;
    });
}

void Bundle::setMain(std::unique_ptr<Bundle> bundle) {
    mainBundle().replace(std::move(bundle));
}

std::string Bundle::pathForResource(const std::string& name, const std::string& type) const {
    if (name.empty()) return "";
    // The type is given without its dot: "levels" and "plist" look for levels.plist, while an
    // empty type leaves the name as it is.
    const std::string path = resourcePath_ + "/" + name + (type.empty() ? "" : "." + type);
    return isRegularFile(path) ? path : "";
}

std::optional<std::string> Bundle::infoString(const std::string& key) const {
    auto it = info_.find(key);
    if (it == info_.end()) return std::nullopt;
    // A value of another type is treated like a missing key.
    if (const std::string* text = it->second.asString()) return *text;
    return std::nullopt;
}

std::string Bundle::identifier() const {
    return infoString("CFBundleIdentifier").value_or("");
}

std::string Bundle::shortVersion() const {
    return infoString("CFBundleShortVersionString").value_or("");
}

std::string Bundle::version() const {
    return infoString("CFBundleVersion").value_or("");
}

std::string Bundle::name() const {
    return infoString("CFBundleName").value_or("");
}

std::optional<PropertyValue> Bundle::propertyList(const std::string& name) const {
    const std::string path = pathForResource(name, "plist");
    if (path.empty()) return std::nullopt;
    std::string why;
    std::optional<PropertyValue> list = readPropertyListFile(path, &why);
    // Only a file that exists but cannot be read is logged; a missing one has already returned
    // quietly above.
    if (!list) systemLog("Bundle: %s: %s", path.c_str(), why.c_str());
    return list;
}
