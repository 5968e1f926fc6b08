/*
 * Covers small independent helpers: hex text, platform paths and log, clocks, string building,
 * word lists, rectangles, float conversion, threads and reference counts. Much of it is tables of
 * inputs and expected results, with the extremes of int and float given most room. Paths, the log
 * and the clock sources are global, so those tests use aliases of CleanStateTest, which give each
 * suite its own name on a shared fixture. The rest are plain tests that keep their state local.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "engine_util/BufferString.h"
#include "engine_util/Clock.h"
#include "engine_util/FloatToInt.h"
#include "engine_util/PlatformServices.h"
#include "engine_util/RCObject.h"
#include "engine_util/RectUtil.h"
#include "engine_util/Thread.h"
#include "engine_util/WordList.h"

namespace {
using Clock = CleanStateTest;
using HexText = CleanStateTest;
using PlatformLog = CleanStateTest;
using PlatformPaths = CleanStateTest;
}  // namespace

// Bytes are joined by single blanks with none at the end, and the reverse call returns the number
// of bytes stored. Lower-case digits are accepted as well.
TEST_F(HexText, BytesToTextAndBack) {
    const uint8_t bytes[] = {0x00, 0xAE, 0x0F, 0xFF};
    EXPECT_EQ(bytesToHexString(bytes, 4), "00 AE 0F FF");
    EXPECT_EQ(bytesToHexString(bytes, 1), "00");
    EXPECT_EQ(bytesToHexString(bytes, 0), "");
    uint8_t out[4] = {};
    EXPECT_EQ(hexStringToBytes("00 AE 0f FF", out, 4), 4);
    EXPECT_EQ(0, std::memcmp(out, bytes, 4));
    EXPECT_EQ(hexStringToBytes("", out, 4), 0);
    const uint8_t pair[] = {0x0A, 0xFF};
    EXPECT_EQ(bytesToHexString(pair, 2), "0A FF");
}

// A token becomes first * 16 + second, cut to 8 bits. "GG" gives 16 * 16 + 16 = 272, which is 0x10
// after the cut; "#z" gives 0 * 16 + 35 = 0x23. In "01-02" no blank ends the token after 01, so
// the remainder is passed over.
TEST_F(HexText, TextIsReadTokenByTokenBetweenBlanks) {
    const struct {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0A FF", {0x0A, 0xFF}},
        {"0A  FF", {0x0A, 0x00, 0xFF}},        // two blanks: an empty token in between
        {" 12  34 ", {0x00, 0x12, 0x00, 0x34}},  // nothing after the last blank: no token
        {"0a ff", {0x0A, 0xFF}},
        {"1", {0x10}},                          // a missing character counts 0
        {"GG", {0x10}},                         // 16 x 16 + 16, kept to 8 bits
        {"123", {0x12}},                        // characters after the second are not read
        {"01-02", {0x01}},
        {"#z", {0x23}},                         // '#' counts 0, 'z' as 'Z': 35
    };
    for (const auto& c : cases) {
        uint8_t out[8] = {};
        // Has to stop the test on a mismatch: the next line uses the expected count as a range
        // into out.
        ASSERT_EQ(hexStringToBytes(c.text, out, sizeof out), static_cast<int>(c.bytes.size())) << c.text;
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.bytes.size()), c.bytes) << c.text;
    }
    EXPECT_EQ(hexDigitValue('a'), 10);
    EXPECT_EQ(hexDigitValue('F'), 15);
    EXPECT_EQ(hexDigitValue('G'), 16);
    EXPECT_EQ(hexDigitValue('9'), 9);
    EXPECT_EQ(hexDigitValue(' '), 0);
}

TEST_F(HexText, MoreTokensThanTheBufferHoldsAreRefused) {
    // guard directly follows the three bytes of out, so a fourth byte written would land on it and
    // change 0x55.
    struct {
        uint8_t out[3] = {9, 9, 9};
        uint8_t guard = 0x55;
    } buffer;
    EXPECT_EQ(hexStringToBytes("01 02 03 04", buffer.out, 3), -1);  // would pass the buffer
    EXPECT_EQ(buffer.guard, 0x55);
    // The tokens that fit are stored before the call is refused, so the buffer holds partial data
    // when -1 comes back.
    EXPECT_EQ(buffer.out[2], 3);
    EXPECT_TRUE(log_.contains("hexStringToBytes"));
}

TEST_F(PlatformPaths, OverridesWinAndOldTextsStayValid) {
    const char* first = getDocumentPathCString();
    std::string firstCopy = first;
    EXPECT_EQ(getDocumentPathCString(), first);  // cached
    setDocumentPathOverride("/tmp/docs-a");
    EXPECT_STREQ(getDocumentPathCString(), "/tmp/docs-a");
    // The pointer taken before the override must still show the old text; callers may hold on to
    // these C strings.
    EXPECT_EQ(std::string(first), firstCopy);
    setTemporaryPathOverride("/tmp/t");
    EXPECT_STREQ(getTemporaryPathCString(), "/tmp/t");
    setResourcesPathOverride("/r");
    EXPECT_STREQ(getResourcesPathCString(), "/r");
    // Null removes the override and the default path returns.
    setDocumentPathOverride(nullptr);
    EXPECT_EQ(std::string(getDocumentPathCString()), firstCopy);
    EXPECT_STREQ(getAssetDirName(), "assets");
}

TEST_F(PlatformPaths, InstalledServicesAnswerWithoutOverride) {
    // Replaces just two answers and inherits the rest, including the log that the last line calls.
    struct Fixed : PlatformServices {
        std::string documentPath() override { return "/fixed/docs"; }
        std::string resourcesPath() override { return "/fixed/res"; }
    };
    installPlatformServices(std::make_unique<Fixed>());
    EXPECT_STREQ(getDocumentPathCString(), "/fixed/docs");
    EXPECT_STREQ(getResourcesPathCString(), "/fixed/res");
    platformLog("dropped %d", 1);  // the base log writes nothing
}

TEST_F(PlatformLog, FormatsLongTexts) {
    // 2000 characters, and the "|42" after them must survive, so the output may not be cut at a
    // fixed buffer size.
    std::string big(2000, 'k');
    platformLog("%s|%d", big.c_str(), 42);
    std::vector<std::string> lines = log_.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], big + "|42");
}

// The first call of a process answers 0; the check runs in a fresh process of its own, so that it holds
// whatever ran before and on repeated runs.
TEST_F(Clock, FirstTickCountOfAProcessIsZero) {
    // This style starts the test program again for the child, so no earlier test has called
    // getTickCount there. The result travels back as the exit code, and _Exit skips the normal
    // cleanup of the process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(getTickCount() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(Clock, TickCountFollowsTheSource) {
    const uint32_t before = getTickCount();
    sleepMs(20);
    const uint32_t later = getTickCount();
    // 5 ms less than the sleep, as slack for coarse timers. The unsigned difference stays right
    // even if the counter wraps in between.
    EXPECT_GE(later - before, 15u);
    // Static, so that the lambda can read it without a capture.
    static uint32_t fixed = 123456;
    setTickSource([] { return fixed; });
    EXPECT_EQ(getTickCount(), 123456u);
    setTickSource(nullptr);
    // With the real source back, time has gone on from the earlier reading and not from the fixed
    // value.
    EXPECT_GE(getTickCount(), later);
}

TEST_F(Clock, FormatLocalTime) {
    setWallClockSource([] { return static_cast<time_t>(0); });
    char buf[32];
    struct tm t;
    time_t zero = 0;
    localtime_r(&zero, &t);
    // Worked out with strftime for the local zone, because time 0 falls in 1969 or 1970 depending
    // on where the test runs.
    char expected[32];
    std::strftime(expected, sizeof(expected), "%Y|%H", &t);
    formatLocalTime(buf, sizeof(buf), "%Y|%H");
    EXPECT_STREQ(buf, expected);
    // Ten characters and a terminator cannot fit in 2 bytes. strftime leaves the buffer
    // unspecified in that case, so the empty string is a promise of formatLocalTime itself.
    formatLocalTime(buf, 2, "%Y-%m-%d");  // does not fit: empty
    EXPECT_STREQ(buf, "");
    setWallClockSource(nullptr);
}

TEST(BufferString, AppendsAndChains) {
    BufferString s;
    // A null text adds nothing and does not break the chain. 4000000000 is beyond the int range
    // and needs the unsigned variant.
    s.appendInt(-5).append("|").appendUnsigned(4000000000u).append(nullptr).append("|").appendInt(0);
    EXPECT_STREQ(s.data(), "-5|4000000000|0");
}

// Whole words only: a name that is the start, the end or a part of a longer name does not count.
TEST(WordList, FindsWholeWordsOnly) {
    struct Case {
        const char* list;
        const char* word;
        bool found;
    };
    // In the fourth case the word first matches the start of GL_OES_ab; the search must go on from
    // there to reach the whole word at the end. An empty word or a null argument is not found.
    const Case cases[] = {
        {"GL_OES_a GL_OES_b", "GL_OES_a", true},
        {"GL_OES_a GL_OES_b", "GL_OES_b", true},
        {"GL_OES_ab GL_OES_b", "GL_OES_a", false},
        {"GL_OES_xa GL_OES_ab GL_OES_a", "GL_OES_a", true},  // after a partial match
        {"XGL_OES_a", "GL_OES_a", false},
        {"GL_OES_a", "", false},
        {nullptr, "GL_OES_a", false},
        {"GL_OES_a", nullptr, false},
        {"", "GL_OES_a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.list ? c.list : "(null)") << " / " << (c.word ? c.word : "(null)"));
        EXPECT_EQ(listHasWord(c.list, c.word), c.found);
    }
}

// Rectangles anywhere in the int range: edges are summed without overflow.
TEST(RectUtil, IntegerIntersectionsAtTheEdgesOfTheRange) {
    // a and b are x, y, width, height; r is the expected intersection, given also when there is no
    // overlap.
    struct Case {
        const char* name;
        int a[4], b[4];
        bool overlap;
        int r[4];
    };
    const int kMax = INT32_MAX, kMin = INT32_MIN;
    // The intersection runs from the larger left to the smaller right edge. "far edges" has right
    // edges kMax + 5 and kMax + 92, which int cannot hold, yet the width is (kMax + 5) - (kMax -
    // 5) = 10. Widths and heights below 0 become 0 separately: "negative size" goes from 0 to -5
    // in x, giving 0, and keeps its height of 10.
    const Case cases[] = {
        {"shares an edge", {0, 0, 10, 10}, {10, 0, 5, 5}, false, {10, 0, 0, 5}},
        {"contained", {0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
        {"apart", {0, 0, 10, 10}, {20, 20, 5, 5}, false, {20, 20, 0, 0}},
        {"negative corner", {-5, -5, 10, 10}, {0, 0, 10, 10}, true, {0, 0, 5, 5}},
        {"negative size", {0, 0, -5, 10}, {-3, 0, 10, 10}, false, {0, 0, 0, 10}},
        {"far edges past the maximum",
         {kMax - 5, 0, 10, 10},
         {kMax - 8, 0, 100, 10},
         true,
         {kMax - 5, 0, 10, 10}},
        {"both at the maximum",
         {kMax, kMax, kMax, kMax},
         {kMax, kMax, kMax, kMax},
         true,
         {kMax, kMax, kMax, kMax}},
        {"from the minimum", {kMin, kMin, kMax, kMax}, {-10, -10, 20, 20}, true, {-10, -10, 9, 9}},
        {"whole range", {kMin, 0, kMax, 1}, {kMin + 1, 0, kMax, 1}, true, {kMin + 1, 0, kMax - 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rectsOverlap(c.a[0], c.a[1], c.a[2], c.a[3], c.b[0], c.b[1], c.b[2], c.b[3]), c.overlap);
        int r[4];
        // Must give the same verdict as rectsOverlap for the same pair.
        EXPECT_EQ(intersectRect(c.a[0], c.a[1], c.a[2], c.a[3], c.b[0], c.b[1], c.b[2], c.b[3], r[0], r[1],
                                r[2], r[3]),
                  c.overlap);
        EXPECT_EQ(std::vector<int>(r, r + 4), std::vector<int>(c.r, c.r + 4));
    }
}

TEST(RectUtil, FloatIntersections) {
    float f[4];
    EXPECT_TRUE(intersectRectF(0, 0, 10, 10, 2.5f, 3, 4, 50, f[0], f[1], f[2], f[3]));
    // In y the ranges 0 to 10 and 3 to 53 share 3 to 10, hence the height 7; in x the second
    // rectangle lies wholly inside.
    EXPECT_EQ(std::vector<float>(f, f + 4), (std::vector<float>{2.5f, 3, 4, 7}));
    // Rectangles that merely touch do not overlap, and the width comes out as 0.
    EXPECT_FALSE(intersectRectF(0, 0, 10, 10, 10, 0, 5, 5, f[0], f[1], f[2], f[3]));
    EXPECT_EQ(f[2], 0.0f);
}

// Snapped intersections truncate each edge; edges beyond the int range saturate and NaN edges count
// as 0, so no input converts out of range.
TEST(RectUtil, SnappedIntersectionsOfExtremeValues) {
    struct Case {
        const char* name;
        RectF a, b;
        bool overlap;
        RectF r;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Edges are cut, not sizes. In "fractions" the bottom is 0.5 + 10.9 = 11.4, cut to 11, and 11
    // - 2 = 9; cutting the height to 10 first would give 8. "infinite corner" has the right edge
    // -inf + inf, which is NaN and counts as 0, left of 5, so the width is 0. In "beyond the int
    // range" the saturated edges are 4294967295 apart, which float rounds to 4294967296.
    const Case cases[] = {
        {"fractions", {0.5f, 0.5f, 10.2f, 10.9f}, {-3.0f, 2.7f, 8.0f, 100.0f}, true, {0, 2, 5, 9}},
        {"apart", {0, 0, 1, 1}, {5, 5, 1, 1}, false, {5, 5, 0, 0}},
        {"beyond the int range",
         {-3e9f, -3e9f, 1e10f, 1e10f},
         {-1e10f, -1e10f, 3e10f, 3e10f},
         true,
         {-2147483648.0f, -2147483648.0f, 4294967296.0f, 4294967296.0f}},
        {"infinite size", {0, 0, inf, inf}, {5, 5, 10, 10}, true, {5, 5, 10, 10}},
        {"infinite corner", {-inf, 0, inf, 1}, {5, 0, 10, 1}, false, {5, 0, 0, 1}},
        {"NaN position", {nan, 0, 10, 10}, {0, 0, 10, 10}, false, {0, 0, 0, 10}},
        {"NaN size", {0, 0, nan, nan}, {2, 2, 10, 10}, false, {2, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RectF out;
        EXPECT_EQ(intersectRectSnapped(c.a, c.b, out), c.overlap);
        EXPECT_EQ(out.x, c.r.x);
        EXPECT_EQ(out.y, c.r.y);
        EXPECT_EQ(out.width, c.r.width);
        EXPECT_EQ(out.height, c.r.height);
    }
}

// Float conversions truncate toward zero and saturate at each target's range; NaN gives 0.
TEST(FloatToInt, TruncatesAndSaturatesAtEachRange) {
    struct Case {
        const char* name;
        float value;
        int asInt;
        int asInt16;
        int asUint16;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // 65543 becomes 32767 in signed 16 bits; dropping the upper bits instead would give 7.
    // Negative values give 0 for the unsigned target.
    const Case cases[] = {
        {"fraction", 2.9f, 2, 2, 2},
        {"negative fraction", -2.9f, -2, -2, 0},
        {"past 16 bits", 65543.0f, 65543, 32767, 65535},
        {"below 16 bits", -40000.0f, -40000, -32768, 0},
        {"past the int range", 3e12f, INT32_MAX, 32767, 65535},
        {"below the int range", -3e12f, INT32_MIN, -32768, 0},
        {"infinity", inf, INT32_MAX, 32767, 65535},
        {"minus infinity", -inf, INT32_MIN, -32768, 0},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(truncateToInt(c.value), c.asInt);
        EXPECT_EQ(truncateToInt16(c.value), c.asInt16);
        EXPECT_EQ(truncateToUint16(c.value), c.asUint16);
    }
}

namespace {
// Opens the start and join calls of Thread to the test. The destructor has to join here: count and
// runner are destroyed before the base class destructor runs, and run() still uses them.
class Counter : public Thread {
public:
    ~Counter() override { joinThread(); }
    bool start() { return startThread(); }
    void wait() { joinThread(); }
    // The stopped flag is handled by run() itself, cleared on entry and set at the end.
    void run() override {
        setStopped(false);
        runner = std::this_thread::get_id();
        for (int i = 0; i < 1000; ++i) ++count;
        setStopped(true);
    }
    std::atomic<int> count{0};
    // Not atomic, so it may be read only after wait(), when the join has made the write visible.
    std::thread::id runner;
};

class Counted : public RCObject {};
}  // namespace

TEST(Thread, RunsOnItsOwnThreadAndStartsStopped) {
    Counter c;
    EXPECT_TRUE(c.isStopped());
    ASSERT_TRUE(c.start());
    // Refused until the thread is joined, even if run() has already finished by now.
    EXPECT_FALSE(c.start());  // one thread at a time
    c.wait();
    EXPECT_EQ(c.count.load(), 1000);
    EXPECT_NE(c.runner, std::this_thread::get_id());
    EXPECT_TRUE(c.isStopped());
    ASSERT_TRUE(c.start());  // joined: may run again; the destructor joins
}

// Each round adds two references and drops one, so 4 threads of 1000 rounds leave 4000. The object
// lives on the stack, so a release that deleted it at zero would corrupt memory.
TEST(RCObject, CountsUnderItsLockAndNeverDeletes) {
    Counted o;
    EXPECT_EQ(o.refCount(), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&o] {
            for (int i = 0; i < 1000; ++i) {
                o.addRef();
                o.release();
                o.addRef();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(o.refCount(), 4000);
    for (int i = 0; i < 4000; ++i) o.release();
    // release returns the new count and does not stop at 0.
    EXPECT_EQ(o.release(), -1);
}
