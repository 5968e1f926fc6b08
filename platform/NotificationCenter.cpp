/*
 * Keeps registrations in one vector in the order they were added and delivers each post by walking
 * it. A post first collects the matching handlers and then calls them, so handlers may add or
 * remove observers while it runs.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <memory>

#include "platform/RunLoop.h"

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter();
    return *center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, const void* object,
                                     Handler handler) {
    if (!handler) return;
    // Ids are not reused, so a registration made again during a post is not mistaken for the
    // removed one. The shared handler stays alive while it runs even if it removes its own entry.
    entries_.push_back({nextId_++, observer, name, object, std::make_shared<Handler>(std::move(handler))});
}

void NotificationCenter::removeObserver(const void* observer) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return e.observer == observer; }),
                   entries_.end());
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return e.observer == observer && e.name == name; }),
                   entries_.end());
}

bool NotificationCenter::isRegistered(uint64_t id) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::pair<uint64_t, std::shared_ptr<Handler>>> matching;
    for (const Entry& e : entries_) {
        if (e.name == notification.name && (!e.object || e.object == notification.object)) {
            matching.emplace_back(e.id, e.handler);
        }
    }
    for (const auto& [id, handler] : matching) {
        if (isRegistered(id)) (*handler)(notification);
    }
}

void NotificationCenter::postOnMainLoop(Notification notification) {
    // The notification moves into the closure, but the centre is held by address and must outlive
    // the pending turn.
    RunLoop::main().post([this, n = std::move(notification)] { post(n); });
}
