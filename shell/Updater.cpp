// Sections: setup and URLs; the address configuration; the version check; the downloads; the retry
// pass; unpacking and storing the versions; results.

#include "shell/Updater.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/RunLoop.h"
#include "platform/SystemLog.h"
#include "shell/Config.h"
#include "shell/Constants.h"
#include "shell/PatchArchive.h"
#include "shell/ShellSettings.h"
#include "shell/ViewTools.h"

namespace {

constexpr const char* kNoUpdateTitle = "温馨提示";
constexpr const char* kAddressConfig404 = "请检查网络是否正常，如果网络正常，请通知游戏开发商，感谢您的支持！";
constexpr const char* kAddressConfigFailed = "请求失败，请检查网络是否正常，否则请通知游戏开发商，感谢您的支持！";
constexpr const char* kReinstallTitle = "更新客户端";
constexpr const char* kReinstallMessage =
    "游戏需要更新客户端才能正常进行游戏，请先卸载游戏再重新下载新版本安装游戏，感谢您的支持！";

// A 404 means that the server answered but lacks the file; the status counts only when the
// exchange itself ended normally.
bool isNotFound(const HttpResponse& r) { return r.end == HttpEnd::Completed && r.status == 404; }

// The error of a response for the player's failure text.
std::string errorOf(const HttpResponse& r) {
    // When the exchange broke there is no status worth showing, so the transport's own text is
    // used, or the name of the way it ended when that text is empty.
    if (r.end != HttpEnd::Completed) return r.error.empty() ? httpEndText(r.end) : r.error;
    return "HTTP status " + std::to_string(r.status);
}

// Removes what stands at path unless it is a folder (a file, or a link itself).
void removeFileAt(const std::string& path) {
    struct stat st {};
    // lstat looks at the link and not at its target, so a link to a folder is unlinked too and the
    // folder behind it stays untouched.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
}

std::string lowerCase(std::string text) {
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for bytes outside ASCII.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// ---- setup and URLs ----

UpdaterSetup UpdaterSetup::shipped() {
    // config and fallbackUpdatePort keep their defaults, null and ""; the Updater constructor
    // resolves both.
    UpdaterSetup setup;
    setup.cdnHost = shippedShellSettings().cdnHost;
    setup.collecter = CollecterSetup::shipped();
    return setup;
}

std::string retryUrlOf(const std::string& url, const std::string& cdnHost, const std::string& fallbackHost) {
    std::string out = url;
    const std::size_t scheme = out.find("://");
    if (scheme != std::string::npos && !cdnHost.empty()) {
        const std::size_t from = scheme + 3;
        // npos is the largest size_t, so min turns "not found" into the end of the string, for a
        // URL without a path.
        const std::size_t end = std::min(out.find_first_of("/?#", from), out.size());
        // The host of the authority: after any user part, before any port.
        std::size_t hostFrom = out.rfind('@', end);
        // An '@' in the path lies beyond end and is not seen; one found before the authority does
        // not belong to it, so the host then starts right after "://".
        hostFrom = hostFrom == std::string::npos || hostFrom < from ? from : hostFrom + 1;
        std::size_t hostEnd = end;
        // A bracketed IPv6 host has colons of its own, so it is ended by its ']' and not by the
        // first colon. The brackets are part of the compared text, and cdnHost needs them to
        // match.
        if (hostFrom < end && out[hostFrom] == '[') {
            hostEnd = std::min(out.find(']', hostFrom), end);
            if (hostEnd < end) ++hostEnd;
        } else if (const std::size_t colon = out.find(':', hostFrom); colon < end) {
            hostEnd = colon;
        }
        // Host names do not depend on case. The whole host is compared, so a longer name that
        // merely ends in cdnHost is left alone.
        if (lowerCase(out.substr(hostFrom, hostEnd - hostFrom)) == lowerCase(cdnHost))
            out.replace(hostFrom, hostEnd - hostFrom, fallbackHost);
    }
    const std::string part = "ravlin/patch/";
    // Each search starts at the front again, so a part that forms when the text around a removed
    // one joins up goes too; the loop ends because each pass shortens the text.
    for (std::size_t at; (at = out.find(part)) != std::string::npos;) out.erase(at, part.size());
    return out;
}

// Members are initialised in the order of their declaration: config_ reads setup_, downloadQueue_
// needs http_, and qdXmlParser_ needs config_. Keep that order in the class when adding members.
Updater::Updater(UpdaterDelegate& delegate, UpdaterSetup setup)
    : delegate_(delegate),
      setup_(std::move(setup)),
      config_(setup_.config ? *setup_.config : Config::getConfigInstance()),
      http_(RunLoop::main()),
      downloadQueue_(http_),
      errorCollecter_(std::make_shared<QDDownLoadCollecter>(setup_.collecter)),
      qdXmlParser_(config_) {
    // The port is fixed here, before the address configuration arrives. The hosts are different:
    // they are read from config_ each time a URL is built.
    if (setup_.fallbackUpdatePort.empty()) setup_.fallbackUpdatePort = config_.getIPUpdateServerPort();
    downloadQueue_.setProgressHandler([this](double fraction) { setProgress(fraction); });
}

Updater::~Updater() {
    // Set before the cancelling, so that a handler which still gets called during it returns at
    // its first test and does not reach the delegate.
    ended_ = true;
    downloadQueue_.cancelAll();
    // Reports and the diagnostics under way go on without the run.
    QDDownLoadCollecter::keepUntilDone(std::move(errorCollecter_));
}

std::string Updater::updateBase(const std::string& host, const std::string& port) const {
    return "http://" + host + ":" + port + "/ravlin/" + config_.getPatchType() + "/" + config_.getUpdateVer();
}

std::string Updater::versionFileUrl(const std::string& host, const std::string& port) const {
    // "0" stands for no stored version, so the path has no empty segment on a first run.
    // checkVersion uses the same default, so the server is asked about the version that is
    // compared later.
    const std::string stored = Constants::getAppVersion().value_or("0");
    systemLog("[Constants getAppVersion] = %s", stored.c_str());
    return updateBase(host, port) + "/" + config_.getConfSdkId() + "/" + stored + "/NewVersion.conf";
}

// The text fetches pass 0 as idle time and the downloads pass 0 as total time, so each request
// carries just the bound that suits it.
HttpRequest Updater::get(const std::string& url, int timeoutMs, int idleMs) const {
    HttpRequest request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    request.idleTimeoutMs = idleMs;
    return request;
}

// Keeps the latest message for downLoadErrorMsg() and sends it off. It does not end the run, so
// the caller still has to go on or give a result.
void Updater::reportFailure(const std::string& message) {
    downLoadErrorMsg_ = message;
    errorCollecter_->pushToServerWithMsg(message, config_.getUpdateServerHost());
}

// ---- the address configuration ----

void Updater::checkAddressConfig() {
    const std::string url = updateBase(config_.getUpdateServerHost(), config_.getUpdateServerPort()) + "/zrconf.xml";
    systemLog("Checking loginAddres update at url:%s", url.c_str());
    http_.send(get(url, setup_.timeouts.addressConfigMs, 0), [this](const HttpResponse& r) {
        if (ended_) return;
        // A 404 and a broken transfer both abandon the run and differ only in the alert's text;
        // this first step does not turn to the fallback address.
        if (isNotFound(r)) return cancelCheck(kNoUpdateTitle, kAddressConfig404);
        if (r.end != HttpEnd::Completed) {
            systemLog("error:%s", r.error.c_str());
            return cancelCheck(kNoUpdateTitle, kAddressConfigFailed);
        }
        systemLog("mhrvconf.xml: \n%s\n", r.body.c_str());
        // Must come before checkUpdateAsync: the parser stores the reply in config_, and the next
        // URL and the patches' CDN base are read from there.
        qdXmlParser_.parser(r.body);
        checkUpdateAsync();
    });
}

// ---- the version check ----

void Updater::checkUpdateAsync() {
    const std::string url = versionFileUrl(config_.getUpdateServerHost(), config_.getUpdateServerPort());
    systemLog("Checking update at url:%s", url.c_str());
    http_.send(get(url, setup_.timeouts.versionFileMs, 0), [this](const HttpResponse& r) {
        if (ended_) return;
        // Only a 2xx reply is a version file; anything else asks the fallback address.
        if (!r.ok()) {
            systemLog("error:%s", errorOf(r).c_str());
            return checkIPUpdateAsync();
        }
        systemLog("NewVersion.conf: \n%s\n", r.body.c_str());
        // The flag says where the file came from. True makes planPatches join the patch names to
        // the configured CDN base; the fallback's file comes in with false and keeps the URLs it
        // lists.
        checkVersion(r.body, true);
    });
}

void Updater::checkIPUpdateAsync() {
    const std::string url = versionFileUrl(config_.getIPUpdateServerHost(), setup_.fallbackUpdatePort);
    systemLog("Checking update at url:%s", url.c_str());
    http_.send(get(url, setup_.timeouts.versionFileMs, 0), [this, url](const HttpResponse& r) {
        if (ended_) return;
        // Both failures end the check with the same result, but a 404 sends no report to the
        // collector.
        if (isNotFound(r)) return checkingCompleted(false, false);
        if (!r.ok()) {
            systemLog("error:%s", errorOf(r).c_str());
            reportFailure("download Version.conf fail : url = " + url);
            return checkingCompleted(false, false);
        }
        systemLog("NewVersion.conf: \n%s\n", r.body.c_str());
        checkVersion(r.body, false);
    });
}

// Fills three containers that belong together: the sequence keeps the order for downloading and
// unpacking, the maps give each URL its local file and declared size. The first-pass URL stays the
// key throughout, also for retries that fetch from another address.
void Updater::planPatches(const VersionFile& file, bool primary, bool& cdnMissing) {
    const std::string tmp = Constants::getTmpPath();
    for (std::size_t i = 0; i < file.patches.size(); ++i) {
        const PatchEntry& patch = file.patches[i];
        // The local name starts with the patch's place, so that no server name can make it a folder or
        // make two patches share a file.
        const std::string local = tmp + "/" + std::to_string(i) + "-" + patch.fileName;
        systemLog("zip file to save in path:%s", local.c_str());
        std::string url = patch.url;
        if (primary) {
            // Just noted here and not treated as a failure, since a missing CDN matters only if
            // the version comparison then asks for an update.
            if (!config_.sCdnUrl) cdnMissing = true;
            url = config_.sCdnUrl.value_or("") + patch.fileName;
            systemLog("sNewDownloadPatchUrl:%s", url.c_str());
        }
        updateUrlsSequence_.push_back(url);
        updateUrlsAndFilesNames_[url] = local;
        declaredBytes_[url] = patch.bytes;
    }
}

void Updater::checkVersion(const std::string& text, bool primary) {
    const std::optional<VersionFile> file = VersionFile::parse(text);
    if (!file) {
        systemLog("the version file has no version and code: %s", text.c_str());
        return checkingCompleted(false, false);
    }
    // A server code above the stored one means that patches will not do and the client must be
    // reinstalled. The codes are compared as numbers, so "9" is below "10", which a text
    // comparison would reverse. Without a stored code the file's code is adopted and no reinstall
    // is asked for.
    if (const auto storedCode = Constants::getVersionCode()) {
        if (leadingInteger(*storedCode) < leadingInteger(file->code)) return cancelCheck(kReinstallTitle, kReinstallMessage);
    } else {
        Constants::setVersionCode(file->code);
    }
    const std::string stored = Constants::getAppVersion().value_or("0");
    if (Constants::getTmpPath().empty()) {
        systemLog("no temporary directory for the patches");
        return checkingCompleted(false, false);
    }
    bool cdnMissing = false;
    // Planned before the versions are compared. When no update is needed the plan is left over,
    // but checkingCompleted then ends the run and updateAsync returns without using it.
    planPatches(*file, primary, cdnMissing);
    const int order = Constants::compareVersions(stored, file->version);
    if (order == 0) {
        systemLog("version equip not run update=myCurrentVersionNum=%s", stored.c_str());
        systemLog("version equip not run update=newVersionNum=%s", file->version.c_str());
        systemLog("version equip not run update");
        return checkingCompleted(true, false);
    }
    // A stored version newer than the server's counts as up to date, so a run does not go back to
    // an older version.
    if (order > 0) return checkingCompleted(true, false);
    systemLog("version not equip so run update");
    if (cdnMissing) {
        // Patches of the update server come from the CDN that the address configuration names.
        systemLog("the address configuration names no CDN for the patches");
        return checkingCompleted(false, false);
    }
    // Held in memory only. unpackAndStore writes them once the files are in place, so a run that
    // fails before that leaves the old version stored and the next check finds the update again.
    newVersionCache_ = file->version;
    newVersionCodeCache_ = file->code;
    // Has to stay last: the delegate may call updateAsync from inside this call, so the plan and
    // the cached versions must be complete.
    checkingCompleted(true, true);
}

// ---- the downloads ----

void Updater::updateAsync() {
    if (ended_) return;
    if (updateUrlsAndFilesNames_.empty()) return completed(true, "不需要更新!");
    for (const std::string& url : updateUrlsSequence_) {
        const std::string& local = updateUrlsAndFilesNames_.at(url);
        // Local names repeat from run to run ("0-a.zip"), so a leftover may stand here. With it
        // gone, the size check judges what this download wrote.
        removeFileAt(local);
        const auto declared = declaredBytes_.at(url);
        // The ids are kept for cancelAllRequests; -1 tells the queue that no size was declared.
        // url is captured by value, because the handler runs after this loop is over.
        allRequests_.push_back(downloadQueue_.add(get(url, 0, setup_.timeouts.downloadIdleMs), local,
                                                  declared.value_or(-1),
                                                  [this, url](const HttpResponse& r) { onDownloadEnded(url, r); }));
    }
    downloadQueue_.start();
}

// Looks at the reply first and at the file only when a size was declared. With 1000 bytes declared
// and 900 on disk the result is a text naming both; a file that cannot be examined counts as -1,
// which tells it apart from an empty one.
std::string Updater::downloadProblem(const std::string& url, const HttpResponse& r) const {
    if (!r.ok()) return errorOf(r);
    const auto declared = declaredBytes_.at(url);
    if (!declared) return "";
    struct stat st {};
    const std::string& local = updateUrlsAndFilesNames_.at(url);
    const std::int64_t got = ::stat(local.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
    if (got == *declared) return "";
    return "the archive has " + std::to_string(got) + " bytes, the version file says " + std::to_string(*declared);
}

void Updater::onDownloadEnded(const std::string& url, const HttpResponse& r) {
    if (ended_) return;
    if (isNotFound(r)) {
        errorRequests_.push_back(url);
        reportFailure("download path fail 404 not found: url = " + url);
    } else if (const std::string problem = downloadProblem(url, r); !problem.empty()) {
        systemLog("error:%s", problem.c_str());
        systemLog("download patch faile url = %s", url.c_str());
        errorRequests_.push_back(url);
        reportFailure("download path fail : url = " + url);
    }
    // Successes and failures both count, so the last handler decides. With three patches and the
    // second one failing, counts 1 and 2 return here and count 3 goes on to the retry pass with
    // one URL.
    if (++completeDownload_ < static_cast<std::int64_t>(updateUrlsSequence_.size())) return;
    if (!errorRequests_.empty()) return checkErrorRequest();
    unpackAndStore();
}

void Updater::setProgress(double progress) {
    if (ended_) return;
    // Kept because unzipAllFiles sends the same value again with the unpacking text, so the bar
    // does not jump.
    updateProgress_ = progress;
    char text[128];
    std::snprintf(text, sizeof text, "正在更新资源，(共%d个补丁)", static_cast<int>(updateUrlsSequence_.size()));
    delegate_.updaterUpdateDidProgressChanged(*this, progress, std::string(text));
}

void Updater::cancelAllRequests() {
    for (const DownloadQueue::Id id : allRequests_) downloadQueue_.cancel(id);
}

// ---- the retry pass ----

void Updater::checkErrorRequest() {
    if (ended_) return;
    if (errorRequests_.empty()) return downloadQueue_.start();
    // After onDownloadEnded the first pass is already over; the cancelling matters when this
    // public method is called while downloads still run, so that the queue then holds retries
    // alone.
    cancelAllRequests();
    downloadQueue_.cancelAll();
    for (const std::string& url : errorRequests_) {
        const std::string& local = updateUrlsAndFilesNames_.at(url);
        removeFileAt(local);
        // Only the address changes. The retry writes to the same local file and is judged by the
        // same declared size, both looked up under the original URL.
        const std::string retry = retryUrlOf(url, setup_.cdnHost, config_.getIPUpdateServerHost());
        systemLog("checkErrorRequest new url = %s,filePathToSave = %s", retry.c_str(), local.c_str());
        downloadQueue_.add(get(retry, 0, setup_.timeouts.retryIdleMs), local, declaredBytes_.at(url).value_or(-1),
                           [this, url](const HttpResponse& r) { onRetryEnded(url, r); });
    }
    downloadQueue_.start();
}

void Updater::onRetryEnded(const std::string& url, const HttpResponse& r) {
    if (ended_) return;
    if (const std::string problem = downloadProblem(url, r); !problem.empty()) {
        systemLog("error:%s", problem.c_str());
        // One failed retry ends the run: the others are not waited for.
        cancelAllRequests();
        // Needed besides cancelAllRequests, because the ids of retries are not put into
        // allRequests_.
        downloadQueue_.cancelAll();
        return completed(false, "更新失败:" + problem);
    }
    // Only good retries get here, so reaching the number of failed URLs means that all archives
    // are now complete. With two failed URLs, the second good retry starts the unpacking.
    if (++updateRetryCounter_ == errorRequests_.size()) unpackAndStore();
}

// ---- unpacking and storing the versions ----

bool Updater::unZipPath(const std::string& path) {
    systemLog("file path:%s", path.c_str());
    // Serves a direct call from outside; within a run unzipAllFiles has already made a fresh
    // staging, so nothing staged earlier mixes with its archives.
    if (!staging_) staging_ = std::make_unique<PatchStaging>(Constants::getDocumentPath());
    const UnpackResult result = staging_->stage(path);
    if (!result.ok()) systemLog("cannot unpack %s: %s (%s)", path.c_str(), unpackEndText(result.end), result.detail.c_str());
    return result.ok();
}

bool Updater::unzipAllFiles() {
    delegate_.updaterUpdateDidProgressChanged(*this, updateProgress_, std::string("正在解压...."));
    staging_ = std::make_unique<PatchStaging>(Constants::getDocumentPath());
    bool ok = true;
    for (const std::string& url : updateUrlsSequence_) {
        // The assignment is intended: ok keeps the outcome for the code after the loop, and the
        // first failure stops it. Sequence order matters where two patches carry the same file.
        if (!(ok = unZipPath(updateUrlsAndFilesNames_.at(url)))) break;
    }
    if (ok) {
        const UnpackResult moved = staging_->commit();
        if (!moved.ok()) systemLog("cannot move the patches into place: %s", moved.detail.c_str());
        ok = moved.ok();
    }
    // Released before the result goes out, so the delegate does not run while the staging object
    // still exists.
    staging_.reset();
    if (!ok) {
        cancelAllRequests();
        completed(false, "解压更新文件失败!");
    }
    return ok;
}

void Updater::unpackAndStore() {
    // unzipAllFiles has already reported the failure through completed, so a second result must
    // not be given here.
    if (!unzipAllFiles()) return;
    // Stored after the files are moved: an interruption in between leads to the same patches being
    // applied again, not to a version number whose files are absent.
    if (newVersionCache_) Constants::setAppVersion(*newVersionCache_);
    if (newVersionCodeCache_) Constants::setVersionCode(*newVersionCodeCache_);
    completed(true, "更新完成");
}

// ---- results ----

void Updater::cancelCheck(const char* title, const char* message) {
    ViewTools::showSimpleAlert(title, message);
    // Set before the delegate is called, here as in the two methods below, so that a delegate
    // which asks ended() or calls updateAsync finds the run over.
    ended_ = true;
    delegate_.updaterCancelCheckUpdate(*this, true);
}

void Updater::checkingCompleted(bool completed, bool needed) {
    // A check that finds nothing to do, or fails, is the run's last result.
    if (!completed || !needed) ended_ = true;
    delegate_.updaterUpdateCheckingCompleted(*this, completed, needed);
}

void Updater::completed(bool success, const std::string& info) {
    ended_ = true;
    delegate_.updaterUpdateDidCompleted(*this, success, info);
}
