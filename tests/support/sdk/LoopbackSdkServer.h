#pragma once
// A loopback account and payment server for the SDK's tests, on 127.0.0.1 only: an account port, an
// initialisation fallback port, a payment port, and a port that refuses connections. It checks every
// request the way the real servers do, independently of the SDK's code (POST, the form content type,
// a JSON object body whose keys are exactly the endpoint's signed keys plus "sign", and the signature
// recomputed with the app key), answers "SIGN_ERR" on a mismatch, records every request, and answers
// from a queue that the test scripts per path, else with the endpoint's success reply.
// The server runs on its own thread; every method may be called from any thread.

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct event_base;
struct evhttp;
struct evhttp_request;
struct event;

namespace support_sdk {

enum class ServerRole { Account, Fallback, Pay };

struct ServerRequest {
    ServerRole role = ServerRole::Account;
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;
    std::string body;
    bool signatureOk = false;
    std::chrono::steady_clock::time_point arrival;
};

struct ServerReply {
    enum class Kind {
        Json,     // status code and body as given
        Html500,  // an HTTP 500 error page
        Empty,    // 200 with an empty body
        Hold,     // never answered
        Drop,     // the connection is closed without an answer
    };
    Kind kind = Kind::Json;
    int statusCode = 200;
    std::string body;

    static ServerReply json(std::string body, int statusCode = 200) { return {Kind::Json, statusCode, std::move(body)}; }
    static ServerReply of(Kind kind) { return {kind, 200, ""}; }
};

class LoopbackSdkServer {
public:
    explicit LoopbackSdkServer(std::string appKey);
    ~LoopbackSdkServer();
    LoopbackSdkServer(const LoopbackSdkServer&) = delete;
    LoopbackSdkServer& operator=(const LoopbackSdkServer&) = delete;

    // "http://127.0.0.1:<port>" of each role; refusedBase() names a port where nothing listens.
    std::string base(ServerRole role) const;
    std::string refusedBase() const;

    // Queues the answer to the next request for path (on any port).
    void script(const std::string& path, ServerReply reply);
    std::vector<ServerRequest> requests() const;
    // Every request received, kept or not.
    size_t requestCount() const;
    // Stops or restarts keeping requests (benchmarks send a great many).
    void keepRequests(bool keep);

    // The success reply the server gives for path when nothing is scripted.
    static std::string defaultReply(const std::string& path);

private:
    struct Listener {
        LoopbackSdkServer* server;
        ServerRole role;
        evhttp* http = nullptr;
        int port = 0;
    };
    static void onRequest(evhttp_request* req, void* arg);
    void handle(ServerRole role, evhttp_request* req);
    bool checkSignature(const std::string& path, const std::string& body) const;

    std::string appKey_;
    event_base* base_ = nullptr;
    event* stopEvent_ = nullptr;
    int stopPipe_[2] = {-1, -1};
    int refusedSocket_ = -1;
    int refusedPort_ = 0;
    Listener listeners_[3];
    mutable std::mutex mutex_;
    std::map<std::string, std::deque<ServerReply>> scripts_;
    std::vector<ServerRequest> requests_;
    size_t received_ = 0;
    bool keep_ = true;
    std::thread thread_;
};

}  // namespace support_sdk
