/*
 * Checks widget animations frame by frame. Setting an animation works out its frames up front from
 * a rate, start values, end values and a duration; each showAnimation call then applies one step
 * to the widget. A move returns true once its frames are used up, while scaling, alpha and
 * resizing go on returning false. Bad numbers must neither start endless work nor reach an integer
 * conversion.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "gui/animation.h"
#include "support/gui/probe_listener.h"
#include "support/gui/probe_widget.h"

namespace gui {
namespace {

using test::ProbeListener;
using test::ProbeWidget;

TEST(AnimationTest, FrameCountRateAndBounds) {
    // The count is rate times seconds. A rate below 20 is replaced by 30, so 19 gives 30 but 20
    // stays 20. The result is kept between 2 and kMaxFrames: 30 x 0.01 = 0.3 becomes 2.
    struct Case {
        int fps;
        float seconds;
        float n;
    } cases[] = {{30, 1, 30}, {10, 1, 30},    {19, 1, 30},
                 {20, 1, 20}, {60, 0.5f, 30}, {30, 0.01f, 2},
                 {30, 0, 2},  {30, -3, 2},    {60, 1e9f, Animation::kMaxFrames}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Animation::frameCount(c.fps, c.seconds), c.n) << c.fps << " " << c.seconds;
    // A duration that is not finite gives 0, outside the normal range, which setAnimation takes as
    // nothing to start.
    EXPECT_EQ(Animation::frameCount(30, std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(Animation::frameCount(30, std::nanf("")), 0);
}

TEST(AnimationTest, MoveFramesStepsAndFinishes) {
    ProbeWidget w("w", Rectangle(50, 50, 10, 10));
    ProbeListener probe;
    w.addWidgetListener(&probe);
    w.setAnimation(Animation::MOVE, 30, 0, 0, 100, 0, 1);
    EXPECT_EQ(w.getX(), 0) << "the widget starts at the origin of the move";
    const auto& frames = w.getAnimation()->getMoveFrames();
    // A count of 30 stores 31 frames, because the end point is held twice. Steps of 100 / 30 give
    // 3.33 and 6.67, cut to 3 and 6.
    ASSERT_EQ(frames.size(), 31u);
    EXPECT_EQ(frames[0], std::pair(3, 0));
    EXPECT_EQ(frames[1], std::pair(6, 0));
    EXPECT_EQ(frames[29], std::pair(100, 0));
    EXPECT_EQ(frames[30], std::pair(100, 0));
    std::vector<int> xs;
    probe.clear();
    for (int i = 0; i < 31; ++i) {
        EXPECT_FALSE(w.showAnimation());
        xs.push_back(w.getX());
    }
    EXPECT_EQ(xs[0], 3);
    EXPECT_EQ(xs[14], 100 - static_cast<int>(100.0f / 30 * 15));
    EXPECT_EQ(xs.back(), 100);
    const size_t movedEvents = probe.entries().size();
    // The call after the last frame moves nothing: it returns true and sends exactly one more
    // event.
    EXPECT_TRUE(w.showAnimation());
    ASSERT_EQ(probe.entries().size(), movedEvents + 1);
    EXPECT_EQ(probe.entries().back().what, "animation");
    EXPECT_EQ(probe.entries().back().kind, 1);
}

TEST(AnimationTest, ShortTweenHasThreeFrames) {
    ProbeWidget w;
    // The duration is raised to two steps, so each covers half the way: (5, 10), then (10, 20),
    // then the end again.
    w.setAnimation(Animation::MOVE, 30, 0, 0, 10, 20, 0.01f);
    const auto& f = w.getAnimation()->getMoveFrames();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], std::pair(5, 10));
    EXPECT_EQ(f[1], std::pair(10, 20));
    EXPECT_EQ(f[2], std::pair(10, 20));
}

TEST(AnimationTest, ScaleStepsViewFactorsAndNeverFinishes) {
    ProbeWidget w("w", Rectangle(0, 0, 10, 10));
    w.setAnimation(Animation::SCALE, 20, 1, 1, 2, 3, 0.1f);  // N = 2
    EXPECT_EQ(*w.getViewFactors(), ViewFactors()) << "nothing changes before the first step";
    // Two steps from (1, 1) to (2, 3) add 0.5 and 1 each. Later calls hold the end factors.
    EXPECT_FALSE(w.showAnimation());
    EXPECT_FLOAT_EQ(w.getViewFactors()->scaleX, 1.5f);
    EXPECT_FLOAT_EQ(w.getViewFactors()->scaleY, 2);
    EXPECT_FALSE(w.showAnimation());
    EXPECT_FALSE(w.showAnimation());
    EXPECT_FALSE(w.showAnimation());
    EXPECT_EQ(*w.getViewFactors(), (ViewFactors{2, 3, 0, 0}));
}

TEST(AnimationTest, AlphaHasFramesButNoEffect) {
    ProbeWidget w("w", Rectangle(1, 2, 3, 4));
    w.setAnimation(Animation::ALPHA, 30, 0, 99, 1, 99, 1);
    EXPECT_EQ(w.getAnimation()->getAlphaFrames().size(), 31u);
    EXPECT_FLOAT_EQ(w.getAnimation()->getAlphaFrames().back(), 1);
    // Forty calls go past the 31 frames, so the case after the end is covered too.
    for (int i = 0; i < 40; ++i) EXPECT_FALSE(w.showAnimation());
    EXPECT_EQ(w.getDimension(), Rectangle(1, 2, 3, 4));
}

TEST(AnimationTest, ResizeKindsPlaceTheWidget) {
    struct Case {
        int kind;
        std::pair<int, int> lastPosition;
        std::pair<int, int> firstPosition;
    } cases[] = {
        {8,
         {-40, 35},
         {static_cast<int>(-40 + 100.0f / 30 * 29 * 0.5f), static_cast<int>(35 + -50.0f / 30 * 29 * 0.5f)}},
        {4, {10, -40}, {10, static_cast<int>(-40 + -50.0f / 30 * 29)}},
        {6, {110, 10}, {static_cast<int>(110 + 100.0f / 30 * 29), 10}},
    };
    for (const Case& c : cases) {
        ProbeWidget w("w", Rectangle(10, 10, 100, 100));
        w.setAnimation(c.kind, 30, 100, 100, 200, 50, 1);
        const Animation& a = *w.getAnimation();
        ASSERT_EQ(a.getSizeFrames().size(), 31u);
        EXPECT_EQ(a.getSizeFrames().back(), std::pair(200, 50));
        ASSERT_EQ(a.getPositionFrames().size(), 31u) << c.kind;
        EXPECT_EQ(a.getPositionFrames().back(), c.lastPosition) << c.kind;
        EXPECT_EQ(a.getPositionFrames().front(), c.firstPosition) << c.kind;
        for (int i = 0; i < 31; ++i) EXPECT_FALSE(w.showAnimation());
        EXPECT_EQ(w.getWidth(), 200);
        EXPECT_EQ(w.getHeight(), 50);
        EXPECT_EQ(std::pair(w.getX(), w.getY()), c.lastPosition) << c.kind;
    }
}

TEST(AnimationTest, UnknownKindAndHugeDurationsChangeNothingUnbounded) {
    ProbeWidget w("w", Rectangle(5, 6, 7, 8));
    w.setAnimation(9, 30, 1, 2, 3, 4, 5);
    EXPECT_EQ(w.getAnimation()->getKind(), Animation::NONE);
    EXPECT_EQ(w.getDimension(), Rectangle(5, 6, 7, 8));
    w.setAnimation(Animation::MOVE, 60, 0, 0, 10, 10, 1e12f);
    EXPECT_EQ(w.getAnimation()->getMoveFrames().size(), static_cast<size_t>(Animation::kMaxFrames) + 1);
    // The refused start leaves the earlier move in place.
    w.setAnimation(Animation::SCALE, 60, 1, 1, 2, 2, std::numeric_limits<float>::infinity());
    EXPECT_EQ(w.getAnimation()->getKind(), Animation::MOVE) << "a non-finite duration starts nothing";
    EXPECT_TRUE(w.getAnimation()->getScaleFrames().empty());
    w.setAnimation(Animation::MOVE, 30, std::nanf(""), 1e30f, 0, 0, 1);  // no undefined conversions
    EXPECT_EQ(w.getX(), 0);
    // NaN becomes 0, and 1e30 is limited to 2^24, up to which a float holds every whole number
    // exactly.
    EXPECT_EQ(w.getY(), 1 << 24);
}

}  // namespace
}  // namespace gui
