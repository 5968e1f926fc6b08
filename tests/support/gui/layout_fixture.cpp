/*
 * Sets up the process-wide layout loader, image cache and global font for one test and undoes it
 * at the end. Since this state is shared, two fixtures must not be alive together.
 */
#include "support/gui/layout_fixture.h"

#include "gui/uiimagecache.h"
#include "gui/uilayoutloader.h"

namespace gui::test {

LayoutFixture::LayoutFixture() {
    UiLayoutLoader::setImageCache(UiImageCache::getInstance());
    Widget::setGlobalFont(&font);
    window.setSize(800, 600);
}

LayoutFixture::~LayoutFixture() {
    // The widgets go first, while the loader and the font they were made with are still there.
    window.clear(true);
    UiLayoutLoader::destroy();
    UiLayoutLoader::setImageCache(nullptr);
    // The font is a member and dies after this body, so the global pointer must not keep it.
    Widget::setGlobalFont(nullptr);
}

bool LayoutFixture::writeArchive(const std::vector<std::pair<std::string, std::string>>& files) {
    assets.add("assets/image/ui_image/panel.dt0", UiAssets::solidDt0(61, 32, 32, 0xFFFF0000u), 61);
    for (const auto& [name, text] : files) assets.add("assets/" + name, testres::Bytes(text.begin(), text.end()));
    return assets.write();
}

int LayoutFixture::loadText(const std::string& xml, int x, int y, const std::string& name) {
    return UiLayoutLoader::getInstance()->loadLayoutBytes(&window, name, reinterpret_cast<const uint8_t*>(xml.data()),
                                                          xml.size(), x, y);
}

}  // namespace gui::test
