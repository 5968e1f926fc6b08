// Patch update runs against loopback servers with real zip archives: the version check, downloads with
// progress into Documents, the failure roads of a patch with their retry on the fallback address, the
// versions stored only once every patch is in place, and a restart from the stored version.
#include "shell/Updater.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "UpdateRig.h"
#include "shell/PatchArchive.h"

namespace {

using namespace update_rig;
using support_net::UpdateServers;

// Records the run as the scene would see it, and starts the downloads when an update is needed.
class RecordingDelegate : public UpdaterDelegate {
public:
    // An abandoned check ends the run here; no "checked" or "done" event follows it.
    void updaterCancelCheckUpdate(Updater&, bool cancelled) override {
        events.push_back(std::string("cancel ") + (cancelled ? "1" : "0"));
        over = true;
    }
    // The two digits are completed and needed: "checked 10" is a finished check with nothing to
    // do, "checked 11" one that goes on to the downloads, "checked 00" one that failed.
    void updaterUpdateCheckingCompleted(Updater& updater, bool completed, bool needed) override {
        events.push_back(std::string("checked ") + (completed ? "1" : "0") + (needed ? "1" : "0"));
        // The downloads are started from inside the callback, and the run is not over until
        // updaterUpdateDidCompleted() arrives.
        if (completed && needed) {
            updater.updateAsync();
        } else {
            over = true;
        }
    }
    void updaterUpdateDidProgressChanged(Updater&, double progress, const std::optional<std::string>& text) override {
        progresses.push_back(progress);
        // A text is kept only when it differs from the last one, so many progress calls with one
        // text leave one entry; a call without a text leaves none.
        if (text && (texts.empty() || texts.back() != *text)) texts.push_back(*text);
        // Called after the recording, with "" when there is no text, so a test can look at the
        // stored state in the middle of a run.
        if (onProgress) onProgress(text.value_or(""));
    }
    void updaterUpdateDidCompleted(Updater&, bool success, const std::string& info) override {
        events.push_back(std::string("done ") + (success ? "1 " : "0 ") + info);
        over = true;
    }

    // In the order of the calls, so an ending reported twice would show as an extra entry.
    std::vector<std::string> events;
    std::vector<double> progresses;
    std::vector<std::string> texts;
    std::function<void(const std::string&)> onProgress;
    // Set by each of the three endings; run() waits for it.
    bool over = false;
};

// A test scripts the servers, calls run() and then compares the delegate's events, the files under
// Documents, the stored version and the requests the servers saw. Several runs may follow each
// other in one test, with the delegate reset in between.
class UpdaterTest : public UpdateRigTest {
protected:
    // One run to its end; the updater stays for inspection.
    void run() {
        // A test may have replaced config since the setup was made, and the setup holds only its
        // address.
        setup.config = config.get();
        updater = std::make_unique<Updater>(delegate, setup);
        // Starts the chain: address configuration, version file, then the delegate's callbacks,
        // which start the downloads if they are needed.
        updater->checkAddressConfig();
        ASSERT_TRUE(runUntil([&] { return delegate.over; })) << "the run did not end";
        // A little more loop time, so that a callback arriving after the ending is recorded too.
        loop.runFor(loopSeconds(0.1));
    }
    // The version file of the update server at the stored version 1.0.0.
    void versionFile(const std::string& text) { servers->serveVersionFile(servers->update, "1.0.0", text); }
    // Lists a before b, and the sizes are the real ones, since a size that differs from the
    // download makes the patch fail.
    std::string two() {
        return "v=1.0.2;c=5;p/a.zip#" + std::to_string(a.size()) + ";p/b.zip#" + std::to_string(b.size()) + ";";
    }
    void servePatches() {
        servers->servePatch("a.zip", ScriptedReply{.body = a});
        servers->servePatch("b.zip", ScriptedReply{.body = b});
    }

    // Both archives hold game.dt5 with different content, which makes the unpacking order visible:
    // "game 3" from b must be what remains.
    const std::string a = zipOf({{"assets/dt5/game.dt5", "game 2"}, {"assets/image/a.png", "A"}});
    // The 70000 bytes also serve the full-disk test, where a write of more than 1000 bytes fails.
    const std::string b = zipOf({{"assets/dt5/game.dt5", "game 3"}, {"assets/b.txt", std::string(70000, 'b')}});
    const std::map<std::string, std::string> patched{
        {"assets/dt5/game.dt5", "game 3"}, {"assets/image/a.png", "A"}, {"assets/b.txt", std::string(70000, 'b')}};
    RecordingDelegate delegate;
    // Declared after the delegate it reports to, so that it is destroyed first.
    std::unique_ptr<Updater> updater;
};

TEST_F(UpdaterTest, TheSameVersionDownloadsNothing) {
    // A patch is listed and served although the version is the same, so an empty list of CDN
    // requests shows that the version decided, not the lack of a patch.
    versionFile("v=1.0.0;c=5;p/a.zip#10;");
    servePatches();
    run();
    EXPECT_EQ(delegate.events, std::vector<std::string>{"checked 10"});
    EXPECT_TRUE(UpdateServers::pathsAsked(servers->cdn).empty());
    EXPECT_EQ(stored(), std::make_pair(std::optional<std::string>("1.0.0"), std::optional<std::string>("5")))
        << "the first check stores the server's code";
    EXPECT_EQ(UpdateServers::pathsAsked(servers->update),
              (std::vector<std::string>{servers->addressConfigPath(), servers->versionFilePath("1.0.0")}));
    EXPECT_EQ(config->sCdnUrl, servers->cdnBase()) << "the address configuration reached Config";
}

TEST_F(UpdaterTest, PatchesAreDownloadedInOrderAndUnpackedBeforeTheVersionIsStored) {
    versionFile(two());
    servePatches();
    // A file that belongs to no patch, to show that unpacking adds to Documents without clearing
    // it.
    documentsFile("assets/keep.txt", "kept");
    std::optional<std::string> versionWhileUnpacking;
    // Notes the stored version while the unpacking text is up. It must still be 1.0.0, so that a
    // run broken off there is taken up again from the old version.
    delegate.onProgress = [&](const std::string& text) {
        if (text == "正在解压....") versionWhileUnpacking = stored().first;
    };
    run();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"checked 11", "done 1 更新完成"}));
    EXPECT_EQ(UpdateServers::pathsAsked(servers->cdn),
              (std::vector<std::string>{servers->patchPath("a.zip"), servers->patchPath("b.zip")}));
    EXPECT_EQ(updater->updateUrlsSequence(), (std::vector<std::string>{cdnUrl("a.zip"), cdnUrl("b.zip")}));
    std::map<std::string, std::string> expected = patched;
    expected["assets/keep.txt"] = "kept";
    EXPECT_EQ(treeOf(documents()), expected);
    EXPECT_EQ(versionWhileUnpacking, "1.0.0");
    EXPECT_EQ(stored(), std::make_pair(std::optional<std::string>("1.0.2"), std::optional<std::string>("5")));
    EXPECT_EQ(delegate.texts, (std::vector<std::string>{"正在更新资源，(共2个补丁)", "正在解压...."}));
    ASSERT_FALSE(delegate.progresses.empty());
    EXPECT_TRUE(std::is_sorted(delegate.progresses.begin(), delegate.progresses.end()));
    EXPECT_DOUBLE_EQ(delegate.progresses.back(), 1.0);
    EXPECT_TRUE(failureMessages().empty());

    // The next start asks from the stored version on.
    delegate = RecordingDelegate();
    // The version file's path contains the stored version, so the second run needs a file of its
    // own. The servers are the same as before and their request lists go on, hence the look at the
    // last path below.
    servers->serveVersionFile(servers->update, "1.0.2", "v=1.0.2;c=5;");
    run();
    EXPECT_EQ(delegate.events, std::vector<std::string>{"checked 10"});
    EXPECT_EQ(UpdateServers::pathsAsked(servers->update).back(), servers->versionFilePath("1.0.2"));
}

TEST_F(UpdaterTest, AFailedPatchIsRetriedOnTheFallbackAddressAndLeavesNothingWhenTheRetryFails) {
    // Its second entry climbs two directories up from Documents. The harmless first entry shows
    // that nothing at all is taken from such an archive.
    const std::string evil = zipOf({{"assets/ok.txt", "ok"}, {"../../evil.txt", "evil"}});
    const std::string corrupt = [&] {
        // Pseudo-random bytes from a fixed seed hardly compress, so the entry stays long enough
        // for the byte changed below to lie in its data. The change leaves the archive's length
        // alone: the size check passes and the failure comes from the unpacking.
        std::string noise(5000, '\0');
        unsigned state = 7;
        for (char& ch : noise) ch = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
        std::string z = zipOf({{"assets/dt5/game.dt5", noise}});
        z[z.find("assets/dt5/game.dt5") + 100] ^= 0x55;  // inside the entry's data
        return z;
    }();
    // The version text with the true size of a, shared by the cases in which the size is not the
    // point.
    const std::string declared = "v=1.0.2;c=5;p/a.zip#" + std::to_string(a.size()) + ";";
    const struct {
        const char* name;
        ScriptedReply cdn;  // the first download of a.zip
        // Asked for when the first download fails; in the two archive cases the first download
        // succeeds and the unpacking is what fails.
        ScriptedReply retry;
        std::string versionText;
        // A 404 has a wording of its own; a time-out, a cut body, a status 500 and a wrong size
        // share the plain one. It is null where the download itself went well.
        const char* report;  // the failure report's text before the URL; null for none
        // After a failed retry the text gives the reason of the failure, such as "HTTP status
        // 404", or "no byte for 400 ms" from the setup's 400 ms time-out.
        std::string result;
    } cases[] = {
        {"404, retry succeeds", {.status = 404}, {.body = a}, declared,
         "download path fail 404 not found: url = ", "done 1 更新完成"},
        {"time-out, retry succeeds", {.silent = true}, {.body = a}, declared,
         "download path fail : url = ", "done 1 更新完成"},
        {"truncated body, retry succeeds", {.body = a, .cutAfter = 100}, {.body = a}, declared,
         "download path fail : url = ", "done 1 更新完成"},
        {"an error page, retry succeeds", {.status = 500, .body = "oops"}, {.body = a}, declared,
         "download path fail : url = ", "done 1 更新完成"},
        {"404, retry 404", {.status = 404}, {.status = 404}, declared,
         "download path fail 404 not found: url = ", "done 0 更新失败:HTTP status 404"},
        {"time-out twice", {.silent = true}, {.silent = true}, declared,
         "download path fail : url = ", "done 0 更新失败:no byte for 400 ms"},
        {"a size other than the version file's", {.body = a}, {.body = a}, "v=1.0.2;c=5;p/a.zip#999;",
         "download path fail : url = ",
         "done 0 更新失败:the archive has " + std::to_string(a.size()) + " bytes, the version file says 999"},
        {"a corrupt zip", {.body = corrupt}, {.body = corrupt},
         "v=1.0.2;c=5;p/a.zip#" + std::to_string(corrupt.size()) + ";", nullptr, "done 0 解压更新文件失败!"},
        {"a zip-slip entry", {.body = evil}, {.body = evil},
         "v=1.0.2;c=5;p/a.zip#" + std::to_string(evil.size()) + ";", nullptr, "done 0 解压更新文件失败!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root, servers and run per case.
        std::error_code ec;
        // Files unpacked by a successful case would otherwise be counted in the next one.
        fs::remove_all(documents(), ec);
        fs::create_directories(documents());
        documentsFile("assets/keep.txt", "kept");
        // A successful case leaves 1.0.2 stored, and the next run would then ask for a version
        // file that is not served.
        storeVersion("1.0.0", std::nullopt);
        freshServers();
        // Assigned in place, so an updater of the case before that still refers to the delegate
        // stays valid.
        delegate = RecordingDelegate();
        versionFile(c.versionText);
        servers->servePatch("a.zip", c.cdn);
        // The same reply is registered under the retry's path, which differs from the patch's path
        // on the same server.
        servers->serveRetry("a.zip", c.retry);
        run();

        const std::string& result = c.result;
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"checked 11", result}));
        // One report at most, with the CDN's URL: a retry that fails too adds no second report.
        const std::vector<std::string> reports =
            c.report ? std::vector<std::string>{c.report + cdnUrl("a.zip")} : std::vector<std::string>{};
        // The collector may get the report after the run has ended. With no report expected this
        // is true at once.
        ASSERT_TRUE(runUntil([&] { return failureMessages().size() >= reports.size(); }));
        EXPECT_EQ(failureMessages(), reports);
        const bool success = result.rfind("done 1", 0) == 0;
        if (success) {
            std::map<std::string, std::string> expected{{"assets/dt5/game.dt5", "game 2"}, {"assets/image/a.png", "A"},
                                                        {"assets/keep.txt", "kept"}};
            EXPECT_EQ(treeOf(documents()), expected);
            EXPECT_EQ(stored().first, "1.0.2");
        } else {
            // Only the file from before the run is left, so neither a partial download nor a
            // single entry of a bad archive has reached Documents.
            EXPECT_EQ(treeOf(documents()), (std::map<std::string, std::string>{{"assets/keep.txt", "kept"}}));
            EXPECT_EQ(stored().first, "1.0.0") << "a failed run stores no version";
            // Where "../../evil.txt" would land, next to the root directory.
            EXPECT_FALSE(fs::exists(fs::path(root()).parent_path() / "evil.txt"));
        }
        // The retry went to the fallback address under the CDN's port, without "ravlin/patch/".
        if (c.report) {
            const auto asked = servers->cdn.requests();
            // The download and a single retry.
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(asked[1].uri, servers->retryPath("a.zip"));
            // Both addresses are loopback, so the same server gets both requests; the Host header
            // shows that the host was exchanged and the port kept.
            EXPECT_EQ(asked[1].headers.at("Host"), "127.0.0.1:" + std::to_string(servers->cdn.port()));
        }
    }
}

TEST_F(UpdaterTest, TheRetryPassWaitsForTheLastDownloadAndNeedsEveryRetry) {
    std::string text = "v=1.0.2;c=5;";
    std::vector<std::string> zips;
    for (int i = 0; i < 5; ++i) {
        zips.push_back(zipOf({{"assets/p" + std::to_string(i) + ".txt", std::to_string(i)}}));
        text += "p/" + std::to_string(i) + ".zip#" + std::to_string(zips[i].size()) + ";";
        // Every patch and its retry are served first; the replies for 1.zip and 3.zip are then
        // replaced by a 404 below.
        servers->servePatch(std::to_string(i) + ".zip", ScriptedReply{.body = zips[i]});
        servers->serveRetry(std::to_string(i) + ".zip", ScriptedReply{.body = zips[i]});
    }
    servers->servePatch("1.zip", ScriptedReply{.status = 404});
    servers->servePatch("3.zip", ScriptedReply{.status = 404});
    versionFile(text);
    run();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"checked 11", "done 1 更新完成"}));
    // Seven requests: 0 to 4 in order, although 1 and 3 fail on the way, and after the last of
    // them the retries of 1 and 3.
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i) expected.push_back(servers->patchPath(std::to_string(i) + ".zip"));
    expected.push_back(servers->retryPath("1.zip"));
    expected.push_back(servers->retryPath("3.zip"));
    EXPECT_EQ(UpdateServers::pathsAsked(servers->cdn), expected);
    EXPECT_EQ(treeOf(documents()).size(), 5u);

    // With one retry failing the run fails once, whatever the other retry does.
    freshServers();
    // The first half stored 1.0.2, so the version goes back to the one the version file is served
    // for.
    storeVersion("1.0.0", "5");
    delegate = RecordingDelegate();
    for (int i = 0; i < 5; ++i) servers->servePatch(std::to_string(i) + ".zip", ScriptedReply{.body = zips[i]});
    servers->servePatch("1.zip", ScriptedReply{.status = 404});
    servers->servePatch("3.zip", ScriptedReply{.status = 404});
    servers->serveRetry("1.zip", ScriptedReply{.status = 404});
    // This retry succeeds, which must neither save the run nor add an event of its own.
    servers->serveRetry("3.zip", ScriptedReply{.body = zips[3]});
    versionFile(text);
    run();
    // Gives the other retry time to finish, so that a second ending would be seen.
    loop.runFor(loopSeconds(1));
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"checked 11", "done 0 更新失败:HTTP status 404"}));
    EXPECT_EQ(stored().first, "1.0.0");
}

// Writes until the first big write, then fails as a full disk does.
ssize_t fullDisk(int fd, const void* data, size_t size) {
    // Small writes really reach the file: "game 2" and "A" of patch a pass, while a write of more
    // than 1000 bytes from b.txt does not.
    if (size > 1000) {
        // Fails the way write() does, with -1 and the reason in errno.
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, size);
}

TEST_F(UpdaterTest, ADiskThatFillsDuringTheUnpackLosesNoEarlierVersion) {
    // An earlier patch is already in place, so the test can tell a kept 1.0.1 from a fall back to
    // the bundle's 1.0.0.
    storeVersion("1.0.1", "5");
    documentsFile("assets/dt5/game.dt5", "game 1");
    servers->serveVersionFile(servers->update, "1.0.1", two());
    servePatches();
    // The replacement holds for the whole process, so it is taken out again right after the run,
    // before an assertion can end the test.
    setUnpackWriteForTesting(&fullDisk);
    run();
    setUnpackWriteForTesting(nullptr);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"checked 11", "done 0 解压更新文件失败!"}));
    EXPECT_EQ(treeOf(documents()), (std::map<std::string, std::string>{{"assets/dt5/game.dt5", "game 1"}}))
        << "patch a's small files may not be taken without patch b";
    EXPECT_EQ(stored(), std::make_pair(std::optional<std::string>("1.0.1"), std::optional<std::string>("5")));

    // A restart resumes from the stored version.
    delegate = RecordingDelegate();
    // A new Config, as after a restart; run() points the setup at it.
    config = std::make_unique<Config>();
    run();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"checked 11", "done 1 更新完成"}));
    // With the disk working again both patches are unpacked in full, and only then does the
    // version move to 1.0.2.
    EXPECT_EQ(treeOf(documents()), patched);
    EXPECT_EQ(stored(), std::make_pair(std::optional<std::string>("1.0.2"), std::optional<std::string>("5")));
}

TEST_F(UpdaterTest, ChecksThatCannotGoOnEndTheRunWithTheirAlertOrResult) {
    // Worked out before the loop replaces the servers and kept as a string for the expected
    // report.
    const std::string fallbackPath = servers->versionFilePath("1.0.0");
    // Each case ends before a patch is downloaded. In the last one the patch entry has no closing
    // semicolon and is not taken as a patch: the update counts as needed, yet ends at once with
    // nothing to fetch.
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> events;
        const char* alertTitle;  // "" for none
        const char* alertMessage;
        // Whether the fallback server got a request at all: a missing or unusable version text
        // differ here, since only a failed download of the file leads to the fallback.
        bool fallbackAsked;
        // The fallback's port is known only once the case's servers run, so "{fallback}" holds its
        // place.
        std::vector<std::string> reports;
    } cases[] = {
        {"address configuration 404",
         [this] { servers->update.reply(servers->addressConfigPath(), ScriptedReply{.status = 404}); },
         {"cancel 1"}, "温馨提示", "请检查网络是否正常，如果网络正常，请通知游戏开发商，感谢您的支持！", false, {}},
        {"address configuration unreachable",
         [this] { servers->update.reply(servers->addressConfigPath(), ScriptedReply{.silent = true}); },
         {"cancel 1"}, "温馨提示", "请求失败，请检查网络是否正常，否则请通知游戏开发商，感谢您的支持！", false, {}},
        {"a newer version code asks for a new client",
         [this] {
             // The stored code is 12 and the server's is 13, which asks for a new client. Without
             // a stored code the server's would simply be stored, as in the first test.
             UserDefaults::standard().setString("appVersionCode", "12");
             versionFile("v=1.0.2;c=13;p/a.zip#1;");
         },
         {"cancel 1"}, "更新客户端",
         "游戏需要更新客户端才能正常进行游戏，请先卸载游戏再重新下载新版本安装游戏，感谢您的支持！", false, {}},
        {"version file 404 here and at the fallback",
         [this] {
             // A plain 404 at both addresses ends the check without a report, unlike the time-out
             // at the fallback in the next case.
             servers->serveVersionFile(servers->update, "1.0.0", "", 404);
             servers->serveVersionFile(servers->fallback, "1.0.0", "", 404);
         },
         {"checked 00"}, "", "", true, {}},
        {"version file failing at the fallback is reported",
         [this] {
             servers->serveVersionFile(servers->update, "1.0.0", "", 500);
             servers->fallback.reply(servers->versionFilePath("1.0.0"), ScriptedReply{.silent = true});
         },
         {"checked 00"}, "", "", true,
         {"download Version.conf fail : url = http://127.0.0.1:{fallback}" + fallbackPath}},
        {"a version file without versions",
         [this] { versionFile("<html>hello</html>"); }, {"checked 00"}, "", "", false, {}},
        {"patches on the update server without a CDN in the address configuration",
         [this] {
             // The patch is given as the relative path p/a.zip, and without a CDN address there is
             // nothing to build its URL from.
             servers->update.reply(servers->addressConfigPath(), ScriptedReply{.body = "<main name=\"x\"/>"});
             versionFile("v=1.0.2;c=5;p/a.zip#1;");
         },
         {"checked 00"}, "", "", false, {}},
        {"an update without patches", [this] { versionFile("v=1.0.2;c=5;p/a.zip#1"); },
         {"checked 11", "done 1 不需要更新!"}, "", "", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshServers();
        storeVersion("1.0.0", std::nullopt);
        // Shortened after freshServers(), which builds a new setup with 3000 ms; the cases with a
        // silent server would wait that long.
        setup.timeouts.addressConfigMs = 300;
        setup.timeouts.versionFileMs = 300;
        delegate = RecordingDelegate();
        // The list of alerts goes on over all cases, so the run's own start at this index.
        const std::size_t alertsBefore = alerts->count();
        c.arrange();
        run();
        EXPECT_EQ(delegate.events, c.events);
        // The alerts of the run, without the diagnostics' own.
        std::vector<Alert> shown;
        for (std::size_t i = alertsBefore; i < alerts->count(); ++i)
            if (alerts->alert(i).title != "Completed") shown.push_back(alerts->alert(i));
        if (*c.alertTitle) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].title, c.alertTitle);
            EXPECT_EQ(shown[0].message, c.alertMessage);
            EXPECT_EQ(shown[0].buttons(), std::vector<std::string>{"确定"});
        } else {
            EXPECT_TRUE(shown.empty());
        }
        // The servers are new in each case, so a request in the list comes from this run.
        EXPECT_EQ(!servers->fallback.requests().empty(), c.fallbackAsked);
        std::vector<std::string> reports = c.reports;
        for (std::string& r : reports)
            if (const auto at = r.find("{fallback}"); at != std::string::npos)
                r.replace(at, 10, std::to_string(servers->fallback.port()));
        ASSERT_TRUE(runUntil([&] { return failureMessages().size() >= reports.size(); }));
        EXPECT_EQ(failureMessages(), reports);
        EXPECT_TRUE(UpdateServers::pathsAsked(servers->cdn).empty());
        // True also for the update without patches, which ends with success but stores no new
        // version.
        EXPECT_EQ(stored().first, "1.0.0");
    }
}

TEST_F(UpdaterTest, TheFallbackAddressServesPatchesAtTheUrlsItsVersionFileGives) {
    // Sends the check to the fallback, whose version file names its patches by full URL.
    servers->serveVersionFile(servers->update, "1.0.0", "", 404);
    const std::string url = UpdateServers::base(servers->fallback) + "/files/a.zip";
    // The spaces around the URL are deliberate; the list of URLs checked below must not contain
    // them.
    servers->serveVersionFile(servers->fallback, "1.0.0", "v=1.0.2;c=5; " + url + " #" + std::to_string(a.size()) + ";");
    servers->fallback.reply("/files/a.zip", ScriptedReply{.body = a});
    run();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"checked 11", "done 1 更新完成"}));
    EXPECT_EQ(updater->updateUrlsSequence(), std::vector<std::string>{url});
    EXPECT_EQ(stored().first, "1.0.2");
    EXPECT_EQ(treeOf(documents()).at("assets/image/a.png"), "A");
}

TEST_F(UpdaterTest, LocalFileNamesComeFromThePatchesPlaceNotOnlyTheServer) {
    servers->serveVersionFile(servers->update, "1.0.0", "", 404);
    const std::string base = UpdateServers::base(servers->fallback);
    // Three entries with awkward names: two different archives both called a.zip and one whose
    // last path part is "..".
    servers->serveVersionFile(servers->fallback, "1.0.0",
                             "v=1.0.2;c=5;" + base + "/x/a.zip#" + std::to_string(a.size()) + ";" + base + "/y/a.zip#" +
                                 std::to_string(b.size()) + ";" + base + "/..#" + std::to_string(a.size()) + ";");
    servers->fallback.reply("/x/a.zip", ScriptedReply{.body = a});
    servers->fallback.reply("/y/a.zip", ScriptedReply{.body = b});
    servers->fallback.reply("/", ScriptedReply{.body = a});  // the client asks "/.." as "/"
    run();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"checked 11", "done 1 更新完成"}));
    const std::string tmp = root() + "/tmp";
    // The local name is the patch's place in the list, a dash and the last part of its URL. The
    // number keeps the two a.zip apart and turns ".." into the ordinary file name "2-..".
    EXPECT_EQ(updater->updateUrlsAndFilesNames().at(base + "/x/a.zip"), tmp + "/0-a.zip");
    EXPECT_EQ(updater->updateUrlsAndFilesNames().at(base + "/y/a.zip"), tmp + "/1-a.zip");
    EXPECT_EQ(updater->updateUrlsAndFilesNames().at(base + "/.."), tmp + "/2-..");
    // The patches write "game 2", "game 3" and again "game 2", as the third is archive a once
    // more, so the end result also shows that they are unpacked in list order.
    EXPECT_EQ(treeOf(documents()).at("assets/dt5/game.dt5"), "game 2") << "two patches named a.zip stay apart";
}

TEST_F(UpdaterTest, ReportsAndTheDiagnosticsOutliveTheRun) {
    // A public-address service that takes about half a second holds the report and the diagnostics.
    servers->collector.reply("/cityjson", ScriptedReply{.body = R"(v = {"cip":"203.0.113.7","cname":"c"};)",
                                                        .pieceBytes = 4, .pauseMs = 40});
    // The patch and its retry both fail, so there is a failure report to send besides the
    // diagnostics.
    versionFile("v=1.0.2;c=5;p/a.zip#10;");
    servers->servePatch("a.zip", ScriptedReply{.status = 404});
    servers->serveRetry("a.zip", ScriptedReply{.status = 404});
    run();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"checked 11", "done 0 更新失败:HTTP status 404"}));
    // The run has ended while the address lookup is still under way, so nothing has been posted
    // yet.
    EXPECT_TRUE(servers->collectorPosts().empty());
    // Destroying the updater must not take the pending reports with it: the collector object is
    // kept elsewhere, which the count of one shows.
    updater.reset();
    EXPECT_EQ(QDDownLoadCollecter::keptCount(), 1u);
    // Two posts, the failure report and the diagnostics, and then the kept object is let go.
    ASSERT_TRUE(runUntil([&] { return servers->collectorPosts().size() == 2 && QDDownLoadCollecter::keptCount() == 0; }));
    EXPECT_EQ(failureMessages(), std::vector<std::string>{"download path fail 404 not found: url = " + cdnUrl("a.zip")});
    ASSERT_TRUE(runUntil([&] { return alerts->count() == 1; }));
    EXPECT_EQ(alerts->last().title, "Completed");
}

// The host is compared as a whole and without regard to case, so "cdn.test.evil" is left alone,
// while user and port stay. The "ravlin/patch/" part goes for other hosts too, and twice if it
// stands there twice. A text without a scheme comes back unchanged.
TEST(RetryUrlTest, TheCdnHostBecomesTheFallbackAddressWithoutTheRavlinPatchPath) {
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"http://cdn.test/ravlin/patch/ios/a.zip", "http://10.0.0.9/ios/a.zip"},
        {"http://CDN.test:8080/ravlin/patch/ios/a.zip", "http://10.0.0.9:8080/ios/a.zip"},
        {"http://user@cdn.test:81/ravlin/patch/a.zip", "http://user@10.0.0.9:81/a.zip"},
        {"http://other.test/ravlin/patch/ios/a.zip", "http://other.test/ios/a.zip"},
        {"http://cdn.test.evil/ravlin/patch/a.zip", "http://cdn.test.evil/a.zip"},
        {"http://other.test/cdn.test/ravlin/patch/ravlin/patch/a.zip", "http://other.test/cdn.test/a.zip"},
        {"http://cdn.test", "http://10.0.0.9"},
        {"p/a.zip", "p/a.zip"},
    };
    for (const auto& c : cases) EXPECT_EQ(retryUrlOf(c.url, "cdn.test", "10.0.0.9"), c.expected) << c.url;
}

}  // namespace
