/*
 * Provides loopback TCP servers that behave as a network test needs. FramedPeer has one thread
 * that accepts, reads and closes, while the test's threads send and inspect the shared connection
 * list under a mutex; its wait methods look at that list repeatedly. The other helpers give a port
 * that refuses, a listener that stalls and a server that trickles a reply. The constructors pick
 * the port, so a test asks for it before connecting.
 */
#include "FramedPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace support_net {

namespace {

// Returns a listening descriptor that the caller must close, or -1 on failure; port is written
// only on success.
int listenLoopback(int backlog, int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below, so tests
    // running side by side do not collide.
    sin.sin_port = 0;
    socklen_t len = sizeof sin;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(sin.sin_port);
    return fd;
}

}  // namespace

// The length counts the body alone: the bytes 01 02 become AE 00 00 00 02 01 02 AF.
Bytes frame(const Bytes& body) {
    Bytes out = frameHead(static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    out.push_back(0xAF);
    return out;
}

Bytes frameHead(uint32_t length) {
    // Shifting puts the highest byte first whatever the host's byte order: 258 gives 00 00 01 02
    // after the mark.
    return {0xAE, static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
            static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

FramedPeer::FramedPeer() {
    listenFd_ = listenLoopback(16, port_);
    // Without a listener no thread starts and port() stays 0.
    if (listenFd_ >= 0) thread_ = std::thread([this] { loop(); });
}

FramedPeer::~FramedPeer() {
    stop_ = true;
    // The thread notices stop_ after its current round; it must have ended before the descriptors
    // it polls are closed.
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    for (auto& c : connections_)
        if (c.fd >= 0) ::close(c.fd);
    if (listenFd_ >= 0) ::close(listenFd_);
}

// While the peer runs, connections are added, read and closed only here. Each round carries out
// close requests, polls the listener and the live connections, then handles what is ready. Neither
// a stop nor a close request wakes the poll, so its 10 ms timeout bounds how long they wait.
void FramedPeer::loop() {
    while (!stop_) {
        std::vector<pollfd> fds;
        // Runs parallel to fds: the connection's place in connections_, or -1 for the listener.
        std::vector<int> index;
        fds.push_back({listenFd_, POLLIN, 0});
        index.push_back(-1);
        {
            std::lock_guard lock(mutex_);
            // Descriptors are closed on this thread only, never under a poll of another.
            for (auto& c : connections_) {
                if (c.closeRequested && c.fd >= 0) {
                    ::shutdown(c.fd, SHUT_RDWR);
                    ::close(c.fd);
                    // The entry itself stays, so the other connections keep their index and the
                    // received bytes can still be read.
                    c.fd = -1;
                }
            }
            for (std::size_t i = 0; i < connections_.size(); ++i) {
                // A connection at end of stream stays readable, so polling it on would make every
                // poll return at once.
                if (connections_[i].fd >= 0 && !connections_[i].clientClosed) {
                    fds.push_back({connections_[i].fd, POLLIN, 0});
                    index.push_back(static_cast<int>(i));
                }
            }
        }
        if (::poll(fds.data(), fds.size(), 10) <= 0) continue;
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (index[k] < 0) {
                const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    // Turns off the merging of small writes, so scripted bytes leave without
                    // delay.
                    int one = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    std::lock_guard lock(mutex_);
                    connections_.push_back(Connection{fd, {}, false, false});
                }
                continue;
            }
            uint8_t buf[65536];
            // Reads without holding the mutex and without blocking, so neither the test's threads
            // nor the other connections are held up.
            const ssize_t n = ::recv(fds[k].fd, buf, sizeof buf, MSG_DONTWAIT);
            std::lock_guard lock(mutex_);
            Connection& c = connections_[index[k]];
            if (c.fd != fds[k].fd) continue;
            // A result of 0 is the end of the stream; an error such as a reset also counts as
            // closed, while "no data yet" and an interruption do not.
            if (n > 0)
                c.received.insert(c.received.end(), buf, buf + n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                c.clientClosed = true;
        }
    }
}

// Tests pred under the mutex about every 2 ms. The test comes before the deadline check, so a zero
// timeout still looks once. pred must read the members directly: a public method that locks would
// deadlock.
template <typename Pred>
bool FramedPeer::waitFor(std::chrono::milliseconds timeout, Pred pred) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (pred()) return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int FramedPeer::acceptedCount() {
    std::lock_guard lock(mutex_);
    // Closed connections are counted too, since entries are never removed.
    return static_cast<int>(connections_.size());
}

int FramedPeer::openCount() {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& c : connections_) n += (c.fd >= 0 && !c.clientClosed) ? 1 : 0;
    return n;
}

bool FramedPeer::waitAccepted(int count, std::chrono::milliseconds timeout) {
    return waitFor(timeout, [&] { return static_cast<int>(connections_.size()) >= count; });
}

bool FramedPeer::waitClosedByClient(int index, std::chrono::milliseconds timeout) {
    return waitFor(timeout, [&] {
        return index < static_cast<int>(connections_.size()) && connections_[index].clientClosed;
    });
}

bool FramedPeer::waitReceived(int index, std::size_t count, std::chrono::milliseconds timeout) {
    return waitFor(timeout, [&] {
        return index < static_cast<int>(connections_.size()) && connections_[index].received.size() >= count;
    });
}

Bytes FramedPeer::received(int index) {
    std::lock_guard lock(mutex_);
    return index < static_cast<int>(connections_.size()) ? connections_[index].received : Bytes{};
}

bool FramedPeer::send(int index, const Bytes& bytes) {
    int fd;
    {
        std::lock_guard lock(mutex_);
        if (index >= static_cast<int>(connections_.size())) return false;
        fd = connections_[index].fd;
        if (fd < 0) return false;
    }
    // The mutex is free by now, so a write that blocks on a full buffer does not stop loop from
    // receiving.
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns writing to a closed connection into an error result instead of a
        // SIGPIPE, which would end the test process. A send may take only part of the bytes, so
        // done marks where the next one starts.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void FramedPeer::close(int index) {
    {
        std::lock_guard lock(mutex_);
        if (index >= static_cast<int>(connections_.size())) return;
        connections_[index].closeRequested = true;
    }
    // The descriptor turns -1 only after loop has closed the socket; the wait gives up after five
    // seconds.
    waitFor(std::chrono::seconds(5), [&] { return connections_[index].fd < 0; });
}

int refusedPort() {
    int port = 0;
    const int fd = listenLoopback(1, port);
    if (fd >= 0) ::close(fd);
    return port;
}

StalledListener::StalledListener() {
    // The smallest backlog, so that a few connections are enough to fill the queue.
    listenFd_ = listenLoopback(0, port_);
    if (listenFd_ < 0) return;
    // Fill the accept queue; later connection attempts get their SYN dropped.
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons(static_cast<uint16_t>(port_));
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a connect that finds the queue full would otherwise hold up the
        // constructor.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) break;
        ::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
        // Kept open until the destructor, since nothing here accepts them and they are what fills
        // the queue.
        fillers_.push_back(fd);
    }
    ::usleep(50 * 1000);
}

StalledListener::~StalledListener() {
    for (int fd : fillers_) ::close(fd);
    if (listenFd_ >= 0) ::close(listenFd_);
}

TricklingServer::TricklingServer(std::chrono::milliseconds interval, std::chrono::milliseconds total) {
    listenFd_ = listenLoopback(4, port_);
    if (listenFd_ >= 0) thread_ = std::thread([this, interval, total] { loop(interval, total); });
}

TricklingServer::~TricklingServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
}

// Serves a single client and then ends; total counts from the accept, not from the construction.
void TricklingServer::loop(std::chrono::milliseconds interval, std::chrono::milliseconds total) {
    int fd = -1;
    // Waits in slices of 20 ms, so the destructor can stop the thread even if no client ever
    // comes.
    while (!stop_ && fd < 0) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (fd < 0) return;
    const std::string reply = "HTTP/1.1 200 OK\r\nX-Slow: ";
    const auto end = std::chrono::steady_clock::now() + total;
    char in[4096];
    while (!stop_ && std::chrono::steady_clock::now() < end) {
        // The request is read and dropped as it comes.
        pollfd p{fd, POLLIN, 0};
        // The zero timeout adds no delay to the interval; a read of 0 bytes means the client has
        // gone.
        if (::poll(&p, 1, 0) > 0 && ::recv(fd, in, sizeof in, MSG_DONTWAIT) == 0) break;
        const std::size_t i = sent_.load();
        // The first 25 bytes come from reply and every later one is 'a', so the X-Slow value grows
        // and the header never ends.
        const char c = i < reply.size() ? reply[i] : 'a';
        if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
        // Raised only after the send succeeded, so sent() never counts a byte the socket did not
        // take.
        sent_.store(i + 1);
        std::this_thread::sleep_for(interval);
    }
    ::close(fd);
}

}  // namespace support_net
