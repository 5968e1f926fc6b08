#pragma once

// Reads the address configuration ("zrconf.xml") as a stream of start and end tags and stores what
// applies to this installation (the configured server platform and sdk id) in a Config: the patch CDN,
// the HTTPS CDN switch, the login addresses, the extra value, the in-server switch, the script-error URL
// and the environment name. Text content is ignored.
//
// Hostile documents are refused: a document type declaration (so no entities beyond the built-in ones),
// more than kMaxDocumentBytes, or nesting deeper than kMaxDepth. A document that fails part-way keeps
// what its tags before the failure set.
//
// Main thread only.

#include <cstddef>
#include <string>

class Config;

class QDXmlParser {
public:
    static constexpr std::size_t kMaxDocumentBytes = 1u << 20;
    static constexpr int kMaxDepth = 64;

    // Writes the process's Config.
    QDXmlParser();
    explicit QDXmlParser(Config& config) : config_(config) {}

    // Parses one document. True when it was well-formed and not refused.
    bool parser(const std::string& text);

private:
    struct Run;
    void startElement(Run& run, const std::string& name, const char** attributes);
    void endElement(const std::string& name);

    Config& config_;
    bool platformSelected_ = false;
    std::string addressList_;
};
