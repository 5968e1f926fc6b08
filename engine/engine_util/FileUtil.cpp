/*
 * Keeps the current log directory as a pointer into a list of texts, and creates directories along
 * a path. One mutex guards the list and the pointer; makeDirectories touches neither.
 */
#include "engine_util/FileUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace {
std::mutex gMutex;
// A deque does not move its elements when one is appended, so earlier c_str() pointers hold even
// for short strings.
std::deque<std::string> gTexts;  // every directory handed out stays valid
const char* gLogDirectory = nullptr;
}  // namespace

const char* getLogDirectory() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gLogDirectory) {
        char cwd[256] = {};
        if (!getcwd(cwd, sizeof(cwd))) cwd[0] = '\0';
        std::string dir = std::string(cwd) + "/log";
        if (dir.size() > 255) dir.resize(255);
        gTexts.push_back(std::move(dir));
        gLogDirectory = gTexts.back().c_str();
    }
    return gLogDirectory;
}

void setLogDirectory(const char* path) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (path && *path) {
        gTexts.emplace_back(path);
        gLogDirectory = gTexts.back().c_str();
    } else {
        gLogDirectory = nullptr;
    }
}

bool makeDirectories(const char* path) {
    if (!path || !*path) return false;
    std::string p(path);
    size_t given = p.size();
    if (p.back() != '/' && p.back() != '\\') p.push_back('/');
    bool ok = true;
    // For "a/b/c.txt" this tries "a", then "a/b"; stopping at the given length leaves c.txt alone.
    for (size_t i = 0; i < given; ++i) {
        if (p[i] != '/' && p[i] != '\\') continue;
        if (i == 0) continue;  // the root
        char keep = p[i];
        p[i] = '\0';
        struct stat st;
        // EEXIST covers another thread or process making the directory between stat and mkdir.
        if (stat(p.c_str(), &st) != 0 && mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) ok = false;
        p[i] = keep;
    }
    return ok;
}
