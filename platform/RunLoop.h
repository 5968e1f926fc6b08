// The main run loop of the stand-in: one-shot and repeating timers and tasks posted from any thread,
// all run on the loop's owner thread (the thread that made the loop), on a clock that tests replace.
//
// Thread rules: post() and stop() may be called from any thread; every other operation only on the
// owner thread. Timers and posted tasks always run on the owner thread, inside one of the run calls.
//
// Order: each turn first runs the tasks posted before the turn began, in posting order, then the
// timers due at the turn's time, earliest first (ties in the order they were scheduled). Work added
// during a turn (a task posted by a task, a timer due at once) runs in the next turn.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

using LoopDuration = std::chrono::nanoseconds;
// Time on a loop clock, from an arbitrary start.
using LoopTime = std::chrono::nanoseconds;

// A duration of a number of seconds (animation lengths and time-outs are given in seconds).
LoopDuration loopSeconds(double seconds);

// The time source of a run loop. Manual clocks only move when told to; a loop over one jumps to the
// next timer when it has nothing else to do (so a 10 s animation runs in no real time).
class LoopClock {
public:
    virtual ~LoopClock() = default;
    virtual LoopTime now() const = 0;
    virtual bool isManual() const { return false; }
    // Moves a manual clock forward to t (never back); nothing on other clocks.
    virtual void advanceTo(LoopTime) {}
};

// The monotonic system clock.
LoopClock& systemLoopClock();

// A clock that tests move by hand. Thread-safe.
class ManualLoopClock : public LoopClock {
public:
    explicit ManualLoopClock(LoopTime start = LoopTime::zero()) : now_(start.count()) {}
    LoopTime now() const override { return LoopTime(now_.load()); }
    bool isManual() const override { return true; }
    void advanceTo(LoopTime t) override;
    void advance(LoopDuration d) { advanceTo(now() + d); }

private:
    std::atomic<int64_t> now_;
};

class RunLoop {
public:
    using Task = std::function<void()>;
    // 0 never names a timer.
    using TimerId = uint64_t;

    explicit RunLoop(LoopClock& clock = systemLoopClock());
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The process's main loop: the one installed by ScopedMainRunLoop, else a loop on the system clock
    // owned by the thread that first asks for it.
    static RunLoop& main();

    // Any thread. The task runs on the owner thread in a later turn; tasks run in posting order.
    void post(Task task);
    // Any thread: the running run() or runUntil() returns after its current turn.
    void stop();

    TimerId addTimer(LoopDuration delay, Task task);
    // First run after interval, then every interval. A loop that falls behind by more than one
    // interval skips the missed runs instead of running them back to back.
    TimerId addRepeatingTimer(LoopDuration interval, Task task);
    // False when the id names no pending timer. A timer may cancel itself from its own task.
    bool cancelTimer(TimerId id);
    bool hasTimer(TimerId id) const;
    size_t timerCount() const { return timers_.size(); }

    // One turn at the current time without waiting. Returns the number of tasks and timers run.
    size_t runPending();
    // Runs turns until the clock has moved on by d (a manual clock is moved from timer to timer).
    void runFor(LoopDuration d);
    // Runs turns until done() answers true (checked after every turn), stop() is called, or
    // realTimeout of real time has passed. Waits for posted work in between; never moves a manual
    // clock. Returns done()'s last answer.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout);
    // Runs until stop(). Over a manual clock, idle time jumps to the next timer.
    void run();

    bool isOwnerThread() const { return std::this_thread::get_id() == owner_; }
    LoopClock& clock() const { return clock_; }
    LoopTime now() const { return clock_.now(); }

private:
    struct Key {
        LoopTime due;
        uint64_t order;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : order < o.order; }
    };
    struct Timer {
        TimerId id;
        LoopDuration interval;  // zero for one-shot timers
        std::shared_ptr<Task> task;
    };

    TimerId schedule(LoopTime due, LoopDuration interval, std::shared_ptr<Task> task, TimerId id);
    size_t runPostedTasks();
    size_t runDueTimers(LoopTime now, uint64_t orderLimit);
    // Waits for a post or stop until the real deadline. True when woken by either.
    bool waitForPost(std::chrono::steady_clock::time_point deadline);
    bool nextDue(LoopTime& due) const;

    LoopClock& clock_;
    std::thread::id owner_;
    std::map<Key, Timer> timers_;
    std::unordered_map<TimerId, Key> timerKeys_;
    uint64_t nextOrder_ = 1;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> posted_;
    bool stopRequested_ = false;
};

// Makes a loop the process's main loop for the life of this object (tests with a manual clock).
// Owner thread only; scopes nest.
class ScopedMainRunLoop {
public:
    explicit ScopedMainRunLoop(RunLoop& loop);
    ~ScopedMainRunLoop();
    ScopedMainRunLoop(const ScopedMainRunLoop&) = delete;
    ScopedMainRunLoop& operator=(const ScopedMainRunLoop&) = delete;

private:
    RunLoop* previous_;
};
