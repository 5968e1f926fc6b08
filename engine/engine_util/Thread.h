#pragma once
// Base of worker threads: one run operation and a stopped flag (set until run's loop works).
// A derived class starts its thread with startThread and must stop and join it in its own
// destructor, before its members go away.

#include <atomic>
#include <thread>

class Thread {
public:
    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    virtual void run() = 0;
    bool isStopped() const { return stopped_.load(); }

protected:
    // Starts the platform thread on run(). False when a thread is already running.
    bool startThread();
    // Waits for the platform thread to end (no effect when there is none or on that thread).
    void joinThread();
    void setStopped(bool stopped) { stopped_.store(stopped); }

    std::thread thread_;

private:
    std::atomic<bool> stopped_{true};
};
