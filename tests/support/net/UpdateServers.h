#pragma once

// The servers of one patch update, each a TestHttpServer on 127.0.0.1 with a port of its own: the update
// server (address configuration and version file), the fallback update address (its version file and
// the patches its version file names), the CDN (patches under "/ravlin/patch/<type>/", and the retries
// under the paths that the retry rewrite gives, since a retry keeps the CDN's port) and the feedback
// collector with the public-address and location services.
//
// The patch URLs of the CDN use the host "localhost", so that a test that sets the fallback address to
// "127.0.0.1" and the CDN host to "localhost" sees the retry rewrite reach the same server.

#include <string>
#include <vector>

#include "TestHttpServer.h"

namespace support_net {

class UpdateServers {
public:
    // The path components of the update URLs.
    UpdateServers(std::string patchType = "ios", std::string updateVer = "7", std::string sdkId = "3");

    // "/ravlin/<type>/<ver>/zrconf.xml" and "/ravlin/<type>/<ver>/<sdk>/<stored>/NewVersion.conf".
    std::string addressConfigPath() const;
    std::string versionFilePath(const std::string& storedVersion) const;
    // "http://localhost:<cdn port>/ravlin/patch/<type>/": the CDN base the address configuration names.
    std::string cdnBase() const;
    // "http://127.0.0.1:<port>" of a server.
    static std::string base(const TestHttpServer& server);

    // An address configuration for the server platform whose "cdnhttp" is cdnBase().
    void serveAddressConfig(const std::string& platform = "ios");
    void serveVersionFile(TestHttpServer& server, const std::string& storedVersion, const std::string& text,
                          int status = 200);
    // A patch on the CDN ("/ravlin/patch/<type>/<name>") and its retry ("/<type>/<name>").
    void servePatch(const std::string& name, ScriptedReply reply);
    void serveRetry(const std::string& name, ScriptedReply reply);
    std::string patchPath(const std::string& name) const;
    std::string retryPath(const std::string& name) const;

    // Bodies of the POSTs the collector received, in order.
    std::vector<std::string> collectorPosts();
    // The paths (without query) a server was asked for, in order.
    static std::vector<std::string> pathsAsked(TestHttpServer& server);

    TestHttpServer update;
    TestHttpServer fallback;
    TestHttpServer cdn;
    TestHttpServer collector;  // also the public-address and location services

private:
    std::string patchType_, updateVer_, sdkId_;
};

}  // namespace support_net
