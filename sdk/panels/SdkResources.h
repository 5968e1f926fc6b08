#pragma once
// The SDK's resource files: the pictures of the panels (named as "qdsdk.bundle/back.png", or by a
// bare name among the application's own resources) and the agreement text, all under one folder,
// the main bundle's resource folder unless told otherwise. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>

class Image;

namespace sdk {

class SdkResources {
public:
    // Over the main bundle's resource folder.
    SdkResources();
    explicit SdkResources(std::string root) : root_(std::move(root)) {}

    const std::string& root() const { return root_; }
    // The picture of that name, decoded once; null (one log line) when it is missing or damaged.
    std::shared_ptr<const Image> image(const std::string& name);
    // The path of the agreement text, "qdsdk.bundle/ruleContent.txt".
    std::string ruleContentPath() const;
    // A text file read whole; nothing when it is missing, unreadable or not UTF-8.
    static std::optional<std::string> readUtf8File(const std::string& path);

private:
    std::string root_;
    std::map<std::string, std::shared_ptr<const Image>> images_;
};

}  // namespace sdk
