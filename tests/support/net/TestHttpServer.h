#pragma once

// An HTTP server on 127.0.0.1 for tests (the network library's own HTTP server), optionally over TLS
// with a certificate made at run time. It records every request and answers as the test scripts it.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct event_base;
struct evhttp;
struct evhttp_request;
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
    std::string location;  // a Location header when not empty
    bool silent = false;   // never answer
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

private:
    static void onRequest(evhttp_request* req, void* arg);
    void handle(evhttp_request* req);

    event_base* base_ = nullptr;
    evhttp* http_ = nullptr;
    SSL_CTX* ssl_ = nullptr;
    event* stopEvent_ = nullptr;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::mutex mutex_;
    std::map<std::string, ScriptedReply> replies_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};

}  // namespace support_net
