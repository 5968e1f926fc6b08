#pragma once
// The SDK's results on the platform's notification centre: the result is the notification's object,
// with no user info. An observer reads it back only during the post. Main thread only.

#include <string>

#include "sdk/core/QDResult.h"

struct Notification;

namespace sdk {

void postResultNotification(const std::string& name, const QDResult& result);
// The result of a notification posted by postResultNotification; null for any other notification.
const QDResult* resultOfNotification(const Notification& notification);

}  // namespace sdk
