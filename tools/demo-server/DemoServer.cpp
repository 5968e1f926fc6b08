// Sections: packets; players; the game connection; the update server's files; the loop.
#include "DemoServer.h"

#include <arpa/inet.h>
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/listener.h>
#include <netinet/in.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DemoProtocol.h"
#include "demo/DemoWorld.h"
#include "engine_net/GameFrame.h"

// ---- packets

namespace {

using Bytes = std::vector<uint8_t>;

// Builds one packet: the command byte first, then the fields in the order of the calls. Each call
// returns the writer, so a packet can be written as one chain that mirrors its layout in
// DemoProtocol.h.
class BodyWriter {
public:
    explicit BodyWriter(uint8_t command) { bytes_.push_back(command); }
    BodyWriter& u8(unsigned v) { return put(v, 1); }
    BodyWriter& u16(unsigned v) { return put(v, 2); }
    BodyWriter& u32(uint32_t v) { return put(v, 4); }
    BodyWriter& text(const std::string& s) {
        // The length field has 16 bits, so longer text is cut to 65535 bytes to keep the length
        // and the bytes behind it in agreement.
        const size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
        put(static_cast<uint32_t>(n), 2);
        bytes_.insert(bytes_.end(), s.begin(), s.begin() + static_cast<long>(n));
        return *this;
    }
    // The body in a frame: the start byte, its length, the body, the end byte.
    Bytes framed() const {
        // The length counts the body alone, highest byte first: a body of 3 bytes gives 00 00 00
        // 03 and a frame of 9 bytes in all.
        Bytes out{kFrameStart};
        const auto n = static_cast<uint32_t>(bytes_.size());
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(n >> shift));
        out.insert(out.end(), bytes_.begin(), bytes_.end());
        out.push_back(kFrameEnd);
        return out;
    }

private:
    BodyWriter& put(uint32_t v, int bytes) {
        // Writes the lowest bytes of v, highest first: put(300, 2) appends 01 2C. Bits above the
        // field's width are dropped.
        for (int i = bytes - 1; i >= 0; --i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes bytes_;
};

// Reads a client's body; every read past the end fails and leaves the reader failed.
class BodyReader {
public:
    // The reader points into the caller's buffer without copying, so it may be used only while
    // that buffer stays unchanged.
    BodyReader(const uint8_t* bytes, size_t size) : p_(bytes), left_(size) {}
    bool ok() const { return ok_; }
    // Joins the bytes highest first, so 01 2C gives 300; up to 8 bytes fit the result. A failed
    // read gives 0, which is also a valid value, so callers must ask ok() before they use it.
    uint64_t number(int bytes) {
        if (left_ < static_cast<size_t>(bytes)) return fail();
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | p_[i];
        p_ += bytes;
        left_ -= static_cast<size_t>(bytes);
        return v;
    }
    std::string text() {
        const auto n = static_cast<size_t>(number(2));
        // When the length itself can't be read, n is 0 and would pass the second test, so ok_ is
        // asked first.
        if (!ok_ || left_ < n) {
            fail();
            return "";
        }
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        left_ -= n;
        return s;
    }

private:
    uint64_t fail() {
        ok_ = false;
        // With nothing left, each later read of a field fails too. A handler can therefore read
        // all its fields and check ok() once at the end.
        left_ = 0;
        return 0;
    }
    const uint8_t* p_;
    size_t left_;
    bool ok_ = true;
};

// The format may hold up to two %s and no other conversion. Text from players goes in as an
// argument, never as the format, so a percent sign in a name or chat is printed as it is. Flushing
// each line lets a program reading through a pipe see it at once.
void say(const char* format, const std::string& a = "", const std::string& b = "") {
    std::printf(format, a.c_str(), b.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

// Texts are shown by the client as they come: control characters and over-long texts are cut.
std::string cleanText(const std::string& text, size_t limit) {
    std::string out;
    for (char c : text) {
        // The cast matters where char is signed: the bytes of a Chinese character are 0x80 or
        // above and would compare as negative, so they would be dropped as control characters. The
        // limit counts bytes kept, not characters.
        if (static_cast<unsigned char>(c) >= 0x20) out.push_back(c);
        if (out.size() >= limit) break;
    }
    return out;
}

const char* const kGuideReplies[] = {
    "你好！点地图上的空地就能走过去。",
    "金币在草地上闪光，走过去就能捡起来。",
    "河上有浅滩，从中间那条沙路过去。",
    "聊得开心！服务器收到了你的每一句话。",
};

}  // namespace

// ---- players

struct DemoServer::Impl {
    // One per connection, made when it is accepted. Until a login succeeds id stays 0, and moves,
    // picks and chats are ignored.
    struct Player {
        bufferevent* connection = nullptr;
        uint32_t id = 0;
        std::string name;
        int x = 0, y = 0;
        int score = 0;
        int chats = 0;
        // Taken coins are remembered per player, so each player can pick every coin once whatever
        // others took.
        std::set<unsigned> picked;
    };

    DemoServerOptions options;
    event_base* base = nullptr;
    evconnlistener* listener = nullptr;
    evhttp* http = nullptr;
    evhttp_bound_socket* httpSocket = nullptr;
    event* sigint = nullptr;
    event* sigterm = nullptr;
    // The ports really bound, filled in by listen(); they are 0 before that and may differ from
    // those in options.
    int gamePort = 0;
    int httpPort = 0;
    uint32_t nextPlayer = 1;
    // Handlers hold a Player& while they run. A std::map keeps its entries in place when others
    // come or go, so only drop() of the same connection ends such a reference.
    std::map<bufferevent*, Player> players;
    // A coin's place in this list is its index in the packets, so the order must not change while
    // clients are connected.
    std::vector<std::pair<int, int>> coins = demo::fieldCentres('$');

    void send(Player& p, const BodyWriter& body) {
        const Bytes bytes = body.framed();
        // The bytes are copied into the connection's output buffer and sent later by the loop, so
        // the local vector may go. Packets leave in the order of these calls.
        bufferevent_write(p.connection, bytes.data(), bytes.size());
    }

    // Answers with three packets: the welcome, the coin list and a greeting from the guide. A body
    // that ends early changes nothing and gets no answer.
    void onLogin(Player& p, BodyReader& in) {
        const std::string name = cleanText(in.text(), 24);
        if (!in.ok()) return;
        p.name = name.empty() ? "旅人" : name;
        p.id = nextPlayer++;
        // The first '@' of the field is the starting point; a field without one starts players at
        // 0, 0.
        const auto spawn = demo::fieldCentres('@');
        p.x = spawn.empty() ? 0 : spawn[0].first;
        p.y = spawn.empty() ? 0 : spawn[0].second;
        say("demo-server: login \"%s\" (player %s)", p.name, std::to_string(p.id));
        send(p, BodyWriter(demo::kLogin)
                    .u8(1)
                    .u32(p.id)
                    .u16(p.x)
                    .u16(p.y)
                    .text(p.name)
                    .text("欢迎来到雾港，" + p.name + "！"));
        BodyWriter list(demo::kCoins);
        // The count is one byte, as is the index in a pick, so a field can have at most 255 coins.
        list.u8(static_cast<unsigned>(coins.size()));
        for (const auto& [x, y] : coins) list.u16(x).u16(y);
        send(p, list);
        send(p, BodyWriter(demo::kChat).text("向导").text("点地图走动，点右下角的「聊天」和我说话。"));
    }

    void onMove(Player& p, BodyReader& in) {
        // Two declarators are evaluated in order, so x is read before y. As two arguments of one
        // call the order would be open.
        const int x = static_cast<int>(in.number(2)), y = static_cast<int>(in.number(2));
        if (!in.ok() || p.id == 0) return;
        p.x = x;
        p.y = y;
        say("demo-server: %s moves to %s", p.name, "(" + std::to_string(x) + ", " + std::to_string(y) + ")");
        send(p, BodyWriter(demo::kMove).u16(x).u16(y));
    }

    void onPick(Player& p, BodyReader& in) {
        const auto index = static_cast<unsigned>(in.number(1));
        // A short body, a pick before login, an index past the list and a coin already taken are
        // all dropped without a reply, so a repeated pick can't raise the score.
        if (!in.ok() || p.id == 0 || index >= coins.size() || p.picked.count(index)) return;
        p.picked.insert(index);
        ++p.score;
        say("demo-server: %s picks coin %s", p.name,
            std::to_string(index) + " (score " + std::to_string(p.score) + ")");
        send(p, BodyWriter(demo::kPick).u8(index).u32(static_cast<uint32_t>(p.score)));
    }

    void onChat(Player& p, BodyReader& in) {
        const std::string text = cleanText(in.text(), 120);
        if (!in.ok() || p.id == 0 || text.empty()) return;
        say("demo-server: chat from %s: %s", p.name, text);
        send(p, BodyWriter(demo::kChat).text(p.name).text(text));
        // The count goes up after it is used: the first four chats get replies 0 to 3 and the
        // fifth gets reply 0 again. The divisor follows the array's length, so replies can be
        // added freely.
        const size_t reply =
            static_cast<size_t>(p.chats++) % (sizeof kGuideReplies / sizeof kGuideReplies[0]);
        send(p, BodyWriter(demo::kChat).text("向导").text(kGuideReplies[reply]));
    }

    // One frame body: the 8-byte command, the subcommand, then the fields.
    void onBody(Player& p, const uint8_t* body, size_t size) {
        // The head takes 9 bytes, and a shorter body is dropped. The handlers get the same reader
        // and go on at the first field; the subcommand is read only to step over it.
        BodyReader in(body, size);
        const uint64_t command = in.number(8);
        in.number(1);
        if (!in.ok()) return;
        switch (command) {
            case demo::kLogin:
                onLogin(p, in);
                break;
            case demo::kMove:
                onMove(p, in);
                break;
            case demo::kPick:
                onPick(p, in);
                break;
            case demo::kChat:
                onChat(p, in);
                break;
            default:
                say("demo-server: unknown command %s from %s", std::to_string(command), p.name);
                break;
        }
    }

    // ---- the game connection

    static void onAccept(evconnlistener*, evutil_socket_t fd, sockaddr*, int, void* arg) {
        auto* self = static_cast<Impl*>(arg);
        bufferevent* bev = bufferevent_socket_new(self->base, fd, BEV_OPT_CLOSE_ON_FREE);
        if (!bev) return;
        // The lookup creates the player's entry, which onRead later finds by the same pointer.
        // This comes before reading is enabled, so no data arrives without a player.
        self->players[bev].connection = bev;
        bufferevent_setcb(bev, onRead, nullptr, onEvent, self);
        bufferevent_enable(bev, EV_READ | EV_WRITE);
    }

    // Frees the connection, which also closes its socket because of BEV_OPT_CLOSE_ON_FREE. Neither
    // bev nor its Player may be used after this call.
    void drop(bufferevent* bev) {
        auto it = players.find(bev);
        if (it != players.end()) {
            if (it->second.id) say("demo-server: %s leaves", it->second.name);
            players.erase(it);
        }
        bufferevent_free(bev);
    }

    static void onRead(bufferevent* bev, void* arg) {
        auto* self = static_cast<Impl*>(arg);
        evbuffer* input = bufferevent_get_input(bev);
        // TCP keeps no packet borders: one callback may bring several frames or part of one. Each
        // round handles one frame, until the buffer is empty or holds no whole frame.
        while (true) {
            const size_t length = evbuffer_get_length(input);
            if (length == 0) return;
            // Makes the whole input one contiguous block. The pointer holds only until the buffer
            // changes, so the frame is drained after onBody has read it.
            const uint8_t* bytes = evbuffer_pullup(input, -1);
            uint32_t head = 0, body = 0, consumed = 0;
            bool bad = false;
            const int found = recognizeFrame(
                [](const uint8_t*, uint32_t, uint32_t*, uint32_t*, uint32_t*, void* user) {
                    *static_cast<bool*>(user) = true;
                    return 0;
                },
                bytes, static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX)), &head, &body, &consumed,
                &bad);
            // Checked before found, since the callback reports a malformed frame through this
            // flag. The input buffer goes with the connection, so the loop must not run on.
            if (bad) {
                say("demo-server: a malformed frame; the connection is closed");
                self->drop(bev);
                return;
            }
            // The rest of the frame hasn't come yet; the bytes stay in the buffer and are looked
            // at again with the next read.
            if (!found) return;
            self->onBody(self->players[bev], bytes + head, body);
            evbuffer_drain(input, consumed);
        }
    }

    static void onEvent(bufferevent* bev, short what, void* arg) {
        if (what & (BEV_EVENT_EOF | BEV_EVENT_ERROR)) static_cast<Impl*>(arg)->drop(bev);
    }

    // ---- the update server's files

    std::string addressConfiguration() const {
        // Uses the bound ports, so the text is right only after listen() has succeeded. Requests
        // are handled inside run(), which comes later.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<main name=\"demo\">\n"
               "  <platform name=\"" +
               options.platform +
               "\">\n"
               "    <ext value=\"demo\"/>\n"
               "    <cdnhttp url=\"http://127.0.0.1:" +
               std::to_string(httpPort) +
               "/ravlin/patch/\"/>\n"
               "    <login><adress ip=\"127.0.0.1\" port=\"" +
               std::to_string(gamePort) +
               "\"/></login>\n"
               "    <IsSelectedInServer switch=\"0\"/>\n"
               "  </platform>\n"
               "</main>\n";
    }

    static bool endsWith(const std::string& s, const std::string& end) {
        // The size is compared first because the subtraction would wrap around for a string
        // shorter than the ending.
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    }

    // ".../<stored version>/NewVersion.conf": the client's own version, so there is nothing to fetch.
    static std::string versionFile(const std::string& path) {
        // Takes the part between the last two slashes: "/a/1.2.0/NewVersion.conf" has them at 2
        // and 8 and gives "version=1.2.0;code=1;". With no folder before the name, as in
        // "/NewVersion.conf", the answer is 1.0.0.
        const size_t end = path.rfind('/');
        const size_t start =
            end == std::string::npos || end == 0 ? std::string::npos : path.rfind('/', end - 1);
        const std::string stored = start == std::string::npos ? "" : path.substr(start + 1, end - start - 1);
        return "version=" + (stored.empty() ? std::string("1.0.0") : stored) + ";code=1;";
    }

    static void onHttp(evhttp_request* req, void* arg) {
        auto* self = static_cast<Impl*>(arg);
        const evhttp_uri* uri = evhttp_request_get_evhttp_uri(req);
        const char* rawPath = uri ? evhttp_uri_get_path(uri) : nullptr;
        const std::string path = rawPath ? rawPath : "";
        std::string body;
        int status = 200;
        // Only the end of the path counts, so the files are found under any folder.
        if (endsWith(path, "/zrconf.xml")) {
            body = self->addressConfiguration();
        } else if (endsWith(path, "/NewVersion.conf")) {
            body = versionFile(path);
        } else {
            status = 404;
            body = "not found\n";
        }
        say("demo-server: GET %s (%s)", path, std::to_string(status));
        evbuffer* out = evbuffer_new();
        evbuffer_add(out, body.data(), body.size());
        evhttp_add_header(evhttp_request_get_output_headers(req), "Content-Type",
                          "text/plain; charset=utf-8");
        evhttp_send_reply(req, status, status == 200 ? "OK" : "Not Found", out);
        // Sending the reply takes the contents out of the buffer, but the buffer itself still
        // belongs to this function.
        evbuffer_free(out);
    }
};

// ---- the loop

namespace {

// Asks the socket for its port, since a request for port 0 lets the system choose one. Gives 0 if
// the socket can't be asked.
int boundPort(evutil_socket_t fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

}  // namespace

DemoServer::DemoServer(DemoServerOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->base = event_base_new();
}

DemoServer::~DemoServer() {
    // Connections, signal events, HTTP server and listener are all tied to the loop, so the base
    // goes last. The null checks cover a listen() that failed halfway or was never called.
    for (auto& [bev, player] : impl_->players) bufferevent_free(bev);
    if (impl_->sigint) event_free(impl_->sigint);
    if (impl_->sigterm) event_free(impl_->sigterm);
    if (impl_->http) evhttp_free(impl_->http);
    if (impl_->listener) evconnlistener_free(impl_->listener);
    if (impl_->base) event_base_free(impl_->base);
}

// error must point to a string. On failure, whatever was already made stays in impl_ for the
// destructor to free.
bool DemoServer::listen(std::string* error) {
    Impl& s = *impl_;
    const auto fail = [error](std::string why) {
        *error = std::move(why);
        return false;
    };
    if (!s.base) return fail("no event loop");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(s.options.gamePort));
    s.listener =
        evconnlistener_new_bind(s.base, Impl::onAccept, &s, LEV_OPT_CLOSE_ON_FREE | LEV_OPT_REUSEABLE, 16,
                                reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (!s.listener) return fail("cannot listen on 127.0.0.1:" + std::to_string(s.options.gamePort));
    s.gamePort = boundPort(evconnlistener_get_fd(s.listener));
    s.http = evhttp_new(s.base);
    s.httpSocket = s.http ? evhttp_bind_socket_with_handle(s.http, "127.0.0.1",
                                                           static_cast<uint16_t>(s.options.httpPort))
                          : nullptr;
    if (!s.httpSocket) return fail("cannot serve HTTP on 127.0.0.1:" + std::to_string(s.options.httpPort));
    s.httpPort = boundPort(evhttp_bound_socket_get_fd(s.httpSocket));
    evhttp_set_gencb(s.http, Impl::onHttp, &s);
    return true;
}

int DemoServer::gamePort() const {
    return impl_->gamePort;
}

int DemoServer::httpPort() const {
    return impl_->httpPort;
}

void DemoServer::run() {
    event_base_dispatch(impl_->base);
}

void DemoServer::stop() {
    // Ends the loop once the callback now running has returned; later events wait unhandled.
    event_base_loopbreak(impl_->base);
}

void DemoServer::stopOnSignals() {
    // Without captures the lambda can serve as a C callback, so the base comes in as its argument.
    // libevent calls it from the loop like any other event, not inside the signal handler itself.
    const auto onSignal = [](evutil_socket_t, short, void* base) {
        event_base_loopbreak(static_cast<event_base*>(base));
    };
    impl_->sigint = evsignal_new(impl_->base, SIGINT, onSignal, impl_->base);
    impl_->sigterm = evsignal_new(impl_->base, SIGTERM, onSignal, impl_->base);
    event_add(impl_->sigint, nullptr);
    event_add(impl_->sigterm, nullptr);
}
