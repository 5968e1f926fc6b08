/*
 * Producers append closures to one mutex-guarded deque; the game thread swaps out the whole batch
 * and runs it unlocked.
 */
#include "game/TaskQueue.h"

#include <deque>
#include <mutex>

#include "game/ScriptHost.h"

namespace {

struct TaskQueue {
    std::mutex mutex;
    std::deque<GameTask> tasks;
};

TaskQueue& queue() {
    static TaskQueue q;
    return q;
}

}  // namespace

void postToGameThread(GameTask task) {
    if (!task) return;
    TaskQueue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.tasks.push_back(std::move(task));
}

void postSDKInfoToScript(const char* text) {
    if (!text) return;
    postToGameThread([copy = std::string(text)] {
        // The host is looked up when the task runs, not when posted; with none alive, the text is
        // dropped.
        if (ScriptHost* host = ScriptHost::current()) host->callUpdateSDKInfo(copy);
    });
}

int runPostedTasks() {
    TaskQueue& q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    if (q.tasks.empty()) return 0;  // before any container is made: an idle frame allocates nothing
    std::deque<GameTask> batch;
    batch.swap(q.tasks);
    lock.unlock();
    for (GameTask& task : batch) task();
    return static_cast<int>(batch.size());
}

void clearPostedTasks() {
    TaskQueue& q = queue();
    // Declared before the lock, so destroyed after it: destructors of captured objects run with
    // the mutex released.
    std::deque<GameTask> dropped;
    std::lock_guard<std::mutex> lock(q.mutex);
    dropped.swap(q.tasks);
}
