// Frames per second decoded from a loopback connection, next to a plain read of the same bytes from a
// socket: the cost the network thread adds over the socket itself.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <event2/bufferevent.h>
#include <event2/event.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "FramedPeer.h"
#include "engine_res/RatioReporter.h"
#include "engine_net/GameFrame.h"
#include "engine_net/NetLayer.h"
#include "engine_net/SessionAcceptorHandler.h"
#include "engine_net/SocketSession.h"

namespace {

using support_net::Bytes;

// One iteration sends this many frames as a single buffer, so a reported iteration time covers
// 20000 frames, not one.
constexpr int kFramesPerRound = 20000;

// Encodes one frame and repeats its bytes count times, so all frames in a round are identical. The
// reserve covers the final size exactly, and a count of 0 gives an empty buffer.
Bytes framesOf(std::size_t bodySize, int count) {
    Bytes out;
    const Bytes one = support_net::frame(Bytes(bodySize, 0x42));
    out.reserve(one.size() * count);
    for (int i = 0; i < count; ++i) out.insert(out.end(), one.begin(), one.end());
    return out;
}

// Counts decoded bodies; the benchmark waits for a target count.
class CountingHandler : public SessionAcceptorHandler {
public:
    void sessionAccepted(const Session& session) override {
        // The decoder is a member of this handler, so the handler has to outlive the session's use
        // of it. It is set before connected_ is, so whoever returns from waitConnected finds a
        // session that already has its decoder.
        session->setDecoder(&decoder_);
        std::lock_guard lock(mutex_);
        session_ = session;
        connected_ = true;
        cv_.notify_all();
    }
    void connectError(const char*, uint32_t) override {}
    void connectionClose(const Session&) override {}
    void connectionException(const Session&) override {}
    // Called on the event thread only: the count is published with a plain store.
    void packetReceived(const Session&, const uint8_t*, uint32_t) override {
        // seen_ needs no atomic because only the event thread touches it; count_ is the copy the
        // benchmark thread reads.
        const uint64_t now = ++seen_;
        count_.store(now, std::memory_order_release);
        // Below the target a packet costs no lock. With a target of 20000, frames 1 to 19999 only
        // store the count and frame 20000 notifies. The mutex is taken after the store so that the
        // notification cannot fall between the waiter's check of the count and its going to sleep,
        // which would leave it waiting for the timeout.
        if (now >= target_.load(std::memory_order_relaxed)) {
            std::lock_guard lock(mutex_);
            cv_.notify_all();
        }
    }
    // Gives up with false after five seconds. The flag is checked before sleeping, so a connection
    // accepted before this call is not missed.
    bool waitConnected() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return connected_; });
    }
    uint64_t count() const { return count_.load(); }
    // Call this before sending the round. With the previous, already reached target still in
    // place, each new packet would take the mutex and notify, and that would be timed too.
    void expect(uint64_t total) { target_.store(total, std::memory_order_release); }
    bool waitCount(uint64_t total) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return count_.load() >= total; });
    }
    // Gives up the handler's own hold on the session; the benchmark calls it before shutting the
    // network down.
    void drop() {
        std::lock_guard lock(mutex_);
        session_.reset();
    }

private:
    GameDecoder decoder_;
    std::mutex mutex_;
    std::condition_variable cv_;
    Session session_;
    bool connected_ = false;
    std::atomic<uint64_t> count_{0};
    uint64_t seen_ = 0;
    // Starts at the largest value, so no packet count reaches it until expect sets a real target.
    std::atomic<uint64_t> target_{~uint64_t{0}};
};

// A plain client socket connected to the peer; -1 when the connection fails.
int connectPlain(support_net::FramedPeer& peer) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(peer.port()));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // connect can succeed while the connection still waits in the listen queue, so the peer's
    // accept is awaited as well; the callers then send to connection 0. On success the caller owns
    // the descriptor.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || !peer.waitAccepted(1)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void BM_DecodeFramesFromLoopback(benchmark::State& state) {
    const Bytes round = framesOf(static_cast<std::size_t>(state.range(0)), kFramesPerRound);
    CountingHandler handler;
    if (initNet(&handler, 1, 0) != 1) return state.SkipWithError("initNet failed");
    {
        // The peer lives in this inner block so that it still exists when shutdownNet runs, on the
        // early return as well as at the end.
        support_net::FramedPeer peer;
        connectRemote("127.0.0.1", peer.port());
        if (!handler.waitConnected() || !peer.waitAccepted(1)) {
            shutdownNet();
            return state.SkipWithError("no connection");
        }
        // Cumulative, because the handler's count is not reset between rounds: the third round
        // waits for 60000.
        uint64_t total = 0;
        for (auto _ : state) {
            total += kFramesPerRound;
            handler.expect(total);
            peer.send(0, round);
            if (!handler.waitCount(total)) {
                // SkipWithError only marks the run as failed; leaving the loop takes the explicit
                // break.
                state.SkipWithError("frames lost");
                break;
            }
        }
        state.SetItemsProcessed(static_cast<int64_t>(total));
        // Counts the encoded bytes, framing included, the same measure the two socket benchmarks
        // use.
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * round.size()));
        handler.drop();
        shutdownNet();
    }
}

void BM_PlainSocketRead(benchmark::State& state) {
    const Bytes round = framesOf(static_cast<std::size_t>(state.range(0)), kFramesPerRound);
    support_net::FramedPeer peer;
    const int fd = connectPlain(peer);
    if (fd < 0) return state.SkipWithError("no connection");
    // Both counters are in bytes here, since recv returns arbitrary pieces of the stream and knows
    // nothing of frames.
    std::atomic<uint64_t> received{0};
    std::atomic<uint64_t> target{~uint64_t{0}};
    std::mutex mutex;
    std::condition_variable cv;
    std::thread reader([&] {
        std::unique_ptr<uint8_t[]> buf(new uint8_t[kReceiveBufferSize]);
        for (;;) {
            const ssize_t n = ::recv(fd, buf.get(), kReceiveBufferSize, 0);
            // The shutdown after the timed loop makes recv return 0, which is how this thread
            // ends.
            if (n <= 0) return;
            // fetch_add returns the old value, so n is added again to get the new total: 19000
            // before and 1000 read gives 20000. The lock around the notify closes the same gap as
            // in CountingHandler.
            if (received.fetch_add(static_cast<uint64_t>(n)) + n >= target.load()) {
                std::lock_guard lock(mutex);
                cv.notify_all();
            }
        }
    });
    uint64_t total = 0;
    for (auto _ : state) {
        total += round.size();
        target.store(total);
        peer.send(0, round);
        // Locking only after the send is fine: if the reader has already finished the round, the
        // predicate is true at once and no wait happens.
        std::unique_lock lock(mutex);
        if (!cv.wait_for(lock, std::chrono::seconds(30), [&] { return received.load() >= total; })) {
            state.SkipWithError("bytes lost");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFramesPerRound);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * round.size()));
    ::shutdown(fd, SHUT_RDWR);
    // The descriptor is closed only after the join, so the reader cannot call recv on a closed or
    // reused number.
    reader.join();
    ::close(fd);
}

// The same bytes through a buffered socket of the network library on its own loop, drained unread: the
// share of the cost that is the library's rather than the decoder's.
void BM_LibraryBufferedRead(benchmark::State& state) {
    const Bytes round = framesOf(static_cast<std::size_t>(state.range(0)), kFramesPerRound);
    support_net::FramedPeer peer;
    const int fd = connectPlain(peer);
    if (fd < 0) return state.SkipWithError("no connection");
    // A buffered socket expects a non-blocking descriptor; a blocking one could hold up the whole
    // event loop.
    evutil_make_socket_nonblocking(fd);
    // The library takes plain function pointers, so the callbacks cannot capture anything. All
    // they need travels through the void pointer to this struct, which has to outlive the loop
    // thread.
    struct Shared {
        std::atomic<uint64_t> received{0};
        std::atomic<uint64_t> target{~uint64_t{0}};
        std::mutex mutex;
        std::condition_variable cv;
        uint8_t buf[kReceiveBufferSize];
    } shared;
    event_base* base = event_base_new();
    // From here the buffered socket owns fd and closes it when freed, so there is no separate
    // close below.
    bufferevent* bev = bufferevent_socket_new(base, fd, BEV_OPT_CLOSE_ON_FREE);
    // Sets the limit for one read to the buffer size the plain socket benchmark passes to recv.
    bufferevent_set_max_single_read(bev, kReceiveBufferSize);
    bufferevent_setcb(
        bev,
        [](bufferevent* b, void* arg) {
            auto* sh = static_cast<Shared*>(arg);
            std::size_t n;
            // Empties the input buffer on each callback, in several steps if it holds more than
            // buf does; a read of 0 means it is empty.
            while ((n = bufferevent_read(b, sh->buf, sizeof sh->buf)) > 0) {
                if (sh->received.fetch_add(n) + n >= sh->target.load()) {
                    std::lock_guard lock(sh->mutex);
                    sh->cv.notify_all();
                }
            }
        },
        nullptr, [](bufferevent*, short, void*) {}, &shared);
    // Reading is enabled before the thread starts. From then until the join only the loop thread
    // touches base and bev.
    bufferevent_enable(bev, EV_READ);
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        while (!stop.load()) event_base_loop(base, EVLOOP_ONCE);
    });
    uint64_t total = 0;
    for (auto _ : state) {
        total += round.size();
        shared.target.store(total);
        peer.send(0, round);
        std::unique_lock lock(shared.mutex);
        if (!shared.cv.wait_for(lock, std::chrono::seconds(30),
                                [&] { return shared.received.load() >= total; })) {
            state.SkipWithError("bytes lost");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFramesPerRound);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * round.size()));
    // The flag goes up before the peer closes, so the woken loop sees it at its next check. The
    // flag alone would not wake a thread blocked waiting for an event.
    stop.store(true);
    peer.close(0);  // wakes the loop with the end of stream
    loop.join();
    // Freed after the join, when no callback can be running, and before the base it is registered
    // with.
    bufferevent_free(bev);
    event_base_free(base);
}

}  // namespace

// Most of the work happens on other threads, so wall time is measured rather than the benchmark
// thread's CPU time. This also adds "/real_time" to the reported names, which main depends on.
BENCHMARK(BM_LibraryBufferedRead)->Arg(8)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFramesFromLoopback)
    ->Arg(8)
    ->Arg(100)
    ->Arg(1000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSocketRead)->Arg(8)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These sizes have to match the Arg values above; for a size that did not run no ratio is
    // printed.
    for (const char* size : {"8", "100", "1000"}) {
        // Builds the reported name, for example BM_PlainSocketRead/8/real_time.
        const std::string suffix = std::string("/") + size + "/real_time";
        const std::string label = std::string("decoded frames / plain socket read, bodies of ") + size + " bytes";
        reporter.printRatio("BM_DecodeFramesFromLoopback" + suffix, "BM_PlainSocketRead" + suffix, label.c_str());
    }
    benchmark::Shutdown();
    return 0;
}
