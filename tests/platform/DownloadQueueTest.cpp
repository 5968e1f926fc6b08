/*
 * Runs a download queue against a scripted local HTTP server and checks order, progress,
 * cancelling and what handlers may do to the queue. The fixture's add() queues a request for a
 * path on that server, and its completion handler records name, response, request count and
 * progress at that moment. The queue works only while the test runs the loop, so a test queues its
 * downloads, calls start() and then runs the loop until enough handlers have run. Files land in a
 * temporary directory, where the tests look for whole, missing or left-over ones.
 */
#include "platform/DownloadQueue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "LoopWait.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using support_net::ScriptedReply;
using support_net::TestHttpServer;

class DownloadQueueTest : public ::testing::Test {
protected:
    DownloadQueueTest() {
        // Replies slow enough that two downloads at once would overlap at the server.
        for (const char* name : {"a", "b", "c"})
            server.reply(std::string("/") + name,
                         ScriptedReply{.body = std::string(3000, name[0]), .pieceBytes = 1000, .pauseMs = 30});
        server.reply("/missing", ScriptedReply{.status = 404});
        // The reply promises 3000 bytes and breaks off after 1000, which the client reports as
        // truncated.
        server.reply("/cut", ScriptedReply{.body = std::string(3000, 'x'), .cutAfter = 1000});
    }

    // The handler fills four lists together, so index i in each of them belongs to the i-th
    // download that ended. The default size matches the 3000-byte bodies.
    DownloadQueue::Id add(const std::string& name, std::int64_t expected = 3000) {
        HttpRequest req;
        req.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/" + name;
        req.timeoutMs = 5000;
        return queue.add(req, (dir / name).string(), expected, [this, name](const HttpResponse& r) {
            ended.push_back(name);
            responses.push_back(r);
            seenAtEnd.push_back(server.requests().size());
            fractionAtEnd.push_back(queue.fraction());
        });
    }
    bool runUntilEnded(std::size_t n) {
        return runLoopUntil(loop, [&] { return ended.size() >= n; });
    }
    std::vector<std::string> requested() {
        std::vector<std::string> out;
        // Drops the leading slash so that the result can be compared directly with the names in
        // ended.
        for (const auto& r : server.requests()) out.push_back(r.uri.substr(1));
        return out;
    }

    TestHttpServer server;
    TempDir tempDir;
    fs::path dir{tempDir.path()};
    // The client refers to the loop and the queue to the client, so they are declared in that
    // order and destroyed in reverse.
    RunLoop loop;
    HttpClient client{loop};
    DownloadQueue queue{client};
    std::vector<std::string> ended;
    std::vector<HttpResponse> responses;
    std::vector<std::size_t> seenAtEnd;
    std::vector<double> fractionAtEnd;
};

TEST_F(DownloadQueueTest, RunsOneDownloadAtATimeInOrderAndGoesOnAfterFailures) {
    for (const char* name : {"a", "missing", "b", "cut", "c"}) add(name);
    loop.runFor(milliseconds(50));
    EXPECT_TRUE(server.requests().empty()) << "nothing runs before start";
    queue.start();
    ASSERT_TRUE(runUntilEnded(5));
    EXPECT_EQ(ended, (std::vector<std::string>{"a", "missing", "b", "cut", "c"}));
    EXPECT_EQ(requested(), ended);
    // When download i ends, the server may have seen the i before it, itself and the next one, so
    // at most i + 2. For the first download that is 2; a third request would mean that downloads
    // overlap.
    for (std::size_t i = 0; i < seenAtEnd.size(); ++i)
        EXPECT_LE(seenAtEnd[i], i + 2) << "download " << i << " ended before the one after next began";
    EXPECT_TRUE(responses[0].ok());
    EXPECT_EQ(responses[1].status, 404);
    EXPECT_EQ(responses[3].end, HttpEnd::Truncated);
    for (const char* name : {"a", "b", "c"}) {
        std::ifstream in(dir / name);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(3000, name[0]));
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_FALSE(fs::exists(dir / "cut"));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(DownloadQueueTest, ProgressIsTheRoundsShareOfBytesAndNeverFalls) {
    std::vector<double> fractions;
    queue.setProgressHandler([&](double f) { fractions.push_back(f); });
    // The weights settle at 3000 for a, 3000 for b and their mean of 3000 for c, 9000 in all. So
    // the fraction is 3000/9000 when a ends and 6000/9000 when b ends.
    add("a", 1000);  // announced as 3000 once it starts
    add("b", 3000);
    add("c", -1);    // weighs as the mean of the others
    queue.start();
    ASSERT_TRUE(runUntilEnded(3));
    ASSERT_FALSE(fractions.empty());
    for (std::size_t i = 1; i < fractions.size(); ++i) EXPECT_GE(fractions[i], fractions[i - 1]);
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    EXPECT_DOUBLE_EQ(fractionAtEnd[0], 3000.0 / 9000.0);
    EXPECT_DOUBLE_EQ(fractionAtEnd[1], 6000.0 / 9000.0);

    // A new round after the queue ran empty starts again from nothing.
    fractions.clear();
    add("a");
    // The queue is still started, so no second start() is needed. The finished round no longer
    // counts: the fraction is 0, not three parts of four.
    EXPECT_DOUBLE_EQ(queue.fraction(), 0.0);
    ASSERT_TRUE(runUntilEnded(4));
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
}

TEST_F(DownloadQueueTest, CancelledDownloadsNeverRunOrReport) {
    const auto a = add("a");
    const auto b = add("b");
    add("c");
    queue.cancel(b);
    queue.start();
    // Waits until a has reached the server, so the next cancel hits a running download. The cancel
    // of b above hit one still waiting.
    ASSERT_TRUE(runLoopUntil(loop, [&] { return !server.requests().empty(); }));
    queue.cancel(a);
    ASSERT_TRUE(runUntilEnded(1));
    EXPECT_EQ(ended, std::vector<std::string>{"c"});
    EXPECT_EQ(requested(), (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(fs::exists(dir / "a"));

    add("a");
    add("b");
    // Requests a and c came before, so the third is the new a. It is running while b waits, and
    // cancelAll has to drop both.
    ASSERT_TRUE(runLoopUntil(loop, [&] { return server.requests().size() == 3; }));
    queue.cancelAll();
    // Longer than the pauses of a whole scripted reply, so a download that had survived the cancel
    // would show up in the counts below.
    loop.runFor(milliseconds(200));
    EXPECT_EQ(ended.size(), 1u);
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "only c";
}

TEST_F(DownloadQueueTest, AHandlerMayRestartTheQueueOrEndIt) {
    // As a retry pass does: when the first round ends, its handler queues a new download.
    bool retried = false;
    HttpRequest req;
    req.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/missing";
    // This handler does not touch ended, so the wait below is for the retried a, and responses[0]
    // is that retry's response.
    queue.add(req, (dir / "m").string(), -1, [&](const HttpResponse&) {
        add("a");
        retried = true;
    });
    queue.start();
    ASSERT_TRUE(runUntilEnded(1));
    EXPECT_TRUE(retried);
    EXPECT_TRUE(responses[0].ok());

    // A handler that destroys its queue: nothing more of that queue runs.
    auto own = std::make_unique<DownloadQueue>(client);
    // The reset destroys the queue while it is still calling this handler, so the queue must not
    // use its own members once the handler returns.
    own->add(req, (dir / "m").string(), -1, [&](const HttpResponse&) { own.reset(); });
    own->add(req, (dir / "m2").string(), -1, [&](const HttpResponse&) { ADD_FAILURE() << "ran after its queue"; });
    own->start();
    ASSERT_TRUE(runLoopUntil(loop, [&] { return !own; }));
    loop.runFor(milliseconds(100));
}

}  // namespace
