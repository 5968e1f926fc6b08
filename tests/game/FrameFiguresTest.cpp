// Pure figures of the frame: canvas fitting, the frame rate, the overlay text and the statistics log.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "game/CanvasFit.h"
#include "game/FrameStatistics.h"
#include "log/LogCapture.h"
#include "res/ResWriters.h"

namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

TEST(CanvasFit, FitsTheMapsHeightIntoAWindowKeptBetween4To3And2436To1125) {
    const struct {
        const char* name;
        int windowWidth, windowHeight, mapWidth, mapHeight;
        float scale;
        int x, y, width, height;
    } cases[] = {
        // h stays 768, scale 1.2; the map is wider than the window, so it starts at the left.
        {"1024 x 768 and 960 x 640", 1024, 768, 960, 640, 1.2f, 0, 0, 854, 640},
        // W / H equals 4:3 in single precision and is not below it: h stays 768.
        {"4:3 at the limit", 1024, 768, 512, 384, 2.0f, 0, 0, 512, 384},
        // W / H equals the widest limit and is not above it: h stays 1125.
        {"2436 x 1125 at the limit", 2436, 1125, 960, 640, 1.7578125f, 212, 0, 960, 640},
        // Narrower than 4:3: h = (int)(1024 / 1.3333334), which is 768 in single precision; the map is
        // centred vertically.
        {"square window", 1024, 1024, 960, 640, 1.2f, 0, 106, 854, 640},
        // Wider than the limit: h = (int)(3000 / 2.1653333) = 1385.
        {"very wide window", 3000, 1000, 960, 640, 1385.0f / 640, 213, 0, 960, 640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fit = fitCanvas(c.windowWidth, c.windowHeight, c.mapWidth, c.mapHeight, 1.0f);
        ASSERT_TRUE(fit.has_value());
        EXPECT_FLOAT_EQ(fit->scale, c.scale);
        EXPECT_EQ(fit->x, c.x);
        EXPECT_EQ(fit->y, c.y);
        EXPECT_EQ(fit->width, c.width);
        EXPECT_EQ(fit->height, c.height);
    }
}

TEST(CanvasFit, TheUiSizeFactorDividesTheCanvasSize) {
    const auto fit = fitCanvas(1024, 768, 960, 640, 2.0f);
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->width, 427);
    EXPECT_EQ(fit->height, 320);
    EXPECT_FLOAT_EQ(fit->scale, 1.2f);
}

TEST(CanvasFit, MapsWithoutPixelsAreNotFitted) {
    EXPECT_FALSE(fitCanvas(1024, 768, 960, 0, 1.0f).has_value());
    EXPECT_FALSE(fitCanvas(1024, 768, 0, 640, 1.0f).has_value());
    EXPECT_FALSE(fitCanvas(1024, 768, 960, 640, 0.0f).has_value());
}

// Runs `frames` frames evenly over one second of ticks, the last one exactly at its end.
void runSecond(FrameRate& rate, uint32_t& now, int frames) {
    for (int k = 1; k <= frames; ++k) rate.frame(now + static_cast<uint32_t>(k * 1000 / frames));
    now += 1000;
}

TEST(FrameRate, FiguresOfEachSecond) {
    const struct {
        const char* name;
        std::vector<int> framesPerSecond;
        int current, minimum, maximum, average;
    } cases[] = {
        {"30 frames", {30}, 30, 30, 30, 30},
        {"70 frames change only the current figure", {70}, 70, 0, 0, 0},
        {"10 frames count as 15", {10}, 15, 15, 15, 15},
        // average: (30 + 60) / 2 = 45, then (45 + 40) / 2 = 42
        {"30, 60, then 40", {30, 60, 40}, 40, 30, 60, 42},
        {"a fast second between slow ones", {20, 90, 24}, 24, 20, 24, 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t now = 5000;
        FrameRate rate(now);
        for (int frames : c.framesPerSecond) runSecond(rate, now, frames);
        EXPECT_EQ(rate.current(), c.current);
        EXPECT_EQ(rate.minimum(), c.minimum);
        EXPECT_EQ(rate.maximum(), c.maximum);
        EXPECT_EQ(rate.average(), c.average);
    }
}

TEST(FrameRate, NothingIsComputedBeforeASecondHasPassed) {
    FrameRate rate(100);
    for (int i = 1; i <= 50; ++i) rate.frame(100 + static_cast<uint32_t>(i) * 19);  // 950 ms
    EXPECT_EQ(rate.current(), 0);
    rate.frame(1100);
    EXPECT_EQ(rate.current(), 51);
    rate.resetExtremes();
    EXPECT_EQ(rate.minimum() + rate.maximum() + rate.average(), 0);
    EXPECT_EQ(rate.current(), 51);
}

TEST(FrameStatistics, OverlayLineHasEveryFigure) {
    StatisticsFigures f;
    f.fpsCurrent = 58;
    f.fpsMinimum = 40;
    f.fpsAverage = 55;
    f.drawCalls = 12;
    f.drawCallsMax = 30;
    f.drawCallsAverage = 14;
    f.resources = 7;
    f.packets = 2;
    f.textureMB = 12.345f;
    f.textureMBPeak = 20.5f;
    char text[256];
    EXPECT_STREQ(formatStatistics(f, text, sizeof text),
                 "Fps: 58/40/55    Draw: 12/30/14    Res: 7    pack:2     Mem: 12.35/20.50");
    char small[10];
    EXPECT_STREQ(formatStatistics(f, small, sizeof small), "Fps: 58/4");
}

TEST(StatisticsLog, WritesAHeaderAndARowAtMostEveryFiveSeconds) {
    testres::TempDir dir;
    StatisticsLog log;
    log.open(dir.path().string(), "run", 100);
    ASSERT_TRUE(log.isOpen());
    EXPECT_EQ(log.path(), (dir.path() / "pm-log-run.txt").string());
    log.writeRow(1000, false, 1, 2, 3, 4.5f, 6.25f);  // starts the row clock
    log.writeRow(6000, false, 1, 2, 3, 4.5f, 6.25f);  // 5000 ms: not more than 5000
    log.writeRow(6001, true, 9, 9, 9, 9, 9);           // memory checking: no row, the clock moves on
    log.writeRow(11002, false, 30, 20, 25, 1.5f, 2.0f);
    log.close();
    EXPECT_EQ(contents(dir.path() / "pm-log-run.txt"),
              "fps_cur\tfps_min\tfps_avr\tclient_mem\tclient_max_mem\tsys_mem_cur\tsys_mem_avali\tsys_mem_hold\n"
              "30\t20\t25\t1.50\t2.00\n");
}

TEST(StatisticsLog, NamesAndReopening) {
    testres::TempDir dir;
    const std::string docs = dir.path().string();
    StatisticsLog log;
    log.open(docs, "", 4321);
    EXPECT_EQ(log.path(), docs + "/pm-log-4321.txt") << "no name: the tick count";
    log.writeRow(0, false, 1, 1, 1, 0, 0);
    log.open(docs, "", 4321);  // the same path: nothing happens, the file is not truncated again
    log.writeRow(5001, false, 2, 2, 2, 0, 0);
    log.close();
    EXPECT_NE(contents(docs + "/pm-log-4321.txt").find("\n2\t2\t2"), std::string::npos);
    EXPECT_EQ(log.path(), "");

    LogCapture capture;
    log.open(docs, "../escape", 1);
    EXPECT_FALSE(log.isOpen());
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.txt"));
    EXPECT_TRUE(capture.contains("statistics log"));

    // A file that cannot be opened still takes the path, so the same name is not tried again.
    log.open(docs + "/missing-directory", "x", 1);
    EXPECT_FALSE(log.isOpen());
    EXPECT_EQ(log.path(), docs + "/missing-directory/pm-log-x.txt");
}
