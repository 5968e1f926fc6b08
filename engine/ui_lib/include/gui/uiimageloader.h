#pragma once
// Makes GUI images from archive names through the resource manager: ".dt0" names become image excerpts
// (the image is named with ".png" in place of the first ".dt0"), ".dt1" names animation excerpts. Game
// thread only, like the resource manager's excerpts it makes.

#include "gui/image.h"

namespace gui {

class UiImageLoader : public ImageLoader {
public:
    // A new image that owns its excerpt, or null for another extension or a file that cannot be loaded.
    std::unique_ptr<Image> load(const std::string& name, bool flag) override;
};

}  // namespace gui
