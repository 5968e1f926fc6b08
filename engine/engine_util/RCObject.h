#pragma once
// Reference-counted base with its own mutex. release never deletes: the owner deletes.

#include <cstdint>
#include <mutex>

class RCObject {
public:
    RCObject();
    virtual ~RCObject() = 0;
    RCObject(const RCObject&) = delete;
    RCObject& operator=(const RCObject&) = delete;

    // Each returns the count after the change.
    int32_t addRef();
    int32_t release();
    int32_t refCount() const;

private:
    int32_t count_ = 0;
    mutable std::mutex mutex_;
};
