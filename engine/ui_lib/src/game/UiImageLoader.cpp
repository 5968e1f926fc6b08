/*
 * Loads an excerpt by the extension in the name, .dt0 for an image and .dt1 for an animation, and
 * wraps it in a UiImage that owns it; other names and failed loads give null.
 */
#include "gui/uiimageloader.h"

#include "engine_res/AnimExcerpt.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_res/ResourceManager.h"
#include "engine_util/PlatformServices.h"
#include "gui/uiimage.h"

namespace gui {

std::unique_ptr<Image> UiImageLoader::load(const std::string& name, bool flag) {
    ResourceManager* manager = ResourceManager::getInstance();
    if (const size_t dt0 = name.find(".dt0"); dt0 != std::string::npos) {
        std::unique_ptr<ImageExcerpt> excerpt =
            manager->createImageExcerpt(getResourcesPathCString(), name.c_str());
        if (!excerpt) return nullptr;
        std::string imageName = name;
        // The image is named with .png, as "a.dt0" becomes "a.png", a form UiImageCache maps back
        // to .dt0 when the image is requested again by its name.
        imageName.replace(dt0, 4, ".png");
        return std::make_unique<UiImage>(std::move(excerpt), std::move(imageName));
    }
    if (name.find(".dt1") != std::string::npos) {
        std::unique_ptr<AnimExcerpt> excerpt =
            manager->createAnimExcerpt(getResourcesPathCString(), name.c_str());
        if (!excerpt) return nullptr;
        return std::make_unique<UiImage>(std::move(excerpt), name);
    }
    return nullptr;
}

}  // namespace gui
