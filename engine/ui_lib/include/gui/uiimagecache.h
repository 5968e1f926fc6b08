#pragma once
// The process-wide place where widgets, layouts, colour text and the scripts get UI images by name. Short
// names become archive paths under "assets/image/ui_image/". Shared images are reference-counted: clear
// drops the cache's share, and an image that a widget, a list row or a draw still holds lives on until
// they let it go. Game thread only; no lock.

#include <map>
#include <memory>
#include <string>

#include "gui/image.h"

class UiImageCache {
public:
    static UiImageCache* getInstance();
    // Deletes the cache (which clears it); the next getInstance makes a new one.
    static void destroy();
    // Does nothing (the game calls it after getInstance).
    void retain() {}

    // The archive path for a key: ".png" names (prefixed unless they hold "assets/image", the first ".png"
    // turned into ".dt0"), ".dt0" names the same without the replacement, ".dt1" names as they are; ""
    // for any other name.
    static std::string pathOf(const std::string& key);
    // The key of a name: everything after its first "./", else the name.
    static std::string keyOf(const std::string& name);

    // A new image of the name, owned by the caller; null for "", "0" or a name that does not load.
    std::unique_ptr<gui::Image> getImage(const std::string& name);
    // The cache's image of the name, loaded on first request; null for "", "0" or a name that does not
    // load. A failed name is not tried again until clear.
    std::shared_ptr<gui::Image> getSharedImage(const std::string& name);
    // Takes the image into the shared table under the name. False (and the image stays with the caller)
    // for a null image or a name already present.
    bool addImage(gui::Image* image, const std::string& name);
    // Drops every shared image and every remembered failure.
    void clear();

    size_t sharedCount() const { return shared_.size(); }

private:
    UiImageCache() = default;
    ~UiImageCache();

    std::map<std::string, std::shared_ptr<gui::Image>> shared_;
};
