#pragma once

// One synchronous HTTP POST on the calling thread, with a private event loop. Follows 302 redirects up
// to a bound; https is posted over TLS with the server's certificate and name verified, never in clear.

#include <string>

struct HttpPostOptions {
    int timeoutMs = 30000;  // bound on each attempt as a whole: connect, send and the whole reply
    int maxRedirects = 5;   // 302 responses followed in a row
    std::string caFile;     // PEM file of trusted certificates for https ("" uses the system's)
    std::string caPem;      // PEM text of trusted certificates for https, besides caFile
};

enum class HttpPostEnd {
    Completed,      // a reply other than a followed redirect
    BadUrl,         // not parsable, no host, or a scheme other than http and https
    ConnectFailed,  // no reply: refused, reset, TLS verification failed or timed out
    TooManyRedirects,
    TlsUnavailable,    // the TLS context could not be made
    InsecureRedirect,  // a redirect from https to http, refused
};

struct HttpPostResult {
    HttpPostEnd end = HttpPostEnd::BadUrl;
    int status = 0;       // status of the last reply (0 when none)
    int redirects = 0;    // redirects followed
    std::string lastUrl;  // URL of the last attempt
};

// Settings the shell installs for every httpPostSync.
void setHttpPostDefaults(const HttpPostOptions& options);
HttpPostOptions httpPostDefaults();

// contentType null uses "application/x-www-form-urlencoded"; body is sent up to its NUL.
void httpPostSync(const char* url, const char* contentType, const char* body);
HttpPostResult httpPostSyncWith(const char* url, const char* contentType, const char* body,
                                const HttpPostOptions& options);

// Resolves a Location value against the URL it came from (RFC 3986, section 5.2); the fragment is dropped.
std::string resolveUrlReference(const std::string& base, const std::string& reference);
