// The notification centre: observers by name (and optionally by sender), called synchronously in the
// order they were added. Main thread only; other threads hand a post over with postOnMainLoop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/PropertyList.h"

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender, compared by address only
    PropertyValue::Dictionary userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    // The process's centre.
    static NotificationCenter& defaultCenter();

    // Calls handler for every post of name whose sender is object (any sender when object is null).
    // observer identifies the registration for removal; it is never called through.
    void addObserver(const void* observer, const std::string& name, const void* object, Handler handler);
    // Every registration of observer, or those of observer for name.
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);

    // Calls the matching observers now. One added during the post is not called for it; one removed
    // during the post is not called after its removal.
    void post(const Notification& notification);
    // Any thread: posts on the main run loop in a later turn.
    void postOnMainLoop(Notification notification);

    size_t observerCount() const { return entries_.size(); }

private:
    struct Entry {
        uint64_t id;
        const void* observer;
        std::string name;
        const void* object;
        std::shared_ptr<Handler> handler;
    };
    bool isRegistered(uint64_t id) const;

    std::vector<Entry> entries_;
    uint64_t nextId_ = 1;
};
