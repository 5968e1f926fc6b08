// Layout files: the bytes loaded as a layout into a window, which is emptied again. Image names are
// looked up through the UI image cache (the resource fixture's archive holds no UI images, so none
// loads); a failed load must free everything it built (the leak check of each run sees that).
#include <cstddef>
#include <cstdint>

#include "ResourceFixture.h"
#include "gui/uiimagecache.h"
#include "gui/uiimageloader.h"
#include "gui/uilayoutloader.h"
#include "gui/widgets/container.h"

namespace {

struct LayoutSetup {
    gui::UiImageLoader imageLoader;
    gui::Container window;

    LayoutSetup() {
        fuzzing::useResourceFixture();
        gui::Image::setImageLoader(&imageLoader);
        UiLayoutLoader::setImageCache(UiImageCache::getInstance());
        window.setSize(800, 600);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LayoutSetup* setup = new LayoutSetup();
    UiLayoutLoader::getInstance()->loadLayoutBytes(&setup->window, "fuzz.xml", data, size, 3, 4);
    setup->window.clear(true);
    return 0;
}
