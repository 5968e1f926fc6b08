#include "DemoGui.h"

#include <optional>
#include <string>
#include <vector>

#include "engine_util/PlatformServices.h"
#include "engine_video/opengl/Graphic.h"
#include "gui/guitext.h"
#include "gui/uiimagecache.h"
#include "gui/uilayoutloader.h"

namespace {

// The layout file of the window in the demo archive, and the text-table entry that names the coin for
// "#7" in its colour text.
constexpr const char* kWindowLayout = "ui/demo_window.xml";
constexpr int kCoinEntry = 7;

}  // namespace

DemoGui::DemoGui(Graphic& graphic, int frameWidth, int frameHeight, gui::Rectangle window)
    : graphic_(graphic), graphics_(&graphic) {
    // The demo archive is the resource directory's assets.zip.
    setResourcesPathOverride(DEMO_FRAME_ASSETS);
    gui::Image::setImageLoader(&imageLoader_);
    UiLayoutLoader::setImageCache(UiImageCache::getInstance());
    font_.setSize(14);
    font_.setRowHeight(16);
    gui::Widget::setGlobalFont(&font_);
    std::vector<std::optional<std::string>> names(kCoinEntry + 1);
    names[kCoinEntry] = "coin.png";
    gui::GuiText::setTable(names, kCoinEntry, kCoinEntry);
    gui::GuiText::setTable(std::vector<uint32_t>{0, 0xFFFFD060u, 0xFF80E880u}, 1, 2);

    top_.setDimension(gui::Rectangle(0, 0, static_cast<float>(frameWidth), static_cast<float>(frameHeight)));
    top_.setOpaque(false);
    const int x = static_cast<int>(window.x), y = static_cast<int>(window.y);
    if (UiLayoutLoader::getInstance()->loadLayout(&top_, kWindowLayout, x, y) != 1) return;
    gui::Widget* panel = top_.findWidgetById("window");
    gui::Widget* button = top_.findWidgetById("ok");
    if (panel == nullptr || button == nullptr) return;
    panel->setSize(static_cast<int>(window.width), static_cast<int>(window.height));
    // The icon is set the way a script sets one, from the image cache.
    button->setIconImage(UiImageCache::getInstance()->getImage("tick.png").release(), true, 0, -1.0f);

    gui_.setTop(&top_);
    gui_.setGraphics(&graphics_);
    ready_ = true;
}

DemoGui::~DemoGui() {
    gui_.setTop(nullptr);
    top_.clear(true);
    UiLayoutLoader::destroy();
    UiLayoutLoader::setImageCache(nullptr);
    gui::Widget::setGlobalFont(nullptr);
    gui::GuiText::resetTables();
    UiImageCache::destroy();
    gui::Image::setImageLoader(nullptr);
}

void DemoGui::draw() {
    if (!ready_) return;
    graphic_.setUiGraphics(&graphics_);
    gui_.draw();
    graphic_.setUiGraphics(nullptr);
}
