/*
 * Runs work in turns on one thread: runPending drains the posted tasks and then the due timers,
 * and run, runFor and runUntil repeat that turn with a wait or a clock jump in between. posted_
 * and stopRequested_ are shared between threads under mutex_; the timer maps have no lock and
 * belong to the owner thread. timers_ is sorted by due time and then scheduling order, and
 * timerKeys_ leads from an id to its entry, so the two must change together.
 */
#include "platform/RunLoop.h"

#include <cmath>
#include <limits>

namespace {

class SystemLoopClock : public LoopClock {
public:
    LoopTime now() const override {
        return std::chrono::duration_cast<LoopTime>(std::chrono::steady_clock::now().time_since_epoch());
    }
};

std::atomic<RunLoop*> g_installedMain{nullptr};

// Floor for repeating timers. A zero interval marks a one-shot timer in runDueTimers, so a
// repeating one must stay above it.
constexpr LoopDuration kShortestInterval = std::chrono::milliseconds(1);

}  // namespace

LoopDuration loopSeconds(double seconds) {
    // Negated so that NaN, which fails the comparison, also becomes zero.
    if (!(seconds > 0)) return LoopDuration::zero();
    const double ns = std::round(seconds * 1e9);
    // The cap, about 146 years, also catches infinity and leaves room to add a clock reading
    // without overflow.
    if (ns >= static_cast<double>(std::numeric_limits<int64_t>::max() / 2)) {
        return LoopDuration(std::numeric_limits<int64_t>::max() / 2);
    }
    return LoopDuration(static_cast<int64_t>(ns));
}

LoopClock& systemLoopClock() {
    static SystemLoopClock clock;
    return clock;
}

void ManualLoopClock::advanceTo(LoopTime t) {
    int64_t current = now_.load();
    // A failed exchange reloads current, so the loop ends once another thread has moved the clock
    // to t or beyond.
    while (t.count() > current && !now_.compare_exchange_weak(current, t.count())) {
    }
}

RunLoop::RunLoop(LoopClock& clock) : clock_(clock), owner_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() {
    // A poster wakes the loop while it holds the lock; taking the lock here waits until the last poster
    // has let go, so a loop destroyed right after running a posted task is never touched again.
    std::lock_guard<std::mutex> lock(mutex_);
}

RunLoop& RunLoop::main() {
    if (RunLoop* installed = g_installedMain.load()) return *installed;
    static RunLoop* fallback = new RunLoop();  // lives for the process; threads may still post to it
    return *fallback;
}

void RunLoop::post(Task task) {
    if (!task) return;
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(task));
    wake_.notify_all();
}

void RunLoop::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
    wake_.notify_all();
}

// New timers pass id 0 and take their order number as id. A repeating timer passes its old id, so
// it can still be cancelled although its key changes with each run.
RunLoop::TimerId RunLoop::schedule(LoopTime due, LoopDuration interval, std::shared_ptr<Task> task, TimerId id) {
    const Key key{due, nextOrder_++};
    if (id == 0) id = key.order;
    timers_.emplace(key, Timer{id, interval, std::move(task)});
    timerKeys_[id] = key;
    return id;
}

RunLoop::TimerId RunLoop::addTimer(LoopDuration delay, Task task) {
    if (!task) return 0;
    if (delay < LoopDuration::zero()) delay = LoopDuration::zero();
    return schedule(now() + delay, LoopDuration::zero(), std::make_shared<Task>(std::move(task)), 0);
}

RunLoop::TimerId RunLoop::addRepeatingTimer(LoopDuration interval, Task task) {
    if (!task) return 0;
    if (interval < kShortestInterval) interval = kShortestInterval;
    return schedule(now() + interval, interval, std::make_shared<Task>(std::move(task)), 0);
}

bool RunLoop::cancelTimer(TimerId id) {
    auto it = timerKeys_.find(id);
    if (it == timerKeys_.end()) return false;
    timers_.erase(it->second);
    timerKeys_.erase(it);
    return true;
}

bool RunLoop::hasTimer(TimerId id) const {
    return timerKeys_.count(id) != 0;
}

size_t RunLoop::runPostedTasks() {
    std::deque<Task> tasks;
    {
        // The queue is swapped out under the lock and run without it, so a task can call post()
        // without deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        tasks.swap(posted_);
    }
    for (Task& task : tasks) task();
    return tasks.size();
}

size_t RunLoop::runDueTimers(LoopTime now, uint64_t orderLimit) {
    size_t ran = 0;
    while (true) {
        // The search restarts from the front after each task, since a task may add or cancel
        // timers. Orders at or above the limit were scheduled during this turn and are stepped
        // over.
        auto it = timers_.begin();
        while (it != timers_.end() && it->first.due <= now && it->first.order >= orderLimit) ++it;
        if (it == timers_.end() || it->first.due > now) break;
        const Key key = it->first;
        Timer timer = std::move(it->second);
        timers_.erase(it);
        timerKeys_.erase(timer.id);
        // Rescheduling comes before the task runs so that the task can cancel its own id. With a
        // 10 ms interval, a run due at 10 that happens at 35 would next be due at 20, already
        // past, so it is set to 45.
        if (timer.interval > LoopDuration::zero()) {
            LoopTime next = key.due + timer.interval;
            if (next <= now) next = now + timer.interval;
            schedule(next, timer.interval, timer.task, timer.id);
        }
        std::shared_ptr<Task> task = timer.task;  // the timer may cancel itself while it runs
        (*task)();
        ++ran;
    }
    return ran;
}

size_t RunLoop::runPending() {
    // Taken before the posted tasks run, so that a timer they add, even with no delay, waits for
    // the next turn.
    const uint64_t limit = nextOrder_;
    size_t ran = runPostedTasks();
    ran += runDueTimers(now(), limit);
    return ran;
}

bool RunLoop::nextDue(LoopTime& due) const {
    if (timers_.empty()) return false;
    due = timers_.begin()->first.due;
    return true;
}

bool RunLoop::waitForPost(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before sleeping, so a post made just before the wait is not missed.
    return wake_.wait_until(lock, deadline, [this] { return !posted_.empty() || stopRequested_; });
}

namespace {

bool takeStop(std::mutex& mutex, bool& flag) {
    std::lock_guard<std::mutex> lock(mutex);
    const bool was = flag;
    flag = false;
    return was;
}

bool hasPosts(std::mutex& mutex, const std::deque<RunLoop::Task>& posted) {
    std::lock_guard<std::mutex> lock(mutex);
    return !posted.empty();
}

// The real time at which a loop-clock time comes, for waits on a real clock.
std::chrono::steady_clock::time_point realTimeOf(LoopTime due, LoopTime now) {
    const auto wait = due > now ? due - now : LoopDuration::zero();
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait);
}

}  // namespace

void RunLoop::runFor(LoopDuration d) {
    const LoopTime end = now() + (d > LoopDuration::zero() ? d : LoopDuration::zero());
    while (true) {
        runPending();
        if (takeStop(mutex_, stopRequested_)) return;
        if (hasPosts(mutex_, posted_)) continue;
        LoopTime due;
        const bool hasDue = nextDue(due) && due <= end;
        if (clock_.isManual()) {
            if (hasDue) {
                // With a manual clock at 0, a 10 s run and timers due at 3 s and 12 s, the clock
                // goes to 3 s, that timer runs, then the clock goes to 10 s for a last turn; the
                // other timer stays pending.
                clock_.advanceTo(due);
                continue;
            }
            clock_.advanceTo(end);
            runPending();
            return;
        }
        const LoopTime t = now();
        if (t >= end) return;
        waitForPost(realTimeOf(hasDue ? due : end, t));
    }
}

bool RunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + realTimeout;
    while (true) {
        runPending();
        if (done()) return true;
        if (takeStop(mutex_, stopRequested_)) return done();
        if (std::chrono::steady_clock::now() >= deadline) return done();
        auto wakeAt = deadline;
        LoopTime due;
        if (nextDue(due)) {
            const LoopTime t = now();
            if (due <= t) continue;
            // On a manual clock wakeAt stays the deadline, as real waiting brings its timers no
            // closer; a post or stop ends the wait.
            if (!clock_.isManual()) wakeAt = std::min(wakeAt, realTimeOf(due, t));
        }
        waitForPost(wakeAt);
    }
}

void RunLoop::run() {
    while (true) {
        runPending();
        if (takeStop(mutex_, stopRequested_)) return;
        if (hasPosts(mutex_, posted_)) continue;
        LoopTime due;
        if (!nextDue(due)) {
            // Reaching the hour ends nothing: the loop goes round and waits again.
            waitForPost(std::chrono::steady_clock::now() + std::chrono::hours(1));
            continue;
        }
        if (clock_.isManual()) {
            clock_.advanceTo(due);
            continue;
        }
        const LoopTime t = now();
        if (due > t) waitForPost(realTimeOf(due, t));
    }
}

// The loop is borrowed and must outlive this object. Nested scopes have to end in reverse order,
// as each puts back the pointer it replaced.
ScopedMainRunLoop::ScopedMainRunLoop(RunLoop& loop) : previous_(g_installedMain.exchange(&loop)) {}

ScopedMainRunLoop::~ScopedMainRunLoop() {
    g_installedMain.store(previous_);
}
