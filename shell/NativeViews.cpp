// Sections: the view table; the role report; the pasteboard; image variants; closing and quitting.
#include "shell/NativeViews.h"

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "game/TaskQueue.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/HttpClient.h"
#include "platform/Pasteboard.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "shell/AsyncIndicator.h"
#include "shell/Constants.h"
#include "shell/GameGLView.h"
#include "shell/LUAInterface.h"
#include "shell/PelmoraPlatform.h"

namespace {

// A text with n separators gives n + 1 pieces, empty ones included: "a;;b" becomes "a", "", "b".
// An empty text gives one empty piece, so callers may read element 0 without a size test.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t from = 0;
    while (true) {
        const size_t at = text.find(separator, from);
        out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return out;
        from = at + 1;
    }
}

// The leading integer of a text, as the platform's integerValue reads it (0 without digits).
long long integerValue(const std::string& text) {
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    bool negative = false;
    // The index moves past either sign, but only "-" sets the flag: "-12x" reads as -12 and "+5"
    // as 5.
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Stops before the next step could overflow: the largest value let through, times ten plus
        // nine, still fits in INT64_MAX. The remaining digits are ignored.
        if (value > (INT64_MAX - 9) / 10) break;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

void sendRoleReport(const std::string& text);
void pasteboardView(const std::optional<std::string>& text, const std::optional<std::string>& second);
void removeImageVariants(const std::string& fileName);

// Account and password of the old in-game login, from the JSON of view 513.
void startSdkWithOldAccount(const std::optional<std::string>& json) {
    // Parsing without exceptions turns bad or absent JSON into a value that is not an object. The
    // lookup below then gives "" for both fields, and the SDK is still started.
    const nlohmann::json parsed = nlohmann::json::parse(json.value_or(""), nullptr, false);
    const auto text = [&parsed](const char* key) {
        if (!parsed.is_object()) return std::string();
        const auto it = parsed.find(key);
        return it != parsed.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    PelmoraPlatform& bridge = PelmoraPlatform::sharePlatform();
    // Account and password are handed over before initSDK is called, so they are in place when the
    // SDK starts.
    bridge.setOldUIAccount(text("LASTUSER"));
    bridge.setOldUIPassword(text("LASTPASSWORD"));
    bridge.initSDK();
}

// The first field is the current figure and the second the available one: "120,800" stores 120 as
// current and 800 as available. A missing second field, a negative number or a text without digits
// is stored as 0.
void storeMemoryFigures(const std::string& text) {
    const std::vector<std::string> fields = split(text, ',');
    const auto figure = [](const std::string& f) {
        const long long v = integerValue(f);
        return static_cast<std::uint64_t>(v < 0 ? 0 : v);
    };
    Constants::setSpecificAvailableRam(fields.size() > 1 ? figure(fields[1]) : 0);
    Constants::setSpecificCurRam(figure(fields[0]));
}

// ---- the view table

void dispatchAsyncView(int viewId, const std::optional<std::string>& text,
                       const std::optional<std::string>& second) {
    systemLog("ShowAsyncView(): viewid(%d)", viewId);
    // Most cases that need a text do nothing when it is absent. View 2 shows a localized loading
    // message instead, and view 513 looks at the text to choose its action.
    switch (viewId) {
        case 1:
            AsyncIndicator::showLoadingBackgroundViewAbove(GameGLView::shared());
            break;
        case 2:
            AsyncIndicator::showMsg(text.value_or(Bundle::main().localizedString("正在载入...")),
                                    GameGLView::shared());
            break;
        case 3:
        case 7:
            if (text) PelmoraPlatform::sharePlatform().pay(*text);
            break;
        case 4:
            PelmoraPlatform::sharePlatform().logout();
            break;
        case 6:
            // The stand-in has no web view of its own: the page opens in the desktop's browser.
            if (text && !Application::shared().openExternalURL(*text))
                systemLog("web view: not a web address");
            break;
        case 33:
            if (text) PelmoraPlatform::sharePlatform().setUserId(*text);
            break;
        case 34:
            // The stored version changes only when the bundle's version can be read; the defaults
            // are flushed either way.
            if (std::optional<std::string> version = Constants::getAppCFVersion())
                Constants::setAppVersion(*version);
            UserDefaults::standard().synchronize();
            break;
        case 35:
            if (text) sendRoleReport(*text);
            break;
        case 37:
            pasteboardView(text, second);
            break;
        case 305:
            if (text) removeImageVariants(*text);
            break;
        case 306:
            if (keyboardActive()) {
                if (GameGLView* view = GameGLView::shared()) view->setIMEKeyboardState(0);
            }
            break;
        case 513:
            // "1" starts the SDK with the account in the second text, any other text logs out, and
            // no text at all changes nothing.
            if (text && *text == "1") {
                startSdkWithOldAccount(second);
            } else if (text) {
                PelmoraPlatform::sharePlatform().logout();
            }
            break;
        case 521:
            if (text) storeMemoryFigures(*text);
            break;
        default:
            systemLog("----------undefined view id for iOS---------%d", viewId);
            break;
    }
}

// ---- the role report

struct RoleReports {
    // Guards threads: sendRoleReport adds to the list under this lock and joinAll empties it.
    std::mutex mutex;
    std::vector<std::thread> threads;
    ~RoleReports() { joinAll(); }
    // Takes the whole list under the lock and joins after releasing it, so a slow request does not
    // hold up sendRoleReport. A thread added meanwhile is left for the next joinAll.
    void joinAll() {
        std::vector<std::thread> running;
        {
            std::lock_guard<std::mutex> lock(mutex);
            running.swap(threads);
        }
        // Destroying a std::thread that is still joinable ends the process through std::terminate,
        // so each one taken out must be joined here.
        for (std::thread& t : running) t.join();
    }
};

// Built on first use and destroyed at normal exit, where its destructor waits for the requests
// still running.
RoleReports& roleReports() {
    static RoleReports reports;
    return reports;
}

std::string percentEncoded(const std::string& value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: a signed char of 0x80 or more would shift to a negative index
    // into kHex. A space becomes "%20", and the UTF-8 bytes C3 A9 become "%C3%A9".
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out += {'%', kHex[c >> 4], kHex[c & 15]};
        }
    }
    return out;
}

void sendRoleReport(const std::string& text) {
    const std::optional<RoleReport> report = parseRoleReport(text);
    if (!report) {
        systemLog("role report: fewer than six fields; nothing is sent");
        return;
    }
    const std::string time = std::to_string(integerValue(Constants::getMsForm1970()));
    // Only these two actions go through the table below; a report with another action is sent each
    // time it is asked for.
    const bool update = report->action == "update" || report->action == "create_update";
    if (update) {
        // An update goes out once per user and server in each run.
        const std::string key = report->userId + report->serverId;
        UserDefaults& defaults = UserDefaults::standard();
        std::vector<std::string> table =
            defaults.stringArray("LOGINED_TABLE").value_or(std::vector<std::string>{});
        for (const std::string& entry : table)
            if (entry == key) return;
        // The key is stored before the request starts, so a second update for it returns above
        // even while the first is still under way.
        table.push_back(key);
        defaults.setStringArray("LOGINED_TABLE", table);
        defaults.synchronize();
    }
    HttpRequest request;
    request.url = roleReportUrl(*report, time);
    // The game thread does not wait: the request runs on its own thread, and the reply is handed back
    // to the game thread, which sends it on as command 104.
    RoleReports& reports = roleReports();
    // Held to the end of the function, which covers the change to the list. The worker does not
    // take this lock, so it can start at once.
    std::lock_guard<std::mutex> lock(reports.mutex);
    // The request is captured by value because the local one is gone when this function returns,
    // possibly before the worker has read it.
    reports.threads.emplace_back([request] {
        const HttpResponse reply = httpRequestSync(request);
        // A request that did not complete, or an empty body, ends here, and the scripts get no
        // command 104 for it.
        if (reply.end != HttpEnd::Completed || reply.body.empty()) return;
        std::string content = reply.body;
        // Double quotes become single ones before the text goes to the scripts: {"a":1} arrives as
        // {'a':1}.
        for (char& c : content)
            if (c == '"') c = '\'';
        // LUAInterface belongs to the main thread, so the worker only posts the call and gives the
        // task its own copy of the content.
        postToGameThread([content] {
            LUAInterface::callCommand(104, {{"content", content}, {"srcType", "5"}});
        });
    });
}

// ---- the pasteboard

void pasteboardView(const std::optional<std::string>& text, const std::optional<std::string>& second) {
    // An absent second text reads as "", which is neither "1" (copy to the pasteboard) nor "2"
    // (send its content to the scripts), so it ends in the log line.
    const std::string how = second.value_or("");
    if (how == "1") {
        if (text) generalPasteboard().setString(*text);
    } else if (how == "2") {
        const std::optional<std::string> copied = generalPasteboard().string();
        systemLog("what str = %s", copied ? copied->c_str() : "(null)");
        LUAInterface::callCommand(105, {{"COPYSTR", copied}, {"srcType", "5"}});
    } else {
        systemLog("cant be recognized cmd (str2)=%s", how.c_str());
    }
}

// ---- image variants

void removeImageVariants(const std::string& fileName) {
    for (const std::string& path : imageVariantPaths(fileName)) {
        std::error_code ec;
        // symlink_status does not follow links, so a symbolic link or a folder of that name stays.
        // A missing variant is passed over, and errors are dropped, so one failure does not stop
        // the rest.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
            std::filesystem::remove(path, ec);
    }
}

}  // namespace

std::optional<RoleReport> parseRoleReport(const std::string& text) {
    const std::vector<std::string> f = split(text, ';');
    // Empty fields count, so "7;a;3;2;;U" is a report with an empty action; fields after the sixth
    // are ignored.
    if (f.size() < 6) return std::nullopt;
    return RoleReport{f[0], f[1], f[2], f[3], f[4], f[5]};
}

// "7;a;3;2;create_update;U" at time 9 gives
// "U?action=update&channel=a&userid=7&time=9&serverid=3&rolenum=2". The base URL is put in as it
// is, without encoding.
std::string roleReportUrl(const RoleReport& r, const std::string& time) {
    const std::string action = r.action == "create_update" ? "update" : r.action;
    return r.baseUrl + "?action=" + percentEncoded(action) + "&channel=" + percentEncoded(r.channel) +
           "&userid=" + percentEncoded(r.userId) + "&time=" + percentEncoded(time) +
           "&serverid=" + percentEncoded(r.serverId) + "&rolenum=" + percentEncoded(r.roleNumber);
}

// On return the replies have been posted, but their command 104 goes out only when the game thread
// runs its posted tasks.
void waitForRoleReports() {
    roleReports().joinAll();
}

std::vector<std::string> imageVariantPaths(const std::string& fileName) {
    const std::vector<std::string> pieces = split(fileName, '.');
    const std::string& base = pieces[0];
    // Only the piece after the first dot counts: "icon.png.bak" gives base "icon" and extension
    // "png".
    const std::string ext = pieces.size() > 1 ? pieces[1] : "";
    // Neither piece can contain a dot after the split, so ".." cannot arise; separators are
    // refused here, and so is a NUL, which would cut the path short in system calls.
    const auto plain = [](const std::string& s) {
        return s.find('/') == std::string::npos && s.find('\\') == std::string::npos &&
               s.find('\0') == std::string::npos;
    };
    const std::string documents = Constants::getDocumentPath();
    // Without a documents path the names below would start at the root folder, so the list stays
    // empty.
    if (base.empty() || !plain(base) || !plain(ext) || documents.empty()) return {};
    std::vector<std::string> out;
    for (const std::string& name : {base + "-568h", base + "@2x", base}) {
        out.push_back(documents + "/assets/" + name + "." + ext);
    }
    return out;
}

// ---- closing and quitting

void ShowAsyncView(int viewId, const std::optional<std::string>& text,
                   const std::optional<std::string>& secondText) {
    systemLog("ShowAsyncView(): begin(%d)", viewId);
    dispatchAsyncView(viewId, text, secondText);
    systemLog("ShowAsyncView(): end(%d)", viewId);
}

// The id is only logged; it does not select what is hidden.
void CloseAsyncView(int viewId) {
    systemLog("CloseAsyncView():viewid(%d)", viewId);
    AsyncIndicator::hideIndicator();
}

void quitApplication() {
    Application::shared().terminate(0);
}
