// The main run loop: timer and task order on a manual clock, cancelling, catching up, posts from
// other threads, and waits on the real clock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/RunLoop.h"

using namespace std::chrono_literals;

namespace {

// Checks a run loop by recording what ran and at what loop time. In the fixture tests, closures
// from record append an Event to a shared list while the test drives the loop on a manual clock,
// and comparing that list checks order and time together. The thread tests use a loop on its
// default clock, with real threads that post to it or stop it. The last test needs no loop and
// checks how seconds become durations.
struct Event {
    std::string name;
    int64_t atMs;
    bool operator==(const Event& o) const { return name == o.name && atMs == o.atMs; }
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << e.name << "@" << e.atMs;
}

class ManualLoopTest : public ::testing::Test {
protected:
    // Records name at the loop's current time, in milliseconds.
    RunLoop::Task record(const std::string& name) {
        // The name is copied because the task runs after record has returned. The time is read
        // when the task runs, not when it is scheduled.
        return [this, name] {
            events.push_back({name, std::chrono::duration_cast<std::chrono::milliseconds>(loop.now()).count()});
        };
    }

    // The clock must stay declared before the loop: members are built in this order and destroyed
    // in reverse, so the loop gets a finished clock and goes away before it.
    ManualLoopClock clock;
    RunLoop loop{clock};
    std::vector<Event> events;
};

TEST_F(ManualLoopTest, TimersRunByDueTimeThenScheduleOrderAfterThePostedTasks) {
    loop.addTimer(30ms, record("c"));
    loop.addTimer(10ms, record("a"));
    loop.addTimer(10ms, record("b"));  // same time as "a", scheduled after it
    loop.addRepeatingTimer(25ms, record("r"));
    loop.addTimer(0ms, record("now"));
    loop.post(record("posted"));
    loop.runFor(60ms);

    // The repeating timer is due at 25 and 50; its next turn at 75 lies past the 60 ms run, so it
    // stays scheduled.
    const std::vector<Event> expected = {{"posted", 0}, {"now", 0}, {"a", 10}, {"b", 10},
                                         {"r", 25},     {"c", 30},  {"r", 50}};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(loop.now(), LoopTime(60ms));
    EXPECT_EQ(loop.timerCount(), 1u);  // only the repeating timer is left
}

TEST_F(ManualLoopTest, WorkAddedDuringATurnWaitsForTheNextTurn) {
    loop.post([this] {
        record("first")();
        loop.post(record("posted by a task"));
        loop.addTimer(0ms, record("timer from a task"));
    });
    loop.addTimer(0ms, [this] {
        record("timer")();
        loop.addTimer(0ms, record("timer from a timer"));
    });

    EXPECT_EQ(loop.runPending(), 2u);
    EXPECT_EQ(events, (std::vector<Event>{{"first", 0}, {"timer", 0}}));
    // The first turn left one posted task and two zero-delay timers behind, which makes three.
    EXPECT_EQ(loop.runPending(), 3u);
    EXPECT_EQ(events.size(), 5u);
    EXPECT_EQ(events[2].name, "posted by a task");
    EXPECT_EQ(loop.runPending(), 0u);
}

TEST_F(ManualLoopTest, CancelledTimersNeverRunAndATimerMayCancelItself) {
    const RunLoop::TimerId dropped = loop.addTimer(5ms, record("dropped"));
    int runs = 0;
    RunLoop::TimerId repeating = 0;
    // The callback needs its own id, which is known only once this call returns. Capturing the
    // variable by reference lets the later ticks see the assigned value.
    repeating = loop.addRepeatingTimer(10ms, [&] {
        record("tick")();
        if (++runs == 3) {
            EXPECT_TRUE(loop.cancelTimer(repeating));
        }
    });
    EXPECT_TRUE(loop.cancelTimer(dropped));
    EXPECT_FALSE(loop.cancelTimer(dropped));
    EXPECT_FALSE(loop.cancelTimer(0));

    loop.runFor(100ms);
    EXPECT_EQ(events, (std::vector<Event>{{"tick", 10}, {"tick", 20}, {"tick", 30}}));
    EXPECT_FALSE(loop.hasTimer(repeating));
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(ManualLoopTest, ARepeatingTimerThatFellBehindRunsOnceAndKeepsItsPeriodFromNow) {
    loop.addRepeatingTimer(10ms, record("tick"));
    clock.advance(95ms);  // the loop slept through nine periods
    EXPECT_EQ(loop.runPending(), 1u);
    loop.runFor(20ms);
    // The late run at 95 sets the next due times to 105 and 115, not 100 and 110, and the missed
    // periods are not made up.
    EXPECT_EQ(events, (std::vector<Event>{{"tick", 95}, {"tick", 105}, {"tick", 115}}));
}

TEST_F(ManualLoopTest, RunJumpsToTheNextTimerWhenIdleAndStopEndsIt) {
    loop.addTimer(10s, [this] {
        record("late")();
        loop.stop();
    });
    // Real time is measured to show that the ten seconds pass on the manual clock alone.
    const auto started = std::chrono::steady_clock::now();
    loop.run();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(events, (std::vector<Event>{{"late", 10000}}));
}

TEST_F(ManualLoopTest, RunUntilNeverMovesAManualClock) {
    loop.addTimer(1ms, record("later"));
    // The loop's time stays at zero, so the 20 ms limit has to run out on another clock, and the 1
    // ms timer never falls due.
    EXPECT_FALSE(loop.runUntil([] { return false; }, 20ms));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(loop.now(), LoopTime::zero());
}

TEST_F(ManualLoopTest, ScopedMainLoopIsTheMainLoopForItsScope) {
    RunLoop& before = RunLoop::main();
    {
        ScopedMainRunLoop scope(loop);
        EXPECT_EQ(&RunLoop::main(), &loop);
        RunLoop other(clock);
        {
            ScopedMainRunLoop inner(other);
            EXPECT_EQ(&RunLoop::main(), &other);
        }
        EXPECT_EQ(&RunLoop::main(), &loop);
    }
    EXPECT_EQ(&RunLoop::main(), &before);
}

TEST(RunLoopThreads, PostsFromOtherThreadsRunOnTheOwnerInEachPostersOrder) {
    RunLoop loop;
    constexpr int kThreads = 4;
    constexpr int kPosts = 200;
    // The inner lists need no lock, since the posters only post and the tasks that append run on
    // the loop's thread. The last of the 4 * 200 = 800 tasks ends the run.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> wrongThread{0};
    std::atomic<int> remaining{kThreads * kPosts};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i) {
                loop.post([&, t, i] {
                    if (!loop.isOwnerThread()) ++wrongThread;
                    seen[t].push_back(i);
                    if (--remaining == 0) loop.stop();
                });
            }
        });
    }
    loop.run();
    for (auto& p : posters) p.join();
    EXPECT_EQ(wrongThread.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPosts));
        for (int i = 0; i < kPosts; ++i) EXPECT_EQ(seen[t][i], i);
    }
}

TEST(RunLoopThreads, RunUntilWaitsForAWorkersPostAndStopFromAnotherThreadEndsRun) {
    RunLoop loop;
    bool arrived = false;
    std::thread worker([&] { loop.post([&] { arrived = true; }); });
    EXPECT_TRUE(loop.runUntil([&] { return arrived; }, 10s));
    worker.join();

    loop.addRepeatingTimer(1ms, [] {});
    // The stop may come before run has begun, and it must still end that run.
    std::thread stopper([&] { loop.stop(); });
    loop.run();  // returns once the stop arrives
    stopper.join();
}

TEST(RunLoopThreads, TimersOnTheSystemClockFireAfterTheirDelay) {
    RunLoop loop;
    const LoopTime start = loop.now();
    LoopTime firedAt{};
    loop.addTimer(20ms, [&] { firedAt = loop.now(); });
    EXPECT_TRUE(loop.runUntil([&] { return firedAt != LoopTime{}; }, 10s));
    EXPECT_GE(firedAt - start, LoopDuration(20ms));
}

TEST(RunLoopSeconds, SecondsConvertToLoopDurations) {
    EXPECT_EQ(loopSeconds(0.08), LoopDuration(80ms));
    // A sixtieth of a second is 16666666.67 ns, so the conversion has to round; cutting off would
    // give 16666666.
    EXPECT_EQ(loopSeconds(1.0 / 60), LoopDuration(16666667ns));
    EXPECT_EQ(loopSeconds(-1), LoopDuration::zero());
    // 1e30 seconds do not fit a 64-bit count of nanoseconds, so the result must stay large instead
    // of wrapping. A million hours is 3.6e18 ns, which fits.
    EXPECT_GT(loopSeconds(1e30), LoopDuration(1000000h));
}

}  // namespace
