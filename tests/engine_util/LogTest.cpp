/*
 * Checks the log writer and the directory helpers below it against real files in a temporary
 * directory. A log call goes from text, file name and stamp flag to a file whose name ends in the
 * local time, so the fixture replaces both the log directory and the wall clock to make names and
 * contents predictable. Both replacements are global and are undone in TearDown. The FileUtil
 * tests at the end run without that fixture and restore what they change themselves.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "engine_util/Clock.h"
#include "engine_util/EngineLog.h"
#include "engine_util/FileUtil.h"

namespace {

time_t gFixedTime;
// Atomic because the logging threads of one test read the clock concurrently.
std::atomic<int> gClockCalls{0};
int gAdvanceAfter = -1;  // from this call on the clock reads one second later; -1: never

// Calls are numbered from 0. With gAdvanceAfter = 1, call 0 returns gFixedTime and call 1 and
// later ones return a second more.
time_t fakeClock() {
    int call = gClockCalls++;
    return gFixedTime + (gAdvanceAfter >= 0 && call >= gAdvanceAfter ? 1 : 0);
}

// 2020-01-02 03:04:05 local time.
time_t localMoment() {
    struct tm t = {};
    // Years count from 1900 and months from 0, so 120 and 0 mean January 2020.
    t.tm_year = 120;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    // -1 lets mktime decide whether daylight saving applies, so the moment formats back to
    // 03:04:05 in the zone of the machine.
    t.tm_isdst = -1;
    return mktime(&t);
}

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// comparison with the expected text.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class EngineLogTest : public CleanStateTest {
protected:
    void SetUp() override {
        logDir_ = dir_.file("log");
        setLogDirectory(logDir_.c_str());
        gFixedTime = localMoment();
        gClockCalls = 0;
        gAdvanceAfter = -1;
        setWallClockSource(fakeClock);
    }
    void TearDown() override {
        setWallClockSource(nullptr);
        setLogDirectory(nullptr);
    }
    std::string file(const char* name) { return logDir_ + "/" + name; }
    TempDir dir_;
    std::string logDir_;
};

}  // namespace

TEST_F(EngineLogTest, StampedLineAndFileName) {
    logInfo("Start event thread.", "net/init.log", 1);
    std::string path = file("net/init.log.2020-01-02-03$04-05");
    EXPECT_EQ(readAll(path), "2020-01-02 03:04:05|INFO|Start event thread.\n");
    // The mask drops the file type bits and leaves the permissions.
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(stat(file("net").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// The clock stands still, so the lines share one file. A null text and a null file name both write
// nothing, and the entry count at the end shows that no stray file was made.
TEST_F(EngineLogTest, LevelsStampFlagAndNothingForNull) {
    logWarn("w", "misc/a.log", 1);
    logError("e", "misc/a.log", 1);
    logInfo("plain", "misc/a.log", 0);
    logInfo(nullptr, "misc/a.log", 1);
    logInfo("lost", nullptr, 1);
    logInfo("", "misc/a.log", 0);  // an empty line is not written
    EXPECT_EQ(readAll(file("misc/a.log.2020-01-02-03$04-05")),
              "2020-01-02 03:04:05|WAR|w\n2020-01-02 03:04:05|ERROR|e\nplain\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file("misc")), {}), 1);
}

TEST_F(EngineLogTest, NewSecondStartsANewFile) {
    logInfo("one", "x.log", 0);
    // The time suffix is built anew for each call, so one second more is enough to change the
    // file.
    gFixedTime += 1;
    logInfo("two", "x.log", 0);
    EXPECT_EQ(readAll(file("x.log.2020-01-02-03$04-05")), "one\n");
    EXPECT_EQ(readAll(file("x.log.2020-01-02-03$04-06")), "two\n");
}

// A file past 0x20000 bytes is closed and opened again under a name built from the time then.
TEST_F(EngineLogTest, ReopensPastTheSizeLimit) {
    std::string full = file("big.log.2020-01-02-03$04-05");
    std::filesystem::create_directories(logDir_);
    {
        std::ofstream out(full, std::ios::binary);
        out << std::string(kLogReopenSize, 'z');
    }
    logInfo("at the limit", "big.log", 0);  // not past it yet
    auto size = std::filesystem::file_size(full);
    // "at the limit" is 12 characters plus the newline, 13 bytes. The file was exactly at the
    // limit, which still allows appending.
    EXPECT_EQ(size, static_cast<uintmax_t>(kLogReopenSize) + 13);

    // Unstamped line: the first clock read names the file, the second one the reopened file.
    gClockCalls = 0;
    // This ties the test to the number of clock reads: one more read before the size check would
    // already yield the later name.
    gAdvanceAfter = 1;
    logInfo("moved on", "big.log", 0);
    EXPECT_EQ(std::filesystem::file_size(full), size);
    EXPECT_EQ(readAll(file("big.log.2020-01-02-03$04-06")), "moved on\n");
}

// Each line is 234 characters and a newline, so 1200 lines make 282000 bytes, past the reopen
// limit of 131072. With the clock frozen, the reopened file gets the same name, and all lines are
// still found in one file.
TEST_F(EngineLogTest, LinesOfManyThreadsStayWhole) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            std::string line =
                "thread " + std::to_string(t) + " " + std::string(200, static_cast<char>('a' + t));
            for (int i = 0; i < 300; ++i) logInfo(line.c_str(), "net/sstat.log", 1);
        });
    }
    for (auto& th : threads) th.join();
    std::istringstream in(readAll(file("net/sstat.log.2020-01-02-03$04-05")));
    int count = 0;
    for (std::string l; std::getline(in, l); ++count) {
        ASSERT_EQ(l.size(), std::string("2020-01-02 03:04:05|INFO|thread 0 ").size() + 200) << l;
        char c = l.back();
        // The last 200 characters must be one repeated letter; a line mixed from two threads would
        // contain a second one.
        EXPECT_EQ(l.find_first_not_of(c, l.size() - 200), std::string::npos);
    }
    EXPECT_EQ(count, 1200);
}

TEST_F(EngineLogTest, UnwritableDirectoryLosesTheLineQuietly) {
    std::string blocker = dir_.file("file");
    std::ofstream(blocker) << "x";
    setLogDirectory(blocker.c_str());  // a file where the directory should be
    logInfo("lost", "a.log", 1);
    EXPECT_EQ(readAll(blocker), "x");
}

// What follows the last slash counts as a file name and is not created; with a trailing slash the
// whole path is made.
TEST(FileUtil, MakeDirectoriesSkipsTheFileName) {
    TempDir dir;
    std::string base = dir.path();
    EXPECT_TRUE(makeDirectories((base + "/a/b/file.txt").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(base + "/a/b"));
    EXPECT_FALSE(std::filesystem::exists(base + "/a/b/file.txt"));
    EXPECT_TRUE(makeDirectories((base + "/c/d/").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(base + "/c/d"));
    EXPECT_TRUE(makeDirectories((base + "/a/b/again").c_str()));  // existing ones are fine

    // A relative path, from the working directory.
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(base);
    EXPECT_TRUE(makeDirectories("r/s/name.log"));
    // The working directory belongs to the whole process, so it is put back before the results are
    // checked.
    std::filesystem::current_path(old);
    EXPECT_TRUE(std::filesystem::is_directory(base + "/r/s"));
    EXPECT_FALSE(std::filesystem::exists(base + "/r/s/name.log"));
    EXPECT_FALSE(makeDirectories(nullptr));
}

TEST(FileUtil, LogDirectoryFollowsTheWorkingDirectory) {
    TempDir dir;
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // Read back from the system and not taken from dir.path(), since the two can differ when the
    // temporary path contains a symbolic link.
    std::string expected = std::filesystem::current_path().string() + "/log";
    EXPECT_EQ(std::string(getLogDirectory()), expected);
    std::filesystem::current_path(old);
    EXPECT_EQ(std::string(getLogDirectory()), expected);  // computed once
    setLogDirectory("/elsewhere");
    EXPECT_STREQ(getLogDirectory(), "/elsewhere");
    setLogDirectory(nullptr);
}
