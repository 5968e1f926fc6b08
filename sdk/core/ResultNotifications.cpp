#include "sdk/core/ResultNotifications.h"

#include "platform/NotificationCenter.h"

namespace sdk {

namespace {

// The result being posted, so that a notification of the same name posted elsewhere is never read
// as one of the SDK's. Posts may nest (an observer that logs out while a login result is posted).
thread_local const QDResult* t_posting = nullptr;

}  // namespace

void postResultNotification(const std::string& name, const QDResult& result) {
    const QDResult* outer = t_posting;
    t_posting = &result;
    NotificationCenter::defaultCenter().post(Notification{name, &result, {}});
    t_posting = outer;
}

const QDResult* resultOfNotification(const Notification& notification) {
    return notification.object && notification.object == t_posting ? t_posting : nullptr;
}

}  // namespace sdk
