// Sections: the signal handler and its prepared state; install; stored reports and their upload.
#include "platform/CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/HttpClient.h"
#include "platform/RunLoop.h"
#include "platform/SystemLog.h"

// ---- the signal handler and its prepared state

namespace {

// install sets the same handler for each of these.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kPathRoom = 4096;
// A longer description is cut to 1023 characters and the NUL.
constexpr size_t kDescriptionRoom = 1024;
constexpr int kMaxFrames = 64;

// Written at install, read by the handler: fixed buffers, so the handler allocates nothing.
struct HandlerState {
    char directory[kPathRoom] = {};
    char description[kDescriptionRoom] = {};
    // False while install rewrites the buffers, so a crash at that moment writes no report instead
    // of using a half-written path.
    std::atomic<bool> installed{false};
    // Numbers the reports of this process, so a second signal arriving during a report gets its
    // own file.
    std::atomic<unsigned> reports{0};
    // Room for the handler's stack; writeReport alone takes over 8 KB of it for its two path
    // buffers.
    alignas(16) unsigned char altStack[64 * 1024] = {};
};

HandlerState g_state;

// Appends text to out (room bytes in all, NUL kept); answers the new length.
size_t append(char* out, size_t length, size_t room, const char* text) {
    while (*text && length + 1 < room) out[length++] = *text++;
    // Text that does not fit is cut without notice: with room 8 and length 5, two more characters
    // go in. room must be at least 1.
    out[length] = '\0';
    return length;
}

// Unsigned number in base 10 or 16, into out.
void numberText(unsigned long value, unsigned base, char* out) {
    // Digits come out lowest first and are then turned round: 26 in base 16 gives "a", "1", so
    // "1a". The do loop makes 0 come out as "0".
    char digits[32];
    size_t n = 0;
    do {
        const unsigned d = static_cast<unsigned>(value % base);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= base;
    } while (value && n < sizeof digits);
    for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    out[n] = '\0';
}

// write may take only part of the text or be interrupted, so it goes on from where it stopped. On
// other errors the rest is dropped, as a handler has nobody to tell.
void writeText(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0) {
            if (written < 0 && errno == EINTR) continue;
            return;
        }
        text += written;
        left -= static_cast<size_t>(written);
    }
}

void writeLine(int fd, const char* key, const char* value) {
    writeText(fd, key);
    writeText(fd, value);
    writeText(fd, "\n");
}

// Runs inside the signal handler, so it uses fixed buffers and plain system calls, no heap strings
// or streams. The report grows under a .tmp name and is renamed when complete; storedReports
// accepts only .crash, so a report cut short is not uploaded.
void writeReport(int signal, const siginfo_t* info) {
    char number[32];
    char tmp[kPathRoom + 64];
    char done[kPathRoom + 64];
    size_t n = append(tmp, 0, sizeof tmp, g_state.directory);
    n = append(tmp, n, sizeof tmp, "/crash-");
    numberText(static_cast<unsigned long>(::getpid()), 10, number);
    n = append(tmp, n, sizeof tmp, number);
    n = append(tmp, n, sizeof tmp, "-");
    numberText(g_state.reports.fetch_add(1), 10, number);
    n = append(tmp, n, sizeof tmp, number);
    // Both names share the stem built so far, such as crash-1234-0; n + 1 copies its NUL too.
    std::memcpy(done, tmp, n + 1);
    append(tmp, n, sizeof tmp, ".tmp");
    append(done, n, sizeof done, ".crash");

    const int fd = ::open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    numberText(static_cast<unsigned long>(signal), 10, number);
    writeLine(fd, "signal: ", number);
    numberText(reinterpret_cast<unsigned long>(info ? info->si_addr : nullptr), 16, number);
    writeLine(fd, "address: 0x", number);
    numberText(static_cast<unsigned long>(::getpid()), 10, number);
    writeLine(fd, "pid: ", number);
    if (g_state.description[0]) writeLine(fd, "", g_state.description);
    writeText(fd, "frames:\n");
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::fsync(fd);
    ::close(fd);
    ::rename(tmp, done);
}

void onFatalSignal(int signal, siginfo_t* info, void*) {
    if (g_state.installed.load()) writeReport(signal, info);
    // The handler was reset to the default on entry: dying of the same signal ends the process as the
    // crash would have.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

// ---- install

CrashReporter::CrashReporter(std::string directory, std::string reportUrl)
    : directory_(std::move(directory)), reportUrl_(std::move(reportUrl)) {}

// Waits for a running upload, since destroying a joinable std::thread ends the program.
CrashReporter::~CrashReporter() {
    if (sender_.joinable()) sender_.join();
}

bool CrashReporter::install(const std::string& description) {
    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
    // The creation error is ignored because only the result counts. The + 1 is the NUL: a path of
    // 4095 characters still fits, a longer one would be cut and name another folder.
    if (!std::filesystem::is_directory(directory_) || directory_.size() + 1 > kPathRoom) {
        systemLog("crash reporter: cannot keep reports in %s", directory_.c_str());
        return false;
    }
    // The first backtrace loads the unwinder; a handler must not be the one to do that.
    void* warm[1];
    ::backtrace(warm, 1);

    g_state.installed = false;
    append(g_state.directory, 0, sizeof g_state.directory, directory_.c_str());
    append(g_state.description, 0, sizeof g_state.description, description.c_str());

    stack_t stack{};
    stack.ss_sp = g_state.altStack;
    stack.ss_size = sizeof g_state.altStack;
    ::sigaltstack(&stack, nullptr);  // a stack overflow still leaves room to write the report

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // SA_ONSTACK uses the alternate stack above, and SA_RESETHAND makes a second signal of the
    // same kind end the process instead of looping. SA_NODEFER leaves the signal unblocked, so the
    // raise in the handler acts at once.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) ::sigaction(s, &action, nullptr);
    g_state.installed = true;
    return true;
}

// ---- stored reports and their upload

std::vector<std::string> CrashReporter::storedReports() const {
    std::vector<std::string> out;
    std::error_code ec;
    // With ec given, a missing folder yields an empty list, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(directory_, ec)) {
        if (entry.is_regular_file(ec) && entry.path().extension() == ".crash")
            out.push_back(entry.path().string());
    }
    // Text order, not age: crash-10-0 comes before crash-9-0.
    std::sort(out.begin(), out.end());
    return out;
}

// Blocks the caller until an earlier upload has finished, then lists the reports on this thread
// and posts them one by one on a new one. loop is held by reference and must outlive that thread.
void CrashReporter::sendAllReports(RunLoop& loop, Completion done) {
    if (sender_.joinable()) sender_.join();
    sender_ = std::thread([&loop, url = reportUrl_, reports = storedReports(), done = std::move(done)] {
        std::vector<std::string> sent;
        std::string error;
        for (const std::string& path : reports) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            HttpRequest request;
            request.method = HttpMethod::Post;
            request.url = url;
            request.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
            request.body = text.str();
            const HttpResponse reply = httpRequestSync(request);
            if (reply.ok()) {
                std::error_code ec;
                // Deleted only after a good reply; a report that failed stays for the next call.
                std::filesystem::remove(path, ec);
                sent.push_back(path);
            } else if (error.empty()) {
                // The first failure is the one reported, while the remaining reports are still
                // tried, so sent and error can both be filled.
                error = reply.end == HttpEnd::Completed
                            ? "status " + std::to_string(reply.status)
                            : std::string(httpEndText(reply.end)) + ": " + reply.error;
            }
        }
        // done runs on the loop, not on the sender thread.
        if (done) loop.post([done, sent = std::move(sent), error = std::move(error)] { done(sent, error); });
    });
}
