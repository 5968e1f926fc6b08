#pragma once

// The platform's HTTP client: GET and POST over http and https.
//
// Threads: HttpClient (asynchronous requests and downloads) is used on its run loop's owner thread (the
// main thread) only; its completions and progress events run there, and once cancel() has returned no
// handler of that request runs. httpRequestSync blocks the thread that calls it
// and may be called from any thread but the main one; another thread may end it early through its
// abort flag. setHttpDefaults is called at start-up, before any
// request.
//
// https always verifies the server's certificate and name; a redirect may leave https only for https.
// A download writes to a temporary file beside its destination and replaces the destination only when a
// 2xx reply arrived whole, so a failed or cancelled download never leaves bytes under the final name.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class RunLoop;

enum class HttpMethod { Get, Post };

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url{};  // http or https
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};                      // sent with Post
    int timeoutMs = 10000;                   // bound on the whole request (0: none)
    int idleTimeoutMs = 0;                   // bound on a wait without any byte (0: none)
    std::size_t maxBodyBytes = 16u << 20;    // bound on a body kept in memory (not on downloads)
    bool keepBody = true;                    // false: the body is only counted (bodyBytes), never kept
};

enum class HttpEnd {
    Completed,         // a whole reply arrived; see status
    BadUrl,            // not parsable, no host, or a scheme other than http and https
    ConnectFailed,     // no reply: unresolved host, refused, reset or closed before a reply
    TimedOut,          // the time-out or the idle time-out ran out
    TlsRefused,        // the certificate was not trusted or names another host
    Truncated,         // the connection ended before the body it announced
    TooManyRedirects,
    RedirectRefused,   // a redirect to a scheme other than http and https, or from https to http
    TooLarge,          // a body kept in memory passed maxBodyBytes
    FileFailed,        // a download's file could not be written or moved into place
    Aborted,           // the caller's abort flag was set
};

struct HttpResponse {
    HttpEnd end = HttpEnd::BadUrl;
    int status = 0;             // status of the last reply (0 when none)
    std::string body;           // the body, except for downloads
    std::int64_t bodyBytes = 0; // bytes of the body received
    std::string effectiveUrl;   // URL of the last request after redirects
    std::string error;          // a description of the failure ("" when Completed)

    bool ok() const { return end == HttpEnd::Completed && status >= 200 && status < 300; }
};

// Byte progress of one download. expected is the announced length, -1 when the server gave none.
struct HttpProgress {
    std::int64_t received = 0;
    std::int64_t expected = -1;
};

// A description of end for logs ("completed", "timed out", ...).
const char* httpEndText(HttpEnd end);

// Settings of every request of the process.
struct HttpDefaults {
    std::string caFile{};     // PEM file of trusted certificates ("" uses the system's)
    std::string caPem{};      // PEM text of further trusted certificates
    int maxRedirects = 5;     // redirects followed in a row
    std::string userAgent{};  // "" sends none
};
void setHttpDefaults(const HttpDefaults& defaults);
HttpDefaults httpDefaults();

// One request on the calling thread; returns when it has ended, or within about kAbortCheckMs once
// *abort (when given) reads true.
HttpResponse httpRequestSync(const HttpRequest& request, const std::atomic<bool>* abort = nullptr);
constexpr int kAbortCheckMs = 50;

using HttpRequestId = std::uint64_t;

class HttpClient {
public:
    using Completion = std::function<void(const HttpResponse&)>;
    using ProgressHandler = std::function<void(const HttpProgress&)>;

    // Progress events of a download come at most about 20 a second, and once more when its body ends.
    static constexpr int kProgressIntervalMs = 50;

    // Requests run on one worker thread of the client's own; handlers run on loop, which outlives the
    // client.
    explicit HttpClient(RunLoop& loop);
    // Cancels every request; no handler runs afterwards.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts a request at once; done gets the response with its body.
    HttpRequestId send(HttpRequest request, Completion done);
    // Starts a download of the body into the file at destination (see the top of this file).
    HttpRequestId download(HttpRequest request, std::string destination, ProgressHandler progress,
                           Completion done);
    // Stops a request; its handlers are dropped on this thread and a download's temporary file is
    // removed. An unknown or ended id is ignored.
    void cancel(HttpRequestId id);
    // Requests started and not yet ended or cancelled.
    std::size_t activeCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
