/*
 * Exercises the HTTP client against scripted local servers: plain requests, time-outs, redirects,
 * downloads to files and TLS. Many tests run the same case twice through fetch(), once with the
 * blocking call and once with the client, whose completions run on the test's run loop. That loop
 * advances only when a test runs it, which lets tests check what happens between a call and its
 * completion. Redirect bounds and the certificate authority come from process-wide defaults, so
 * tests that change them put the plain ones back.
 */
#include "platform/HttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "FramedPeer.h"
#include "LoopWait.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

// GoogleTest finds this by the argument's type and uses it to print a failed comparison. It has to
// sit in the namespace of HttpEnd, hence outside the unnamed one.
void PrintTo(HttpEnd end, std::ostream* os) { *os << httpEndText(end); }

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using support_net::ScriptedReply;
using support_net::TestCertificate;
using support_net::TestHttpServer;

std::string base(const TestHttpServer& s, const char* host = "127.0.0.1") {
    return std::string("http://") + host + ":" + std::to_string(s.port());
}

// Repeats the letters a to w, a period of 23 that does not divide the piece sizes used here. A
// second piece of 4096 bytes starts at 4096 % 23 = 2, with 'c', so lost or swapped pieces change
// the content.
std::string bytes(std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>('a' + i % 23);
    return out;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before tests compare them.
    std::sort(out.begin(), out.end());
    return out;
}

// Requests through the client with completions on the test thread's run loop, or on the calling thread.
class HttpTest : public ::testing::Test {
protected:
public:
    // Public because the table of modes and modeName() outside the class name this type.
    enum class Mode { Sync, Async };

protected:

    // Gives both ways of sending one shape. The asynchronous way runs the loop until the
    // completion has stored its response and also checks that it came on the loop's own thread.
    HttpResponse fetch(Mode mode, HttpRequest request) {
        if (mode == Mode::Sync) return httpRequestSync(request);
        std::optional<HttpResponse> got;
        client.send(std::move(request), [&](const HttpResponse& r) {
            EXPECT_TRUE(loop.isOwnerThread());
            got = r;
        });
        EXPECT_TRUE(runLoopUntil(loop, [&] { return got.has_value(); })) << "no completion";
        // Without a completion the failure is already recorded, and an empty response lets the
        // test go on instead of reading an empty optional.
        return got.value_or(HttpResponse{});
    }
    // The bound of five seconds ends a stuck request, so a fault shows up as a failed check and
    // not as a test that hangs.
    static HttpRequest get(std::string url, int timeoutMs = 5000) {
        HttpRequest r;
        r.url = std::move(url);
        r.timeoutMs = timeoutMs;
        return r;
    }

    // Declared before the client, which holds on to it, so the loop is also destroyed after the
    // client.
    RunLoop loop;
    HttpClient client{loop};
};

constexpr HttpTest::Mode kModes[] = {HttpTest::Mode::Sync, HttpTest::Mode::Async};
const char* modeName(HttpTest::Mode m) { return m == HttpTest::Mode::Sync ? "sync" : "async"; }

TEST_F(HttpTest, EveryStatusCompletesWithItsBody) {
    TestHttpServer server;
    server.reply("/ok", ScriptedReply{.status = 200, .body = "hello"});
    server.reply("/missing", ScriptedReply{.status = 404, .body = "not here"});
    server.reply("/broken", ScriptedReply{.status = 500, .body = "oops"});
    const struct {
        const char* path;
        int status;
        const char* body;
        bool ok;
    } cases[] = {{"/ok", 200, "hello", true}, {"/missing", 404, "not here", false}, {"/broken", 500, "oops", false}};
    for (Mode mode : kModes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(modeName(mode)) + " " + c.path);
            // The server script knows the path without the query, yet the recorded uri must still
            // carry it, as the check on the first request below shows.
            const HttpResponse r = fetch(mode, get(base(server) + c.path + "?q=1"));
            // An error status is still a completed exchange. A caller has to ask ok() to learn
            // whether the status was a good one.
            EXPECT_EQ(r.end, HttpEnd::Completed);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.body, c.body);
            EXPECT_EQ(r.bodyBytes, static_cast<std::int64_t>(std::strlen(c.body)));
            EXPECT_EQ(r.ok(), c.ok);
            EXPECT_EQ(r.error, "");
        }
    }
    const auto reqs = server.requests();
    // Two modes times three cases make six requests, and the first is the synchronous one for /ok.
    ASSERT_EQ(reqs.size(), 6u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].uri, "/ok?q=1");
}

TEST_F(HttpTest, PostSendsItsBodyAndHeaders) {
    TestHttpServer server;
    server.reply("/api", ScriptedReply{.status = 201, .body = "{\"r\":1}"});
    for (Mode mode : kModes) {
        SCOPED_TRACE(modeName(mode));
        HttpRequest req = get(base(server) + "/api");
        req.method = HttpMethod::Post;
        req.headers = {{"Content-Type", "application/json"}, {"X-Sign", "abc"}};
        // The explicit length of 10 is needed because the text holds a NUL, at which a string
        // built from a plain literal would stop. With the added bytes the body is 3010 long.
        req.body = std::string("{\"a\":\"\0b\"}", 10) + bytes(3000);
        const HttpResponse r = fetch(mode, req);
        EXPECT_EQ(r.end, HttpEnd::Completed);
        EXPECT_EQ(r.status, 201);
        EXPECT_EQ(r.body, "{\"r\":1}");
        const auto got = server.requests().back();
        EXPECT_EQ(got.method, "POST");
        EXPECT_EQ(got.body, req.body) << "the whole body, NUL included";
        EXPECT_EQ(got.headers.at("Content-Type"), "application/json");
        EXPECT_EQ(got.headers.at("X-Sign"), "abc");
        // Such a header asks the server for a go-ahead before the body is sent, which can hold the
        // request up, so the client must not add one.
        EXPECT_EQ(got.headers.count("Expect"), 0u);
    }
}

TEST_F(HttpTest, RedirectsAreFollowedWithinBoundsAndNeverToAWeakerScheme) {
    // Two servers on different ports, so that the first redirect leads to another host name as
    // well as another port.
    TestHttpServer first, second;
    first.reply("/start", ScriptedReply{.status = 302, .location = base(second, "localhost") + "/end"});
    second.reply("/end", ScriptedReply{.status = 200, .body = "arrived"});
    // Redirects to itself by a relative address, so the chain has no end and only the bound of 3
    // set below can stop it.
    first.reply("/loop", ScriptedReply{.status = 302, .location = "/loop"});
    first.reply("/ftp", ScriptedReply{.status = 302, .location = "ftp://127.0.0.1/x"});
    first.reply("/file", ScriptedReply{.status = 302, .location = "file:///etc/passwd"});
    setHttpDefaults(HttpDefaults{.maxRedirects = 3});
    for (Mode mode : kModes) {
        SCOPED_TRACE(modeName(mode));
        HttpResponse r = fetch(mode, get(base(first) + "/start"));
        EXPECT_EQ(r.end, HttpEnd::Completed);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "arrived") << "the redirect's own body is not kept";
        // The effective address is the one that answered in the end, not the one asked for.
        EXPECT_EQ(r.effectiveUrl, base(second, "localhost") + "/end");

        r = fetch(mode, get(base(first) + "/loop"));
        EXPECT_EQ(r.end, HttpEnd::TooManyRedirects);
        EXPECT_NE(r.error, "");
        for (const char* path : {"/ftp", "/file"}) {
            r = fetch(mode, get(base(first) + path));
            // The redirect is refused for its scheme before anything is fetched from it, which
            // matters most for file addresses: they would read from the local disk.
            EXPECT_EQ(r.end, HttpEnd::RedirectRefused) << path;
        }
    }
    setHttpDefaults(HttpDefaults{});
}

TEST_F(HttpTest, TimeOutsEndWaitsForAReplyOrForBytes) {
    TestHttpServer server;
    server.reply("/silent", ScriptedReply{.silent = true});
    // 10 pieces 40 ms apart: slower than the idle bound of 20 ms, well within one of 300 ms.
    server.reply("/slow", ScriptedReply{.body = bytes(1000), .pieceBytes = 100, .pauseMs = 40});
    // A bound of 0 is off, so each row tests one bound alone. In the last row the ten pieces take
    // about nine pauses of 40 ms, 360 ms in all. That is longer than the idle bound of 300 ms, so
    // completing shows that arriving bytes restart the idle time.
    const struct {
        const char* name;
        const char* path;
        int timeoutMs;
        int idleMs;
        HttpEnd end;
        int atLeastMs;
    } cases[] = {
        {"whole request bound, no reply", "/silent", 300, 0, HttpEnd::TimedOut, 300},
        {"idle bound, no reply", "/silent", 0, 300, HttpEnd::TimedOut, 300},
        {"idle bound, bytes too slow", "/slow", 0, 20, HttpEnd::TimedOut, 20},
        {"idle bound, bytes keep coming", "/slow", 0, 300, HttpEnd::Completed, 300},
    };
    for (Mode mode : kModes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(modeName(mode)) + " " + c.name);
            HttpRequest req = get(base(server) + c.path, c.timeoutMs);
            req.idleTimeoutMs = c.idleMs;
            const auto start = steady_clock::now();
            const HttpResponse r = fetch(mode, req);
            const auto took = steady_clock::now() - start;
            EXPECT_EQ(r.end, c.end) << r.error;
            // The library's timers have a grain of a millisecond or so.
            EXPECT_GE(took, milliseconds(c.atLeastMs - 5));
            // The three seconds leave room for a busy machine while still catching a request that
            // overstays its bound.
            EXPECT_LT(took, milliseconds(c.atLeastMs) + seconds(3)) << "kept past the time-out";
        }
    }
}

TEST_F(HttpTest, NoConnectionAndBadUrlsEndAsSuch) {
    // A port at which connections are turned down, so the address is well formed and the failure
    // lies in connecting.
    const std::string refused = "http://127.0.0.1:" + std::to_string(support_net::refusedPort()) + "/";
    const std::pair<std::string, HttpEnd> cases[] = {
        {refused, HttpEnd::ConnectFailed},        {"ftp://127.0.0.1/x", HttpEnd::BadUrl},
        {"file:///etc/passwd", HttpEnd::BadUrl},  {"not a url", HttpEnd::BadUrl},
        {"", HttpEnd::BadUrl},                    {"http://", HttpEnd::BadUrl},
        {"http:///nohost", HttpEnd::BadUrl},
    };
    for (Mode mode : kModes) {
        for (const auto& [url, end] : cases) {
            SCOPED_TRACE(std::string(modeName(mode)) + " " + url);
            const HttpResponse r = fetch(mode, get(url));
            EXPECT_EQ(r.end, end);
            // Status 0 means that no reply came, which tells these ends apart from an HTTP error.
            EXPECT_EQ(r.status, 0);
            EXPECT_NE(r.error, "");
        }
    }
}

TEST_F(HttpTest, ShortOrOversizedBodiesAreNotTakenForWholeOnes) {
    TestHttpServer server;
    server.reply("/cut", ScriptedReply{.body = bytes(1000), .cutAfter = 400});
    server.reply("/big", ScriptedReply{.body = bytes(5000)});
    for (Mode mode : kModes) {
        SCOPED_TRACE(modeName(mode));
        HttpResponse r = fetch(mode, get(base(server) + "/cut"));
        // The headers arrived with status 200, but 400 of the promised 1000 bytes came. The status
        // alone would look like success, so ok() has to take the end into account too.
        EXPECT_EQ(r.end, HttpEnd::Truncated) << r.error;
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.bodyBytes, 400);
        EXPECT_FALSE(r.ok());

        HttpRequest req = get(base(server) + "/big");
        // The bound is inclusive: 5000 bytes are too many for 4999 and fit exactly into 5000.
        req.maxBodyBytes = 4999;
        r = fetch(mode, req);
        EXPECT_EQ(r.end, HttpEnd::TooLarge);
        EXPECT_LE(r.body.size(), 4999u);
        req.maxBodyBytes = 5000;
        EXPECT_EQ(fetch(mode, req).end, HttpEnd::Completed);
    }
}

TEST_F(HttpTest, ABodyNotKeptIsCountedWithoutTheSizeBound) {
    TestHttpServer server;
    server.reply("/big", ScriptedReply{.body = bytes(5000)});
    for (Mode mode : kModes) {
        SCOPED_TRACE(modeName(mode));
        HttpRequest req = get(base(server) + "/big");
        req.maxBodyBytes = 100;
        // The size bound limits what is held in memory. With nothing kept, 5000 bytes pass a bound
        // of 100 and are still counted.
        req.keepBody = false;
        const HttpResponse r = fetch(mode, req);
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.bodyBytes, 5000);
        EXPECT_TRUE(r.body.empty());
    }
}

TEST_F(HttpTest, AnAbortFlagEndsASynchronousRequestEarly) {
    TestHttpServer server;
    server.reply("/silent", ScriptedReply{.silent = true});
    // Atomic because this thread sets it while the worker reads it.
    std::atomic<bool> abort{false};
    std::optional<HttpResponse> got;
    const auto started = steady_clock::now();
    // The request's own bound is 20 seconds, so ending within the 5 seconds checked below can only
    // be the flag's doing.
    std::thread worker([&] { got = httpRequestSync(get(base(server) + "/silent", 20000), &abort); });
    // Setting the flag before the server has the request would test the early exit further down,
    // not the abort of a running transfer.
    ASSERT_TRUE(waitWithoutRunning([&] { return !server.requests().empty(); }));
    EXPECT_FALSE(got.has_value());
    abort = true;
    // After the join the worker's write to got is complete and visible to this thread, so it can
    // be read without a lock.
    worker.join();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->end, HttpEnd::Aborted);
    EXPECT_FALSE(got->ok());
    EXPECT_LT(steady_clock::now() - started, seconds(5));

    // A flag already set ends the request before it is sent.
    server.reply("/ok", ScriptedReply{.body = "hello"});
    const std::size_t asked = server.requests().size();
    EXPECT_EQ(httpRequestSync(get(base(server) + "/ok"), &abort).end, HttpEnd::Aborted);
    EXPECT_EQ(server.requests().size(), asked);
    // The request reads the flag but does not use it up, so the same flag serves again once its
    // owner clears it.
    abort = false;
    EXPECT_EQ(httpRequestSync(get(base(server) + "/ok"), &abort).body, "hello");
}

TEST_F(HttpTest, CompletionsNeverRunInsideTheCallThatStartsThem) {
    bool ran = false;
    // This request fails at once for its address, the case where calling the handler straight from
    // send() would be most tempting. A caller may rely on send() returning first.
    client.send(get("not a url"), [&](const HttpResponse&) { ran = true; });
    EXPECT_FALSE(ran);
    // A request counts as active until its completion has run, even when its result is already
    // known.
    EXPECT_EQ(client.activeCount(), 1u);
    EXPECT_TRUE(runLoopUntil(loop, [&] { return ran; }));
    EXPECT_EQ(client.activeCount(), 0u);
}

TEST_F(HttpTest, ACancelledRequestRunsNoHandler) {
    TestHttpServer server;
    server.reply("/silent", ScriptedReply{.silent = true});
    server.reply("/ok", ScriptedReply{.body = "x"});
    int cancelledRan = 0;
    bool otherRan = false;
    const HttpRequestId a = client.send(get(base(server) + "/silent"), [&](const HttpResponse&) { ++cancelledRan; });
    // Its completion is already waiting on the main loop when it is cancelled.
    const HttpRequestId b = client.send(get(base(server) + "/ok"), [&](const HttpResponse&) { ++cancelledRan; });
    client.send(get(base(server) + "/ok"), [&](const HttpResponse&) { otherRan = true; });
    // Waits without running the loop, so no completion can run yet and those that arrive stay
    // queued.
    ASSERT_TRUE(waitWithoutRunning([&] { return server.requests().size() == 3; }));
    // Time for both replies to arrive and their completions to wait on the loop.
    std::this_thread::sleep_for(milliseconds(100));
    client.cancel(a);
    client.cancel(b);
    // Cancelling twice or with an unknown id must do nothing, and above all leave the third
    // request's handler in place.
    client.cancel(a);
    client.cancel(12345);
    EXPECT_TRUE(runLoopUntil(loop, [&] { return otherRan; }));
    // The third handler may run before the others would have. This extra time gives a wrongly kept
    // one the chance to show itself.
    loop.runFor(milliseconds(50));
    EXPECT_EQ(cancelledRan, 0);
    EXPECT_EQ(client.activeCount(), 0u);
}

// ---- downloads ----

class DownloadTest : public HttpTest {
protected:
    // What the callbacks of one download report. The response stays empty until the completion
    // runs, which is how tests tell a running or cancelled download from a finished one.
    struct Outcome {
        std::optional<HttpResponse> response;
        std::vector<HttpProgress> progress;
    };
    // Both callbacks keep a reference to out, so it has to live until the download has completed
    // or been cancelled.
    HttpRequestId start(const std::string& url, const fs::path& dest, Outcome& out) {
        return client.download(
            get(url), dest.string(), [&out](const HttpProgress& p) { out.progress.push_back(p); },
            [&out](const HttpResponse& r) { out.response = r; });
    }
    // Runs the loop until the completion has filled the outcome, so no callback still refers to
    // the local when it is returned.
    Outcome run(const std::string& url, const fs::path& dest) {
        Outcome out;
        start(url, dest, out);
        EXPECT_TRUE(runLoopUntil(loop, [&] { return out.response.has_value(); }));
        return out;
    }
    TempDir temp;
    const fs::path dir{temp.path()};
};

TEST_F(DownloadTest, AWholeReplyLandsUnderItsNameWithItsProgress) {
    TestHttpServer server;
    const std::string body = bytes(300000);
    server.reply("/patch.zip", ScriptedReply{.body = body});
    const fs::path dest = dir / "patch.zip";
    const Outcome out = run(base(server) + "/patch.zip", dest);
    ASSERT_TRUE(out.response);
    EXPECT_TRUE(out.response->ok()) << out.response->error;
    EXPECT_EQ(out.response->bodyBytes, 300000);
    EXPECT_EQ(out.response->body, "") << "a download's body goes to its file only";
    EXPECT_EQ(readFile(dest), body);
    // The listing must hold the final name alone; a temporary file left behind would appear here
    // as a second entry.
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"patch.zip"});
    ASSERT_FALSE(out.progress.empty());
    EXPECT_EQ(out.progress.back().received, 300000);
    EXPECT_EQ(out.progress.back().expected, 300000);
}

TEST_F(DownloadTest, AFailedDownloadLeavesNoBytesUnderTheFinalName) {
    TestHttpServer server;
    server.reply("/cut", ScriptedReply{.body = bytes(200000), .cutAfter = 120000});
    server.reply("/missing", ScriptedReply{.status = 404, .body = "error page"});
    server.reply("/broken", ScriptedReply{.status = 500, .body = "error page"});
    server.reply("/silent", ScriptedReply{.silent = true});
    const struct {
        const char* path;
        HttpEnd end;
        int status;
    } cases[] = {
        {"/cut", HttpEnd::Truncated, 200},
        {"/missing", HttpEnd::Completed, 404},
        {"/broken", HttpEnd::Completed, 500},
        {"/silent", HttpEnd::TimedOut, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case runs first into an empty directory and then over an existing file, since a
        // failure must neither create the file nor harm an earlier one.
        for (bool existing : {false, true}) {
            const fs::path dest = dir / "patch.zip";
            if (existing) std::ofstream(dest) << "old patch";
            // The 300 ms bound is there for /silent, which would otherwise never end. The other
            // replies come well within it.
            HttpRequest req = get(base(server) + c.path, 300);
            Outcome out;
            client.download(req, dest.string(), [&](const HttpProgress& p) { out.progress.push_back(p); },
                            [&](const HttpResponse& r) { out.response = r; });
            ASSERT_TRUE(runLoopUntil(loop, [&] { return out.response.has_value(); }));
            EXPECT_EQ(out.response->end, c.end) << out.response->error;
            // The two error pages arrive whole and end as completed, so the client has to judge by
            // status as well before it gives a file its final name.
            EXPECT_EQ(out.response->status, c.status);
            EXPECT_FALSE(out.response->ok());
            if (existing) {
                EXPECT_EQ(readFile(dest), "old patch") << "the earlier file stays whole";
                // Clears the earlier file away so that the check below, and the next case, see an
                // empty directory.
                fs::remove(dest);
            }
            EXPECT_TRUE(filesIn(dir).empty()) << "no partial file left";
        }
    }
}

TEST_F(DownloadTest, AnUnwritableDestinationFailsAsAFileError) {
    TestHttpServer server;
    server.reply("/f", ScriptedReply{.body = "data"});
    // The parent directory does not exist, so the file cannot be created. The client has to find
    // this out before it sends the request.
    Outcome out = run(base(server) + "/f", dir / "no-such-dir" / "f");
    ASSERT_TRUE(out.response);
    EXPECT_EQ(out.response->end, HttpEnd::FileFailed);
    EXPECT_NE(out.response->error, "");
    EXPECT_TRUE(server.requests().empty()) << "nothing is fetched that cannot be kept";
}

TEST_F(DownloadTest, ProgressIsThrottledAndRisesToTheWholeBody) {
    TestHttpServer server;
    // 40 pieces 10 ms apart: about 400 ms of transfer.
    server.reply("/slow", ScriptedReply{.body = bytes(40 * 4096), .pieceBytes = 4096, .pauseMs = 10});
    const auto began = steady_clock::now();
    const Outcome out = run(base(server) + "/slow", dir / "f");
    const auto took = duration_cast<milliseconds>(steady_clock::now() - began).count();
    ASSERT_TRUE(out.response && out.response->ok());
    ASSERT_GE(out.progress.size(), 3u) << "events while the body came";
    // The division rounds down, so one of the two extra events covers the part of an interval that
    // was cut off and the other the final event.
    EXPECT_LE(static_cast<long>(out.progress.size()), took / HttpClient::kProgressIntervalMs + 2)
        << "at most one event per interval and the final one";
    // Strictly greater: an event that repeats the previous count, such as a final one sent twice,
    // fails here.
    for (std::size_t i = 1; i < out.progress.size(); ++i)
        EXPECT_GT(out.progress[i].received, out.progress[i - 1].received);
    EXPECT_EQ(out.progress.back().received, 40 * 4096);
    for (const HttpProgress& p : out.progress) EXPECT_EQ(p.expected, 40 * 4096);
}

TEST_F(DownloadTest, CancelStopsTheTransferAndRemovesItsFile) {
    TestHttpServer server;
    // A hundred pieces 20 ms apart take about two seconds, so the transfer is still far from done
    // when the first progress event lets the test cancel it.
    server.reply("/slow", ScriptedReply{.body = bytes(100 * 1000), .pieceBytes = 1000, .pauseMs = 20});
    for (bool destroyClient : {false, true}) {
        SCOPED_TRACE(destroyClient ? "client destroyed" : "cancelled");
        // A client of the test's own, since the second pass destroys it and the fixture's has to
        // stay whole.
        auto own = std::make_unique<HttpClient>(loop);
        Outcome out;
        const HttpRequestId id = own->download(
            get(base(server) + "/slow"), (dir / "f").string(),
            [&](const HttpProgress& p) { out.progress.push_back(p); }, [&](const HttpResponse& r) { out.response = r; });
        // Waiting for progress makes sure that bytes have arrived and the temporary file exists
        // before the cancel.
        ASSERT_TRUE(runLoopUntil(loop, [&] { return !out.progress.empty(); }));
        EXPECT_EQ(filesIn(dir).size(), 1u) << "the temporary file while it runs";
        if (destroyClient) {
            // Destroying the client must do what cancel() does for its running downloads: no more
            // callbacks, no file, a closed connection.
            own.reset();
        } else {
            own->cancel(id);
        }
        // Taken right after the cancel, with no run of the loop between, so any event counted
        // later came too late.
        const std::size_t events = out.progress.size();
        loop.runFor(milliseconds(100));
        EXPECT_FALSE(out.response.has_value());
        EXPECT_EQ(out.progress.size(), events) << "no progress after the cancel";
        EXPECT_TRUE(filesIn(dir).empty());
    }
    // One broken-off reply for each of the two passes. The server notices a closed connection only
    // as it goes on sending, hence the wait.
    EXPECT_TRUE(runLoopUntil(loop, [&] { return server.abandonedReplies() == 2; }))
        << "the connections were closed, not left to run";
}

// ---- https ----

class HttpsTest : public HttpTest {
protected:
    // Made once for the suite and shared by its tests. It names localhost alone, on which the host
    // checks below depend.
    static void SetUpTestSuite() { cert = new TestCertificate(TestCertificate::make("DNS:localhost")); }
    static void TearDownTestSuite() {
        delete cert;
        cert = nullptr;
    }
    // Runs even when a test stops early at a failed assertion, so the certificate authority set
    // there cannot leak into later tests.
    void TearDown() override { setHttpDefaults(HttpDefaults{}); }
    static std::string url(const TestHttpServer& s, const char* host = "localhost") {
        return std::string("https://") + host + ":" + std::to_string(s.port()) + "/tls";
    }
    static TestCertificate* cert;
};
TestCertificate* HttpsTest::cert = nullptr;

TEST_F(HttpsTest, ASelfSignedServerIsRefusedUnlessTrusted) {
    TestHttpServer server(cert);
    server.reply("/tls", ScriptedReply{.body = "secret reply"});
    for (Mode mode : kModes) {
        SCOPED_TRACE(modeName(mode));
        setHttpDefaults(HttpDefaults{});
        // With the plain defaults no authority vouches for the certificate, so the handshake fails
        // and no body may come through.
        HttpResponse r = fetch(mode, get(url(server)));
        EXPECT_EQ(r.end, HttpEnd::TlsRefused) << r.error;
        EXPECT_EQ(r.body, "");

        // A self-signed certificate is its own issuer, so giving it as the authority is what makes
        // the server acceptable.
        setHttpDefaults(HttpDefaults{.caPem = cert->certificatePem});
        r = fetch(mode, get(url(server)));
        EXPECT_EQ(r.end, HttpEnd::Completed) << r.error;
        EXPECT_EQ(r.body, "secret reply");

        // The same server and authority, but asked for by its number, which the certificate does
        // not name. A known issuer must not be enough.
        r = fetch(mode, get(url(server, "127.0.0.1")));
        EXPECT_EQ(r.end, HttpEnd::TlsRefused) << "the certificate names another host";
    }
    // Each mode connects three times and gets one request through, so two in all. The refused
    // connections ended before any request was sent.
    EXPECT_EQ(server.requests().size(), 2u) << "only the trusted requests were read";
}

TEST_F(HttpsTest, NeverFallsBackToClearText) {
    setHttpDefaults(HttpDefaults{.caPem = cert->certificatePem});
    TestHttpServer plain;
    // An https address that leads to a server speaking plain HTTP. The client must give up instead
    // of trying again without TLS.
    HttpRequest req = get(url(plain));
    req.method = HttpMethod::Post;
    req.body = "secret=1";
    HttpResponse r = httpRequestSync(req);
    EXPECT_EQ(r.end, HttpEnd::TlsRefused);

    TestHttpServer tls(cert);
    // The first hop is properly encrypted and then points at the plain server, so the refusal can
    // only come from the step down to http.
    tls.reply("/tls", ScriptedReply{.status = 302, .location = base(plain, "localhost") + "/clear"});
    req.url = url(tls);
    r = httpRequestSync(req);
    EXPECT_EQ(r.end, HttpEnd::RedirectRefused);
    // The request carries its POST body in both attempts, so a client that went on in clear text
    // would leave the word in this server's record. No requests at all is fine too.
    for (const auto& seen : plain.requests()) EXPECT_EQ(seen.body.find("secret"), std::string::npos);
}

}  // namespace
