/*
 * Runs the blocking HTTP POST client against small servers inside the test process and checks both
 * sides: the result the caller gets and the requests the server recorded. The plain tests cover
 * the request's form, redirects, time-outs and bad addresses. The HttpsPost fixture shares one
 * certificate among its tests to check that TLS verifies the server and that a body does not reach
 * a clear-text one. The last test calls the URL resolver directly, without a server.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "FramedPeer.h"
#include "TestHttpServer.h"
#include "engine_net/HttpPost.h"

namespace {

using support_net::ScriptedReply;
using support_net::TestCertificate;
using support_net::TestHttpServer;

// The port is the one the server reports, so each address must be built after its server exists.
std::string base(const TestHttpServer& s, const char* host = "127.0.0.1") {
    return std::string("http://") + host + ":" + std::to_string(s.port());
}

// Options for the tests that expect a prompt answer: the 5 second limit keeps a broken exchange
// from holding up the run.
HttpPostOptions quick() {
    HttpPostOptions o;
    o.timeoutMs = 5000;
    return o;
}

TEST(HttpPost, PostsPathQueryHeadersAndBody) {
    TestHttpServer server;
    // The URL has no path and the content type is null, so this call shows the defaults: the path
    // becomes "/" and the type becomes that of a form. The Content-Length of 7 is the length of
    // "a=1&b=2".
    HttpPostResult r = httpPostSyncWith(base(server).c_str(), nullptr, "a=1&b=2", quick());
    EXPECT_EQ(r.end, HttpPostEnd::Completed);
    EXPECT_EQ(r.status, 200);
    r = httpPostSyncWith((base(server) + "/report/x?id=7&k=v").c_str(), "text/plain", "line\nwith \0 rest",
                         quick());
    EXPECT_EQ(r.status, 200);

    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].uri, "/");
    EXPECT_EQ(reqs[0].body, "a=1&b=2");
    EXPECT_EQ(reqs[0].headers.at("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(reqs[0].headers.at("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(reqs[0].headers.at("Content-Length"), "7");
    EXPECT_EQ(reqs[1].uri, "/report/x?id=7&k=v");
    EXPECT_EQ(reqs[1].headers.at("Content-Type"), "text/plain");
    EXPECT_EQ(reqs[1].body, "line\nwith ") << "the body ends at its NUL";
}

TEST(HttpPost, FollowsRedirectToAnotherHostWithTheSameRequest) {
    TestHttpServer first, second;
    // The two servers differ in both host name and port, so a Host header carried over from the
    // first request would show up in the last check.
    first.reply("/start", ScriptedReply{302, base(second, "localhost") + "/next?x=1"});
    const HttpPostResult r = httpPostSyncWith((base(first) + "/start").c_str(), "text/csv", "1,2,3", quick());
    EXPECT_EQ(r.end, HttpPostEnd::Completed);
    EXPECT_EQ(r.redirects, 1);
    const auto reqs = second.requests();
    ASSERT_EQ(reqs.size(), 1u);
    // After the 302 the method is still POST and the body and content type are sent again; the
    // client does not turn the request into a GET.
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].uri, "/next?x=1");
    EXPECT_EQ(reqs[0].body, "1,2,3");
    EXPECT_EQ(reqs[0].headers.at("Content-Type"), "text/csv");
    EXPECT_EQ(reqs[0].headers.at("Host"), "localhost:" + std::to_string(second.port()));
}

TEST(HttpPost, RelativeLocationResolvesAgainstTheCurrentUrl) {
    TestHttpServer server;
    // The last segment of /a/x/y is dropped, leaving /a/x/; "../" then removes x, and b/c?q=1 is
    // added, which gives /a/b/c?q=1.
    server.reply("/a/x/y", ScriptedReply{302, "../b/c?q=1"});
    const HttpPostResult r = httpPostSyncWith((base(server) + "/a/x/y").c_str(), nullptr, "z", quick());
    EXPECT_EQ(r.end, HttpPostEnd::Completed);
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].uri, "/a/b/c?q=1");
    EXPECT_EQ(reqs[1].body, "z");
}

TEST(HttpPost, RedirectsAreBoundedAnd301AndBare302End) {
    TestHttpServer server;
    server.reply("/loop", ScriptedReply{302, "/loop"});
    server.reply("/moved", ScriptedReply{301, "/elsewhere"});
    server.reply("/bare", ScriptedReply{302, ""});
    HttpPostOptions o = quick();
    o.maxRedirects = 5;
    HttpPostResult r = httpPostSyncWith((base(server) + "/loop").c_str(), nullptr, "x", o);
    EXPECT_EQ(r.end, HttpPostEnd::TooManyRedirects);
    // The first request plus the five allowed redirects make six; the sixth reply is one more 302
    // and ends the call.
    EXPECT_EQ(server.requests().size(), 6u);

    // A 301, and below it a 302 without a location, count as finished replies: the call ends as
    // Completed and hands the status to the caller. Each adds one request, taking the server's
    // total from 6 to 8.
    r = httpPostSyncWith((base(server) + "/moved").c_str(), nullptr, "x", o);
    EXPECT_EQ(r.end, HttpPostEnd::Completed);
    EXPECT_EQ(r.status, 301);
    r = httpPostSyncWith((base(server) + "/bare").c_str(), nullptr, "x", o);
    EXPECT_EQ(r.end, HttpPostEnd::Completed);
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(server.requests().size(), 8u) << "neither was followed";
}

TEST(HttpPost, AnAttemptEndsAtItsTimeOutEvenWhileBytesKeepComing) {
    using namespace std::chrono;
    constexpr int kTimeoutMs = 400;
    TestHttpServer silent;
    // The third field makes the server take the request and hold back its reply.
    silent.reply("/silent", ScriptedReply{200, "", true});
    // A byte every 50 ms never lets a single read wait reach the time-out.
    support_net::TricklingServer trickling(milliseconds(50));
    const struct {
        const char* name;
        std::string url;
    } cases[] = {
        {"server that never answers", base(silent) + "/silent"},
        {"server that trickles its reply", "http://127.0.0.1:" + std::to_string(trickling.port()) + "/"},
    };
    HttpPostOptions o;
    o.timeoutMs = kTimeoutMs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = steady_clock::now();
        const HttpPostResult r = httpPostSyncWith(c.url.c_str(), nullptr, "x", o);
        const auto took = steady_clock::now() - start;
        EXPECT_EQ(r.end, HttpPostEnd::ConnectFailed);
        // Both bounds matter. The lower one shows that the attempt ended by its time-out and not
        // by an early error; the upper one leaves 3 seconds for a slow machine. The trickling
        // server can send about 400 / 50 = 8 bytes in that time, so a limit that restarted with
        // each byte would run on.
        EXPECT_GE(took, milliseconds(kTimeoutMs)) << "ended before the time-out";
        EXPECT_LT(took, milliseconds(kTimeoutMs) + seconds(3)) << "kept past the time-out";
    }
    // One request only: an attempt that timed out is not tried again.
    EXPECT_EQ(silent.requests().size(), 1u);
    EXPECT_GT(trickling.sent(), 0u) << "the reply had begun";

    // A refused connection ends the same way as a time-out, so callers cannot tell the two apart
    // by the end value.
    const HttpPostResult r = httpPostSyncWith(
        ("http://127.0.0.1:" + std::to_string(support_net::refusedPort()) + "/").c_str(), nullptr, "x", o);
    EXPECT_EQ(r.end, HttpPostEnd::ConnectFailed);
}

TEST(HttpPost, BadUrlsAreRefused) {
    for (const char* url : {"ftp://127.0.0.1/x", "not a url", "http:///nohost", "", "http://"}) {
        const HttpPostResult r = httpPostSyncWith(url, nullptr, "x", quick());
        EXPECT_EQ(r.end, HttpPostEnd::BadUrl) << url;
    }
    // Null arguments only have to be survived; this call gives no result to look at.
    httpPostSync(nullptr, nullptr, nullptr);
}

// The certificate is made once before the first test of the suite and deleted after the last.
// Servers receive the raw pointer, so they must be gone before the suite is torn down; as locals
// of the tests they are.
class HttpsPost : public ::testing::Test {
protected:
    static void SetUpTestSuite() { cert = new TestCertificate(TestCertificate::make("DNS:localhost")); }
    static void TearDownTestSuite() {
        delete cert;
        cert = nullptr;
    }
    std::string url(const TestHttpServer& s, const char* host = "localhost", const char* path = "/tls") {
        return std::string("https://") + host + ":" + std::to_string(s.port()) + path;
    }
    // Adds the test certificate as a trusted one; quick() alone leaves it unknown to the client.
    HttpPostOptions trusting() {
        HttpPostOptions o = quick();
        o.caPem = cert->certificatePem;
        return o;
    }
    static TestCertificate* cert;
};
TestCertificate* HttpsPost::cert = nullptr;

TEST_F(HttpsPost, PostsOverTlsWithTheCertificateVerified) {
    TestHttpServer server(cert);
    const HttpPostResult r = httpPostSyncWith(url(server).c_str(), nullptr, "secret=1", trusting());
    EXPECT_EQ(r.end, HttpPostEnd::Completed);
    EXPECT_EQ(r.status, 200);
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].uri, "/tls");
    EXPECT_EQ(reqs[0].body, "secret=1");
    EXPECT_EQ(reqs[0].headers.at("Host"), "localhost:" + std::to_string(server.port()));
}

TEST_F(HttpsPost, UntrustedOrMisnamedCertificateIsRefused) {
    TestHttpServer server(cert);
    // The two calls each break one condition: first the name fits but the certificate is not
    // trusted, then it is trusted but the name does not fit. In both the connection must fail
    // before a request is sent, so the server's list stays empty.
    HttpPostResult r = httpPostSyncWith(url(server).c_str(), nullptr, "x", quick());
    EXPECT_EQ(r.end, HttpPostEnd::ConnectFailed) << "not in the trusted set";
    r = httpPostSyncWith(url(server, "127.0.0.1").c_str(), nullptr, "x", trusting());
    EXPECT_EQ(r.end, HttpPostEnd::ConnectFailed) << "the certificate names another host";
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpsPost, NeverFallsBackToClearText) {
    TestHttpServer plain;
    HttpPostResult r = httpPostSyncWith(url(plain).c_str(), nullptr, "secret=2", trusting());
    EXPECT_EQ(r.end, HttpPostEnd::ConnectFailed);
    // Looks for the secret and does not demand an empty list, since the server may have recorded
    // the opening bytes of the TLS handshake as some kind of request.
    for (const auto& req : plain.requests()) EXPECT_EQ(req.body.find("secret"), std::string::npos);

    TestHttpServer tls(cert);
    // The first hop is proper TLS and may receive the body; the redirect to http must end the call
    // before the body is posted again.
    tls.reply("/tls", ScriptedReply{302, base(plain, "localhost") + "/clear"});
    r = httpPostSyncWith(url(tls).c_str(), nullptr, "secret=3", trusting());
    EXPECT_EQ(r.end, HttpPostEnd::InsecureRedirect);
    for (const auto& req : plain.requests()) EXPECT_EQ(req.body.find("secret"), std::string::npos);
}

TEST(UrlReference, ResolvesAsTheStandardSays) {
    // The base has a parameter and a query so that the cases show what is kept: "?y" keeps d;p and
    // replaces the query, while an empty reference keeps both. A fragment is dropped, as "#s"
    // shows. Surplus ".." steps stop at the root: "../../../g" goes from /b/c/ to /b/, to / and
    // stays there, giving /g.
    const std::string b = "http://a/b/c/d;p?q";
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q"},
        {";x", "http://a/b/c/;x"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/../y", "http://a/b/c/y"},
    };
    for (const auto& [ref, expected] : cases) EXPECT_EQ(resolveUrlReference(b, ref), expected) << ref;
}

}  // namespace
