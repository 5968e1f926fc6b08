/*
 * Resolves the SDK's pictures and agreement text against one root folder. Pictures are loaded on
 * first request and kept in a map for the object's life, while text files are read anew on each
 * call.
 */
#include "sdk/panels/SdkResources.h"

#include <fstream>
#include <sstream>

#include "platform/Bundle.h"
#include "platform/Image.h"
#include "sdk/core/Utf8.h"

namespace sdk {

SdkResources::SdkResources() : root_(Bundle::main().resourcePath()) {}

std::shared_ptr<const Image> SdkResources::image(const std::string& name) {
    auto it = images_.find(name);
    if (it != images_.end()) return it->second;
    std::shared_ptr<const Image> picture = Image::fromFile(root_ + "/" + name);  // logs a failure
    // A null result is stored too, so a missing picture is tried and logged once, not on each
    // request.
    images_.emplace(name, picture);
    return picture;
}

std::string SdkResources::ruleContentPath() const {
    return root_ + "/qdsdk.bundle/ruleContent.txt";
}

std::optional<std::string> SdkResources::readUtf8File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An empty file sets the fail bit on bytes, not on in, so it passes this check as empty text.
    if (in.bad()) return std::nullopt;
    std::string text = bytes.str();
    if (!isUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size())) return std::nullopt;
    return text;
}

}  // namespace sdk
