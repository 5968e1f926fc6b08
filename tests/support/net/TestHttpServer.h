#pragma once

// An HTTP server on 127.0.0.1 for tests (the network library's own HTTP server), optionally over TLS
// with a certificate made at run time. It records every request and answers as the test scripts it:
// a status, headers and a body, sent at once or in paced pieces, or cut short.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct event_base;
struct evhttp;
struct evhttp_request;
struct evhttp_connection;
struct event;
typedef struct ssl_ctx_st SSL_CTX;

namespace support_net {

// A self-signed certificate and its key, made in memory; nothing is written to disk.
struct TestCertificate {
    std::string certificatePem;
    std::string keyPem;
    // Subject alternative names as "DNS:localhost,IP:127.0.0.1".
    static TestCertificate make(const std::string& altNames);
};

struct RecordedRequest {
    std::string method;
    std::string uri;
    std::map<std::string, std::string> headers;
    std::string body;
};

struct ScriptedReply {
    int status = 200;
    std::string location{};  // a Location header when not empty
    bool silent = false;   // never answer
    std::string body{};
    std::vector<std::pair<std::string, std::string>> headers{};
    // Sends the body in pieces of this many bytes, pauseMs apart (0: all at once).
    std::size_t pieceBytes = 0;
    int pauseMs = 0;
    // Announces the whole body's length but closes the connection after this many bytes of it (-1: never).
    long long cutAfter = -1;
};

class TestHttpServer {
public:
    // With a certificate the server speaks TLS only.
    explicit TestHttpServer(const TestCertificate* certificate = nullptr);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return port_; }
    // Reply for requests whose path (without query) is path; others get 200.
    void reply(const std::string& path, ScriptedReply r);
    std::vector<RecordedRequest> requests();
    // Connections closed by the client while a reply was still being sent.
    int abandonedReplies();

private:
    struct Reply;
    struct Sending;
    static void onRequest(evhttp_request* req, void* arg);
    void handle(evhttp_request* req);
    void startSending(evhttp_request* req, const std::shared_ptr<const Reply>& reply);
    static void onPieceDue(int, short, void* arg);
    static void onConnectionClosed(evhttp_connection* conn, void* arg);
    void sendPiece(Sending* s);
    void endSending(Sending* s, bool closeConnection);

    event_base* base_ = nullptr;
    evhttp* http_ = nullptr;
    SSL_CTX* ssl_ = nullptr;
    event* stopEvent_ = nullptr;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Reply>> replies_;
    std::vector<RecordedRequest> requests_;
    int abandoned_ = 0;
    std::vector<std::unique_ptr<Sending>> sending_;  // the server's thread only
    std::thread thread_;
};

}  // namespace support_net
