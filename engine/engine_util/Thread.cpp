#include "engine_util/Thread.h"

Thread::Thread() = default;

// A thread still running here would run a destroyed object; derived classes join first.
Thread::~Thread() {
    joinThread();
}

bool Thread::startThread() {
    if (thread_.joinable()) return false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void Thread::joinThread() {
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    thread_.join();
}
