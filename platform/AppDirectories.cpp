/*
 * Builds the directory tree under one root and works out a default root from the environment.
 * create derives the paths, makes them parents first and stops at the first failure, leaving in
 * place what it already made. The temporary directory comes last and must pass stricter checks.
 */
#include "platform/AppDirectories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

// Makes one directory level (and its parents) unless it exists as a directory.
bool makeDirectory(const std::string& path, mode_t mode, std::string* error) {
    if (path.empty()) return fail(error, "empty directory path");
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) || fail(error, path + " exists and is not a directory");
    }
    const size_t slash = path.find_last_of('/');
    // Parents are made first, with 0755 whatever mode the last level gets. For /a/b/c with only /a
    // present, the call for /a/b finds /a and makes b, then c is made here. A slash at position 0
    // ends the recursion.
    if (slash != std::string::npos && slash > 0 && !makeDirectory(path.substr(0, slash), 0755, error)) {
        return false;
    }
    // EEXIST is accepted because another process may make the directory between the stat and this
    // call.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        return fail(error, "cannot make " + path + ": " + std::strerror(errno));
    }
    return true;
}

bool makePrivateDirectory(const std::string& path, std::string* error) {
    if (!makeDirectory(path, 0700, error)) return false;
    struct stat st {};
    // makeDirectory uses stat, which follows links; lstat looks at the path itself, so a link to a
    // directory is refused here.
    if (::lstat(path.c_str(), &st) != 0) return fail(error, "cannot inspect " + path);
    if (!S_ISDIR(st.st_mode)) return fail(error, path + " is not a directory of its own");
    if (st.st_uid != ::geteuid()) return fail(error, path + " belongs to another user");
    // Only group and other bits matter: 0755 & 077 is 055, so the mode is reset, while 0700 is
    // left alone.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        return fail(error, "cannot make " + path + " private: " + std::strerror(errno));
    }
    return true;
}

}  // namespace

std::optional<AppDirectories> AppDirectories::create(const std::string& root, std::string* error) {
    if (root.empty()) {
        fail(error, "no application root directory");
        return std::nullopt;
    }
    std::string base = root;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    AppDirectories d;
    d.root = base;
    d.documents = base + "/Documents";
    d.library = base + "/Library";
    d.preferences = d.library + "/Preferences";
    d.caches = d.library + "/Caches";
    d.temporary = base + "/tmp";
    for (const std::string* dir : {&d.root, &d.documents, &d.library, &d.preferences, &d.caches}) {
        if (!makeDirectory(*dir, 0755, error)) return std::nullopt;
    }
    if (!makePrivateDirectory(d.temporary, error)) return std::nullopt;
    return d;
}

std::string defaultAppRoot() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A variable that is set but empty counts as unset.
    if (data && *data) return std::string(data) + "/game_client";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/game_client";
    return "";
}
