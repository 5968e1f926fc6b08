/*
 * Sends one POST and blocks until it has ended, running a private libevent loop on the calling
 * thread. httpPostSyncWith keeps the state in a PostRun on its stack and starts the first attempt;
 * startAttempt connects and queues the request, and onDone then ends the loop or schedules
 * startNext for a redirect. An attempt that ends the exchange does so through finish, which
 * records the outcome and stops the loop. The default options are shared between calls and guarded
 * by a mutex.
 */
#include "engine_net/HttpPost.h"

#include <arpa/inet.h>
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/bufferevent_ssl.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine_net/NetUtil.h"
#include "engine_util/PlatformServices.h"

namespace {

std::mutex g_defaultsMutex;
HttpPostOptions g_defaults;

struct UriDeleter {
    void operator()(evhttp_uri* u) const { evhttp_uri_free(u); }
};
using UriPtr = std::unique_ptr<evhttp_uri, UriDeleter>;

struct SslCtxDeleter {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};

// RFC 3986 appendix B split of a reference.
struct RefParts {
    // The flags tell an absent part from an empty one: "p?" has an empty query and "p" has none,
    // and joinReference writes the "?" back only for the first.
    bool hasScheme = false, hasAuthority = false, hasQuery = false;
    std::string scheme, authority, path, query;
};

// Cuts the parts off rest one after another, the fragment first, so each search sees only what the
// earlier steps left. "//h/p?q" gives authority "h", path "/p" and query "q".
RefParts splitReference(const std::string& ref) {
    RefParts p;
    std::string rest = ref;
    const std::size_t hash = rest.find('#');
    if (hash != std::string::npos) rest.erase(hash);
    // A colon ends a scheme only when no slash or question mark comes before it: in "a/b:c" the
    // slash is at 1 and the colon at 3, so the whole text is path.
    const std::size_t colon = rest.find(':');
    const std::size_t delim = rest.find_first_of("/?#");
    if (colon != std::string::npos && colon > 0 && (delim == std::string::npos || colon < delim)) {
        p.hasScheme = true;
        p.scheme = rest.substr(0, colon);
        rest.erase(0, colon + 1);
    }
    if (rest.rfind("//", 0) == 0) {
        p.hasAuthority = true;
        const std::size_t end = rest.find_first_of("/?", 2);
        p.authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        rest.erase(0, end == std::string::npos ? rest.size() : end);
    }
    const std::size_t q = rest.find('?');
    if (q != std::string::npos) {
        p.hasQuery = true;
        p.query = rest.substr(q + 1);
        rest.erase(q);
    }
    p.path = rest;
    return p;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string in) {
    std::string out;
    // Each pass shortens in, so the loop ends; out only ever receives whole segments.
    while (!in.empty()) {
        if (in.rfind("../", 0) == 0) {
            in.erase(0, 3);
        } else if (in.rfind("./", 0) == 0) {
            in.erase(0, 2);
        } else if (in.rfind("/./", 0) == 0) {
            in.replace(0, 3, "/");
        } else if (in == "/.") {
            in = "/";
        } else if (in.rfind("/../", 0) == 0 || in == "/..") {
            in = in.size() == 3 ? "/" : in.substr(3);
            // Going up also takes back the last segment written: "/b/../d" writes "/b", erases it
            // and ends as "/d". With out still empty the erase does nothing, so surplus ".." steps
            // stop at the root.
            const std::size_t slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            // The search skips a leading slash, so a segment moves together with the slash before
            // it: "/b" out of "/b/c".
            const std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            out += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return out;
}

std::string joinReference(const RefParts& p) {
    std::string s;
    if (p.hasScheme) s += p.scheme + ":";
    if (p.hasAuthority) s += "//" + p.authority;
    s += p.path;
    if (p.hasQuery) s += "?" + p.query;
    return s;
}

bool isIpLiteral(const std::string& host) {
    // Sized for the longer form, the 16 bytes of an IPv6 address; only the success of the parse
    // matters.
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// State of one call, handed to the callbacks as their argument. It lives on the stack of
// httpPostSyncWith, which returns only after the loop has stopped. The SSL_CTX is borrowed from
// that function.
struct PostRun {
    event_base* base = nullptr;
    SSL_CTX* ssl = nullptr;
    HttpPostOptions options;
    std::string contentType;
    std::string body;
    std::string url;
    std::string nextUrl;
    evhttp_connection* conn = nullptr;
    evhttp_request* request = nullptr;  // the attempt's request until its callback ran
    event* deadline = nullptr;          // ends an attempt that takes longer than the time-out
    bool startedSecure = false;         // once over TLS, a redirect never leads to clear text
    HttpPostResult result;
};

// Also works before the loop runs: loopexit queues a zero-delay event, so a failure inside the
// first startAttempt makes the later dispatch return at once.
void finish(PostRun* run, HttpPostEnd end) {
    run->result.end = end;
    event_base_loopexit(run->base, nullptr);
}

void onDone(evhttp_request* req, void* arg);

// Splits milliseconds into seconds and microseconds: 30500 gives 30 s and 500000 us.
timeval timeoutValue(const PostRun* run) {
    return timeval{run->options.timeoutMs / 1000, (run->options.timeoutMs % 1000) * 1000};
}

// The connection's own limits restart with every byte read or written, so a peer that trickles its
// reply would hold the caller for ever; this one bounds the whole attempt.
void onDeadline(evutil_socket_t, short, void* arg) {
    auto* run = static_cast<PostRun*>(arg);
    if (evhttp_request* req = run->request) {
        // Cancelling frees the request without running onDone, so the pointer is cleared here and
        // the outcome is set by the finish below.
        run->request = nullptr;
        evhttp_cancel_request(req);
    }
    finish(run, HttpPostEnd::ConnectFailed);
}

// Runs one attempt for run->url, from parsing to the queued request; the reply arrives later in
// onDone. The previous connection is freed first, which is why this must not be called from that
// connection's callback.
void startAttempt(PostRun* run) {
    if (run->conn) {
        evhttp_connection_free(run->conn);
        run->conn = nullptr;
    }
    const timeval limit = timeoutValue(run);
    // Adding the same timer again replaces its pending time, so each attempt gets the full limit:
    // five redirects at 30000 ms allow six attempts of 30 s each.
    if (evtimer_add(run->deadline, &limit) != 0) return finish(run, HttpPostEnd::ConnectFailed);
    // Set before the checks, so a refused or unparsable redirect target is the URL reported.
    run->result.lastUrl = run->url;
    UriPtr uri(evhttp_uri_parse(run->url.c_str()));
    const char* scheme = uri ? evhttp_uri_get_scheme(uri.get()) : nullptr;
    const char* hostText = uri ? evhttp_uri_get_host(uri.get()) : nullptr;
    const bool https = scheme && strcasecmp(scheme, "https") == 0;
    if (!uri || !scheme || !(https || strcasecmp(scheme, "http") == 0) || !hostText || !*hostText)
        return finish(run, HttpPostEnd::BadUrl);
    const std::string host = hostText;
    const int defaultPort = https ? 443 : 80;
    // A URL without a port reports -1; that and 0 both take the scheme's default.
    const int port = evhttp_uri_get_port(uri.get()) > 0 ? evhttp_uri_get_port(uri.get()) : defaultPort;
    // Only the connection uses the numeric address. The certificate check and the Host header keep
    // the host as written in the URL.
    const std::string address = resolveHostAddress(host);

    if (!https && run->result.redirects > 0 && run->startedSecure)
        return finish(run, HttpPostEnd::InsecureRedirect);
    if (https) {
        run->startedSecure = true;
        if (!run->ssl) return finish(run, HttpPostEnd::TlsUnavailable);
        SSL* ssl = SSL_new(run->ssl);
        if (!ssl) return finish(run, HttpPostEnd::TlsUnavailable);
        // The certificate must name the host of the URL (name or address), not the address connected to.
        if (isIpLiteral(host)) {
            // An address is matched against the certificate's IP entries and sends no server name,
            // since that TLS extension carries DNS names only.
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
        } else {
            SSL_set_tlsext_host_name(ssl, host.c_str());
            SSL_set1_host(ssl, host.c_str());
        }
        // Close-on-free makes the bufferevent own the SSL object, so freeing the connection later
        // releases both. The descriptor of -1 leaves opening the socket to the connection.
        bufferevent* bev = bufferevent_openssl_socket_new(run->base, -1, ssl, BUFFEREVENT_SSL_CONNECTING,
                                                          BEV_OPT_CLOSE_ON_FREE | BEV_OPT_DEFER_CALLBACKS);
        if (!bev) {
            SSL_free(ssl);
            return finish(run, HttpPostEnd::TlsUnavailable);
        }
        run->conn = evhttp_connection_base_bufferevent_new(run->base, nullptr, bev, address.c_str(),
                                                           static_cast<unsigned short>(port));
        if (!run->conn) bufferevent_free(bev);
    } else {
        run->conn = evhttp_connection_base_new(run->base, nullptr, address.c_str(),
                                               static_cast<unsigned short>(port));
    }
    if (!run->conn) return finish(run, HttpPostEnd::ConnectFailed);
    evhttp_connection_set_timeout_tv(run->conn, &limit);
    // Without retries a failed connect reaches onDone at once instead of being repeated within the
    // attempt.
    evhttp_connection_set_retries(run->conn, 0);

    evhttp_request* req = evhttp_request_new(&onDone, run);
    if (!req) return finish(run, HttpPostEnd::ConnectFailed);
    // The body is copied into each request and stays in run, because a followed 302 posts it again
    // to the new URL.
    evbuffer_add(evhttp_request_get_output_buffer(req), run->body.data(), run->body.size());
    evkeyvalq* headers = evhttp_request_get_output_headers(req);
    evhttp_add_header(headers, "Content-Type", run->contentType.c_str());
    std::string hostHeader = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    // The port is named only when it differs from the scheme's own: https on 8443 adds ":8443",
    // https on 443 adds nothing.
    if (port != defaultPort) hostHeader += ":" + std::to_string(port);
    evhttp_add_header(headers, "Host", hostHeader.c_str());
    const char* path = evhttp_uri_get_path(uri.get());
    const char* query = evhttp_uri_get_query(uri.get());
    // The request line needs a path, so an empty one becomes "/": with the query "a=1" the target
    // is "/?a=1".
    std::string target = path && *path ? path : "/";
    if (query && *query) target += std::string("?") + query;
    // A failed call has freed the request.
    if (evhttp_make_request(run->conn, req, EVHTTP_REQ_POST, target.c_str()) != 0)
        return finish(run, HttpPostEnd::ConnectFailed);
    // Stored only after the call succeeded, so onDeadline can never cancel a request that is
    // already freed.
    run->request = req;
}

// Runs from the loop as a one-time event, outside any callback of the old connection, so
// startAttempt may free that connection.
void startNext(evutil_socket_t, short, void* arg) {
    auto* run = static_cast<PostRun*>(arg);
    run->url = run->nextUrl;
    startAttempt(run);
}

void onDone(evhttp_request* req, void* arg) {
    auto* run = static_cast<PostRun*>(arg);
    // libevent frees the request after this callback; clearing the pointer keeps a later deadline
    // from cancelling it. A null req or a code of 0 means that no reply came.
    run->request = nullptr;
    const int code = req ? evhttp_request_get_response_code(req) : 0;
    run->result.status = code;
    if (code == 0) return finish(run, HttpPostEnd::ConnectFailed);
    if (code == 302) {
        const char* location = evhttp_find_header(evhttp_request_get_input_headers(req), "Location");
        if (!location) return finish(run, HttpPostEnd::Completed);
        // Checked before counting: with a limit of 5 the sixth 302 ends the exchange, and with 0
        // the first one does.
        if (run->result.redirects >= run->options.maxRedirects)
            return finish(run, HttpPostEnd::TooManyRedirects);
        ++run->result.redirects;
        // A relative Location is resolved against the URL that sent it, so run->url must still
        // hold that one; startNext replaces it.
        run->nextUrl = resolveUrlReference(run->url, location);
        // The next attempt starts once this callback has returned, so the old connection is never
        // freed from inside its own callback.
        const timeval now{0, 0};
        if (event_base_once(run->base, -1, EV_TIMEOUT, &startNext, run, &now) != 0)
            finish(run, HttpPostEnd::ConnectFailed);
        return;
    }
    // 301 is not followed; every other status ends the exchange too.
    if (code == 200) evbuffer_pullup(evhttp_request_get_input_buffer(req), -1);
    finish(run, HttpPostEnd::Completed);
}

// Loads the file, the PEM text or both, and turns to the system's certificates only when neither
// is given. A given source that yields nothing fails the whole load, and the caller then drops the
// context, so https is refused.
bool loadTrust(SSL_CTX* ctx, const HttpPostOptions& options) {
    bool any = false;
    if (!options.caFile.empty()) {
        if (SSL_CTX_load_verify_locations(ctx, options.caFile.c_str(), nullptr) != 1) return false;
        any = true;
    }
    if (!options.caPem.empty()) {
        BIO* bio = BIO_new_mem_buf(options.caPem.data(), static_cast<int>(options.caPem.size()));
        if (!bio) return false;
        X509_STORE* store = SSL_CTX_get_cert_store(ctx);
        int added = 0;
        // Reads certificates until one cannot be read, normally at the end of the text. The store
        // keeps its own reference, so the one from the read is released each time.
        while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
            if (X509_STORE_add_cert(store, cert) == 1) ++added;
            X509_free(cert);
        }
        // The read that ended the loop left an error in the thread's OpenSSL queue, where later
        // TLS calls could take it for their own.
        ERR_clear_error();
        BIO_free(bio);
        if (!added) return false;
        any = true;
    }
    if (!any) return SSL_CTX_set_default_verify_paths(ctx) == 1;
    return true;
}

}  // namespace

void setHttpPostDefaults(const HttpPostOptions& options) {
    std::lock_guard lock(g_defaultsMutex);
    g_defaults = options;
}

// Returns a copy, so a post already running keeps its options when the defaults change.
HttpPostOptions httpPostDefaults() {
    std::lock_guard lock(g_defaultsMutex);
    return g_defaults;
}

// Takes the parts from the reference as far as it has them and the rest from the base. A scheme in
// the reference makes the base irrelevant; an authority leaves only the scheme to inherit.
std::string resolveUrlReference(const std::string& base, const std::string& reference) {
    const RefParts b = splitReference(base);
    const RefParts r = splitReference(reference);
    RefParts t;
    if (r.hasScheme) {
        t = r;
        t.path = removeDotSegments(r.path);
    } else {
        if (r.hasAuthority) {
            t.hasAuthority = true;
            t.authority = r.authority;
            t.path = removeDotSegments(r.path);
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        } else {
            // With no path the base path stays, and the base query too unless the reference brings
            // one: against "/b/c?x=1", "?y=2" gives "/b/c?y=2".
            if (r.path.empty()) {
                t.path = b.path;
                t.hasQuery = r.hasQuery ? true : b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            } else {
                if (r.path[0] == '/') {
                    t.path = removeDotSegments(r.path);
                } else {
                    std::string merged;
                    if (b.hasAuthority && b.path.empty()) {
                        merged = "/" + r.path;
                    } else {
                        // The reference replaces what follows the last slash of the base path:
                        // "/b/c" and "../d" merge to "/b/../d", which reduces to "/d".
                        const std::size_t slash = b.path.rfind('/');
                        merged = (slash == std::string::npos ? "" : b.path.substr(0, slash + 1)) + r.path;
                    }
                    t.path = removeDotSegments(merged);
                }
                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
            t.hasAuthority = b.hasAuthority;
            t.authority = b.authority;
        }
        t.hasScheme = b.hasScheme;
        t.scheme = b.scheme;
    }
    return joinReference(t);
}

void httpPostSync(const char* url, const char* contentType, const char* body) {
    httpPostSyncWith(url, contentType, body, httpPostDefaults());
}

HttpPostResult httpPostSyncWith(const char* url, const char* contentType, const char* body,
                                const HttpPostOptions& options) {
    HttpPostResult result;
    if (!url) return result;
    PostRun run;
    run.options = options;
    // Zero or a negative time-out means the 30 s default, not an unlimited wait.
    if (run.options.timeoutMs <= 0) run.options.timeoutMs = 30000;
    if (run.options.maxRedirects < 0) run.options.maxRedirects = 0;
    run.url = url;
    run.contentType = contentType ? contentType : "application/x-www-form-urlencoded";
    const std::size_t length = body ? std::strlen(body) : 0;
    std::printf("http_request_new before:%d\n", static_cast<int>(length));
    run.body.assign(body ? body : "", length);
    std::printf("http_request_new after:%d\n", static_cast<int>(length));

    // Parsed here only to turn away a URL without a scheme before anything is allocated, and to
    // learn whether TLS is needed; startAttempt does the full check.
    UriPtr first(evhttp_uri_parse(url));
    const char* scheme = first ? evhttp_uri_get_scheme(first.get()) : nullptr;
    if (!scheme) {
        platformLog("httpPostSync: bad url\n");
        result.lastUrl = url;
        return result;
    }
    run.base = event_base_new();
    run.deadline = run.base ? evtimer_new(run.base, &onDeadline, &run) : nullptr;
    if (!run.deadline) {
        if (run.base) event_base_free(run.base);
        result.end = HttpPostEnd::ConnectFailed;
        return result;
    }
    std::unique_ptr<SSL_CTX, SslCtxDeleter> ctx(SSL_CTX_new(TLS_client_method()));
    if (ctx) {
        SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
        // A context without its trust is discarded, so https ends as TlsUnavailable while plain
        // http still works.
        if (!loadTrust(ctx.get(), run.options)) ctx.reset();
    }
    run.ssl = ctx.get();
    const bool https = strcasecmp(scheme, "https") == 0;
    // Stands as the outcome if the loop runs out of events before finish is called.
    run.result.end = HttpPostEnd::ConnectFailed;
    if (https && !run.ssl) {
        run.result.end = HttpPostEnd::TlsUnavailable;
    } else {
        startAttempt(&run);
        // A redirect to https needs the context as well; startAttempt reports it when it is missing.
        event_base_dispatch(run.base);
    }
    // The connection and the timer belong to the event base, so they are freed before it.
    if (run.conn) evhttp_connection_free(run.conn);
    event_free(run.deadline);
    event_base_free(run.base);
    return run.result;
}
