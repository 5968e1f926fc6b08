// Sections: defaults and URL checks; Transfer (one request on an easy handle); Runner (a multi handle
// that drives transfers); the synchronous request; HttpClient (its worker thread and the main-thread side).

#include "platform/HttpClient.h"

#include "platform/RunLoop.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// call_once makes threads that race for the first use wait until libcurl's global set-up is done.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ---- defaults and URL checks ----

struct DefaultsStore {
    // Guards value and caBundle, which setHttpDefaults() replaces together.
    std::mutex mutex;
    HttpDefaults value;
    std::string caBundle;  // the trusted file's text followed by caPem, when caPem is set
};

DefaultsStore& defaultsStore() {
    static DefaultsStore store;
    return store;
}

// A file that cannot be opened gives an empty string, not an error.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Asks a short-lived easy handle which CA file libcurl uses by default; empty when it names none.
std::string builtInCaFile() {
    initCurlOnce();
    CURL* easy = curl_easy_init();
    char* path = nullptr;
    std::string out;
    if (easy && curl_easy_getinfo(easy, CURLINFO_CAINFO, &path) == CURLE_OK && path) out = path;
    if (easy) curl_easy_cleanup(easy);
    return out;
}

struct TlsTrust {
    std::string caFile;
    std::string caBundle;
    int maxRedirects = 5;
    std::string userAgent;
};

// Copies the settings under one lock, so a transfer gets a matching set even while
// setHttpDefaults() runs on another thread.
TlsTrust currentTrust() {
    DefaultsStore& store = defaultsStore();
    std::lock_guard lock(store.mutex);
    return {store.value.caFile, store.caBundle, store.value.maxRedirects, store.value.userAgent};
}

// The scheme of url ("http" or "https") when it is a URL of one of them with a host; "" otherwise.
std::string checkedScheme(const std::string& url) {
    // The parser below would also take "http:///host" for "http://host".
    const std::size_t authority = url.find("://");
    if (authority == std::string::npos || url.compare(authority + 3, 1, "/") == 0) return {};
    CURLU* parsed = curl_url();
    std::string scheme;
    char* s = nullptr;
    char* host = nullptr;
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &s, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host) {
        scheme = s;
    }
    // The libcurl free functions accept null, so this one path cleans up whichever step failed
    // above.
    curl_free(s);
    curl_free(host);
    curl_url_cleanup(parsed);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "http" || scheme == "https" ? scheme : std::string();
}

// ---- Transfer ----

// One request on its easy handle, with its body or its download file. Used by one thread at a time.
struct Transfer {
    explicit Transfer(HttpRequest r) : request(std::move(r)) {}
    // The easy handle goes before the header list it points to. The transfer must have left its
    // Runner by now. A part file that settleFile() did not move into place is deleted here.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
        discardFile();
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Resets both members, so a second call, such as the destructor's after settleFile(), does
    // nothing.
    void discardFile() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (!partPath.empty()) ::unlink(partPath.c_str());
        partPath.clear();
    }

    // Reports progress when the interval has passed since the last report, or, for the final report,
    // when bytes came since it.
    void reportProgress(Clock::time_point now, bool final) {
        if (!progress) return;
        if (final ? reported == response.bodyBytes
                  : now - lastProgress < std::chrono::milliseconds(HttpClient::kProgressIntervalMs)) {
            return;
        }
        // Stays -1 when the server announced no length.
        curl_off_t expected = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        lastProgress = now;
        reported = response.bodyBytes;
        progress(HttpProgress{response.bodyBytes, static_cast<std::int64_t>(expected)});
    }

    // Set by HttpClient::download() so that the worker can find the transfer in its map; a
    // synchronous request leaves it 0.
    HttpRequestId id = 0;
    HttpRequest request;
    std::string destination;  // "" keeps the body in memory
    std::function<void(const HttpProgress&)> progress;  // called on the thread that runs the transfer

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    // libcurl writes its message straight into this array, and the handle also keeps pointers to
    // the Transfer itself, so the object must not move while the handle lives.
    char errorText[CURL_ERROR_SIZE] = {};
    HttpResponse response;
    // Names the part file as long as there is one to delete; empty once it was renamed or
    // unlinked.
    std::string partPath;
    int fd = -1;
    // Set when one of our callbacks or checks stopped the transfer.
    HttpEnd stoppedAs = HttpEnd::Completed;
    // Goes with stoppedAs; finish() prefers the pair to libcurl's own code and text.
    std::string stoppedWhy;

    // Last time a byte moved in either direction; the idle time-out counts from here.
    Clock::time_point lastByte;
    Clock::time_point lastProgress;
    // Starts below any real count, so even an empty body gets its final report: 0 differs from -1.
    std::int64_t reported = -1;
    curl_off_t lastUp = 0;
    curl_off_t lastDown = 0;
};

// Returning less than the bytes offered makes libcurl end the transfer with a write error. The
// reason is stored in stoppedAs first, because that code alone would not tell a full disk from a
// body over the limit. A body that goes neither to a file nor to memory is only counted.
size_t onBody(char* data, size_t size, size_t count, void* arg) {
    auto* t = static_cast<Transfer*>(arg);
    const size_t bytes = size * count;
    if (t->fd >= 0) {
        // write() may take only part of the data or be interrupted by a signal, so it repeats
        // until all bytes are out.
        for (size_t done = 0; done < bytes;) {
            const ssize_t n = ::write(t->fd, data + done, bytes - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                t->stoppedAs = HttpEnd::FileFailed;
                t->stoppedWhy = std::string("cannot write the download: ") + std::strerror(errno);
                return 0;
            }
            done += static_cast<size_t>(n);
        }
    } else if (t->request.keepBody) {
        // Checked before the append: with a limit of 1000 and 900 bytes held, 100 more are kept,
        // while 101 end the transfer and none of them is stored.
        if (t->response.body.size() + bytes > t->request.maxBodyBytes) {
            t->stoppedAs = HttpEnd::TooLarge;
            t->stoppedWhy = "the body passed " + std::to_string(t->request.maxBodyBytes) + " bytes";
            return 0;
        }
        t->response.body.append(data, bytes);
    }
    t->response.bodyBytes += static_cast<std::int64_t>(bytes);
    const auto now = Clock::now();
    t->lastByte = now;
    t->reportProgress(now, false);
    return bytes;
}

// libcurl also calls this when nothing moved, so only a changed counter renews lastByte. Counting
// upload bytes keeps a long POST from looking idle. Returning 0 lets the transfer go on.
int onTransferInfo(void* arg, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* t = static_cast<Transfer*>(arg);
    if (down != t->lastDown || up != t->lastUp) t->lastByte = Clock::now();
    t->lastDown = down;
    t->lastUp = up;
    return 0;
}

// Fills the response for a request that does not reach finish(), and answers false so that callers
// can return the result directly.
bool failPrepare(Transfer& t, HttpEnd end, std::string why) {
    t.response.end = end;
    t.response.error = std::move(why);
    t.response.effectiveUrl = t.request.url;
    return false;
}

bool openPartFile(Transfer& t) {
    // Placed beside the destination, so that the later rename stays within one directory and does
    // not have to cross file systems.
    std::string path = t.destination + ".part-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return failPrepare(t, HttpEnd::FileFailed, "cannot create " + path + ": " + std::strerror(errno));
    ::fchmod(fd, 0644);
    t.fd = fd;
    // Recorded only once the file exists, since discardFile() unlinks whatever name stands here.
    t.partPath = path;
    return true;
}

void setHeaders(Transfer& t) {
    // curl_slist_append copies the text, so the temporary string may go right away.
    for (const auto& [name, value] : t.request.headers)
        t.headerList = curl_slist_append(t.headerList, (name + ": " + value).c_str());
    // No waiting for "100 Continue" before a body.
    if (t.request.method == HttpMethod::Post) t.headerList = curl_slist_append(t.headerList, "Expect:");
    // libcurl keeps the pointer and does not copy the list, which is why the Transfer owns it
    // until its handle is gone.
    if (t.headerList) curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, t.headerList);
}

void setTrust(Transfer& t, const TlsTrust& trust) {
    curl_easy_setopt(t.easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(t.easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The bundle comes first because it already contains the CA file's text along with the extra
    // certificates. With neither set, libcurl's own default store applies.
    if (!trust.caBundle.empty()) {
        // The blob must be copied: trust is a local of prepare() and is gone before the transfer
        // starts.
        curl_blob blob{const_cast<char*>(trust.caBundle.data()), trust.caBundle.size(), CURL_BLOB_COPY};
        curl_easy_setopt(t.easy, CURLOPT_CAINFO_BLOB, &blob);
    } else if (!trust.caFile.empty()) {
        curl_easy_setopt(t.easy, CURLOPT_CAINFO, trust.caFile.c_str());
    }
}

constexpr long kDownloadBufferBytes = 256 * 1024;

// Makes the easy handle of t; false (with t.response filled) when the request cannot start.
bool prepare(Transfer& t) {
    // A synchronous request can get here without any HttpClient having been made, so libcurl is
    // set up here as well.
    initCurlOnce();
    const std::string scheme = checkedScheme(t.request.url);
    if (scheme.empty()) return failPrepare(t, HttpEnd::BadUrl, "not an http or https URL: " + t.request.url);
    // When a later step fails, the Transfer's destructor removes the part file made here.
    if (!t.destination.empty() && !openPartFile(t)) return false;
    t.easy = curl_easy_init();
    if (!t.easy) return failPrepare(t, HttpEnd::ConnectFailed, "no transfer handle");
    const TlsTrust trust = currentTrust();
    CURL* e = t.easy;
    // Lets Runner::perform() get from a finished easy handle back to its Transfer.
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request that starts as https may be redirected only to https; one that starts as http may
    // go to either.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, scheme == "https" ? "https" : "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(trust.maxRedirects));
    // Keeps libcurl from using signals for time-outs, which do not mix with transfers on several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // 0 means no overall limit to libcurl, and a negative setting is treated the same way.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(0, t.request.timeoutMs)));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onTransferInfo);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    // Progress calls are off by default; without this line onTransferInfo() would not run and
    // upload bytes would not renew the idle time.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    if (!trust.userAgent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, trust.userAgent.c_str());
    // Downloads go to disk in bigger writes.
    if (!t.destination.empty()) curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kDownloadBufferBytes);
    if (t.request.method == HttpMethod::Post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // The explicit size lets the body contain zero bytes. POSTFIELDS is not copied, so
        // request.body must stay unchanged until the transfer ends.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body.data());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    setHeaders(t);
    setTrust(t, trust);
    // The idle time starts here, so a connection that takes too long to open also runs into the
    // idle time-out.
    t.lastByte = t.lastProgress = Clock::now();
    return true;
}

HttpEnd endOf(CURLcode code, int status) {
    switch (code) {
        case CURLE_OK:
            return HttpEnd::Completed;
        case CURLE_URL_MALFORMAT:
            return HttpEnd::BadUrl;
        case CURLE_UNSUPPORTED_PROTOCOL:  // the first URL was checked, so a redirect led there
            return HttpEnd::RedirectRefused;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpEnd::TimedOut;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
            return HttpEnd::TlsRefused;
        case CURLE_PARTIAL_FILE:
            return HttpEnd::Truncated;
        case CURLE_RECV_ERROR:
            // With a status, an answer had begun and was cut off; with status 0 nothing had
            // answered yet, so it counts as a failed connection.
            return status > 0 ? HttpEnd::Truncated : HttpEnd::ConnectFailed;
        case CURLE_TOO_MANY_REDIRECTS:
            return HttpEnd::TooManyRedirects;
        default:
            return HttpEnd::ConnectFailed;
    }
}

// Puts a whole download in place, or removes its file.
void settleFile(Transfer& t) {
    HttpResponse& r = t.response;
    if (!r.ok()) {
        t.discardFile();
        return;
    }
    // No fsync: a download is used in the run that made it, and the whole rule is about this process's
    // failures, not the machine's.
    std::string why;
    // close() can report a write error that came late, so it is checked before the rename puts the
    // file in place.
    if (::close(t.fd) != 0) why = std::string("cannot write the download: ") + std::strerror(errno);
    // Cleared even when close() failed. Closing the number again in discardFile() could hit a file
    // another thread has opened since.
    t.fd = -1;
    // rename replaces an existing destination in one step, so a reader finds the old file or the
    // new one, not a partial one.
    if (why.empty() && ::rename(t.partPath.c_str(), t.destination.c_str()) != 0)
        why = "cannot move the download to " + t.destination + ": " + std::strerror(errno);
    if (why.empty()) {
        // Without this the destructor would try to unlink the part file's old name.
        t.partPath.clear();
        return;
    }
    t.discardFile();
    // A transfer that had completed still ends as a failure when its file could not be put in
    // place.
    r.end = HttpEnd::FileFailed;
    r.error = why;
}

// Fills t.response once the transfer has ended with code.
void finish(Transfer& t, CURLcode code) {
    HttpResponse& r = t.response;
    // Stays 0 when no response arrived, which endOf() relies on.
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    char* url = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url);
    r.status = static_cast<int>(status);
    r.effectiveUrl = url ? url : t.request.url;
    r.end = endOf(code, r.status);
    // Our own reason wins. A body over the limit ends with libcurl's write error, which endOf()
    // turns into ConnectFailed; stoppedAs corrects that to TooLarge.
    if (t.stoppedAs != HttpEnd::Completed) {
        r.end = t.stoppedAs;
        r.error = t.stoppedWhy;
    } else if (r.end != HttpEnd::Completed) {
        // libcurl does not write a detailed message for each error, so the general text of the
        // code fills the gap.
        r.error = t.errorText[0] ? t.errorText : curl_easy_strerror(code);
    }
    // Comes before the completion is posted, so the progress handler sees the last byte count
    // first.
    if (r.end == HttpEnd::Completed) t.reportProgress(Clock::now(), true);
    if (!t.destination.empty()) settleFile(t);
}

// ---- Runner ----

// Drives transfers on one multi handle. Used by one thread, except wakeup, which any thread may call.
class Runner {
public:
    Runner() : multi_(curl_multi_init()) {}
    ~Runner() { curl_multi_cleanup(multi_); }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Does not take ownership: t must stay alive until perform() answers it or remove() is called.
    void add(Transfer* t) {
        curl_multi_add_handle(multi_, t->easy);
        active_.push_back(t);
    }
    void remove(Transfer* t) {
        curl_multi_remove_handle(multi_, t->easy);
        active_.erase(std::remove(active_.begin(), active_.end(), t), active_.end());
    }
    bool empty() const { return active_.empty(); }

    // Moves the transfers on; answers those that ended, each with its code. They leave the runner.
    std::vector<std::pair<Transfer*, CURLcode>> perform() {
        std::vector<std::pair<Transfer*, CURLcode>> ended;
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            // Reads back the pointer that prepare() stored with CURLOPT_PRIVATE.
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            ended.emplace_back(t, msg->data.result);
        }
        const auto now = Clock::now();
        for (Transfer* t : active_) {
            const int idle = t->request.idleTimeoutMs;
            // A transfer libcurl has just ended keeps its own code. Without the none_of test it
            // could be listed twice, and the caller would handle it a second time after freeing
            // it.
            if (idle > 0 && now - t->lastByte > std::chrono::milliseconds(idle) &&
                std::none_of(ended.begin(), ended.end(), [t](const auto& e) { return e.first == t; })) {
                t->stoppedAs = HttpEnd::TimedOut;
                t->stoppedWhy = "no byte for " + std::to_string(idle) + " ms";
                ended.emplace_back(t, CURLE_OPERATION_TIMEDOUT);
            }
        }
        // Removal waits until here, because it invalidates the message being read above and
        // changes active_, which the loop before walks through.
        for (const auto& e : ended) remove(e.first);
        return ended;
    }

    // Waits for activity, a wakeup, a time-out of a transfer or maxMs.
    void wait(int maxMs) {
        long ms = maxMs;
        long curlMs = -1;
        curl_multi_timeout(multi_, &curlMs);
        // libcurl answers -1 when it has no timer running, which must not count as the shortest
        // wait.
        if (curlMs >= 0) ms = std::min(ms, curlMs);
        const auto now = Clock::now();
        for (Transfer* t : active_) {
            if (t->request.idleTimeoutMs <= 0) continue;
            const auto due = t->lastByte + std::chrono::milliseconds(t->request.idleTimeoutMs) - now;
            // Wakes just after the idle limit. With a limit of 5000 ms and the last byte 4200 ms
            // ago, 800 are left and the wait is at most 801, since perform() wants more than the
            // limit to have passed. An overdue transfer gives 1 ms.
            ms = std::min<long>(ms, std::max<long>(
                                        1, std::chrono::duration_cast<std::chrono::milliseconds>(due).count() + 1));
        }
        // Sleeps for the full time even without transfers, so an idle worker does not spin.
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(ms), nullptr);
    }
    // A wakeup sent while no poll is running makes the next one return at once, so a command
    // queued just before wait() is not held up.
    void wakeup() { curl_multi_wakeup(multi_); }

private:
    CURLM* multi_;
    std::vector<Transfer*> active_;
};

// Longest sleep when nothing else ends the wait sooner.
constexpr int kWaitMs = 1000;

}  // namespace

const char* httpEndText(HttpEnd end) {
    switch (end) {
        case HttpEnd::Completed:
            return "completed";
        case HttpEnd::BadUrl:
            return "bad URL";
        case HttpEnd::ConnectFailed:
            return "connection failed";
        case HttpEnd::TimedOut:
            return "timed out";
        case HttpEnd::TlsRefused:
            return "TLS refused";
        case HttpEnd::Truncated:
            return "truncated";
        case HttpEnd::TooManyRedirects:
            return "too many redirects";
        case HttpEnd::RedirectRefused:
            return "redirect refused";
        case HttpEnd::TooLarge:
            return "too large";
        case HttpEnd::FileFailed:
            return "file failed";
        case HttpEnd::Aborted:
            return "aborted";
    }
    // Reached only with a value outside the enum. The switch has no default, so compilers can warn
    // when a new value lacks its text.
    return "?";
}

void setHttpDefaults(const HttpDefaults& defaults) {
    // Built before the lock is taken, so reading the CA file does not hold up other threads.
    // Transfers already prepared keep the settings they copied.
    std::string bundle;
    if (!defaults.caPem.empty()) {
        // The extra certificates add to the usual ones, so with no file configured libcurl's
        // default file is read in its place.
        const std::string file = defaults.caFile.empty() ? builtInCaFile() : defaults.caFile;
        // The newline keeps the first line of caPem apart from the file's last line when that file
        // does not end with one.
        bundle = (file.empty() ? std::string() : readWholeFile(file)) + "\n" + defaults.caPem;
    }
    DefaultsStore& store = defaultsStore();
    std::lock_guard lock(store.mutex);
    store.value = defaults;
    store.caBundle = std::move(bundle);
}

HttpDefaults httpDefaults() {
    DefaultsStore& store = defaultsStore();
    std::lock_guard lock(store.mutex);
    return store.value;
}

// ---- the synchronous request ----

HttpResponse httpRequestSync(const HttpRequest& request, const std::atomic<bool>* abort) {
    // Runs the whole transfer on the calling thread with a Runner of its own, and blocks until it
    // ends or is aborted.
    Transfer t(request);
    if (!prepare(t)) return std::move(t.response);
    Runner runner;
    runner.add(&t);
    for (;;) {
        // Checked before each round, so a flag that is already set stops the request before
        // anything is sent.
        if (abort && abort->load()) {
            runner.remove(&t);
            t.response.end = HttpEnd::Aborted;
            t.response.error = "aborted";
            t.response.effectiveUrl = t.request.url;
            return std::move(t.response);
        }
        const auto ended = runner.perform();
        if (!ended.empty()) {
            // The runner holds just this one transfer, so the first entry is ours.
            finish(t, ended.front().second);
            return std::move(t.response);
        }
        // Setting the flag does not wake the poll, so with a flag given the sleep is kept to
        // kAbortCheckMs.
        runner.wait(abort ? kAbortCheckMs : kWaitMs);
    }
}

// ---- HttpClient ----

namespace {

// The main-thread side of one request: its handlers, dropped when it ends or is cancelled.
struct RequestState {
    HttpClient::Completion done;
    HttpClient::ProgressHandler progress;
    // Once set, nothing more is delivered: callbacks already posted to the loop test it when they
    // run.
    bool over = false;
};

// With cancel set only id is used; otherwise transfer and state belong to the request to start.
struct Command {
    bool cancel = false;
    HttpRequestId id = 0;
    std::unique_ptr<Transfer> transfer;  // to start
    std::shared_ptr<RequestState> state;
};

}  // namespace

struct HttpClient::Impl {
    explicit Impl(RunLoop& l) : loop(l) {}

    void postDone(const std::shared_ptr<RequestState>& state, HttpResponse response) {
        // The worker only posts; over is tested later on the loop, because cancel() may run
        // between the two.
        loop.post([state, response = std::move(response)] {
            if (state->over) return;
            state->over = true;
            state->progress = nullptr;
            // Moved out before the call, so that a handler which clears state->done through
            // cancel() does not destroy the function it is running in.
            const Completion done = std::move(state->done);
            state->done = nullptr;
            if (done) done(response);
        });
    }

    std::function<void(const HttpProgress&)> progressSink(const std::shared_ptr<RequestState>& state) {
        // The returned function runs on the worker and passes a copy of p to the loop. It captures
        // the loop and the state but not Impl, so a posted report does not depend on the client
        // still being there.
        return [loop = &loop, state](const HttpProgress& p) {
            loop->post([state, p] {
                if (!state->over && state->progress) state->progress(p);
            });
        };
    }

    void command(Command c) {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(c));
        }
        runner.wakeup();
    }

    // postDone() marks a state as over but leaves it in the map; the next download() clears it out
    // here.
    void prune() {
        std::erase_if(states, [](const auto& kv) { return kv.second->over; });
    }

    void run();

    RunLoop& loop;
    // Main thread.
    std::map<HttpRequestId, std::shared_ptr<RequestState>> states;
    // Ids start at 1; 0 is what a Transfer holds when no client gave it an id.
    HttpRequestId nextId = 1;
    // Shared with the worker.
    std::mutex mutex;
    // Kept in the order of the calls, so a cancel cannot overtake the start of its own request.
    std::vector<Command> commands;
    bool stopping = false;
    // Worker (wakeup from any thread).
    Runner runner;
    // Has to be joined before Impl is destroyed, as run() uses the members above.
    std::thread worker;
};

// Each round takes the queued commands, starts or cancels transfers, moves them on, posts the
// answers of those that ended, and then sleeps until there is more to do.
void HttpClient::Impl::run() {
    struct Active {
        std::unique_ptr<Transfer> transfer;
        std::shared_ptr<RequestState> state;
    };
    std::map<HttpRequestId, Active> active;
    for (;;) {
        std::vector<Command> batch;
        {
            std::lock_guard lock(mutex);
            // Commands still queued at this point are not started; their transfers are freed along
            // with Impl.
            if (stopping) break;
            // Swapping keeps the lock short, so send() and cancel() do not wait while prepare()
            // opens files.
            batch.swap(commands);
        }
        for (Command& c : batch) {
            if (c.cancel) {
                auto it = active.find(c.id);
                // The transfer may have ended, or failed in prepare(), before the cancel arrived.
                if (it == active.end()) continue;
                runner.remove(it->second.transfer.get());
                // Frees the Transfer, which also deletes its part file; the runner had to let go
                // of the pointer first.
                active.erase(it);
            } else if (!prepare(*c.transfer)) {
                // Even a bad URL is answered through the loop, so done does not run inside send()
                // or download().
                postDone(c.state, std::move(c.transfer->response));
            } else {
                runner.add(c.transfer.get());
                active[c.id] = Active{std::move(c.transfer), std::move(c.state)};
            }
        }
        for (const auto& [t, code] : runner.perform()) {
            auto it = active.find(t->id);
            finish(*t, code);
            // The response is moved out before the erase below frees the Transfer that t points
            // to.
            postDone(it->second.state, std::move(t->response));
            active.erase(it);
        }
        runner.wait(kWaitMs);
    }
    // The easy handles must leave the multi handle before active is destroyed, which cleans them
    // up and deletes unfinished part files.
    for (auto& [id, a] : active) runner.remove(a.transfer.get());
}

HttpClient::HttpClient(RunLoop& loop) : impl_(std::make_unique<Impl>(loop)) {
    initCurlOnce();
    impl_->worker = std::thread([impl = impl_.get()] { impl->run(); });
}

HttpClient::~HttpClient() {
    // Completions and progress reports already posted keep their state alive, find it over and do
    // nothing. Requests still open therefore end without calling done.
    for (auto& [id, state] : impl_->states) {
        state->over = true;
        state->done = nullptr;
        state->progress = nullptr;
    }
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    // Without the wakeup the join could wait for up to kWaitMs.
    impl_->runner.wakeup();
    impl_->worker.join();
}

HttpRequestId HttpClient::send(HttpRequest request, Completion done) {
    // An empty destination keeps the body in memory, so both kinds of request share one path.
    return download(std::move(request), std::string(), nullptr, std::move(done));
}

HttpRequestId HttpClient::download(HttpRequest request, std::string destination, ProgressHandler progress,
                                   Completion done) {
    impl_->prune();
    const HttpRequestId id = impl_->nextId++;
    auto state = std::make_shared<RequestState>();
    state->done = std::move(done);
    state->progress = std::move(progress);
    auto transfer = std::make_unique<Transfer>(std::move(request));
    transfer->id = id;
    transfer->destination = std::move(destination);
    // Set only when there is a handler; otherwise reportProgress() returns at once and nothing is
    // posted to the loop.
    if (state->progress) transfer->progress = impl_->progressSink(state);
    // The map takes its copy first, because the next line moves state into the command.
    impl_->states[id] = state;
    impl_->command(Command{false, id, std::move(transfer), std::move(state)});
    return id;
}

void HttpClient::cancel(HttpRequestId id) {
    auto it = impl_->states.find(id);
    // Unknown ids are ignored, as are those of finished requests already pruned.
    if (it == impl_->states.end()) return;
    const bool wasOver = it->second->over;
    // Takes effect at once: a completion already waiting on the loop is dropped, even before the
    // worker sees the cancel.
    it->second->over = true;
    it->second->done = nullptr;
    it->second->progress = nullptr;
    impl_->states.erase(it);
    // After a delivered completion the worker no longer holds the transfer, so there is nothing to
    // tell it.
    if (!wasOver) impl_->command(Command{true, id, nullptr, nullptr});
}

std::size_t HttpClient::activeCount() const {
    // A transfer that has ended on the worker still counts until its completion runs on the loop.
    return static_cast<std::size_t>(std::count_if(impl_->states.begin(), impl_->states.end(),
                                                  [](const auto& kv) { return !kv.second->over; }));
}
