// The SDK's transport on the main loop, against the loopback account server:
//   1. a signed request's round trip to its completion on the main loop, beside the same POST sent
//      through the platform's HTTP client alone;
//   2. the longest main-loop turn while 20 requests are in flight, 5 of them held until their time-out
//      (target: well under one 16 ms frame), beside the same 20 replies handed to the loop by a
//      thread without any network.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "LoopbackSdkServer.h"
#include "RatioReporter.h"
#include "SdkRig.h"
#include "platform/HttpClient.h"
#include "platform/RunLoop.h"
#include "sdk/core/PlatformHttpTransport.h"
#include "sdk/core/QDConstant.h"
#include "sdk/core/QDCreateRequestData.h"
#include "sdk/core/QDHttpTool.h"

namespace {

using Clock = std::chrono::steady_clock;
using support_sdk::LoopbackSdkServer;
using support_sdk::ServerReply;
using support_sdk::ServerRole;

// Three places have to agree on this number: the sends, the posted closures and the exit condition
// of longestTurn, which waits until exactly this many completions have been counted.
constexpr int kInFlight = 20;
// Has to stay below kInFlight. The posted variant treats indices from kInFlight - kHeld on as the
// failing ones, so with 20 and 5 these are 15 to 19.
constexpr int kHeld = 5;
// In seconds. It is the request time-out of the whole rig, so it also applies to the round-trip
// benchmark, and the posted variant sleeps for the same time to imitate it.
constexpr double kHeldTimeout = 0.2;

// Longest turns of the last runs, in seconds, for the ratio line.
double g_longestInFlight = 0;
double g_longestPosted = 0;

// The member order matters: the transport inside rig is built on loop, so loop is declared first
// and destroyed last. The rig is made in the constructor's body because its settings need the
// address of the server that is already constructed.
struct World {
    World() : server(support_sdk::kRigAppKey) {
        sdk::SdkSettings settings = support_sdk::SdkRig::defaultSettings();
        settings.releaseAccountBase = server.base(ServerRole::Account);
        settings.requestTimeout = kHeldTimeout;
        rig = std::make_unique<support_sdk::SdkRig>(settings, std::make_unique<sdk::PlatformHttpTransport>(loop));
        server.keepRequests(false);
    }
    sdk::qdsdk& facade() { return *rig->sdk; }

    RunLoop loop;
    ScopedMainRunLoop scope{loop};
    LoopbackSdkServer server;
    std::unique_ptr<support_sdk::SdkRig> rig;
};

// Built on first use and then shared by the four benchmarks, so its set-up falls outside their
// timed loops. It is never deleted, so no destructor of the loop, server or rig runs at exit.
World& world() {
    static World* w = new World();
    return *w;
}

// What a panel does with a reply on the main thread.
bool handleReply(const sdk::HttpResult& r) {
    // A failed transfer has no reply worth parsing, so it counts as no success straight away.
    if (r.transferFailed) return false;
    return sdk::QDReply::parse(r.data).statusIs("QDDL_000");
}

// The baseline. The body is created once before the loop, so only the POST and its completion are
// timed, whereas BM_SdkSignedRoundTrip creates its body anew in each iteration and pays for that
// in its figure.
void BM_PlatformClientPost(benchmark::State& state) {
    World& w = world();
    HttpClient client(w.loop);
    const std::string body = sdk::QDCreateRequestData(w.facade()).createDataWithAccountAndPassword("walker", "secret1").body;
    const std::string url = w.server.base(ServerRole::Account) + "/login/v3/nlogin";
    for (auto _ : state) {
        bool done = false;
        HttpRequest request;
        request.method = HttpMethod::Post;
        request.url = url;
        request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        request.body = body;
        client.send(request, [&](const HttpResponse& response) {
            benchmark::DoNotOptimize(response.body.size());
            done = true;
        });
        // The completion sets done while this thread turns the loop, so a plain bool captured by
        // reference is enough. Ten seconds is the limit on the wait.
        w.loop.runUntil([&] { return done; }, std::chrono::seconds(10));
    }
}

void BM_SdkSignedRoundTrip(benchmark::State& state) {
    World& w = world();
    int ok = 0;
    for (auto _ : state) {
        bool done = false;
        const auto body = sdk::QDCreateRequestData(w.facade()).createDataWithAccountAndPassword("walker", "secret1");
        sdk::QDHttpTool::sendAsynchronousHttpRequest(w.facade(), sdk::QDConstant::loginAppendURL(w.facade(), sdk::path::kLogin),
                                                     body.body, [&](const sdk::HttpResult& r) {
                                                         // The bool adds 0 or 1, so ok ends up as the number
                                                         // of replies that carried the success status.
                                                         ok += handleReply(r);
                                                         done = true;
                                                     });
        w.loop.runUntil([&] { return done; }, std::chrono::seconds(10));
    }
    // After the loop iterations() is the full count, so a single failed or unanswered request
    // marks the whole run as an error instead of letting a quick failure pass as a quick round
    // trip.
    if (ok != static_cast<int>(state.iterations())) state.SkipWithError("a request was not answered with success");
}

// Turns the loop until ended reaches kInFlight; the longest turn in seconds.
double longestTurn(RunLoop& loop, const int& ended) {
    // The counter comes in by reference because the completions that raise it run inside
    // runPending on this same thread; that is also why it needs no atomic. Turns of 0.3, 1.2 and
    // 0.4 ms give 1.2 ms.
    double longest = 0;
    while (ended < kInFlight) {
        const auto start = Clock::now();
        loop.runPending();
        longest = std::max(longest, std::chrono::duration<double>(Clock::now() - start).count());
        // The pause comes after the measurement, so it is not part of any turn. It keeps the wait
        // from spinning while replies are still on their way.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return longest;
}

void BM_LongestTurnWith20InFlight(benchmark::State& state) {
    World& w = world();
    double longest = 0;
    for (auto _ : state) {
        int ended = 0;
        // The holds are scripted before the first send, so they are in place whichever request
        // reaches the server first.
        for (int i = 0; i < kHeld; ++i) w.server.script(sdk::path::kLogin, ServerReply::of(ServerReply::Kind::Hold));
        for (int i = 0; i < kInFlight; ++i) {
            const auto body = sdk::QDCreateRequestData(w.facade()).createDataWithAccountAndPassword("walker", "secret1");
            sdk::QDHttpTool::sendAsynchronousHttpRequest(
                w.facade(), sdk::QDConstant::loginAppendURL(w.facade(), sdk::path::kLogin), body.body,
                [&](const sdk::HttpResult& r) {
                    benchmark::DoNotOptimize(handleReply(r));
                    // Failures count too: the held requests end by their time-out, and without
                    // them ended would never reach 20.
                    ++ended;
                });
        }
        // Creating and sending the 20 requests happens before this call and is not in the measured
        // turns. The call returns only when all 20 have ended, so no completion is left holding a
        // reference to this iteration's ended.
        longest = std::max(longest, longestTurn(w.loop, ended));
    }
    state.counters["longest_turn_ms"] = longest * 1e3;
    // Kept for the ratio line in main, since the value is a counter and not a benchmark time.
    g_longestInFlight = longest;
}

void BM_LongestTurnWith20Posted(benchmark::State& state) {
    World& w = world();
    const std::string reply = LoopbackSdkServer::defaultReply(sdk::path::kLogin);
    double longest = 0;
    for (auto _ : state) {
        int ended = 0;
        // Only posts closures; the closures run on the thread that turns the loop, so ended is
        // still touched by one thread alone.
        std::thread feeder([&] {
            for (int i = 0; i < kInFlight; ++i) {
                // Sleeps once, at i = 15: the first 15 replies are posted at once and the last 5
                // follow about 0.2 s later, like the time-outs of the networked variant.
                if (i == kInFlight - kHeld) std::this_thread::sleep_for(std::chrono::duration<double>(kHeldTimeout));
                // i is captured by value because the feeder's loop has moved on by the time the
                // closure runs.
                w.loop.post([&, i] {
                    sdk::HttpResult r;
                    r.transferFailed = i >= kInFlight - kHeld;
                    r.statusCode = 200;
                    r.data = r.transferFailed ? "" : reply;
                    benchmark::DoNotOptimize(handleReply(r));
                    ++ended;
                });
            }
        });
        longest = std::max(longest, longestTurn(w.loop, ended));
        // The closures and the feeder refer to locals of this iteration, so the thread is joined
        // before they go out of scope.
        feeder.join();
    }
    state.counters["longest_turn_ms"] = longest * 1e3;
    g_longestPosted = longest;
}

// The library appends the minimum time to the benchmark's name, so a change here must be repeated
// in the names that main passes to printRatio.
BENCHMARK(BM_PlatformClientPost)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_SdkSignedRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_LongestTurnWith20InFlight)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_LongestTurnWith20Posted)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_SdkSignedRoundTrip/min_time:0.500", "BM_PlatformClientPost/min_time:0.500",
                        "SDK round trip / platform POST");
    // Both values stay 0 until their benchmark has run, so a filtered run prints no line and never
    // divides by zero.
    if (g_longestInFlight > 0 && g_longestPosted > 0) {
        std::printf("ratio: longest turn, 20 in flight / 20 posted = %.3f (%.3f ms against a 16 ms frame)\n",
                    g_longestInFlight / g_longestPosted, g_longestInFlight * 1e3);
    }
    benchmark::Shutdown();
    return 0;
}
