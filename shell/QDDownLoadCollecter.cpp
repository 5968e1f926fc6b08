// Sections: setup and the edition table; lookups; failure reports (the report thread); the view; the
// diagnostics run (network, editions, each edition's version file and patches, the report and alert).

#include "shell/QDDownLoadCollecter.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/Alert.h"
#include "platform/Bundle.h"
#include "platform/DeviceProfile.h"
#include "platform/HttpClient.h"
#include "platform/NotificationCenter.h"
#include "platform/ProgressOverlay.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/SystemLog.h"
#include "shell/ShellSettings.h"
#include "shell/VersionFile.h"

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr const char* kProductName = "MistyRavlin";
constexpr const char* kReportHead = "VersionName:download/error/iosEND_FALG\r\n:";
constexpr int kTextViewTag = 74565;

// The number of the editions examined in this process.
std::atomic<int> editionNumber{0};

// The result is cut at 4095 bytes. The arguments go straight to a C varargs call, so they must
// match the pattern exactly, and strings must be passed with c_str().
std::string format(const char* pattern, auto... values) {
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

// Returns the distinct IPv4 addresses of a host in the resolver's order, or an empty list when the
// lookup fails. The call blocks, so it belongs on a worker thread.
std::vector<std::string> systemResolveIpv4(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo may list the same address once for each type; the search
    // below removes duplicates that still occur.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::vector<std::string> out;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return out;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) &&
            std::find(out.begin(), out.end(), text) == out.end()) {
            out.emplace_back(text);
        }
    }
    ::freeaddrinfo(list);
    return out;
}

// Accepts literal IPv4 and IPv6 addresses and no host names. The 16 bytes hold the larger of the
// two binary forms.
bool isNumericAddress(const std::string& text) {
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, text.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

// A JSON text that a reply of a lookup service may contain, or "" for anything else.
std::string jsonText(const ordered_json& object, const char* key) {
    // Numbers are returned as their text, so a reply with "code":0 and one with "code":"0" are
    // treated alike. Null, booleans, arrays and objects count as absent.
    const auto it = object.find(key);
    if (it == object.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return "";
}

// The replace handler matters: messages can contain raw server text, and by default dump() throws
// on bytes that are not valid UTF-8. Here they become replacement characters.
std::string dumped(const ordered_json& value) { return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }

// The error of a request for a message: the client's, or the status of a reply that is not 2xx.
std::string requestError(const HttpResponse& r) {
    // An empty return means success, and callers test for just that. A request that did not
    // complete is therefore given the general text of its end when the client supplied no error of
    // its own.
    if (r.end != HttpEnd::Completed) return r.error.empty() ? httpEndText(r.end) : r.error;
    if (!r.ok()) return "HTTP status " + std::to_string(r.status);
    return "";
}

}  // namespace

// ---- setup and the edition table ----

CollecterSetup CollecterSetup::shipped() {
    const ShellSettings s = shippedShellSettings();
    CollecterSetup setup;
    setup.collectorUrl = "http://" + s.collectorHost + ":6668/feedback/Collector";
    setup.locationBase = "http://" + s.locationHost;
    setup.publicAddressBase = "http://" + s.publicAddressHost;
    setup.editionBase = "http://" + s.updateHost + ":8010";
    setup.cdnHost = s.cdnHost;
    setup.resolveIpv4 = systemResolveIpv4;
    return setup;
}

// Matches the whole name, with case. An unknown name gives "", which leaves an empty path
// component in the address built by getUrlStringWithAppName.
std::string editionSdkId(const std::string& bundleName) {
    static const std::pair<const char*, const char*> kEditions[] = {
        {"MistyRavlinHD", "1"}, {"MistyRavlinLite", "2"}, {"MistyRavlinOfficial", "3"},
        {"MistyRavlinBeta", "4"}, {"MistyRavlinTrial", "5"},
    };
    for (const auto& [name, id] : kEditions)
        if (bundleName == name) return id;
    return "";
}

// One diagnostics run: its messages and its report.
struct QDDownLoadCollecter::Run {
    // The property lists still to be examined; checkVersionFromTop takes them from the front until
    // none is left.
    std::vector<std::string> infoPlistArray;
    bool hasErrors = false;
    ordered_json jsonDict = ordered_json::object();
    std::string extendString, failString, errorUrlString;

    void reportMessage(const std::string& text, int type) {
        // Each message goes into the full log, one per line; errors are also collected in
        // failString, separated by "|". After an information "a" and the errors "b" and "c",
        // extendString is "a\nb\nc\n" and failString is "b|c".
        extendString += text + "\n";
        if (type != kError) return;
        hasErrors = true;
        if (!failString.empty()) failString += "|";
        failString += text;
    }
    void addErrorUrl(const std::string& url) {
        if (!errorUrlString.empty()) errorUrlString += "|";
        errorUrlString += url;
    }
};

QDDownLoadCollecter::QDDownLoadCollecter(CollecterSetup setup)
    : setup_(std::move(setup)), mainLoop_(RunLoop::main()) {}

QDDownLoadCollecter::~QDDownLoadCollecter() {
    {
        // The flag is set under the mutex so that the report thread cannot test its wait
        // condition, find it false and then miss the wake-up.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Requests are given this flag, so raising it before the joins keeps the destructor from
    // waiting for their full timeouts. Both threads use members of this object and must have ended
    // before these are destroyed.
    abort_ = true;
    wake_.notify_all();
    if (reporter_.joinable()) reporter_.join();
    if (diagnostics_.joinable()) diagnostics_.join();
    NotificationCenter::defaultCenter().removeObserver(this);
}

// ---- lookups ----

bool QDDownLoadCollecter::IsEnableWIFI() { return deviceProfile().reachability == Reachability::kWifi; }
bool QDDownLoadCollecter::IsEnable3G() { return deviceProfile().reachability == Reachability::kMobile; }

std::string QDDownLoadCollecter::networkKind() {
    if (IsEnableWIFI()) return "wifi";
    if (IsEnable3G()) return "3G/2G";
    return "None";
}

// Blocks the calling thread until the reply, the timeout or abort_. With keepBody false the caller
// relies on the byte count and not on the text.
HttpResponse QDDownLoadCollecter::get(const std::string& url, bool keepBody) const {
    HttpRequest request;
    request.url = url;
    request.timeoutMs = setup_.requestTimeoutMs;
    request.keepBody = keepBody;
    return httpRequestSync(request, &abort_);
}

// Returns "" for any failure: a text that is not an address, a failed request, a reply that is not
// JSON, or a service code other than 0.
std::string QDDownLoadCollecter::queryAddressByIp(const std::string& address) const {
    if (!isNumericAddress(address)) return "";
    const HttpResponse r = get(setup_.locationBase + "/service/getIpInfo.php?ip=" + address, true);
    if (!r.ok()) return "";
    // The last argument turns off exceptions: malformed JSON gives a discarded value, which fails
    // the is_object() test below.
    const ordered_json reply = ordered_json::parse(r.body, nullptr, false);
    if (!reply.is_object() || !reply.contains("code")) return "";
    // The second test refuses a code that is neither text nor number, whatever leadingInteger
    // makes of an empty text.
    if (leadingInteger(jsonText(reply, "code")) != 0 || jsonText(reply, "code").empty()) return "";
    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_object()) return "";
    // Absent parts stay empty but the four separating blanks remain, so a lookup that succeeded is
    // never "". Callers use an empty result as the sign of failure.
    return jsonText(*data, "country") + " " + jsonText(*data, "area") + " " + jsonText(*data, "region") + " " +
           jsonText(*data, "city") + " " + jsonText(*data, "isp");
}

// Two elements, address and place name, mean success; a single empty one means failure. Callers
// therefore test for size 2 and not for an empty list.
std::vector<std::string> QDDownLoadCollecter::myIp() const {
    const HttpResponse r = get(setup_.publicAddressBase + "/cityjson?ie=utf-8", true);
    const std::size_t brace = r.body.find('{');
    // At least two characters must remain from the brace on, since one is dropped below. For a
    // body like x={"cip":"a"}; the part parsed is {"cip":"a"}, without the semicolon.
    if (!r.ok() || brace == std::string::npos || r.body.size() - brace < 2) return {""};
    // The reply wraps the object: from its "{" up to the last character, which is left out.
    const ordered_json reply = ordered_json::parse(r.body.substr(brace, r.body.size() - brace - 1), nullptr, false);
    if (!reply.is_object()) return {""};
    const std::string address = jsonText(reply, "cip");
    // The address goes into the location lookup's URL: only a numeric one is taken.
    if (!isNumericAddress(address)) return {""};
    return {address, jsonText(reply, "cname")};
}

// Returns "" when the collector answered with a 2xx status, otherwise the error text. Nothing is
// sent again after a failure.
std::string QDDownLoadCollecter::post(const std::string& body) const {
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = setup_.collectorUrl;
    request.body = body;
    request.timeoutMs = setup_.collectorTimeoutMs;
    return requestError(httpRequestSync(request, &abort_));
}

// ---- failure reports ----

std::string QDDownLoadCollecter::failureReport(const std::string& message, const std::string& cdnHostName) const {
    ordered_json report;
    report["cdnHostName"] = cdnHostName;
    report["msg"] = message;
    const std::vector<std::string> addresses = setup_.resolveIpv4 ? setup_.resolveIpv4(cdnHostName)
                                                                  : std::vector<std::string>{};
    if (!addresses.empty()) {
        ordered_json located = ordered_json::object();
        // Keyed by address, so each location stays next to the address it belongs to; a failed
        // lookup leaves an empty text.
        for (const std::string& address : addresses) located[address] = queryAddressByIp(address);
        report["cdnIpAndAddr"] = dumped(located);
    }
    report["network"] = networkKind();
    const std::vector<std::string> me = myIp();
    if (me.size() == 2) {
        if (queryAddressByIp(me[0]).empty()) report["user_ip"] = me[0];
        report["user_location"] = me[1];
    }
    return dumped(report);
}

void QDDownLoadCollecter::pushToServerWithMsg(const std::string& message, const std::string& cdnHostName) {
    view();  // the first report starts the diagnostics run
    {
        std::lock_guard lock(mutex_);
        // Reports are sent one at a time in the order they were queued.
        reports_.push_back({message, cdnHostName});
    }
    wake_.notify_one();
    // The thread is started by the first report and serves later ones too. This comes after
    // view(), whose loading sets self_, which the thread reads when it hides the overlays.
    if (!reporter_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            // Set before the thread exists, so keepUntilDone cannot take the collecter for idle in
            // the moment before the thread runs.
            reporterRunning_ = true;
        }
        reporter_ = std::thread([this] {
            reportLoop();
            threadEnded(true);
        });
    }
}

void QDDownLoadCollecter::reportLoop() {
    for (;;) {
        Report report;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || released_ || !reports_.empty(); });
            // After a release the queue is still emptied first: the loop ends when no report is
            // left. When the object is being destroyed it ends at once and queued reports are
            // dropped.
            if (stopping_ || reports_.empty()) return;
            report = std::move(reports_.front());
            reports_.pop_front();
        }
        const std::string json = failureReport(report.message, report.host);
        // An abort cuts the lookups short, so the report would be incomplete; it is dropped.
        if (abort_) return;
        systemLog("jsonString = %s", json.c_str());
        const std::string error = post(json);
        if (!error.empty()) systemLog("failure report not sent: %s", error.c_str());
        hideOverlaysOnMain();
    }
}

// ---- the view ----

void QDDownLoadCollecter::hideOverlaysOnMain() const {
    // Views belong to the main thread, so the work is posted there. The weak reference lets the
    // collecter go in the meantime, and the isViewLoaded() test keeps view() from loading a view
    // just to search it.
    mainLoop_.post([weak = self_] {
        const auto self = weak.lock();
        if (!self || !self->isViewLoaded()) return;
        for (const auto& child : self->view().subviews()) {
            if (auto* overlay = dynamic_cast<ProgressOverlay*>(child.get())) overlay->hide(true);
        }
    });
}

void QDDownLoadCollecter::viewDidLoad() {
    // Works only when the collecter is already owned by a shared_ptr. Otherwise self_ stays empty
    // and the tasks posted through it do nothing.
    self_ = weak_from_this();
    View& root = view();
    auto text = std::make_shared<Label>(root.bounds());
    text->setTag(kTextViewTag);
    text->setBackgroundColor({0, 0, 0, 1});
    text->setTextColor({1, 1, 1, 1});
    // Three percent of the view's height, cut to whole points: a height of 568 gives 17.04 and so
    // 17.
    text->setFontSize(static_cast<float>(static_cast<int>(root.bounds().height * 0.03f)));
    text->setNumberOfLines(0);
    text->setUserInteractionEnabled(false);
    // The handler holds the label weakly, so the notification center does not keep it alive; the
    // destructor removes the registration.
    std::weak_ptr<Label> weakText = text;
    NotificationCenter::defaultCenter().addObserver(this, "updateTextView", nullptr, [weakText](const Notification& n) {
        const auto label = weakText.lock();
        const PropertyValue* object = n.userInfo.count("object") ? &n.userInfo.at("object") : nullptr;
        if (label && object && object->asString()) label->setText(label->text() + "\n" + *object->asString());
    });
    root.addSubview(text);
    {
        std::lock_guard lock(mutex_);
        // Must come before the thread starts. A run that ended very quickly could otherwise clear
        // the flag first, and it would then stay set for good.
        diagnosticsRunning_ = true;
    }
    diagnostics_ = std::thread([this] {
        doWorks();
        threadEnded(false);
    });
}

// ---- keeping a collecter until its work has ended ----

namespace {

// Main thread only. Never destroyed: collecters still kept at the end of the process end with it.
std::vector<std::shared_ptr<QDDownLoadCollecter>>& keptCollecters() {
    static auto* kept = new std::vector<std::shared_ptr<QDDownLoadCollecter>>();
    return *kept;
}

}  // namespace

// Call it on the main thread with the owner's last reference. An idle collecter is released on
// return; a busy one is put in the list until its last thread reports its end.
void QDDownLoadCollecter::keepUntilDone(std::shared_ptr<QDDownLoadCollecter> collecter) {
    if (!collecter) return;
    {
        std::lock_guard lock(collecter->mutex_);
        collecter->released_ = true;
        // The early return unlocks the mutex before the parameter gives up its reference, so the
        // mutex is not destroyed while locked.
        if (!collecter->reporterRunning_ && !collecter->diagnosticsRunning_) return;  // nothing under way
    }
    collecter->wake_.notify_all();
    // A thread may end between the unlock above and this line. Its removal task is only posted to
    // the main loop, which cannot run it before this function returns, so the entry is there to be
    // found.
    keptCollecters().push_back(std::move(collecter));
}

void QDDownLoadCollecter::abortKept() {
    std::vector<std::shared_ptr<QDDownLoadCollecter>> kept;
    // The list is emptied before any destructor runs, so it is not touched while collecters are
    // being destroyed, and removal tasks still waiting in the main loop find nothing.
    kept.swap(keptCollecters());
    kept.clear();  // each destructor ends the requests in flight and waits for its threads
}

std::size_t QDDownLoadCollecter::keptCount() { return keptCollecters().size(); }

// The last act of each worker thread. The collecter must not be destroyed here, because its
// destructor would then join the thread it runs on; the removal is therefore left to the main
// loop.
void QDDownLoadCollecter::threadEnded(bool reporter) {
    std::lock_guard lock(mutex_);
    (reporter ? reporterRunning_ : diagnosticsRunning_) = false;
    // Of two threads, only the one that ends last gets past this test. With stopping_ set the
    // destructor is already running and there is nothing left to remove.
    if (!released_ || stopping_ || reporterRunning_ || diagnosticsRunning_) return;
    // Used only to compare addresses and never dereferenced, since the collecter may be gone by
    // the time the task runs.
    const QDDownLoadCollecter* self = this;
    mainLoop_.post([self] {
        std::erase_if(keptCollecters(), [self](const auto& kept) { return kept.get() == self; });
    });
}

// ---- the diagnostics run ----

void QDDownLoadCollecter::doWorks() {
    mainLoop_.post([weak = self_] {
        const auto self = weak.lock();
        if (!self) return;
        auto overlay = ProgressOverlay::addTo(self->view());
        overlay->setLabelText("Wait please\n");
        overlay->setRemovesFromSuperviewOnHide(true);
        overlay->show(true);
    });
    Run run;
    run.reportMessage("Start checking...\n", kInformation);
    checkNetworkEnvironments(run);
    loadInfoPlistPaths(run);
    // With no edition to examine the report is completed and sent here, because
    // checkVersionFromTop, which does this otherwise, is not reached.
    if (run.infoPlistArray.empty()) {
        run.reportMessage(std::string(kProductName) + " not installed?", kError);
        run.addErrorUrl(std::string(kProductName) + " not installed!");
        run.jsonDict["failure"] = run.failString;
        run.jsonDict["error_urls"] = run.errorUrlString;
        run.jsonDict["extends"] = run.extendString;
        pushToServer(run);
        return;
    }
    run.reportMessage(format("\n%d %s app(s) found", static_cast<int>(run.infoPlistArray.size()), kProductName),
                      kInformation);
    checkVersionFromTop(run);
}

// An empty result is already recorded as an error, so the caller only has to stop.
std::vector<std::string> QDDownLoadCollecter::dnsResolve(Run& run) const {
    std::vector<std::string> addresses = setup_.resolveIpv4 ? setup_.resolveIpv4(setup_.cdnHost)
                                                            : std::vector<std::string>{};
    if (addresses.empty()) run.reportMessage("Failed to resolve " + setup_.cdnHost, kError);
    return addresses;
}

void QDDownLoadCollecter::checkNetworkEnvironments(Run& run) const {
    if (IsEnableWIFI()) {
        run.reportMessage("Wifi enabled", kInformation);
    } else if (IsEnable3G()) {
        run.reportMessage("Data Connection enabled", kInformation);
    } else {
        run.reportMessage("No internet connection?", kError);
    }
    run.jsonDict["network"] = networkKind();
    const std::vector<std::string> me = myIp();
    // When the lookup service knows nothing of the address, the place name that came with it is
    // shown instead.
    if (me.size() == 2) {
        std::string location = queryAddressByIp(me[0]);
        if (location.empty()) location = me[1];
        run.reportMessage(format("My ip:%s\nAddress:%s\n", me[0].c_str(), location.c_str()), kInformation);
        run.jsonDict["user_ip"] = me[0];
        run.jsonDict["user_location"] = me[1];
    }
    const std::vector<std::string> addresses = dnsResolve(run);
    // Returning here leaves "cdn2_ip" and "cdn2_location" out of the report.
    if (addresses.empty()) return;
    run.reportMessage(setup_.cdnHost + " resolved", kInformation);
    std::string ips, locations;
    // Both texts are joined in the same order, so the parts match by position. With addresses a
    // and b, of which only a is located in X, they are "a|b" and "X|".
    for (std::size_t n = 0; n < addresses.size(); ++n) {
        const std::string location = queryAddressByIp(addresses[n]);
        ips += (n ? "|" : "") + addresses[n];
        locations += (n ? "|" : "") + location;
        run.reportMessage(format("ip%d: %s %s", static_cast<int>(n + 1), addresses[n].c_str(), location.c_str()),
                          kInformation);
    }
    run.jsonDict["cdn2_ip"] = ips;
    run.jsonDict["cdn2_location"] = locations;
}

void QDDownLoadCollecter::loadInfoPlistPaths(Run& run) const {
    // A path that cannot be opened as a folder gives an empty list, so stray files among the
    // editions are passed over. Sorting is needed for a stable order, as readdir promises none.
    const auto list = [](const std::string& path) {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(path.c_str())) {
            while (const dirent* e = ::readdir(dir)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::string plainName = std::string(kProductName) + ".app";
    for (const std::string& entry : list(setup_.editionsDirectory)) {
        const std::string folder = setup_.editionsDirectory + "/" + entry;
        for (const std::string& item : list(folder)) {
            // The length test leaves out the bundle with the plain product name: "MistyRavlin.app"
            // is skipped, "MistyRavlinHD.app" is taken.
            if (item.size() > plainName.size() && item.rfind(kProductName, 0) == 0 && item.ends_with(".app"))
                run.infoPlistArray.push_back(folder + "/" + item + "/Info.plist");
        }
    }
}

std::string QDDownLoadCollecter::getUrlStringWithAppName(Run& run, const std::string& name,
                                                         const std::string& version) const {
    const std::string sdkId = editionSdkId(name);
    // The run holds one value for each key, so with several editions the last one examined is what
    // the report shows here, as it is for "version" and "packagename".
    run.jsonDict["sdk_id"] = sdkId;
    return setup_.editionBase + "/ravlin/ios/3/" + sdkId + "/" + version + "/NewVersion.conf";
}

bool QDDownLoadCollecter::validateWithUrl(Run& run, const std::string& url, std::int64_t expected,
                                          std::string& error) const {
    // Only the length is checked, so the body is not kept and a large patch does not fill memory.
    const HttpResponse r = get(url, false);
    error = requestError(r);
    if (!error.empty()) {
        // Each failing path records the address and fills error; on success error stays empty.
        run.addErrorUrl(url);
        return false;
    }
    const auto received = static_cast<std::int32_t>(r.bodyBytes);
    if (received == static_cast<std::int32_t>(expected)) return true;
    run.addErrorUrl(url);
    error = format("File length on server :%d\nOnly %d downloaded!", static_cast<int>(expected),
                   static_cast<int>(received));
    return false;
}

void QDDownLoadCollecter::checkVersionFromTop(Run& run) const {
    while (!run.infoPlistArray.empty() && !abort_) {
        const std::string path = run.infoPlistArray.front();
        // Taken off before it is examined, so the continue statements below move on to the next
        // edition instead of repeating this one.
        run.infoPlistArray.erase(run.infoPlistArray.begin());
        const std::optional<PropertyValue> info = readPropertyListFile(path);
        const auto text = [&](const char* key) {
            const PropertyValue* v = info ? info->find(key) : nullptr;
            // An unreadable list or a missing entry becomes "(null)". The edition is still tried,
            // and the text then shows up in its address and in the report.
            return v && v->asString() ? *v->asString() : std::string("(null)");
        };
        const std::string version = text("CFBundleVersion");
        const std::string name = text("CFBundleName");
        const std::string url = getUrlStringWithAppName(run, name, version);
        // The counter belongs to the process and not to the run, so a second run goes on from
        // where the first one stopped.
        run.reportMessage(format("\n\nNo %d: %s Ver:%s\n", ++editionNumber, name.c_str(), version.c_str()),
                          kInformation);
        run.jsonDict["version"] = version;
        run.jsonDict["packagename"] = name;
        run.reportMessage(url + "\n", kInformation);

        const HttpResponse fetched = get(url, true);
        // A failure ends the work on this edition only; the others are still examined and the
        // report is sent at the end.
        if (const std::string error = requestError(fetched); !error.empty()) {
            run.reportMessage("Failed to download NewVersion.conf:\n" + error, kError);
            continue;
        }
        const std::vector<std::string> pieces = versionFilePieces(fetched.body);
        if (trimmedText(fetched.body).empty() || pieces.size() <= 1) {
            run.reportMessage("NewVersion.Conf validation failed:", kError);
            run.reportMessage(fetched.body, kError);
            continue;
        }
        run.reportMessage("Content:\n" + fetched.body, kContent);
        // The first two pieces and the last one are not patches, so at least four are needed for
        // one patch. With five pieces the count is 5 - 3 = 2: indexes 2 and 3, reported as files 1
        // and 2.
        if (pieces.size() < 4) {
            run.reportMessage("\nNo file to download", kContent);
        } else {
            run.reportMessage(format("\n%d file(s) to download", static_cast<int>(pieces.size() - 3)), kContent);
            for (std::size_t i = 2; i + 1 < pieces.size(); ++i) {
                const PatchEntry patch = patchEntryOf(pieces[i]);
                std::string error;
                if (validateWithUrl(run, patch.url, patch.bytes.value_or(0), error)) {
                    run.reportMessage(format("File %d validated", static_cast<int>(i - 1)), kContent);
                } else {
                    run.reportMessage(format("File %d failed to validate:%s", static_cast<int>(i - 1), error.c_str()),
                                      kError);
                    run.reportMessage("url:" + patch.url, kError);
                }
            }
        }
        run.reportMessage("All files checked", kInformation);
    }
    // With errors the closing line is itself an error message, so it also ends the "failure" text.
    // It has to come before the three texts are copied into the report.
    run.reportMessage(std::string("\nChecking Finished. ") + (run.hasErrors ? "Error(s) found!" : "Seems OK!"),
                      run.hasErrors ? kError : kContent);
    run.jsonDict["failure"] = run.failString;
    run.jsonDict["error_urls"] = run.errorUrlString;
    run.jsonDict["extends"] = run.extendString;
    pushToServer(run);
}

void QDDownLoadCollecter::pushToServer(Run& run) const {
    // Tested again after the request: once the collecter is being destroyed, neither a cut-short
    // report nor an alert about it is wanted.
    if (abort_) return;
    const std::string error = post(kReportHead + dumped(run.jsonDict));
    if (abort_) return;
    hideOverlaysOnMain();
    RunLoop& loop = mainLoop_;
    mainLoop_.post([&loop, error] {
        // Runs on the main loop, which shows the alert half a second later. The handlers hold a
        // copy of the error and the loop, not the collecter, so the alert appears even if the
        // collecter has been released by then.
        loop.addTimer(loopSeconds(0.5), [error] {
            Alert alert;
            alert.title = "Completed";
            alert.message = error.empty() ? "Upload error information to server Success!"
                                          : "Upload error information to server failed:" + error;
            alert.cancelButton = "Exit";
            showAlert(std::move(alert));
        });
    });
}
