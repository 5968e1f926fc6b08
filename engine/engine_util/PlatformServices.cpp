/*
 * Gives the engine its platform paths, its log sink and helpers for hex text. Requests go to the
 * service object installed last, or to the built-in defaults until one is installed. A path is
 * worked out on first request, from the override if there is one and else from the service, and
 * then cached until an override or a new service drops it. Logging reads the current service from
 * an atomic and takes no mutex, so a service may log while it computes a path.
 */
#include "engine_util/PlatformServices.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

PlatformServices::~PlatformServices() = default;

void PlatformServices::log(const char*) {}

bool PlatformServices::wantsLog() const {
    return false;
}

std::string PlatformServices::documentPath() {
    const char* base = std::getenv("XDG_DATA_HOME");
    std::string dir;
    if (base && *base) {
        dir = base;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return "";
        dir = std::string(home) + "/.local/share";
    }
    return dir + "/game_client/Documents";
}

std::string PlatformServices::resourcesPath() {
    char exe[PATH_MAX];
    // readlink adds no terminator, so the length comes from n. A program at /opt/game/client gives
    // /opt/game/res.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0) return "res";
    std::string path(exe, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    path.resize(slash == std::string::npos ? 0 : slash);
    return path + "/res";
}

std::string PlatformServices::temporaryPath() {
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp) ? tmp : "/tmp";
}

namespace {

enum PathKind { kDocuments, kResources, kTemporary, kPathKinds };

struct ServiceState {
    std::mutex mutex;
    // Replaced services are kept because callers may still hold a reference from platformServices.
    std::vector<std::unique_ptr<PlatformServices>> installed;  // kept for the process' life
    std::atomic<PlatformServices*> current{nullptr};
    // A deque leaves earlier strings in place when it grows; a vector could move them and break
    // pointers to short ones.
    std::deque<std::string> texts;  // every path handed out stays valid
    const char* cached[kPathKinds] = {};
    std::string overrides[kPathKinds];
};

ServiceState& state() {
    // Never deleted, so logging and path calls still find it while static objects are destroyed at
    // exit.
    static ServiceState* s = [] {
        auto* st = new ServiceState;
        st->installed.push_back(std::make_unique<PlatformServices>());
        st->current = st->installed.back().get();
        return st;
    }();
    return *s;
}

const char* pathOf(PathKind kind) {
    ServiceState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.cached[kind]) {
        std::string value = s.overrides[kind];
        if (value.empty()) {
            PlatformServices* svc = s.current.load();
            // Runs with the mutex held, so a service's path method must not call the path getters,
            // the override setters or installPlatformServices.
            value = kind == kDocuments   ? svc->documentPath()
                    : kind == kResources ? svc->resourcesPath()
                                         : svc->temporaryPath();
        }
        s.texts.push_back(std::move(value));
        s.cached[kind] = s.texts.back().c_str();
    }
    return s.cached[kind];
}

void setOverride(PathKind kind, const char* path) {
    ServiceState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.overrides[kind] = path ? path : "";
    // Only the cache entry is dropped; the old text stays in texts for callers that still hold it.
    s.cached[kind] = nullptr;
}

}  // namespace

void installPlatformServices(std::unique_ptr<PlatformServices> services) {
    if (!services) return;
    ServiceState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.installed.push_back(std::move(services));
    s.current = s.installed.back().get();
    for (auto& c : s.cached) c = nullptr;
}

PlatformServices& platformServices() {
    return *state().current.load();
}

void platformLogV(const char* format, va_list args) {
    PlatformServices& svc = platformServices();
    if (!format || !svc.wantsLog()) return;
    char small[512];
    va_list copy;
    // The first vsnprintf uses up its argument list, and a long message needs args for a second
    // pass.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof(small)) {
        svc.log(small);
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(static_cast<size_t>(n));
    svc.log(big.c_str());
}

void platformLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    platformLogV(format, args);
    va_end(args);
}

const char* getDocumentPathCString() {
    return pathOf(kDocuments);
}
const char* getResourcesPathCString() {
    return pathOf(kResources);
}
const char* getTemporaryPathCString() {
    return pathOf(kTemporary);
}
void setDocumentPathOverride(const char* path) {
    setOverride(kDocuments, path);
}
void setResourcesPathOverride(const char* path) {
    setOverride(kResources, path);
}
void setTemporaryPathOverride(const char* path) {
    setOverride(kTemporary, path);
}

const char* getAssetDirName() {
    return "assets";
}

std::string bytesToHexString(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    if (!bytes || length == 0) return text;
    // Two digits a byte and a space between: 3 bytes take 8 characters. The check above keeps
    // length 0 from wrapping here.
    text.reserve(length * 3 - 1);
    for (size_t i = 0; i < length; ++i) {
        if (i) text.push_back(' ');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Lower case is mapped to upper first: 'a' gives 97 - 97 + 65 - 55 = 10, the same as 'A'.
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A' - 55;
    if (c >= 'A' && c <= 'Z') return c - 55;
    return 0;
}

// A space ends a token, and each token yields one byte from its first two characters. "1F a" gives
// 0x1F and 0xA0, because a lone digit is the high half; two spaces in a row yield a 0 byte. When
// the result is -1, bytes converted earlier are already in out.
int hexStringToBytes(const char* text, uint8_t* out, size_t capacity) {
    if (!text) return 0;
    size_t count = 0;
    for (const char* token = text; *token;) {
        const char* end = std::strchr(token, ' ');
        const size_t length = end ? static_cast<size_t>(end - token) : std::strlen(token);
        if (count >= capacity || !out) {
            platformLog("hexStringToBytes: more than %zu bytes\n", capacity);
            return -1;
        }
        const int high = length > 0 ? hexDigitValue(token[0]) : 0;
        const int low = length > 1 ? hexDigitValue(token[1]) : 0;
        out[count++] = static_cast<uint8_t>(16 * high + low);
        if (!end) break;
        token = end + 1;
    }
    return static_cast<int>(count);
}
