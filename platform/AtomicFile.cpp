/*
 * Replaces a file by writing a temporary neighbour, flushing it and renaming it over the target,
 * so a reader finds either the old content or the new. The order write, fsync, rename is what
 * gives this guarantee. Files left by an interrupted write are recognised by their name pattern
 * and removed separately.
 */
#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

std::atomic<AtomicWriteHook> g_hook{nullptr};

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool failWith(std::string* error, const std::string& what) {
    // Reads errno, so it has to run before another call can change it.
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked: if 4 of 10 are taken, the next round starts at
        // offset 4 with 6 left.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string atomicTemporaryPrefix(const std::string& path) {
    return "." + baseNameOf(path) + ".tmp-";
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode, std::string* error) {
    const std::string dir = directoryOf(path);
    // The same directory keeps both names on one file system, which rename needs. For save/a.dat
    // the template is save/.a.dat.tmp-XXXXXX, and mkostemp fills in the last six characters in
    // place.
    std::string temp = dir + "/" + atomicTemporaryPrefix(path) + "XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return failWith(error, "cannot create a temporary file in " + dir);
    bool ok = ::fchmod(fd, mode) == 0;
    if (!ok) failWith(error, "cannot set the mode of " + temp);
    // Once ok is false the later steps are skipped, so error keeps the first reason; the
    // descriptor is closed either way.
    if (ok && !(ok = writeAll(fd, bytes))) failWith(error, "cannot write " + temp);
    if (ok && !(ok = ::fsync(fd) == 0)) failWith(error, "cannot flush " + temp);
    if (::close(fd) != 0 && ok) ok = failWith(error, "cannot close " + temp);
    if (ok) {
        if (AtomicWriteHook hook = g_hook.load()) hook(temp.c_str());
        if (!(ok = ::rename(temp.c_str(), path.c_str()) == 0)) failWith(error, "cannot rename over " + path);
    }
    if (!ok) {
        // unlink may change errno, so the caller gets back the value from before the cleanup.
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return false;
    }
    // The rename itself reaches the disk with the directory.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

int removeAtomicLeftovers(const std::string& path) {
    const std::string dir = directoryOf(path);
    const std::string prefix = atomicTemporaryPrefix(path);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // mkostemp's six characters follow the prefix.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
            // A write in progress uses the same pattern, so do not run this alongside one for the
            // same path.
            if (::unlink((dir + "/" + name).c_str()) == 0) ++removed;
        }
    }
    ::closedir(d);
    return removed;
}

void setAtomicWriteHookForTesting(AtomicWriteHook hook) {
    g_hook.store(hook);
}
