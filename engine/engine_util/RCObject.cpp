/*
 * Counts references under a mutex, starting at 0, so the first holder must call addRef too.
 */
#include "engine_util/RCObject.h"

RCObject::RCObject() = default;
// Pure virtual, yet derived destructors call it, so it needs a body.
RCObject::~RCObject() = default;

int32_t RCObject::addRef() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ++count_;
}

int32_t RCObject::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    return --count_;
}

int32_t RCObject::refCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}
