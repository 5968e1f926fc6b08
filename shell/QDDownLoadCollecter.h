#pragma once

// Failure reports of the updater and the one-time download diagnostics, both sent to the feedback
// collector. A failure report carries the failure's text, the CDN host's addresses with their
// locations, the network kind and the player's public address and location. The first report loads
// the collecter's view (never put on screen), which starts the diagnostics run: the network, the
// public address, the CDN's addresses, then every installed edition of the game with its version file
// and the length of each listed patch; its report goes to the same collector, and an alert tells the
// player whether it arrived.
//
// Threads: the public operations are for the main thread. Failure reports are sent, one at a time in
// the order given, by a report thread of the collecter's own, so that their lookups and the collector's
// answer never hold the main thread; the diagnostics run has a thread of its own. Both use synchronous
// requests only and hand their view and alert steps to the main run loop. Destroying the collecter
// ends the requests in flight and waits for both threads; keepUntilDone lets the work end first.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/HttpClient.h"
#include "platform/RunLoop.h"
#include "platform/ViewController.h"

// Where the reports go and what the lookups ask. The shipped setup names the hosts of the shell's
// settings with the fixed paths and ports; tests point it at loopback servers.
struct CollecterSetup {
    std::string collectorUrl;       // "http://" + collector host + ":6668/feedback/Collector"
    std::string locationBase;       // "http://" + location service host
    std::string publicAddressBase;  // "http://" + public-address service host
    std::string editionBase;        // "http://" + update host setting + ":8010"
    std::string cdnHost;            // the CDN host setting, resolved by the diagnostics
    // Where installed editions of the game live (each in a folder of its own).
    std::string editionsDirectory = "/private/var/mobile/Applications";
    // The IPv4 addresses of a host as dotted texts; empty when it does not resolve. Called on the
    // collecter's threads.
    std::function<std::vector<std::string>(const std::string& host)> resolveIpv4;
    int collectorTimeoutMs = 30000;
    int requestTimeoutMs = 10000;  // every other request

    static CollecterSetup shipped();
};

// One edition's sdk id by its bundle name; "" for a name not in the table.
std::string editionSdkId(const std::string& bundleName);

class QDDownLoadCollecter : public ViewController {
public:
    // Message types of reportMessage.
    enum MessageType { kContent = 0, kError = 1, kInformation = 2 };

    explicit QDDownLoadCollecter(CollecterSetup setup = CollecterSetup::shipped());
    ~QDDownLoadCollecter() override;

    // Hands the failure report of message about host to the report thread and returns. The first call
    // loads the view, which starts the diagnostics run. After the report has been posted (the
    // collector's answer is not examined; a report that cannot be posted is dropped) every overlay on
    // the view hides.
    void pushToServerWithMsg(const std::string& message, const std::string& cdnHostName);

    // Keeps the collecter until the reports handed to it and its diagnostics run have ended, then lets it
    // go on the main loop; one with nothing under way goes at once. The updater hands its collecter over
    // as it ends, so that a report or the diagnostics outlive the update scene.
    static void keepUntilDone(std::shared_ptr<QDDownLoadCollecter> collecter);
    // Ends the work of every kept collecter and lets them go (tests, before their run loop ends).
    static void abortKept();
    static std::size_t keptCount();

    // A read-only text view over the whole view, then the diagnostics run on its thread.
    void viewDidLoad() override;
    bool diagnosticsStarted() const { return diagnostics_.joinable(); }

    // The lookups, for the collecter's threads (any thread; they read only the setup).
    // The location text of an address ("country area region city isp"); "" on any failure.
    std::string queryAddressByIp(const std::string& address) const;
    // [address, city name] from the public-address service; [""] when it cannot be had.
    std::vector<std::string> myIp() const;
    // "wifi", "3G/2G" or "None".
    static std::string networkKind();
    static bool IsEnableWIFI();
    static bool IsEnable3G();

    // The text of the failure report (a JSON object).
    std::string failureReport(const std::string& message, const std::string& cdnHostName) const;

private:
    struct Run;
    struct Report {
        std::string message, host;
    };

    void reportLoop();
    void doWorks();
    // On a collecter thread as it ends: a kept collecter whose threads have all ended is let go.
    void threadEnded(bool reporter);
    void checkNetworkEnvironments(Run& run) const;
    void loadInfoPlistPaths(Run& run) const;
    void checkVersionFromTop(Run& run) const;
    void pushToServer(Run& run) const;
    std::vector<std::string> dnsResolve(Run& run) const;
    std::string getUrlStringWithAppName(Run& run, const std::string& name, const std::string& version) const;
    bool validateWithUrl(Run& run, const std::string& url, std::int64_t expected, std::string& error) const;
    // Any thread: on the main loop, hides every overlay of the view while the collecter lives.
    void hideOverlaysOnMain() const;
    // A GET of url with the request time-out; the body is only counted unless keepBody.
    HttpResponse get(const std::string& url, bool keepBody) const;
    // POSTs body to the collector; "" when it was taken, else the error.
    std::string post(const std::string& body) const;

    const CollecterSetup setup_;
    RunLoop& mainLoop_;
    std::weak_ptr<ViewController> self_;  // set when the view loads, before any thread starts
    std::atomic<bool> abort_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Report> reports_;
    bool stopping_ = false;
    bool released_ = false;  // kept until done: the report thread ends once its queue is empty
    bool reporterRunning_ = false;
    bool diagnosticsRunning_ = false;
    std::thread reporter_;
    std::thread diagnostics_;
};
