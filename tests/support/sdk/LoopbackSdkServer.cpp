// Sections: the endpoint table (signed orders), helpers, start and stop, scripts and records, the
// success replies, the signature check, request handling.
#include "LoopbackSdkServer.h"

#include <arpa/inet.h>
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>
#include <fcntl.h>
#include <nettle/md5.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

namespace support_sdk {

namespace {

using nlohmann::json;

// What checkSignature expects of one path. The order of signedKeys matters, as the signed text is
// joined in that order; pay marks the paths that only the Pay listener answers.
struct Endpoint {
    bool pay;
    std::vector<std::string> signedKeys;
};

// Appends the five keys that most account endpoints sign last, in their signed order.
std::vector<std::string> withTail(std::vector<std::string> keys) {
    for (const char* k : {"ext", "version", "ip", "mac", "imei"}) keys.push_back(k);
    return keys;
}

// Signed orders of the endpoints, written out here apart from the SDK's builders.
const std::map<std::string, Endpoint>& endpoints() {
    static const std::map<std::string, Endpoint> table = [] {
        std::map<std::string, Endpoint> t;
        // This path and /realname/initInfo list their keys in full because they have no "ext",
        // which withTail would add.
        t["/init"] = {false, {"appId", "type", "packageName", "version", "ip", "mac", "imei"}};
        t["/login/v3/nlogin"] = {false, withTail({"appId", "type", "account", "password"})};
        t["/register/v2/prer"] = {false, withTail({"appId", "type"})};
        t["/register/v2/r"] = {false, withTail({"appId", "type", "uid", "password", "newAccount"})};
        // Copies an entry made above, so the source has to be assigned first; otherwise operator[]
        // would supply an empty one.
        t["/register/v2/g"] = t["/register/v2/r"];
        t["/register/g"] = {false, withTail({"appId", "type", "password"})};
        t["/register/v2/rvcode"] = {false, withTail({"appId", "type", "mobile"})};
        t["/retrievePwd/v2/a"] = t["/register/v2/rvcode"];
        t["/retrievePwd/v2/b"] = t["/register/v2/rvcode"];
        t["/register/v2/mr"] = {false, withTail({"appId", "type", "mobile", "vcode", "password"})};
        t["/retrievePwd/v2/c"] = t["/register/v2/mr"];
        t["/retrievePwd/a"] = {false, withTail({"appId", "type", "account"})};
        t["/retrievePwd/b"] = {false, withTail({"appId", "type", "account", "resetType"})};
        t["/retrievePwd/v2/d"] = {false, withTail({"appId", "type", "account", "vcode", "password"})};
        t["/realname/initInfo"] = {false, {"appId", "type", "version", "ip", "mac", "imei"}};
        t["/realname/save"] = {false, withTail({"appId", "type", "account", "realName", "cardType", "cardNum"})};
        // Payment orders sign neither "type", "ext" nor "version", though checkSignature still
        // requires them in the body.
        const Endpoint order{true, {"appId", "cpOrderId", "uid", "price", "goodsName"}};
        t["/pay/sign/alipay"] = order;
        t["/pay/sign/unionpay"] = order;
        t["/pay/sign/weixinpay"] = order;
        t["/pay/sign/szf"] = {
            true, {"appId", "cpOrderId", "uid", "cardType", "price", "cardPrice", "cardNo", "cardPassword"}};
        return t;
    }();
    return table;
}

std::string md5Hex(const std::string& text) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof(digest), digest);
    std::string hex;
    // Two hex digits and the terminating NUL.
    char pair[3];
    for (uint8_t b : digest) {
        std::snprintf(pair, sizeof(pair), "%02x", b);
        hex += pair;
    }
    return hex;
}

// Sends a complete reply. evhttp_send_reply takes the content out of the buffer but not the buffer
// itself, so it is freed here.
void sendText(evhttp_request* req, int code, const char* contentType, const std::string& body) {
    evhttp_add_header(evhttp_request_get_output_headers(req), "Content-Type", contentType);
    evbuffer* out = evbuffer_new();
    evbuffer_add(out, body.data(), body.size());
    evhttp_send_reply(req, code, code == 200 ? "OK" : "Error", out);
    evbuffer_free(out);
}

// Asks the system which port a socket bound to port 0 was given; 0 means the query failed.
int boundPort(int fd) {
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len) != 0) return 0;
    return ntohs(sin.sin_port);
}

}  // namespace

LoopbackSdkServer::LoopbackSdkServer(std::string appKey) : appKey_(std::move(appKey)) {
    base_ = event_base_new();
    // base() uses a role's integer value as an index into listeners_, so this order must match the
    // enum's values.
    const ServerRole roles[] = {ServerRole::Account, ServerRole::Fallback, ServerRole::Pay};
    for (int i = 0; i < 3; ++i) {
        Listener& l = listeners_[i];
        l.server = this;
        l.role = roles[i];
        l.http = evhttp_new(base_);
        // GET and PUT are let through so that a request with the wrong method reaches handle(),
        // where it is recorded and answered, instead of being turned away by libevent.
        evhttp_set_allowed_methods(l.http, EVHTTP_REQ_GET | EVHTTP_REQ_POST | EVHTTP_REQ_PUT);
        // The callback keeps the address of l, so the elements of listeners_ must stay in place
        // while the server runs.
        evhttp_set_gencb(l.http, &LoopbackSdkServer::onRequest, &l);
        if (evhttp_bound_socket* bound = evhttp_bind_socket_with_handle(l.http, "127.0.0.1", 0))
            l.port = boundPort(evhttp_bound_socket_get_fd(bound));
    }
    // Bound but never listening: a connection to it is refused at once.
    refusedSocket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (refusedSocket_ >= 0 && bind(refusedSocket_, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0)
        refusedPort_ = boundPort(refusedSocket_);
    if (pipe2(stopPipe_, O_NONBLOCK | O_CLOEXEC) == 0) {
        // A byte in the pipe makes the loop thread itself call event_base_loopbreak, so the
        // destructor's thread doesn't have to touch the event base while it is running.
        stopEvent_ = event_new(
            base_, stopPipe_[0], EV_READ,
            [](evutil_socket_t, short, void* arg) { event_base_loopbreak(static_cast<event_base*>(arg)); }, base_);
        event_add(stopEvent_, nullptr);
    }
    // Started last: from here on the loop thread uses the base and the listeners, so their setup
    // must be complete.
    thread_ = std::thread([this] { event_base_dispatch(base_); });
}

// Wakes the loop through the pipe and joins the thread before freeing anything it uses. The
// listeners and the stop event belong to the base, so the base goes last.
LoopbackSdkServer::~LoopbackSdkServer() {
    const char byte = 1;
    if (stopPipe_[1] >= 0 && ::write(stopPipe_[1], &byte, 1) != 1) {
    }
    if (thread_.joinable()) thread_.join();
    // Held requests go with their connections.
    for (Listener& l : listeners_) evhttp_free(l.http);
    if (stopEvent_) event_free(stopEvent_);
    for (int fd : stopPipe_) {
        if (fd >= 0) ::close(fd);
    }
    if (refusedSocket_ >= 0) ::close(refusedSocket_);
    event_base_free(base_);
}

std::string LoopbackSdkServer::base(ServerRole role) const {
    return "http://127.0.0.1:" + std::to_string(listeners_[static_cast<int>(role)].port);
}

std::string LoopbackSdkServer::refusedBase() const {
    return "http://127.0.0.1:" + std::to_string(refusedPort_);
}

// Queues a reply for one later request to the path. Replies are used in the order they were
// queued, whichever listener receives the request, and the default reply returns once the queue is
// empty.
void LoopbackSdkServer::script(const std::string& path, ServerReply reply) {
    std::lock_guard lock(mutex_);
    scripts_[path].push_back(std::move(reply));
}

// Returns a copy taken under the lock, because the loop thread may be adding records meanwhile.
std::vector<ServerRequest> LoopbackSdkServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Counts requests even while keepRequests(false) stops them from being recorded, so it can exceed
// requests().size().
size_t LoopbackSdkServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return received_;
}

// Affects later requests only; records already kept stay.
void LoopbackSdkServer::keepRequests(bool keep) {
    std::lock_guard lock(mutex_);
    keep_ = keep;
}

// Success bodies for the paths in endpoints(). A path added there needs an entry here as well, or
// its unscripted requests are answered with an empty body.
std::string LoopbackSdkServer::defaultReply(const std::string& path) {
    static const std::map<std::string, std::string> replies = {
        {"/init", R"({"status":"QDCSH_000","msg":"ok","showSMZ":"SMZ_000","forceRegistRN":"0"})"},
        {"/login/v3/nlogin", R"({"status":"QDDL_000","msg":"登录成功","sid":"S1"})"},
        {"/register/v2/prer", R"({"status":"QDZCXX_000","msg":"ok","uid":12345,"account":"qd12345"})"},
        {"/register/v2/r", R"({"status":"QDZC_000","msg":"注册成功","sid":"S3"})"},
        {"/register/v2/g", R"({"status":"QDBD_000","msg":"绑定成功","account":"walker2","sid":"S4"})"},
        {"/register/g", R"({"status":"QDYKZC_000","msg":"ok","sid":"S2","account":"guest001"})"},
        {"/register/v2/rvcode", R"({"status":"QDZCYZ_000","msg":"验证码已发送"})"},
        {"/register/v2/mr", R"({"status":"QDZC_000","msg":"注册成功","sid":"S5"})"},
        {"/retrievePwd/a", R"({"status":"QDZHMM_000","msg":"ok","phone":"138****1234","email":"a@b.c"})"},
        {"/retrievePwd/b", R"({"status":"QDZHMM_005","msg":"验证码已发送"})"},
        {"/retrievePwd/v2/a", R"({"status":"QDZHMM_005","msg":"验证码已发送"})"},
        {"/retrievePwd/v2/b", R"({"status":"QDYZCF_000","msg":"验证码已发送"})"},
        {"/retrievePwd/v2/c", R"({"status":"QDZHMM_012","msg":"密码已重置"})"},
        {"/retrievePwd/v2/d", R"({"status":"QDZHMM_012","msg":"密码已重置"})"},
        {"/realname/initInfo",
         R"({"status":"SMZXX_000","msg":"ok","realNameTip":"请填写真实信息",)"
         R"("cardTypeList":{"1":"身份证","10":"护照","2":"军官证"}})"},
        {"/realname/save", R"({"status":"0","msg":"认证成功"})"},
        {"/pay/sign/alipay", R"({"msg":"ORDERSTRING"})"},
        {"/pay/sign/unionpay", R"({"msg":"TN123"})"},
        {"/pay/sign/weixinpay", R"({"status":"QDZFQM_000","msg":"PAYDATA"})"},
        {"/pay/sign/szf", R"({"status":"QDZFQM_000","msg":"ok"})"},
    };
    auto it = replies.find(path);
    return it == replies.end() ? std::string() : it->second;
}

// Checks that the body has exactly the expected keys, then rebuilds the signed text and compares
// its MD5 with "sign". The caller must pass a path found in endpoints() and a body that parses as
// a JSON object; handle() makes sure of both.
bool LoopbackSdkServer::checkSignature(const std::string& path, const std::string& body) const {
    const Endpoint& endpoint = endpoints().at(path);
    const json object = json::parse(body, nullptr, false);
    std::set<std::string> expected(endpoint.signedKeys.begin(), endpoint.signedKeys.end());
    expected.insert("sign");
    if (endpoint.pay) expected.insert({"type", "ext", "version"});
    std::set<std::string> present;
    for (auto it = object.begin(); it != object.end(); ++it) present.insert(it.key());
    // An extra key fails just like a missing one. Passing this also guarantees that every key
    // looked up below exists, which operator[] on a const json requires.
    if (present != expected) return false;
    if (!object["sign"].is_string()) return false;
    if (!object["type"].is_number_integer() || object["type"].get<int>() != 5) return false;
    std::string fields;
    // Joins the fields in signed order, with integers in decimal: appId "7" and type 5 give
    // "appId=7&type=5". An empty string stays in as "ext=", and a value that is neither string nor
    // integer fails the check.
    for (const std::string& key : endpoint.signedKeys) {
        const json& v = object[key];
        std::string plain;
        if (v.is_string()) {
            plain = v.get<std::string>();
        } else if (v.is_number_integer()) {
            plain = std::to_string(v.get<long long>());
        } else {
            return false;
        }
        if (!fields.empty()) fields += '&';
        fields += key + "=" + plain;
    }
    // The key follows the fields after "||". md5Hex gives lowercase digits, so an uppercase
    // signature doesn't match.
    return md5Hex(fields + "||" + appKey_) == object["sign"].get<std::string>();
}

// libevent takes a plain function, so the listener passed as arg leads back to the server and the
// role.
void LoopbackSdkServer::onRequest(evhttp_request* req, void* arg) {
    auto* listener = static_cast<Listener*>(arg);
    listener->server->handle(listener->role, req);
}

// Runs on the loop thread for requests to all three listeners. It judges the request, records it
// and takes a scripted reply under the lock, and only then answers, so rejected requests are
// recorded too.
void LoopbackSdkServer::handle(ServerRole role, evhttp_request* req) {
    ServerRequest r;
    r.role = role;
    r.arrival = std::chrono::steady_clock::now();
    r.method = evhttp_request_get_command(req) == EVHTTP_REQ_POST ? "POST" : "OTHER";
    const std::string uri = evhttp_request_get_uri(req);
    // Without a query find gives npos and substr keeps the whole URI.
    r.path = uri.substr(0, uri.find('?'));
    evkeyvalq* headers = evhttp_request_get_input_headers(req);
    // When a header name is repeated, the later value replaces the earlier one.
    for (evkeyval* kv = headers->tqh_first; kv; kv = kv->next.tqe_next) r.headers[kv->key] = kv->value;
    evbuffer* in = evhttp_request_get_input_buffer(req);
    r.body.resize(evbuffer_get_length(in));
    // Copies the body without draining libevent's buffer.
    evbuffer_copyout(in, r.body.data(), r.body.size());

    auto endpoint = endpoints().find(r.path);
    // A payment path counts as unknown on the Account and Fallback listeners, and an account path
    // on the Pay listener.
    const bool known = endpoint != endpoints().end() && endpoint->second.pay == (role == ServerRole::Pay);
    const char* contentType = evhttp_find_header(headers, "Content-Type");
    // The body must be a JSON object although the declared type is a form. The type is compared
    // whole, so one with "; charset=utf-8" appended gets a 400. With exceptions turned off, bad
    // JSON parses to a discarded value, which is not an object.
    const bool wellFormed = r.method == "POST" && contentType &&
                            std::string(contentType) == "application/x-www-form-urlencoded" &&
                            json::parse(r.body, nullptr, false).is_object();
    if (known && wellFormed) r.signatureOk = checkSignature(r.path, r.body);

    ServerReply reply = ServerReply::json(defaultReply(r.path));
    {
        // Guards the count, the records and the scripts, which test threads use as well; it is
        // released before anything is sent.
        std::lock_guard lock(mutex_);
        ++received_;
        if (keep_) requests_.push_back(r);
        auto& queue = scripts_[r.path];
        // The scripted reply is used up before the checks below, so a request that ends in 404,
        // 400 or SIGN_ERR still consumes one.
        if (!queue.empty()) {
            reply = std::move(queue.front());
            queue.pop_front();
        }
    }
    if (!known) return sendText(req, 404, "text/html", "<html><body>not found</body></html>");
    if (!wellFormed) return sendText(req, 400, "text/plain", "bad request");
    // A bad signature is reported in the body of a 200 reply, so a client has to read the status
    // field to notice it.
    if (!r.signatureOk) return sendText(req, 200, "application/json", R"({"status":"SIGN_ERR","msg":"签名错误"})");
    switch (reply.kind) {
    case ServerReply::Kind::Json:
        return sendText(req, reply.statusCode, "application/json", reply.body);
    case ServerReply::Kind::Html500:
        return sendText(req, 500, "text/html", "<html><body><h1>500 Internal Server Error</h1></body></html>");
    case ServerReply::Kind::Empty:
        return sendText(req, 200, "application/json", "");
    case ServerReply::Kind::Hold:
        // Nothing is sent, so the client waits until it gives up or the server is destroyed.
        return;
    case ServerReply::Kind::Drop: {
        bufferevent* bev = evhttp_connection_get_bufferevent(evhttp_request_get_connection(req));
        // Shuts down both directions, so the client loses the connection without a response. The
        // descriptor isn't closed here because libevent still owns it.
        if (bev) shutdown(bufferevent_getfd(bev), SHUT_RDWR);
        return;
    }
    }
}

}  // namespace support_sdk
