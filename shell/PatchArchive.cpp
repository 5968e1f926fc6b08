// Sections: entry names; the staging place (unpacking every entry); moving into place; the whole unpack.

#include "shell/PatchArchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Null means the system's write. It is atomic, so setting it and reading it from different threads
// is well defined.
std::atomic<UnpackWriteFunction> writeOverride{nullptr};

constexpr std::size_t kReadBufferBytes = 256 * 1024;

std::string errnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// stat follows links, so a link to a regular file is accepted as an archive too.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The components of a safe entry name, without empty and "." ones.
std::vector<std::string> componentsOf(std::string_view name) {
    // Collects the parts between slashes: "a//b/./c/" gives a, b, c. It does not look for "..", so
    // isSafeEntryName has to pass the name first.
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= name.size()) {
        std::size_t slash = name.find('/', from);
        if (slash == std::string_view::npos) slash = name.size();
        const std::string_view part = name.substr(from, slash - from);
        if (!part.empty() && part != ".") out.emplace_back(part);
        from = slash + 1;
    }
    return out;
}

// ---- the staging place ----

// What a staging holds: the relative paths of the folders and files made, in the order made.
struct StagedSet {
    // Empty when no staging folder could be made; the destructor of PatchStaging relies on that to
    // know there is nothing to remove.
    std::string staging;
    // The two sets answer whether a path was already recorded, while the two vectors keep the
    // order for moveIntoPlace. Each path is in its vector once.
    std::set<std::string> made;
    std::set<std::string> staged;
    std::vector<std::string> folders;
    std::vector<std::string> files;
    std::uint64_t bytes = 0;
};

// Unpacks the entries of one archive into a staging folder.
class Stager {
public:
    // Borrows both: stage opens and closes the zip, and the set outlives the Stager so that
    // several archives can add to it.
    Stager(unzFile zip, StagedSet& set) : zip_(zip), set_(set) {}

    // Stops at the first entry that fails. Reaching the end of the list is the one normal way out;
    // another code from minizip means the directory is damaged. The result is moved out, so a
    // Stager serves for one run.
    UnpackResult run() {
        int rc = unzGoToFirstFile(zip_);
        while (rc == UNZ_OK) {
            if (!unpackCurrent()) return std::move(result_);
            rc = unzGoToNextFile(zip_);
        }
        if (rc != UNZ_END_OF_LIST_OF_FILE) fail(UnpackEnd::kDamaged, "cannot read the archive's directory");
        return std::move(result_);
    }

private:
    // Returns false so that a step can record its failure and leave in one statement.
    bool fail(UnpackEnd end, std::string detail) {
        result_.end = end;
        result_.detail = std::move(detail);
        return false;
    }

    // Checks the name before anything is made on disk, then makes the parent folders and finally
    // the file.
    bool unpackCurrent() {
        unz_file_info64 info{};
        // The first call asks for no name and only learns its length; the second fetches it into a
        // string of that size.
        if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return fail(UnpackEnd::kDamaged, "cannot read an entry's header");
        std::string name(info.size_filename, '\0');
        // The extra byte is for the terminating NUL that minizip adds; it falls on the string's
        // own terminator.
        if (unzGetCurrentFileInfo64(zip_, &info, name.data(), static_cast<uLong>(name.size() + 1), nullptr, 0,
                                    nullptr, 0) != UNZ_OK) {
            return fail(UnpackEnd::kDamaged, "cannot read an entry's name");
        }
        if (!isSafeEntryName(name)) return fail(UnpackEnd::kUnsafeEntry, "unsafe entry name \"" + name + "\"");
        const std::vector<std::string> parts = componentsOf(name);
        if (parts.empty()) return true;  // "./" and the like name the destination itself
        const bool isFolder = name.back() == '/';
        std::string relative;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            relative += (i ? "/" : "") + parts[i];
            // For "a/b/c.txt" this makes "a" and "a/b" and leaves the last part to writeFile; for
            // "a/b/" it makes both, since the trailing slash marks a folder.
            if ((i + 1 < parts.size() || isFolder) && !makeFolder(relative)) return false;
        }
        return isFolder || writeFile(relative, info.uncompressed_size);
    }

    bool makeFolder(const std::string& relative) {
        if (set_.made.count(relative)) return true;
        const std::string path = set_.staging + "/" + relative;
        // An existing path is not yet an error; the check below decides whether it can serve as
        // the folder.
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            return fail(UnpackEnd::kWriteFailed, errnoText("cannot make", path));
        // lstat looks at the path itself, so neither a file nor a link staged under this name
        // passes for a folder.
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return fail(UnpackEnd::kWriteFailed, "a file stands where the archive has the folder " + relative);
        set_.made.insert(relative);
        // Parents are recorded before their children, an order moveIntoPlace needs for its mkdir
        // calls.
        set_.folders.push_back(relative);
        return true;
    }

    bool writeAll(int fd, const char* data, std::size_t size) {
        const UnpackWriteFunction custom = writeOverride.load();
        // A write may take only part of the data: if 4 of 10 bytes go out, the next round offers
        // the other 6. An interrupted call is repeated, while an error or a count of 0 gives up.
        while (size > 0) {
            const ssize_t n = custom ? custom(fd, data, size) : ::write(fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    bool writeFile(const std::string& relative, std::uint64_t declared) {
        const std::string path = set_.staging + "/" + relative;
        if (unzOpenCurrentFile(zip_) != UNZ_OK) return fail(UnpackEnd::kDamaged, "cannot open the entry " + relative);
        // O_TRUNC lets a later entry or archive replace a file staged earlier under the same name;
        // O_NOFOLLOW refuses to write through a link.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            unzCloseCurrentFile(zip_);
            return fail(UnpackEnd::kWriteFailed, errnoText("cannot create", path));
        }
        std::uint64_t got = 0;
        bool ok = true;
        for (;;) {
            const int n = unzReadCurrentFile(zip_, buffer_.data(), static_cast<unsigned>(buffer_.size()));
            if (n < 0) {
                // Leaves the loop instead of returning, so that both the entry and the descriptor
                // are closed below.
                ok = fail(UnpackEnd::kDamaged, "the entry " + relative + " cannot be inflated");
                break;
            }
            if (n == 0) break;
            got += static_cast<std::uint64_t>(n);
            if (!writeAll(fd, buffer_.data(), static_cast<std::size_t>(n))) {
                ok = fail(UnpackEnd::kWriteFailed, errnoText("cannot write", path));
                break;
            }
        }
        // minizip reports a CRC mismatch only on closing an entry that was read to its end, so
        // this code has to be kept for the check below.
        const int closeRc = unzCloseCurrentFile(zip_);
        // close can bring a late write error. It counts only if nothing failed before, so the
        // first cause is the one reported.
        if (::close(fd) != 0 && ok) ok = fail(UnpackEnd::kWriteFailed, errnoText("cannot write", path));
        if (!ok) return false;
        // The size reached is compared with the one in the entry's header, which also catches an
        // entry that ends early.
        if (closeRc == UNZ_CRCERROR || got != declared)
            return fail(UnpackEnd::kDamaged, "the entry " + relative + " fails its size or CRC check");
        if (closeRc != UNZ_OK) return fail(UnpackEnd::kDamaged, "the entry " + relative + " cannot be read");
        // A path staged twice is listed once; a second rename of it would find no source file.
        if (set_.staged.insert(relative).second) set_.files.push_back(relative);
        result_.bytes += got;
        return true;
    }

    unzFile zip_;
    StagedSet& set_;
    UnpackResult result_;
    std::vector<char> buffer_ = std::vector<char>(kReadBufferBytes);
};

// ---- moving into place ----

UnpackResult moveIntoPlace(const StagedSet& set, const std::string& destination) {
    UnpackResult result;
    result.bytes = set.bytes;
    // All folders come first, so each file has a parent to move into.
    for (const std::string& folder : set.folders) {
        const std::string path = destination + "/" + folder;
        if (::mkdir(path.c_str(), 0755) == 0) continue;
        struct stat st {};
        // A folder already in the destination is fine, and as stat follows links, so is a link to
        // one.
        if (errno != EEXIST || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            result.end = UnpackEnd::kMoveFailed;
            result.detail = "cannot make the folder " + path;
            return result;
        }
    }
    for (const std::string& file : set.files) {
        const std::string from = set.staging + "/" + file;
        const std::string to = destination + "/" + file;
        // The staging folder lies inside the destination, which normally keeps both on one file
        // system as rename requires. An existing file is replaced in one step. If a move fails,
        // those already done stay, and result.files holds their count.
        if (::rename(from.c_str(), to.c_str()) != 0) {
            result.end = UnpackEnd::kMoveFailed;
            result.detail = errnoText("cannot move a file to", to);
            return result;
        }
        ++result.files;
    }
    return result;
}

void removeTree(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Removes staging folders that an earlier run left behind. It goes by the prefix alone, so only
// one staging may use a destination at a time.
void removeLeftovers(const std::string& destination) {
    DIR* dir = ::opendir(destination.c_str());
    if (!dir) return;
    // Paths are gathered first and removed after closedir, so the folder does not change while it
    // is being read.
    std::vector<std::string> leftovers;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, kUnpackStagingPrefix, std::strlen(kUnpackStagingPrefix)) == 0)
            leftovers.push_back(destination + "/" + e->d_name);
    }
    ::closedir(dir);
    for (const std::string& path : leftovers) removeTree(path);
}

}  // namespace

// ---- entry names ----

bool isSafeEntryName(std::string_view name) {
    // An absolute name would leave the destination. The loop below compares whole parts, so
    // "a/../b" is refused while "a..b" passes.
    if (name.empty() || name.front() == '/') return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    std::size_t from = 0;
    while (from <= name.size()) {
        std::size_t slash = name.find('/', from);
        if (slash == std::string_view::npos) slash = name.size();
        if (name.substr(from, slash - from) == "..") return false;
        from = slash + 1;
    }
    return true;
}

const char* unpackEndText(UnpackEnd end) {
    switch (end) {
        case UnpackEnd::kDone:
            return "done";
        case UnpackEnd::kMissing:
            return "no such file";
        case UnpackEnd::kNotAnArchive:
            return "not a zip archive";
        case UnpackEnd::kUnsafeEntry:
            return "unsafe entry";
        case UnpackEnd::kDamaged:
            return "damaged entry";
        case UnpackEnd::kWriteFailed:
            return "write failed";
        case UnpackEnd::kMoveFailed:
            return "move failed";
    }
    // Reached only with a value outside the enumerators above.
    return "?";
}

// Passing null brings back the system's write.
void setUnpackWriteForTesting(UnpackWriteFunction write) { writeOverride.store(write); }

// ---- the staging ----

struct PatchStaging::State {
    std::string destination;
    StagedSet set;
    UnpackResult failure;  // the first failure; kDone while there is none
};

// A failure here is not thrown but stored, and stage and commit return it. The destination must
// already exist, since mkdtemp does not make parent folders.
PatchStaging::PatchStaging(std::string destination) : state_(std::make_unique<State>()) {
    state_->destination = std::move(destination);
    removeLeftovers(state_->destination);
    std::string staging = state_->destination + "/" + kUnpackStagingPrefix + "XXXXXX";
    // mkdtemp replaces the six X in place with a unique ending, so the path is taken over only
    // after the call has succeeded.
    if (::mkdtemp(staging.data())) {
        state_->set.staging = staging;
    } else {
        state_->failure = {UnpackEnd::kWriteFailed, errnoText("cannot make a staging folder in", state_->destination)};
    }
}

// Runs after a commit too: by then the files have moved out, and what remains is the emptied
// folders.
PatchStaging::~PatchStaging() {
    if (!state_->set.staging.empty()) removeTree(state_->set.staging);
}

// May be called for several archives in turn, a later one overriding files of the same path. The
// first failure sticks: later calls return it without opening their archive, and commit refuses as
// well.
UnpackResult PatchStaging::stage(const std::string& archivePath) {
    if (!state_->failure.ok()) return state_->failure;
    UnpackResult result;
    if (!isRegularFile(archivePath)) {
        result = {UnpackEnd::kMissing, archivePath};
    } else if (unzFile zip = unzOpen64(archivePath.c_str())) {
        result = Stager(zip, state_->set).run();
        // A failed close matters only if the entries were fine; otherwise the earlier cause is
        // kept.
        if (unzClose(zip) != UNZ_OK && result.ok()) result = {UnpackEnd::kDamaged, "cannot close the archive"};
    } else {
        result = {UnpackEnd::kNotAnArchive, archivePath};
    }
    if (result.ok()) {
        state_->set.bytes += result.bytes;
    } else {
        state_->failure = result;
    }
    return result;
}

// Nothing reaches the destination's own files before this point, so a damaged archive among
// several leaves them as they were.
UnpackResult PatchStaging::commit() {
    if (!state_->failure.ok()) return state_->failure;
    UnpackResult result = moveIntoPlace(state_->set, state_->destination);
    if (!result.ok()) state_->failure = result;
    return result;
}

// The staging object goes out of scope on both paths, which removes its folder whether or not the
// files were moved.
UnpackResult unpackArchive(const std::string& archivePath, const std::string& destination) {
    PatchStaging staging(destination);
    const UnpackResult staged = staging.stage(archivePath);
    return staged.ok() ? staging.commit() : staged;
}
