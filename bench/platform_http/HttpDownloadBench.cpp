// A 50 MB download over loopback into a file: the platform's HTTP client (worker thread, temporary file
// moved into place, progress events on the main loop) next to a plain libcurl transfer of the same file on
// the calling thread. Prints the client's speed as a share of the plain one, and its progress events.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "RatioReporter.h"
#include "platform_http/PlainCurlDownload.h"
#include "TestHttpServer.h"
#include "platform/HttpClient.h"
#include "platform/RunLoop.h"

namespace {

namespace fs = std::filesystem;

// 50 * 2^20 = 52,428,800 bytes.
constexpr std::size_t kFileBytes = 50u << 20;

struct Fixture {
    Fixture() {
        std::string body(kFileBytes, '\0');
        // The multiplication comes before the shift, and the cast keeps the low 8 bits of the
        // result. For i = 1 the product 0x9E3779B1 gives 0x9E; for i = 2, 0x13C6EF362 gives 0x3C.
        for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 2654435761u >> 24);
        server.reply("/patch.zip", support_net::ScriptedReply{.body = std::move(body)});
        url = "http://127.0.0.1:" + std::to_string(server.port()) + "/patch.zip";
        // mkdtemp replaces the six X characters in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "http-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
    }
    ~Fixture() { fs::remove_all(dir); }
    support_net::TestHttpServer server;
    std::string url;
    fs::path dir;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_PlainCurl(benchmark::State& state) {
    Fixture& f = fixture();
    runPlainCurlDownloads(state, f.url, (f.dir / "plain.zip").string(), kFileBytes);
}

void BM_ClientDownload(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string dest = (f.dir / "client.zip").string();
    // Declared before the client, which takes a reference to it, so the client is destroyed first.
    RunLoop loop;
    HttpClient client(loop);
    std::int64_t events = 0;
    for (auto _ : state) {
        std::optional<HttpResponse> done;
        HttpRequest req;
        req.url = f.url;
        req.timeoutMs = 0;
        req.idleTimeoutMs = 20000;
        client.download(
            req, dest, [&](const HttpProgress&) { ++events; }, [&](const HttpResponse& r) { done = r; });
        // Runs the loop on this thread until the completion callback fills done, or for two
        // minutes at most. An empty done afterwards means that no completion arrived.
        loop.runUntil([&] { return done.has_value(); }, std::chrono::minutes(2));
        if (!done || !done->ok()) state.SkipWithError(done ? done->error.c_str() : "no completion");
        // Removing the file is not timed, and it makes each download start without an existing
        // target, as in the plain transfer.
        state.PauseTiming();
        fs::remove(dest);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
    // The first counter is the average number of events per download; the second divides the total
    // by the elapsed time.
    state.counters["progress_events"] =
        benchmark::Counter(static_cast<double>(events) / static_cast<double>(state.iterations()));
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}

// Wall time is needed because the client's transfer runs on a worker thread, whose work the CPU
// time of the calling thread would not show.
BENCHMARK(BM_PlainCurl)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ClientDownload)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Runs before the benchmarks create the fixture's server and the client, so libcurl's global
    // set-up is done before any transfer.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.times["BM_PlainCurl/min_time:3.000/real_time"];
    const double client = reporter.times["BM_ClientDownload/min_time:3.000/real_time"];
    if (plain > 0 && client > 0) {
        // Speed is the inverse of time, so the plain time goes on top: 450 ms against 500 ms gives
        // 0.900.
        std::printf("client speed / plain libcurl speed = %.3f (target at least 0.90)\n", plain / client);
    }
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
