// The patch updater's two heavy steps, each next to a baseline in the same run:
// - unpacking a 50 MB patch of 2,000 entries into a tmpfs folder (staging, checks, moves into place)
//   against `unzip -o` of the same archive; MB/s and files/s;
// - a 50 MB patch download through an update run over loopback (the download queue, progress to the
//   delegate, the size check), timed from the start of the downloads to the start of the unpacking,
//   against a plain libcurl transfer of the same file.
// Prints each speed as a share of its baseline's.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "RatioReporter.h"
#include "platform_http/PlainCurlDownload.h"
#include "TestHttpServer.h"
#include "UpdateServers.h"
#include "platform/Platform.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "process/RunProcess.h"
#include "res/ResWriters.h"
#include "shell/Config.h"
#include "shell/Constants.h"
#include "shell/PatchArchive.h"
#include "shell/Updater.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 2000;
// 2,000 times 25,600 bytes is 51,200,000 bytes unpacked, slightly less than the 52,428,800 of
// kPatchBytes; each benchmark computes its speed from its own figure.
constexpr std::size_t kEntryBytes = 25 * 1024;  // 2,000 entries of 25 KiB: 50 MB
constexpr std::size_t kPatchBytes = 50u << 20;

// Bytes that deflate about as well as a patch's mix of scripts and pictures: half noise, half text.
std::string entryBytes(int i) {
    std::string out(kEntryBytes, '\0');
    // The seed depends on the entry's index, so the noise differs between entries while every run
    // builds the same archive. The arithmetic is unsigned and simply wraps.
    unsigned state = 2654435761u * static_cast<unsigned>(i + 1);
    for (std::size_t k = 0; k < out.size(); ++k) {
        state = state * 1103515245u + 12345u;
        // The noise is taken from the top byte because the low bits of such a generator repeat
        // after short periods. The text is 27 characters long, so k % 27 never reaches its
        // terminating null; the second half starts at k = 12,800, which is index 2, the "n" of
        // "function".
        out[k] = k < out.size() / 2 ? static_cast<char>(state >> 24) : "function f(x) return x end\n"[k % 27];
    }
    return out;
}

fs::path scratchRoot() {
    const fs::path shm = "/dev/shm";
    // Where /dev/shm is missing, the ordinary temporary folder is used, and the speeds may then
    // include a disk.
    return fs::is_directory(shm) ? shm : fs::temp_directory_path();
}

struct UnpackFixture {
    UnpackFixture() {
        std::string pattern = (scratchRoot() / "unpack-bench-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs a writable buffer and
        // not a literal.
        dir = ::mkdtemp(pattern.data());
        testres::ArchiveBuilder builder;
        // The entries spread over 40 folders of 50 files each: entry 1234 becomes
        // assets/dt5/m34/f1234.dt5.
        for (int i = 0; i < kEntries; ++i)
            builder.add("assets/dt5/m" + std::to_string(i % 40) + "/f" + std::to_string(i) + ".dt5", entryBytes(i));
        if (!builder.write(dir / "patch.zip")) std::abort();
    }
    ~UnpackFixture() { fs::remove_all(dir); }
    fs::path dir;
};

// Both unpacking benchmarks read the one archive made here on first use. As a static object it is
// destroyed at normal exit, which removes the folder along with the unpacked output.
UnpackFixture& unpackFixture() {
    static UnpackFixture f;
    return f;
}

void unpackCounters(benchmark::State& state) {
    // Counts the unpacked bytes, not the smaller size of the archive. It has to be called after
    // the timed loop, when iterations() is the final count.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntries * static_cast<int64_t>(kEntryBytes));
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kEntries, benchmark::Counter::kIsRate);
}

void BM_UnzipTool(benchmark::State& state) {
    UnpackFixture& f = unpackFixture();
    const fs::path out = f.dir / "unzip";
    for (auto _ : state) {
        // Clearing the output is kept out of the time, and each round starts with an empty folder,
        // so neither contender ever has to replace existing files.
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        // The time includes starting the process. The work is done in a child, so this process's
        // own CPU time would miss it; that is why the benchmark is registered with real time.
        const auto r = testproc::runProcess({"unzip", "-o", "-q", (f.dir / "patch.zip").string(), "-d", out.string()});
        if (r.status != 0) state.SkipWithError(("unzip failed: " + r.output).c_str());
    }
    unpackCounters(state);
}

void BM_PatchUnpack(benchmark::State& state) {
    UnpackFixture& f = unpackFixture();
    const fs::path out = f.dir / "documents";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        const UnpackResult r = unpackArchive((f.dir / "patch.zip").string(), out.string());
        // The file count is checked as well as the result, so that a partial unpacking cannot pass
        // for a fast one.
        if (!r.ok() || r.files != static_cast<std::size_t>(kEntries)) state.SkipWithError(r.detail.c_str());
    }
    unpackCounters(state);
}

// ---- downloads ----

std::string patchBody() {
    std::string body(kPatchBytes, '\0');
    // Keeps bits 24 to 31 of the product: bytes 0, 1 and 2 are 0, 158 and 60. The result is
    // repeatable filler and not a zip archive, which is enough because the measurement ends where
    // the unpacking starts.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 2654435761u >> 24);
    return body;
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A short write aborts the program, since the fixture would otherwise start the platform on a
    // damaged bundle.
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
    std::fclose(f);
}

// An application root and bundle over the loopback servers of an update with one 50 MB patch.
struct DownloadFixture {
    // The order matters: servers is a member and already exists, so its port can go into
    // config.json, and the bundle's files must be written before startPlatform is given their
    // folder.
    DownloadFixture() {
        std::string pattern = (fs::temp_directory_path() / "update-bench-XXXXXX").string();
        top = ::mkdtemp(pattern.data());
        const fs::path bundle = top / "bundle";
        writeFile(bundle / "Info.plist",
                  *writePropertyListXml(PropertyValue::dictionary({{"CFBundleShortVersionString", PropertyValue::string("1.0.0")}})));
        writeFile(bundle / "subChannel.plist",
                  *writePropertyListXml(PropertyValue::dictionary(
                      {{"sdkid", PropertyValue::string("3")}, {"serverplatform", PropertyValue::string("ios")}})));
        writeFile(bundle / "config.json", R"({"UpdateServer": {"address": "127.0.0.1", "port": ")" +
                                              std::to_string(servers.update.port()) + R"("}})");
        writeFile(bundle / "shell-settings.json", R"({"fallbackUpdateAddress": "127.0.0.1", "cdnHost": "localhost"})");
        std::string error;
        if (!startPlatform({(top / "root").string(), bundle.string()}, &error)) std::abort();
        Constants::getAppVersion();
        servers.serveAddressConfig();
        std::string body = patchBody();
        // The number after # is the patch's size, here 52428800. It is read from body before the
        // next statement moves the body away.
        servers.serveVersionFile(servers.update, "1.0.0", "v=1.0.1;c=1;p/patch.zip#" + std::to_string(body.size()) + ";");
        servers.servePatch("patch.zip", support_net::ScriptedReply{.body = std::move(body)});
        url = servers.cdnBase() + "patch.zip";
    }
    ~DownloadFixture() { fs::remove_all(top); }
    support_net::UpdateServers servers;
    fs::path top;
    std::string url;
};

DownloadFixture& downloadFixture() {
    static DownloadFixture f;
    return f;
}

// Fetches the same URL from the same server as the updater does, so the two differ only in the
// client.
void BM_PlainCurlDownload(benchmark::State& state) {
    DownloadFixture& f = downloadFixture();
    runPlainCurlDownloads(state, f.url, (f.top / "plain.zip").string(), kPatchBytes);
}

// Times the downloads of a run: from the check's "update needed" to the unpacking's first progress.
class TimingDelegate : public UpdaterDelegate {
public:
    using Clock = std::chrono::steady_clock;
    void updaterCancelCheckUpdate(Updater&, bool) override { over = true; }
    void updaterUpdateCheckingCompleted(Updater& updater, bool completed, bool needed) override {
        // A failed check, or one that finds nothing to update, ends the run. unpacking then keeps
        // its default value, which the benchmark reports as an error.
        if (!completed || !needed) {
            over = true;
            return;
        }
        // Taken before updateAsync, so the updater's own work in starting the downloads is part of
        // the time.
        started = Clock::now();
        updater.updateAsync();
    }
    void updaterUpdateDidProgressChanged(Updater&, double, const std::optional<std::string>& text) override {
        // Counts every progress call, with or without a text, including those that come during the
        // unpacking.
        ++events;
        // Has to equal the text the updater reports while unpacking. If the two differ, unpacking
        // is never set and the benchmark stops with its error.
        if (text && *text == "正在解压....") unpacking = Clock::now();
    }
    // Ends the run whatever the outcome, because only the download is measured.
    void updaterUpdateDidCompleted(Updater&, bool, const std::string&) override { over = true; }

    Clock::time_point started, unpacking;
    int events = 0;
    bool over = false;
};

void BM_UpdaterDownload(benchmark::State& state) {
    DownloadFixture& f = downloadFixture();
    std::int64_t events = 0;
    for (auto _ : state) {
        // Puts the installed version back to 1.0.0 before each run, the version for which the
        // server offers 1.0.1, so that every iteration has an update to download.
        UserDefaults::standard().setString("appVersion", "1.0.0");
        Config config;
        UpdaterSetup setup = UpdaterSetup::shipped();
        setup.config = &config;
        setup.collecter.collectorUrl = support_net::UpdateServers::base(f.servers.collector) + "/feedback/Collector";
        // setup points at config and the updater refers to the delegate, so both are declared
        // before the updater and outlive it.
        TimingDelegate delegate;
        Updater updater(delegate, setup);
        // Starts a chain that the delegate carries on: the check's completion calls updateAsync,
        // progress calls set the time stamps, and a final or cancelling call sets over, which ends
        // the wait below.
        updater.checkAddressConfig();
        RunLoop::main().runUntil([&] { return delegate.over; }, std::chrono::minutes(2));
        // A default time point means that the unpacking was never reached. The loop is left before
        // a meaningless time can be recorded.
        if (delegate.unpacking == TimingDelegate::Clock::time_point()) {
            state.SkipWithError("the download did not finish");
            break;
        }
        // Only this span counts as the iteration's time; the address and version checks before it
        // and the unpacking after it are left out.
        state.SetIterationTime(std::chrono::duration<double>(delegate.unpacking - delegate.started).count());
        events += delegate.events;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPatchBytes));
    // The mean number of calls per run. The lower bound of 1 avoids a division by zero when the
    // first run breaks off.
    state.counters["progress_events"] =
        benchmark::Counter(static_cast<double>(events) / static_cast<double>(std::max<int64_t>(1, state.iterations())));
}

BENCHMARK(BM_UnzipTool)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_PatchUnpack)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_PlainCurlDownload)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
// Manual time is what makes the library use the value given to SetIterationTime. It also ends the
// reported name in /manual_time where the others have /real_time, and main's names must match.
BENCHMARK(BM_UpdaterDownload)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    // Done before any transfer or other thread starts, as libcurl's global set-up expects; the
    // matching clean-up comes last.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    setSystemLogSink([](const std::string&) {});  // the updater's step lines
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The baseline goes first here because the label speaks of speed: for equal bytes the ratio of
    // speeds is the inverse of the ratio of times. With 400 ms for unzip and 500 ms for the
    // updater, the share is 0.8.
    reporter.printRatio("BM_UnzipTool/min_time:3.000/real_time", "BM_PatchUnpack/min_time:3.000/real_time",
                        "patch unpack speed / unzip -o speed (target at least 0.8)");
    reporter.printRatio("BM_PlainCurlDownload/min_time:3.000/real_time", "BM_UpdaterDownload/min_time:3.000/manual_time",
                        "updater download speed / plain libcurl speed");
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
