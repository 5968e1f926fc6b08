// The error reporter's bounds: remembered texts, waiting reports and one worker thread.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/ErrorReporter.h"
#include "net/TestHttpServer.h"

namespace {

// Linux lists one entry in /proc/self/task for each thread of the process.
size_t threadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

}  // namespace

TEST(ErrorReporter, RemembersABoundedNumberOfTexts) {
    ErrorReporter::Limits limits;
    limits.texts = 3;
    limits.textBytes = 1000;
    ErrorReporter reporter(limits);
    using O = ErrorReporter::Outcome;
    EXPECT_EQ(reporter.report("first error", "", ""), O::Remembered);
    // "first" is the beginning of the remembered "first error", so a match does not need the whole
    // text.
    EXPECT_EQ(reporter.report("first", "", ""), O::AlreadyReported);
    EXPECT_EQ(reporter.report("second error", "", ""), O::Remembered);
    // 11 + 12 = 23 bytes are held, and 990 more would exceed 1000. A place in the list is still
    // free, which the next text takes.
    EXPECT_EQ(reporter.report(std::string(990, 'x'), "", ""), O::ListFull) << "over the byte bound";
    EXPECT_EQ(reporter.report("third error", "", ""), O::Remembered);
    EXPECT_EQ(reporter.report("fourth error", "", ""), O::ListFull);
    EXPECT_EQ(reporter.report("second", "", ""), O::AlreadyReported);
    EXPECT_EQ(reporter.reportedTexts().size(), 3u);
    EXPECT_EQ(reporter.unrememberedCount(), 2u);
}

TEST(ErrorReporter, ReportsBeyondTheQueueAreDroppedWhileAPostHangs) {
    support_net::TestHttpServer server;
    server.reply("/hang", {.silent = true});
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/hang";
    ErrorReporter::Limits limits;
    limits.queued = 2;
    limits.postTimeoutMs = 300;
    // Counted after the server has started, so that its threads belong to the baseline.
    const size_t before = threadCount();
    {
        // Lives in an inner block, so that its end can be seen in the thread count below.
        ErrorReporter reporter(limits);
        int posted = 0;
        for (int i = 0; i < 6; ++i) {
            const auto outcome = reporter.report("error " + std::to_string(i), url, "body");
            if (outcome == ErrorReporter::Outcome::Posted) ++posted;
        }
        // One post in progress at most, two waiting: at least three of six are dropped.
        EXPECT_LE(posted, 3);
        EXPECT_GE(reporter.droppedCount(), 3u);
        // The six texts are distinct, so each report is either posted or dropped.
        EXPECT_EQ(reporter.droppedCount(), static_cast<uint64_t>(6 - posted));
        EXPECT_EQ(threadCount(), before + 1) << "one worker thread";
    }
    EXPECT_EQ(threadCount(), before) << "the worker ends with the reporter";
}

TEST(ErrorReporter, TenThousandDistinctErrorsStayBounded) {
    support_net::TestHttpServer server;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/r";
    ErrorReporter reporter;
    const size_t before = threadCount();
    // The closing "!" keeps one text from being the beginning of another, as "#1" would be of
    // "#10".
    for (int i = 0; i < 10000; ++i) reporter.report("frame error #" + std::to_string(i) + "!", url, "b");
    EXPECT_LE(threadCount(), before + 1);
    EXPECT_EQ(reporter.reportedTexts().size(), 512u);
    // 10000 - 512 = 9488 texts found the list full.
    EXPECT_EQ(reporter.unrememberedCount(), 10000u - 512u);
    ASSERT_TRUE(reporter.waitIdle(std::chrono::seconds(20)));
    // Only the 512 remembered texts lead to a post. The wait comes first, because a report still
    // queued would be in neither count.
    EXPECT_EQ(server.requests().size() + reporter.droppedCount(), 512u);
}
