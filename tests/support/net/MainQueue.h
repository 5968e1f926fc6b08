#pragma once

// A stand-in for the main thread's run loop in tests: other threads post tasks, and the test's own thread
// runs them while it waits for something to happen.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace support_net {

class MainQueue {
public:
    using Task = std::function<void()>;

    // A poster for this queue; callable from any thread while the queue lives.
    std::function<void(Task)> poster() {
        return [this](Task task) { post(std::move(task)); };
    }
    void post(Task task);

    // Runs posted tasks on the calling thread until done() is true or the time-out passes; answers done().
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until done() is true, leaving posted tasks where they are; answers done().
    static bool waitWithoutRunning(const std::function<bool()>& done,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Runs posted tasks for the given time.
    void runFor(std::chrono::milliseconds time);
    // Tasks posted and not yet run.
    std::size_t pending();

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Task> tasks_;
};

}  // namespace support_net
