/*
 * Runs a libevent HTTP server on a background thread and answers requests from a table of scripted
 * replies keyed by path. The constructor sets everything up and starts the loop; each request then
 * reaches handle, which records it and either sends the reply whole or passes it to startSending.
 * A paced or cut reply lives as a Sending record that sendPiece advances, a timer calling it again
 * after each pause, until endSending drops it. The test's thread and the server's thread share the
 * replies, the recorded requests and the abandoned count under mutex_. The destructor joins the
 * loop's thread before it frees what that thread used.
 */
#include "TestHttpServer.h"

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/bufferevent_ssl.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <unistd.h>

namespace support_net {

namespace {

// Copies the text out, because BIO_get_mem_data points into memory that goes with the BIO. The
// length is passed on since the data has no terminating zero.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(n));
}

// libevent calls this for each incoming connection and attaches the accepted socket afterwards,
// hence the -1. BEV_OPT_CLOSE_ON_FREE hands the new SSL object and the socket to the bufferevent,
// so nothing here frees them.
bufferevent* makeTlsBufferevent(event_base* base, void* arg) {
    auto* ctx = static_cast<SSL_CTX*>(arg);
    return bufferevent_openssl_socket_new(base, -1, SSL_new(ctx), BUFFEREVENT_SSL_ACCEPTING,
                                          BEV_OPT_CLOSE_ON_FREE);
}

// Called by the evbuffer when it is done with the referenced bytes. It drops one share in the
// body; the text itself goes with the last share.
void releaseBody(const void*, size_t, void* arg) { delete static_cast<std::shared_ptr<const std::string>*>(arg); }

// Adds body to buffer without a copy; the buffer keeps the text alive.
void addShared(evbuffer* buffer, const std::shared_ptr<const std::string>& body, size_t offset, size_t length) {
    // An empty range returns before a share is allocated that only the buffer's cleanup call would
    // free.
    if (length == 0) return;
    // The share sits on the heap because the buffer outlives this call: a body replaced through
    // reply() stays readable until its last bytes have been written.
    auto* keep = new std::shared_ptr<const std::string>(body);
    evbuffer_add_reference(buffer, body->data() + offset, length, &releaseBody, keep);
}

}  // namespace

// Not changed once it is in replies_, so the server's thread reads it without the lock while it
// holds a share.
struct TestHttpServer::Reply {
    ScriptedReply script;  // its body moved to body
    std::shared_ptr<const std::string> body;
};

// A reply sent in pieces; lives until it has ended or its connection has closed.
struct TestHttpServer::Sending {
    TestHttpServer* server = nullptr;
    evhttp_request* req = nullptr;
    // Set to null once the connection is closing, which tells endSending to leave it alone.
    evhttp_connection* conn = nullptr;
    std::shared_ptr<const Reply> reply;
    // Bytes handed to libevent so far; never above limit.
    size_t offset = 0;
    size_t limit = 0;  // bytes of the body to send
    event* timer = nullptr;
};

// Creates a fresh P-256 key, signs the certificate with that same key and returns both as PEM
// text.
TestCertificate TestCertificate::make(const std::string& altNames) {
    TestCertificate out;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from a minute ago, so a clock slightly behind still accepts it, until 24 hours from
    // now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("test server"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    // A null result, as for altNames that OpenSSL cannot parse, leaves the certificate without
    // this extension. X509_add_ext stores a copy, so the extension is freed here.
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, altNames.c_str())) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, NID_basic_constraints, "critical,CA:TRUE")) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // The signature covers the names, dates and extensions, so any new field must be set above
    // this line.
    X509_sign(cert, key, EVP_sha256());
    BIO* certBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certBio, cert);
    out.certificatePem = bioText(certBio);
    BIO_free(certBio);
    BIO* keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    out.keyPem = bioText(keyBio);
    BIO_free(keyBio);
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

// Sets up the base, the server and the stop event on the caller's thread and starts the loop last,
// so the two threads never touch them at the same time here.
TestHttpServer::TestHttpServer(const TestCertificate* certificate) {
    // A client that hangs up mid-reply must not end the test program.
    signal(SIGPIPE, SIG_IGN);
    base_ = event_base_new();
    http_ = evhttp_new(base_);
    if (certificate) {
        ssl_ = SSL_CTX_new(TLS_server_method());
        BIO* cb = BIO_new_mem_buf(certificate->certificatePem.data(),
                                  static_cast<int>(certificate->certificatePem.size()));
        X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
        BIO_free(cb);
        BIO* kb = BIO_new_mem_buf(certificate->keyPem.data(), static_cast<int>(certificate->keyPem.size()));
        EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
        BIO_free(kb);
        // The context takes its own references to the certificate and key, so the local ones are
        // released below.
        SSL_CTX_use_certificate(ssl_, cert);
        SSL_CTX_use_PrivateKey(ssl_, key);
        X509_free(cert);
        EVP_PKEY_free(key);
        evhttp_set_bevcb(http_, &makeTlsBufferevent, ssl_);
    }
    evhttp_set_gencb(http_, &TestHttpServer::onRequest, this);
    // Port 0 lets the system choose a free port, which getsockname then reads back. When binding
    // fails, port_ stays 0.
    evhttp_bound_socket* bound = evhttp_bind_socket_with_handle(http_, "127.0.0.1", 0);
    if (bound) {
        sockaddr_in sin{};
        socklen_t len = sizeof sin;
        getsockname(evhttp_bound_socket_get_fd(bound), reinterpret_cast<sockaddr*>(&sin), &len);
        port_ = ntohs(sin.sin_port);
    }
    // The destructor stops the loop through this pipe: a byte written to it wakes the read event,
    // and the loop is then broken from its own thread.
    if (pipe2(stopPipe_, O_NONBLOCK | O_CLOEXEC) == 0) {
        stopEvent_ = event_new(
            base_, stopPipe_[0], EV_READ,
            [](evutil_socket_t, short, void* arg) { event_base_loopbreak(static_cast<event_base*>(arg)); },
            base_);
        event_add(stopEvent_, nullptr);
    }
    thread_ = std::thread([this] { event_base_dispatch(base_); });
}

// Wakes the loop, joins its thread and only then frees the libevent objects, which have a single
// user from that point on.
TestHttpServer::~TestHttpServer() {
    const char byte = 1;
    if (stopPipe_[1] >= 0 && ::write(stopPipe_[1], &byte, 1) != 1) {
    }
    if (thread_.joinable()) thread_.join();
    // Requests held without an answer, and replies still being sent, are freed with the server's
    // connections.
    evhttp_free(http_);
    // Closing connections can run onConnectionClosed, which edits sending_, so the list is swept
    // after evhttp_free. The remaining timers must be freed while base_ still exists.
    for (auto& s : sending_)
        if (s->timer) event_free(s->timer);
    sending_.clear();
    if (stopEvent_) event_free(stopEvent_);
    for (int fd : stopPipe_)
        if (fd >= 0) ::close(fd);
    event_base_free(base_);
    if (ssl_) SSL_CTX_free(ssl_);
}

// A second call for the same path replaces the reply for later requests; one already being sent
// keeps its share of the old one.
void TestHttpServer::reply(const std::string& path, ScriptedReply r) {
    auto stored = std::make_shared<Reply>();
    stored->body = std::make_shared<const std::string>(std::move(r.body));
    // A moved-from string has an unspecified value, so it is emptied before the rest of the script
    // is stored.
    r.body.clear();
    stored->script = std::move(r);
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(stored);
}

int TestHttpServer::abandonedReplies() {
    std::lock_guard lock(mutex_);
    return abandoned_;
}

// Returns a copy made under the lock, so the caller can walk it while the server records more.
std::vector<RecordedRequest> TestHttpServer::requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

void TestHttpServer::onRequest(evhttp_request* req, void* arg) {
    static_cast<TestHttpServer*>(arg)->handle(req);
}

void TestHttpServer::handle(evhttp_request* req) {
    RecordedRequest r;
    switch (evhttp_request_get_command(req)) {
        case EVHTTP_REQ_POST:
            r.method = "POST";
            break;
        case EVHTTP_REQ_GET:
            r.method = "GET";
            break;
        default:
            r.method = "OTHER";
            break;
    }
    r.uri = evhttp_request_get_uri(req);
    evkeyvalq* headers = evhttp_request_get_input_headers(req);
    // When a header name repeats, the last value wins.
    for (evkeyval* kv = headers->tqh_first; kv; kv = kv->next.tqe_next) r.headers[kv->key] = kv->value;
    evbuffer* in = evhttp_request_get_input_buffer(req);
    r.body.resize(evbuffer_get_length(in));
    evbuffer_copyout(in, r.body.data(), r.body.size());
    // Without a '?' find gives npos and substr keeps the whole text; "/a?x=1" becomes "/a".
    std::string path = r.uri.substr(0, r.uri.find('?'));
    std::shared_ptr<const Reply> reply;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the reply is chosen, so silent and unscripted requests show up in
        // requests() too.
        requests_.push_back(r);
        auto it = replies_.find(path);
        if (it != replies_.end()) reply = it->second;
    }
    if (!reply) {
        evhttp_send_reply(req, 200, "scripted", nullptr);
        return;
    }
    const ScriptedReply& script = reply->script;
    // Leaves the request open without an answer; the client sees a connection that stays quiet.
    if (script.silent) return;
    evkeyvalq* out = evhttp_request_get_output_headers(req);
    if (!script.location.empty()) evhttp_add_header(out, "Location", script.location.c_str());
    for (const auto& [name, value] : script.headers) evhttp_add_header(out, name.c_str(), value.c_str());
    if (script.pieceBytes > 0 || script.cutAfter >= 0) {
        startSending(req, reply);
        return;
    }
    evbuffer* body = evbuffer_new();
    addShared(body, reply->body, 0, reply->body->size());
    evhttp_send_reply(req, script.status, "scripted", body);
    // The contents have moved to the connection's output, so only the empty buffer is freed.
    evbuffer_free(body);
}

void TestHttpServer::startSending(evhttp_request* req, const std::shared_ptr<const Reply>& reply) {
    const size_t size = reply->body->size();
    // With a Content-Length set, libevent does not use chunked encoding, so the pieces arrive as
    // one plain body. A cut reply still announces the full size, which is how the client can tell
    // that bytes are missing.
    evhttp_add_header(evhttp_request_get_output_headers(req), "Content-Length", std::to_string(size).c_str());
    auto s = std::make_unique<Sending>();
    s->server = this;
    s->req = req;
    s->conn = evhttp_request_get_connection(req);
    s->reply = reply;
    // For a body of 10 bytes, cutAfter 4 gives 4, while 20 or -1 gives 10, which is no cut.
    s->limit = reply->script.cutAfter >= 0 ? std::min(size, static_cast<size_t>(reply->script.cutAfter)) : size;
    s->timer = evtimer_new(base_, &TestHttpServer::onPieceDue, s.get());
    evhttp_connection_set_closecb(s->conn, &TestHttpServer::onConnectionClosed, s.get());
    evhttp_send_reply_start(req, reply->script.status, "scripted");
    // The timer and the close callback hold this address too. It stays valid when sending_ grows,
    // because the vector moves only the owning pointers.
    Sending* raw = s.get();
    sending_.push_back(std::move(s));
    sendPiece(raw);
}

void TestHttpServer::onPieceDue(int, short, void* arg) {
    auto* s = static_cast<Sending*>(arg);
    s->server->sendPiece(s);
}

void TestHttpServer::onConnectionClosed(evhttp_connection*, void* arg) {
    auto* s = static_cast<Sending*>(arg);
    TestHttpServer* server = s->server;
    {
        // The lock is released before endSending, as only the count is shared with the test's
        // thread.
        std::lock_guard lock(server->mutex_);
        ++server->abandoned_;
    }
    // A connection that failed has let go of the unfinished request, which ending it frees; a connection
    // freed with the server frees the request itself.
    if (!evhttp_request_get_connection(s->req)) evhttp_send_reply_end(s->req);
    s->conn = nullptr;
    server->endSending(s, false);
}

// Sends the next piece and picks what follows. A body of 10 bytes with pieceBytes 4 goes out as 4,
// 4 and 2, with a pause after the first two; with cutAfter 6 it goes out as 4 and 2, and then the
// socket is shut.
void TestHttpServer::sendPiece(Sending* s) {
    const ScriptedReply& script = s->reply->script;
    const size_t left = s->limit - s->offset;
    const size_t n = script.pieceBytes > 0 ? std::min(script.pieceBytes, left) : left;
    evbuffer* piece = evbuffer_new();
    addShared(piece, s->reply->body, s->offset, n);
    s->offset += n;
    // True only when the limit is reached short of the whole body. The Sending then stays in the
    // list until the connection closes or the server is destroyed.
    const bool cut = s->offset >= s->limit && s->limit < s->reply->body->size();
    if (s->offset < s->limit) {
        evhttp_send_reply_chunk(s->req, piece);
        // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
        const timeval pause{script.pauseMs / 1000, (script.pauseMs % 1000) * 1000};
        evtimer_add(s->timer, &pause);
    } else if (cut) {
        // Shuts the socket once the bytes before the cut have left; the connection ends as the client's
        // end of it does.
        evhttp_send_reply_chunk_with_cb(
            s->req, piece,
            [](evhttp_connection* conn, void*) {
                ::shutdown(bufferevent_getfd(evhttp_connection_get_bufferevent(conn)), SHUT_RDWR);
            },
            nullptr);
    } else {
        evhttp_send_reply_chunk(s->req, piece);
        evhttp_send_reply_end(s->req);
        // Destroys s, so nothing below may use it.
        endSending(s, false);
    }
    evbuffer_free(piece);
}

void TestHttpServer::endSending(Sending* s, bool closeConnection) {
    if (s->conn) {
        // The connection may outlive this reply, and its close callback would otherwise be called
        // with a destroyed Sending.
        evhttp_connection_set_closecb(s->conn, nullptr, nullptr);
        if (closeConnection) evhttp_connection_free(s->conn);
    }
    if (s->timer) event_free(s->timer);
    // Erasing the owning pointer destroys s, so this comes last, after its timer is freed.
    std::erase_if(sending_, [s](const std::unique_ptr<Sending>& p) { return p.get() == s; });
}

}  // namespace support_net
