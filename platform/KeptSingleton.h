// A process-wide current object that can be replaced (the standard user defaults, the main bundle).
// Replaced objects stay alive for the process, so references that callers still hold never dangle.
// Any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

template <typename T>
class KeptSingleton {
public:
    // The current object, made by makeFirst when there is none yet.
    T& current(const std::function<std::unique_ptr<T>()>& makeFirst) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!current_) keepLocked(makeFirst());
        return *current_;
    }
    void replace(std::unique_ptr<T> object) {
        if (!object) return;
        std::lock_guard<std::mutex> lock(mutex_);
        keepLocked(std::move(object));
    }

private:
    void keepLocked(std::unique_ptr<T> object) {
        kept_.push_back(std::move(object));
        current_ = kept_.back().get();
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<T>> kept_;
    T* current_ = nullptr;
};
