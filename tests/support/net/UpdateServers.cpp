/*
 * Builds the URL paths of a patch update from its type, version and sdk parts and scripts the
 * replies for them on four local servers. The serve methods take their paths from the same path
 * methods a test can call, so both name the same URL. What the servers received is read back from
 * their recorded requests.
 */
#include "UpdateServers.h"

namespace support_net {

UpdateServers::UpdateServers(std::string patchType, std::string updateVer, std::string sdkId)
    : patchType_(std::move(patchType)), updateVer_(std::move(updateVer)), sdkId_(std::move(sdkId)) {
    // Scripted here so that posts get "ok" without any set-up by the test.
    collector.reply("/feedback/Collector", ScriptedReply{.body = "ok"});
}

std::string UpdateServers::addressConfigPath() const {
    return "/ravlin/" + patchType_ + "/" + updateVer_ + "/zrconf.xml";
}

std::string UpdateServers::versionFilePath(const std::string& storedVersion) const {
    return "/ravlin/" + patchType_ + "/" + updateVer_ + "/" + sdkId_ + "/" + storedVersion + "/NewVersion.conf";
}

// A patch name appended to this must give the path that patchPath() returns, so the two change
// together.
std::string UpdateServers::cdnBase() const {
    return "http://localhost:" + std::to_string(cdn.port()) + "/ravlin/patch/" + patchType_ + "/";
}

std::string UpdateServers::base(const TestHttpServer& server) {
    return "http://127.0.0.1:" + std::to_string(server.port());
}

// The platform goes into the XML unescaped, so it must not contain quotes or markup characters.
void UpdateServers::serveAddressConfig(const std::string& platform) {
    update.reply(addressConfigPath(),
                 ScriptedReply{.body = "<main name=\"test\"><platform name=\"" + platform + "\"><cdnhttp url=\"" +
                                       cdnBase() + "\"/><ext value=\"x\"/><login><adress ip=\"10.0.0.1\" port=\"1\"/>"
                                       "</login></platform></main>"});
}

// The server is a parameter because the same path can be served by both the update and the
// fallback server, with different text or status.
void UpdateServers::serveVersionFile(TestHttpServer& server, const std::string& storedVersion,
                                     const std::string& text, int status) {
    server.reply(versionFilePath(storedVersion), ScriptedReply{.status = status, .body = text});
}

std::string UpdateServers::patchPath(const std::string& name) const {
    return "/ravlin/patch/" + patchType_ + "/" + name;
}

std::string UpdateServers::retryPath(const std::string& name) const { return "/" + patchType_ + "/" + name; }

void UpdateServers::servePatch(const std::string& name, ScriptedReply reply) {
    cdn.reply(patchPath(name), std::move(reply));
}

void UpdateServers::serveRetry(const std::string& name, ScriptedReply reply) {
    cdn.reply(retryPath(name), std::move(reply));
}

// Compares the whole URI, so a POST with a query string is not included.
std::vector<std::string> UpdateServers::collectorPosts() {
    std::vector<std::string> out;
    for (const RecordedRequest& r : collector.requests())
        if (r.method == "POST" && r.uri == "/feedback/Collector") out.push_back(r.body);
    return out;
}

// Repeated requests stay in the list, which lets a test count retries.
std::vector<std::string> UpdateServers::pathsAsked(TestHttpServer& server) {
    std::vector<std::string> out;
    for (const RecordedRequest& r : server.requests()) out.push_back(r.uri.substr(0, r.uri.find('?')));
    return out;
}

}  // namespace support_net
