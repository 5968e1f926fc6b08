// The native side of the scripts' native views and of quitting: ShowAsyncView opens a native view or
// runs a native action chosen by its id (loading overlays, payments and the SDK's login, a web page,
// the role report, the pasteboard, removing image variants, closing the keyboard, memory figures),
// CloseAsyncView hides the overlay, quitApplication ends the application.
//
// Main thread only (the game thread). The role report's request runs on a worker thread of its own;
// its reply reaches the scripts as native command 104 in a later frame.
#pragma once

#include <optional>
#include <string>
#include <vector>

void ShowAsyncView(int viewId, const std::optional<std::string>& text,
                   const std::optional<std::string>& secondText);
// Any id hides the overlay of views 1 and 2.
void CloseAsyncView(int viewId);
// Ends the application with success once the current turn of the main run loop is over.
void quitApplication();

// The role report of view 35: "userid;channel;serverid;rolenum;action;base URL".
struct RoleReport {
    std::string userId, channel, serverId, roleNumber, action, baseUrl;
};
// Absent for fewer than six fields.
std::optional<RoleReport> parseRoleReport(const std::string& text);
// base URL + "?action=...&channel=...&userid=...&time=...&serverid=...&rolenum=...", where an action of
// "create_update" is reported as "update"; the values are percent-encoded (letters, digits and "-._~"
// stay as they are).
std::string roleReportUrl(const RoleReport& report, const std::string& time);
// Blocks until every role report started so far has ended (tests, and the application's end).
void waitForRoleReports();

// The files removed for view 305 and a name: Documents/assets/<variant>.<ext> for the variants
// name-568h, name@2x and name, where name is the part before the first "." and ext the part after it.
// Empty when the name is empty before its first "." or holds a "/" or "\\" (it would name a file
// outside that folder). The bundle is read-only and keeps its files.
std::vector<std::string> imageVariantPaths(const std::string& fileName);
