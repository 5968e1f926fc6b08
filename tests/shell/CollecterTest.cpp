// Failure reports and the one-time download diagnostics, against a loopback collector, public-address
// and location service, and edition version files with their patches.
#include "shell/QDDownLoadCollecter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "ShellTestFiles.h"
#include "TestHttpServer.h"
#include "platform/Alert.h"
#include "platform/DeviceProfile.h"
#include "platform/ManualLoop.h"
#include "platform/ProgressOverlay.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using support_net::ScriptedReply;
using support_net::TestHttpServer;

// Marks the body of a diagnostics post. Failure reports are bare JSON without it, which is how the
// tests tell the two kinds apart; it has to be cut off before parsing.
constexpr const char* kHead = "VersionName:download/error/iosEND_FALG\r\n:";
// The location answer for every address asked about. With code 0 its five fields appear in reports
// joined by spaces: "CN East SH Shanghai Tel".
const std::string kLocated = R"({"code":0,"data":{"country":"CN","area":"East","region":"SH","city":"Shanghai","isp":"Tel"}})";

// One loopback server plays all the services, and the main loop is turned by hand. The constructor
// changes the process-wide alert presenter and device profile, so the destructor has to put both
// back.
class CollecterTest : public ManualMainLoopTest {
protected:
    CollecterTest() {
        // The presenter is handed over just below; alerts only points at it and is valid until the
        // destructor replaces it.
        auto presenter = std::make_unique<RecordingAlertPresenter>();
        alerts = presenter.get();
        setAlertPresenter(std::move(presenter));
        serveLookups();
        const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
        setup.collectorUrl = base + "/feedback/Collector";
        setup.locationBase = base;
        setup.publicAddressBase = base;
        setup.editionBase = base;
        setup.cdnHost = "cdn.test";
        setup.editionsDirectory = (editions / "Applications").string();
        setup.resolveIpv4 = [](const std::string& host) {
            // Names are resolved here without real DNS: cdn.test has two addresses and any other
            // host none, which is what the unresolved cases rely on.
            return host == "cdn.test" ? std::vector<std::string>{"127.0.0.1", "127.0.0.2"} : std::vector<std::string>{};
        };
        setup.requestTimeoutMs = 5000;
        // Wi-Fi is set on a copy so that "network" reads the same on any machine, while profile
        // keeps the original for the destructor.
        DeviceProfile p = profile;
        p.reachability = Reachability::kWifi;
        setDeviceProfile(p);
    }
    ~CollecterTest() override {
        setAlertPresenter(nullptr);
        setDeviceProfile(profile);
        fs::remove_all(editions);
    }

    // Sets the good answers. Tests override single paths afterwards, and calling this again brings
    // those paths back.
    void serveLookups() {
        server.reply("/feedback/Collector", ScriptedReply{.body = "ok"});
        server.reply("/cityjson", ScriptedReply{.body = R"(var returnCitySN = {"cip": "203.0.113.7", "cname": "上海市"};)"});
        server.reply("/service/getIpInfo.php", ScriptedReply{.body = kLocated});
    }
    // Runs the main loop (its clock moving on) until done() or ten seconds of real time.
    bool runUntil(const std::function<bool()>& done) { return runLoopWhileWaiting(loop, done); }
    // Gives the collector's bodies in the order the server recorded them. It is a snapshot, so
    // waiting conditions call it anew each time.
    std::vector<std::string> posts() {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            if (r.method == "POST" && r.uri == "/feedback/Collector") out.push_back(r.body);
        return out;
    }
    // The diagnostics report among the posts, parsed.
    json diagnostics() {
        // Without a diagnostics post the result is a null value, and reading a key from it with
        // at() throws, which fails the test.
        for (const std::string& body : posts())
            if (body.rfind(kHead, 0) == 0) return json::parse(body.substr(std::strlen(kHead)));
        return json();
    }
    std::shared_ptr<QDDownLoadCollecter> make() { return std::make_shared<QDDownLoadCollecter>(setup); }
    // Lays out an installed app as Applications/folder/app/Info.plist. The collecter is given the
    // Applications directory, so folder decides the place in the listing and the property list
    // supplies name and version.
    void edition(const std::string& folder, const std::string& app, const std::string& name, const std::string& version) {
        writeFile((editions / "Applications" / folder / app / "Info.plist").string(),
                  plistOf({{"CFBundleName", name}, {"CFBundleVersion", version}}));
    }

    LogLines log;
    // Read before the constructor body runs, and so before the profile is changed.
    DeviceProfile profile = deviceProfile();
    RecordingAlertPresenter* alerts = nullptr;
    TestHttpServer server;
    fs::path editions = [] {
        // mkdtemp replaces the X's in place, so it needs a writable string, and the path is built
        // from the changed text.
        std::string pattern = (fs::temp_directory_path() / "editions.XXXXXX").string();
        return fs::path(::mkdtemp(pattern.data()));
    }();
    // A test that needs another value, such as a longer timeout, must set it before calling
    // make().
    CollecterSetup setup;
};

TEST_F(CollecterTest, AFailureReportCarriesTheHostsAddressesAndThePlayersPlace) {
    // expected is the whole report, so a key that should be absent matters as much as a wrong
    // value. For example, user_ip appears only in the case where the location code is 1, and
    // cdnIpAndAddr only when the host resolves.
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* host;
        json expected;
    } cases[] = {
        {"everything answers", [] {}, "cdn.test",
         {{"cdnHostName", "cdn.test"},
          {"msg", "download path fail : url = x"},
          {"cdnIpAndAddr", R"({"127.0.0.1":"CN East SH Shanghai Tel","127.0.0.2":"CN East SH Shanghai Tel"})"},
          {"network", "wifi"},
          {"user_location", "上海市"}}},
        {"a host that does not resolve", [] {}, "nowhere.test",
         {{"cdnHostName", "nowhere.test"}, {"msg", "download path fail : url = x"}, {"network", "wifi"},
          {"user_location", "上海市"}}},
        {"a location code other than 0 gives user_ip",
         [&] { server.reply("/service/getIpInfo.php", ScriptedReply{.body = R"({"code":1,"data":{}})"}); },
         "cdn.test",
         {{"cdnHostName", "cdn.test"},
          {"msg", "download path fail : url = x"},
          {"cdnIpAndAddr", R"({"127.0.0.1":"","127.0.0.2":""})"},
          {"network", "wifi"},
          {"user_ip", "203.0.113.7"},
          {"user_location", "上海市"}}},
        {"the public-address service down",
         [&] { server.reply("/cityjson", ScriptedReply{.status = 404}); }, "nowhere.test",
         {{"cdnHostName", "nowhere.test"}, {"msg", "download path fail : url = x"}, {"network", "wifi"}}},
        {"a public-address reply without an object",
         [&] { server.reply("/cityjson", ScriptedReply{.body = "var x = null;"}); }, "nowhere.test",
         {{"cdnHostName", "nowhere.test"}, {"msg", "download path fail : url = x"}, {"network", "wifi"}}},
        {"an address that is not numeric is not looked up",
         [&] { server.reply("/cityjson", ScriptedReply{.body = R"(v = {"cip":"1.2.3.4&ip=5","cname":"c"};)"}); },
         "nowhere.test",
         {{"cdnHostName", "nowhere.test"}, {"msg", "download path fail : url = x"}, {"network", "wifi"}}},
        {"no network",
         [&] {
             // This case has to stay last: serveLookups restores the server's answers but not the
             // device profile, so a case after it would also run without a network. The lookups
             // are still expected to be made, as user_location shows.
             DeviceProfile p = deviceProfile();
             p.reachability = Reachability::kNone;
             setDeviceProfile(p);
         },
         "nowhere.test",
         {{"cdnHostName", "nowhere.test"}, {"msg", "download path fail : url = x"}, {"network", "None"},
          {"user_location", "上海市"}}},
    };
    // One collecter serves all cases, so an answer remembered from an earlier case would show up
    // as a wrong report in a later one.
    const auto collecter = make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the override of the previous case before this one sets its own.
        serveLookups();
        c.arrange();
        // The report is asked for directly and parsed, so the order of its keys does not matter.
        EXPECT_EQ(json::parse(collecter->failureReport("download path fail : url = x", c.host)), c.expected);
    }
    // A report does not show which requests were made for it, so the server's log over all the
    // cases is searched for the odd address.
    for (const auto& r : server.requests())
        EXPECT_EQ(r.uri.find("&ip=5"), std::string::npos) << "asked with an address that is not numeric: " << r.uri;
}

TEST_F(CollecterTest, ReportsAreSentFromAWorkerWhileTheLoopGoesOn) {
    // A public-address service that takes about half a second.
    server.reply("/cityjson", ScriptedReply{.body = R"(v = {"cip":"203.0.113.7","cname":"c"};)", .pieceBytes = 4,
                                            .pauseMs = 40});
    server.reply("/feedback/Collector", ScriptedReply{.status = 404});  // the answer is not examined
    const auto collecter = make();
    const auto started = std::chrono::steady_clock::now();
    collecter->pushToServerWithMsg("first", "cdn.test");
    collecter->pushToServerWithMsg("second", "cdn.test");
    // The slow reply has 38 bytes sent 4 at a time, which makes ten pieces with 40 ms pauses, or
    // at least 360 ms. Two calls that return within 300 ms cannot have waited for it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    EXPECT_TRUE(collecter->diagnosticsStarted());
    bool ran = false;
    // A task posted now must run while the workers are still busy, which shows that the loop is
    // not held up.
    loop.post([&] { ran = true; });
    loop.runPending();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(posts().empty()) << "a report went out before its lookups ended";
    // Two failure reports and the diagnostics report started by the first call make three.
    ASSERT_TRUE(runUntil([&] { return posts().size() >= 3; }));
    std::vector<std::string> messages;
    // The diagnostics report may arrive at any place among the others, so it is skipped by its
    // head. The two messages that remain must keep the order in which they were pushed.
    for (const std::string& body : posts())
        if (body.rfind(kHead, 0) != 0) messages.push_back(json::parse(body).at("msg"));
    EXPECT_EQ(messages, (std::vector<std::string>{"first", "second"}));
}

TEST_F(CollecterTest, TheFirstReportStartsOneDiagnosticsRunThatEndsInAnAlert) {
    const auto collecter = make();
    collecter->pushToServerWithMsg("first", "cdn.test");
    // The alert comes at the end of the diagnostics run, so the second report is pushed when that
    // run is already over and could wrongly start another.
    ASSERT_TRUE(runUntil([&] { return alerts->count() == 1; }));
    collecter->pushToServerWithMsg("second", "cdn.test");
    ASSERT_TRUE(runUntil([&] { return posts().size() == 3; }));
    // Reaching three posts does not prove that no fourth follows, so the loop gets two more
    // seconds in which an unwanted run could show itself.
    loop.runFor(loopSeconds(2));
    EXPECT_EQ(posts().size(), 3u) << "a second diagnostics run";
    EXPECT_EQ(alerts->count(), 1u);
    EXPECT_EQ(alerts->last().title, "Completed");
    EXPECT_EQ(alerts->last().message, "Upload error information to server Success!");
    EXPECT_EQ(alerts->last().buttons(), std::vector<std::string>{"Exit"});

    const json report = diagnostics();
    EXPECT_EQ(report.at("network"), "wifi");
    EXPECT_EQ(report.at("user_ip"), "203.0.113.7");
    EXPECT_EQ(report.at("user_location"), "上海市");
    // Addresses are joined with a bar in the resolver's order, and the places below use the same
    // order, so the first place belongs to the first address.
    EXPECT_EQ(report.at("cdn2_ip"), "127.0.0.1|127.0.0.2");
    EXPECT_EQ(report.at("cdn2_location"), "CN East SH Shanghai Tel|CN East SH Shanghai Tel");
    // This test creates no edition, which gives the not-installed texts here and at the end of the
    // log.
    EXPECT_EQ(report.at("failure"), "MistyRavlin not installed?");
    EXPECT_EQ(report.at("error_urls"), "MistyRavlin not installed!");
    const std::string extends = report.at("extends");
    // Only the beginning and the end of the log are fixed. Searching backwards from position 0 can
    // match only at the very start, so a result of 0 means that the log begins with this text.
    EXPECT_EQ(extends.rfind("Start checking...\n\nWifi enabled\nMy ip:203.0.113.7\nAddress:CN East SH Shanghai Tel\n\n"
                            "cdn.test resolved\nip1: 127.0.0.1 CN East SH Shanghai Tel\n",
                            0),
              0u)
        << extends;
    EXPECT_TRUE(extends.ends_with("MistyRavlin not installed?\n")) << extends;

    // The view's overlay showed the wait and has hidden.
    bool sawWait = false;
    // Only an overlay that still carries the waiting text counts as a leftover.
    for (const auto& child : collecter->view().subviews())
        if (auto* o = dynamic_cast<ProgressOverlay*>(child.get())) sawWait = sawWait || o->labelText() == "Wait please\n";
    EXPECT_FALSE(sawWait) << "the overlay is still on the view";
}

TEST_F(CollecterTest, EachEditionsVersionFileAndPatchesAreChecked) {
    // The number before the version in the request paths below depends on the edition: 3 for
    // Official, 1 for HD and 4 for Beta.
    edition("A1", "MistyRavlinOfficial.app", "MistyRavlinOfficial", "1.2.3");
    edition("B2", "MistyRavlinHD.app", "MistyRavlinHD", "2.0");
    edition("C3", "MistyRavlinBeta.app", "MistyRavlinBeta", "9.9");
    edition("D4", "MistyRavlin.app", "MistyRavlin", "1");   // the name alone: not an edition
    // An unrelated name is passed over as well, so five apps on disk give three found.
    edition("D4", "Other.app", "Other", "1");
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    server.reply("/ravlin/ios/3/3/1.2.3/NewVersion.conf",
                 ScriptedReply{.body = "v=1.2.4;c=5;" + base + "/p/a.zip#1024;" + base + "/p/b.zip#20;"});
    // The version file announces 1024 bytes for this patch but 1000 are served, so its check
    // fails. The other patch has exactly its announced 20 bytes and passes.
    server.reply("/p/a.zip", ScriptedReply{.body = std::string(1000, 'a')});
    server.reply("/p/b.zip", ScriptedReply{.body = std::string(20, 'b')});
    // A version file without patch entries is not an error: it adds "No file to download" to the
    // log and nothing to the failures.
    server.reply("/ravlin/ios/3/1/2.0/NewVersion.conf", ScriptedReply{.body = "v=2.0;c=5;"});
    server.reply("/ravlin/ios/3/4/9.9/NewVersion.conf", ScriptedReply{.status = 404});

    const auto collecter = make();
    collecter->pushToServerWithMsg("first", "cdn.test");
    ASSERT_TRUE(runUntil([&] { return alerts->count() == 1; }));
    const json report = diagnostics();
    // The last edition examined names the report's edition keys (listing order A1, B2, C3).
    EXPECT_EQ(report.at("sdk_id"), "4");
    EXPECT_EQ(report.at("version"), "9.9");
    EXPECT_EQ(report.at("packagename"), "MistyRavlinBeta");
    // Only the patch that failed is listed. The Beta version file that answered 404 appears in the
    // failure text but not here.
    EXPECT_EQ(report.at("error_urls"), base + "/p/a.zip");
    const std::string failure = report.at("failure");
    // Failures from different editions are collected in one text with bars between them and a
    // closing verdict. Patches are counted from 1, so File 1 is a.zip.
    EXPECT_EQ(failure, "File 1 failed to validate:File length on server :1024\nOnly 1000 downloaded!|url:" + base +
                           "/p/a.zip|Failed to download NewVersion.conf:\nHTTP status 404|\nChecking Finished. "
                           "Error(s) found!");
    const std::string extends = report.at("extends");
    for (const std::string& part :
         {std::string("\n3 MistyRavlin app(s) found\n"), std::string(" MistyRavlinOfficial Ver:1.2.3\n\n"),
          base + "/ravlin/ios/3/3/1.2.3/NewVersion.conf\n\n", std::string("\n2 file(s) to download\n"),
          std::string("File 2 validated\nAll files checked\n"), std::string("Content:\nv=2.0;c=5;\n\nNo file to download\n")}) {
        // The parts are searched for anywhere in the log, so their order and what stands between
        // them are left open.
        EXPECT_NE(extends.find(part), std::string::npos) << part << " in " << extends;
    }
}

TEST_F(CollecterTest, AFailedUploadIsToldInTheAlert) {
    // Unlike the answer to a failure report, the status of the diagnostics upload is examined: the
    // alert still comes, but with the failure and its status in the message.
    server.reply("/feedback/Collector", ScriptedReply{.status = 500});
    const auto collecter = make();
    collecter->pushToServerWithMsg("first", "cdn.test");
    ASSERT_TRUE(runUntil([&] { return alerts->count() == 1; }));
    EXPECT_EQ(alerts->last().message, "Upload error information to server failed:HTTP status 500");
}

TEST_F(CollecterTest, DestroyingTheCollecterEndsItsRequestsInFlight) {
    // The public-address request gets no answer, and the timeout is raised to a minute, so neither
    // can end the wait before the collecter is destroyed.
    server.reply("/cityjson", ScriptedReply{.silent = true});
    setup.requestTimeoutMs = 60000;
    auto collecter = make();
    collecter->pushToServerWithMsg("first", "cdn.test");
    // Destruction must come while work is under way, so two requests have to reach the server
    // first.
    ASSERT_TRUE(runUntil([&] { return server.requests().size() >= 2; }));
    const auto started = std::chrono::steady_clock::now();
    collecter.reset();
    // Two seconds is far below the 60-second timeout, so a destructor that sat out the requests
    // would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    // Callbacks left on the loop get a chance to run after the collecter is gone; they must
    // neither send a report nor raise an alert.
    loop.runFor(loopSeconds(1));
    EXPECT_TRUE(posts().empty());
    EXPECT_EQ(alerts->count(), 0u);
}

}  // namespace
