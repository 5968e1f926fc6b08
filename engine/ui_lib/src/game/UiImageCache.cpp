/*
 * Finds ui images by name and keeps the shared ones alive in a map. A name is cut to a key, the
 * key is turned into a resource path, and the path is loaded. getSharedImage stores the result
 * under its key, while getImage loads a new object for the caller to own.
 */
#include "gui/uiimagecache.h"

namespace {

constexpr const char* kUiImageDir = "assets/image/ui_image/";

UiImageCache* instance = nullptr;

bool isNoName(const std::string& name) {
    return name.empty() || name == "0";
}

}  // namespace

UiImageCache* UiImageCache::getInstance() {
    if (instance == nullptr) instance = new UiImageCache;
    return instance;
}

void UiImageCache::destroy() {
    delete instance;
    // Reset after the delete, so a getInstance call made while images are destroyed does not
    // create a second cache.
    instance = nullptr;
}

UiImageCache::~UiImageCache() {
    clear();
}

std::string UiImageCache::keyOf(const std::string& name) {
    // Everything through the first "./" goes: "./icon.png" becomes "icon.png".
    const size_t dot = name.find("./");
    return dot == std::string::npos ? name : name.substr(dot + 2);
}

std::string UiImageCache::pathOf(const std::string& key) {
    auto prefixed = [&key] {
        return key.find("assets/image") != std::string::npos ? key : kUiImageDir + key;
    };
    // "icon.png" gives "assets/image/ui_image/icon.dt0"; a .dt1 key is returned without a prefix.
    if (key.find(".png") != std::string::npos) {
        std::string path = prefixed();
        path.replace(path.find(".png"), 4, ".dt0");
        return path;
    }
    if (key.find(".dt0") != std::string::npos) return prefixed();
    if (key.find(".dt1") != std::string::npos) return key;
    return "";
}

std::unique_ptr<gui::Image> UiImageCache::getImage(const std::string& name) {
    if (isNoName(name)) return nullptr;
    return gui::Image::load(pathOf(keyOf(name)), true);
}

std::shared_ptr<gui::Image> UiImageCache::getSharedImage(const std::string& name) {
    if (isNoName(name)) return nullptr;
    const std::string key = keyOf(name);
    if (auto it = shared_.find(key); it != shared_.end()) return it->second;
    std::shared_ptr<gui::Image> image(gui::Image::load(pathOf(key), true));
    // A failed load is stored as null too, so it is not tried again until clear().
    shared_.emplace(key, image);
    return image;
}

bool UiImageCache::addImage(gui::Image* image, const std::string& name) {
    if (image == nullptr || shared_.count(name) != 0) return false;
    // An image already held by a shared_ptr must join that owner, as a second control block would
    // delete it twice.
    std::shared_ptr<gui::Image> share = image->weak_from_this().lock();
    shared_.emplace(name, share ? std::move(share) : std::shared_ptr<gui::Image>(image));
    return true;
}

void UiImageCache::clear() {
    // Moved out first: an image's destructor may come back to the cache.
    std::map<std::string, std::shared_ptr<gui::Image>> dropped;
    dropped.swap(shared_);
}
