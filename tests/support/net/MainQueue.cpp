/*
 * Queues tasks posted from any thread and runs them on the thread that calls runUntil or runFor,
 * oldest first, so a test decides when posted work happens. waitWithoutRunning waits for a
 * condition and leaves the queue alone.
 */
#include "MainQueue.h"

#include <algorithm>
#include <thread>

namespace support_net {

void MainQueue::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_one();
}

bool MainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    // Looked at before the deadline and before each task, so a condition that already holds
    // succeeds even with a zero timeout.
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        Task task;
        {
            // done() may turn on things that post nothing, so it is looked at again every few ms.
            std::unique_lock lock(mutex_);
            const auto wake = std::min(deadline, Clock::now() + std::chrono::milliseconds(2));
            if (!posted_.wait_until(lock, wake, [this] { return !tasks_.empty(); })) continue;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs without the mutex, so a task may itself post.
        task();
    }
    return true;
}

bool MainQueue::waitWithoutRunning(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void MainQueue::runFor(std::chrono::milliseconds time) {
    // The condition never holds, so tasks run until the time is up.
    runUntil([] { return false; }, time);
}

std::size_t MainQueue::pending() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

}  // namespace support_net
