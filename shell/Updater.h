#pragma once

// One patch update run. It fetches the address configuration from the update server (stored in Config
// by QDXmlParser), then the version file, from the update server or else from the fallback update
// address; compares the server's version and version code with the stored ones; downloads the listed
// patch archives one at a time into the private temporary directory; retries failed downloads once on
// the fallback address after the last download has ended; unpacks every archive into the Documents
// directory; and only then stores the new version and version code. Download failures are reported to
// the feedback collector through a QDDownLoadCollecter.
//
// A download counts when a 2xx reply arrived whole and, when the version file declares the archive's
// size, its file has that many bytes; anything else takes the failure road (report, then retry). The
// first failing retry ends the run with one failure result; after a result no handler of the run
// reaches the delegate.
//
// Main thread only; every handler runs on the main run loop. The delegate must not destroy the updater
// from inside one of its calls.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DownloadQueue.h"
#include "platform/HttpClient.h"
#include "shell/PatchArchive.h"
#include "shell/QDDownLoadCollecter.h"
#include "shell/QDXmlParser.h"
#include "shell/VersionFile.h"

class Config;
class Updater;

class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // The check was abandoned after an alert; the run ends here.
    virtual void updaterCancelCheckUpdate(Updater& updater, bool cancelled) = 0;
    // The result of the version check.
    virtual void updaterUpdateCheckingCompleted(Updater& updater, bool completed, bool needToUpdate) = 0;
    // Progress (0..1) of the downloads or of the unpacking, with a text for the player when there is one.
    virtual void updaterUpdateDidProgressChanged(Updater& updater, double progress,
                                                 const std::optional<std::string>& description) = 0;
    // The end of the downloads and the unpacking.
    virtual void updaterUpdateDidCompleted(Updater& updater, bool success, const std::string& info) = 0;
};

// Time-outs of the run's requests, in milliseconds: the text fetches are bounded as a whole, the
// downloads by the time without any byte.
struct UpdaterTimeouts {
    int addressConfigMs = 10000;
    int versionFileMs = 60000;
    int downloadIdleMs = 20000;
    int retryIdleMs = 10000;
};

// What a run talks to. The shipped setup is the process's Config with its fixed fallback port, the CDN
// host of the shell's settings and the shipped collecter setup; tests point it at loopback servers.
struct UpdaterSetup {
    Config* config = nullptr;  // null: the process's
    std::string fallbackUpdatePort;  // "": Config's
    std::string cdnHost;             // the host that retries replace by the fallback address
    UpdaterTimeouts timeouts;
    CollecterSetup collecter;

    static UpdaterSetup shipped();
};

// The retry URL of a failed patch URL: the host replaced by fallbackHost when it is cdnHost (the port
// is kept), and every "ravlin/patch/" removed.
std::string retryUrlOf(const std::string& url, const std::string& cdnHost, const std::string& fallbackHost);

class Updater {
public:
    explicit Updater(UpdaterDelegate& delegate, UpdaterSetup setup = UpdaterSetup::shipped());
    // Cancels every request; no handler runs afterwards. Failure reports and the diagnostics under way
    // go on until they end (QDDownLoadCollecter::keepUntilDone).
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Starts the run: the address configuration, then the version check.
    void checkAddressConfig();
    // The version check on the update server, and on the fallback update address.
    void checkUpdateAsync();
    void checkIPUpdateAsync();
    // Queues and starts the downloads of the version check's patches.
    void updateAsync();
    // The retry pass over the failed downloads.
    void checkErrorRequest();
    // Unpacks every archive in order, then moves them into Documents together; at the first failure
    // the run fails, the archives after it are not unpacked and nothing of the run reaches Documents.
    bool unzipAllFiles();
    // Unpacks one archive into the run's staging folder.
    bool unZipPath(const std::string& path);
    // Cancels every first-pass download.
    void cancelAllRequests();
    // The overall download progress, from the queue.
    void setProgress(double progress);
    const std::string& downLoadErrorMsg() const { return downLoadErrorMsg_; }
    void setDownLoadErrorMsg(std::string message) { downLoadErrorMsg_ = std::move(message); }

    // The run's state.
    const std::vector<std::string>& updateUrlsSequence() const { return updateUrlsSequence_; }
    const std::map<std::string, std::string>& updateUrlsAndFilesNames() const { return updateUrlsAndFilesNames_; }
    const std::vector<std::string>& errorRequests() const { return errorRequests_; }
    double updateProgress() const { return updateProgress_; }
    const std::optional<std::string>& newVersionCache() const { return newVersionCache_; }
    const std::optional<std::string>& newVersionCodeCache() const { return newVersionCodeCache_; }
    // True once the run has given its last result.
    bool ended() const { return ended_; }

private:
    std::string updateBase(const std::string& host, const std::string& port) const;
    std::string versionFileUrl(const std::string& host, const std::string& port) const;
    void checkVersion(const std::string& text, bool primary);
    void planPatches(const VersionFile& file, bool primary, bool& cdnMissing);
    void onDownloadEnded(const std::string& url, const HttpResponse& response);
    void onRetryEnded(const std::string& url, const HttpResponse& response);
    // "" when the download of url counts, else what went wrong.
    std::string downloadProblem(const std::string& url, const HttpResponse& response) const;
    void reportFailure(const std::string& message);
    void unpackAndStore();
    void cancelCheck(const char* title, const char* message);
    void checkingCompleted(bool completed, bool needed);
    void completed(bool success, const std::string& info);
    HttpRequest get(const std::string& url, int timeoutMs, int idleMs) const;

    UpdaterDelegate& delegate_;
    UpdaterSetup setup_;
    Config& config_;
    HttpClient http_;
    DownloadQueue downloadQueue_;
    std::shared_ptr<QDDownLoadCollecter> errorCollecter_;
    QDXmlParser qdXmlParser_;

    std::map<std::string, std::string> updateUrlsAndFilesNames_;
    std::map<std::string, std::optional<std::int64_t>> declaredBytes_;
    std::vector<std::string> updateUrlsSequence_;
    double updateProgress_ = 0;
    std::int64_t completeDownload_ = 0;
    std::optional<std::string> newVersionCache_;
    std::optional<std::string> newVersionCodeCache_;
    std::vector<DownloadQueue::Id> allRequests_;
    std::vector<std::string> errorRequests_;
    std::string downLoadErrorMsg_;
    std::size_t updateRetryCounter_ = 0;
    std::unique_ptr<PatchStaging> staging_;
    bool ended_ = false;
};
