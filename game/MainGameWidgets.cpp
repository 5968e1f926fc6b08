// The game object's windows and the widget operations that need more of it than one widget: finding
// widgets, the listeners it is, images and icons from the UI image cache and from handles, and edits
// of the widget tree (copies, moves, removals) whose removed widgets wait for the end of the frame's GUI
// draw.
//
// Sections: windows; finding widgets; images and icons; tree edits.
#include <cstdio>

#include "engine_res/AnimExcerpt.h"
#include "engine_res/AnimObject.h"
#include "engine_res/GameImage.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_util/Clock.h"
#include "engine_util/PlatformServices.h"
#include "game/MainGameV2.h"
#include "game/WidgetSearch.h"
#include "gui/uiimage.h"
#include "gui/exception.h"
#include "gui/uiimagecache.h"
#include "gui/uilayoutloader.h"
#include "gui/widgetcloner.h"
#include "gui/widgets/adjustingcontainer.h"
#include "gui/widgets/container.h"
#include "gui/widgets/listbox.h"

namespace {

gui::Color colorOf(uint32_t argb) {
    return gui::Color(argb, static_cast<int>(argb >> 24));
}

// Whether the widget is the container or one of its ancestors.
bool holds(const gui::Widget& widget, const gui::Widget* container) {
    for (const gui::Widget* w = container; w; w = w->getParent()) {
        if (w == &widget) return true;
    }
    return false;
}

bool owns(const gui::BasicContainer& container, const gui::Widget* widget) {
    for (const gui::Widget* child : container.getOwnedChildren()) {
        if (child == widget) return true;
    }
    return false;
}

}  // namespace

// Windows

gui::Widget* MainGameV2::findWindow(int32_t id) const {
    if (!topContainer_) return nullptr;
    char text[16];
    std::snprintf(text, sizeof text, "%d", id);
    return findWidgetNewestFirst(*topContainer_, text, true);
}

bool MainGameV2::releaseWindow(int32_t id) {
    auto* window = dynamic_cast<gui::Container*>(findWindow(id));
    if (!window) return false;
    topContainer_->remove(window, false);
    deleteWidgetLater(window);
    return true;
}

int32_t MainGameV2::_LoadUI(const std::string& layout, int32_t id, int x, int y) {
    if (!imageCache_ || !layoutLoader_ || !topContainer_) return 0;
    _ReleaseUI(id);
    try {
        windowIds_.push_back(id);
        auto window = std::make_unique<gui::Container>();
        window->setOpaque(false);
        window->setDimension(topContainer_->getDimension());
        window->setId(std::to_string(id));
        topContainer_->add(window.get(), 0, 0, true);
        gui::Container* added = window.release();
        const int built = layoutLoader_->loadLayout(added, layout, x, y);
        if (uiSizeFactor_ != 1.0f) topContainer_->setViewFactor(0, uiSizeFactor_, uiSizeFactor_, 0, 0);
        layoutNames_[id] = layout;
        return built ? id : 0;
    } catch (const gui::Exception&) {
        // What was done stays: the id listed, the window in the GUI.
        platformLog("%d:LoadUI \"%s\" failed!", id, layout.c_str());
        return 0;
    }
}

void MainGameV2::LoadSubUI(const std::string& layout, const std::string& containerId, int x, int y) {
    auto* container = dynamic_cast<gui::Container*>(FindWidget(containerId));
    if (!container || !imageCache_ || !layoutLoader_) return;
    try {
        layoutLoader_->loadLayout(container, layout, x, y);
    } catch (const gui::Exception&) {
        platformLog("%s:LoadSubUI \"%s\" failed!", containerId.c_str(), layout.c_str());
    }
}

void MainGameV2::_ReleaseUI(int32_t id) {
    if (releaseWindow(id)) std::erase(windowIds_, id);
}

void MainGameV2::ReleaseAllUI() {
    for (int32_t id : windowIds_) releaseWindow(id);
    windowIds_.clear();
}

int32_t MainGameV2::WGetCurrentWinId() {
    // Each listed window is looked at once: a missing one leaves the list, a hidden one goes to its front.
    windowScratch_.assign(windowIds_.begin(), windowIds_.end());
    int32_t result = 0;
    gui::Widget* found = nullptr;
    while (!windowScratch_.empty()) {
        const int32_t id = windowScratch_.back();
        windowScratch_.pop_back();
        gui::Widget* window = findWindow(id);
        if (!window) {
            std::erase(windowIds_, id);
            continue;
        }
        if (!window->isVisible()) {
            std::erase(windowIds_, id);
            windowIds_.insert(windowIds_.begin(), id);
            continue;
        }
        result = id;
        found = window;
        break;
    }
    if (found && isDebugClient()) {
        const uint32_t now = getTickCount();
        if (now - lastEmptyWindowWarning_ > 3000) {
            auto* container = dynamic_cast<gui::BasicContainer*>(found);
            if (container && !container->hasChildren()) {
                char text[128];
                const auto name = layoutNames_.find(result);
                std::snprintf(text, sizeof text, "UI %d is empty!(%s)", result,
                              name != layoutNames_.end() ? name->second.c_str() : "");
                scripts_.notifyScriptString(text, text);
            }
            lastEmptyWindowWarning_ = now;
        }
    }
    return result;
}

bool MainGameV2::WFindExistWinId(int32_t id) {
    return std::find(windowIds_.begin(), windowIds_.end(), id) != windowIds_.end();
}

// Finding widgets

gui::Widget* MainGameV2::FindWidget(const std::string& id) {
    return topContainer_ ? widgetIds_.find(*topContainer_, id) : nullptr;
}

ScriptListeners MainGameV2::widgetListeners() {
    return {this, this, this, this, this};
}

// Images and icons

void MainGameV2::WSetDrawImage(const std::string& id, const std::string& name, const ImageLayer& layer) {
    gui::Widget* widget = FindWidget(id);
    if (!widget) return;
    std::unique_ptr<gui::Image> image = imageCache_ ? imageCache_->getImage(name) : nullptr;
    // Without an image the layer is not added, but the widget still turns to its image layers.
    if (widget->addImage(true, image.get(), true, layer.flip, colorOf(layer.color), layer.x, 1.0f, 1.0f, 0.0f,
                         layer.y)) {
        image.release();
    }
}

void MainGameV2::WRelaceWidgetImageAt(const std::string& id, const std::string& name, int index, int angle,
                                      float scale) {
    gui::Widget* widget = FindWidget(id);
    if (!widget || !imageCache_) return;
    std::unique_ptr<gui::Image> image = imageCache_->getImage(name);
    // The widget takes the image only into a layer it has.
    if (!image || index < 0 || static_cast<size_t>(index) >= widget->getImages().size()) return;
    widget->replaceImage(image.release(), index, true, angle, scale);
}

int32_t MainGameV2::showIcon(gui::Widget& widget, std::unique_ptr<gui::Image> image, const IconValues& values) {
    const bool animation = image->sourceKind() == gui::Image::ANIMATION_EXCERPT;
    widget.setIconImage(image.release(), true, values.angle, values.scale);
    if (animation) {
        widget.setIconAnimation(values.loops, values.drawAbove, values.unclipped, values.useRect, values.rectX,
                                values.rectY, values.rectWidth, values.rectHeight, values.stopFrame,
                                values.alignment);
    }
    return 1;
}

int32_t MainGameV2::WSetIcon(const std::string& id, const std::optional<std::string>& name,
                             const IconValues& values) {
    gui::Widget* widget = FindWidget(id);
    if (!widget) return 0;
    std::unique_ptr<gui::Image> image =
        name && !name->empty() && imageCache_ ? imageCache_->getImage(*name) : nullptr;
    if (!image) {
        widget->setIconImage(nullptr, false, 0, -1.0f);
        return 0;
    }
    return showIcon(*widget, std::move(image), values);
}

int32_t MainGameV2::WSetIconByResobject(const std::string& id, int64_t handle, const IconValues& values) {
    gui::Widget* widget = FindWidget(id);
    if (!widget) return 0;
    if (handle == 0) {
        widget->setIconImage(nullptr, false, 0, -1.0f);
        return 0;
    }
    std::unique_ptr<ResExcerpt> excerpt;
    Excerpt* object = handles_.find(handle);
    if (auto* image = dynamic_cast<ImageExcerpt*>(object); image && image->image()) {
        auto copy = std::make_unique<ImageExcerpt>();
        copy->bindResource(image->image());
        excerpt = std::move(copy);
    } else if (auto* anim = dynamic_cast<AnimExcerpt*>(object); anim && anim->animation()) {
        auto copy = std::make_unique<AnimExcerpt>();
        copy->bindResource(anim->animation());
        excerpt = std::move(copy);
    } else {
        return 0;
    }
    return showIcon(*widget, std::make_unique<gui::UiImage>(std::move(excerpt), std::string()), values);
}

void MainGameV2::WAddElementsWithImage(const std::string& id, const std::string& text,
                                       const std::optional<std::string>& name) {
    auto* list = dynamic_cast<gui::ListBox*>(FindWidget(id));
    if (!list) return;
    // The row holds a share of the cache's image, so clearing the cache frees nothing a row still shows.
    std::shared_ptr<gui::Image> image = name && imageCache_ ? imageCache_->getSharedImage(*name) : nullptr;
    list->addElementWithImage(text, image.get());
}

// Tree edits

MainGameV2::WidgetCopy MainGameV2::copyFor(const std::string& parentId, const std::string& sourceId,
                                           const std::optional<std::string>& prefix) {
    auto* parent = dynamic_cast<gui::BasicContainer*>(FindWidget(parentId));
    if (!parent) return {};
    std::unique_ptr<gui::Widget> copy = gui::cloneWidget(FindWidget(sourceId), prefix ? prefix->c_str() : nullptr);
    if (!copy) return {};
    copy->setViewFactors(parent->getViewFactors());
    copy->setDrawFactors(parent->getDrawFactors());
    return {parent, std::move(copy)};
}

std::optional<std::string> MainGameV2::WCloneWidget(const std::string& parentId, const std::string& sourceId,
                                                    const std::optional<std::string>& prefix, int first,
                                                    int second) {
    auto [parent, copy] = copyFor(parentId, sourceId, prefix);
    if (!copy) return std::nullopt;
    const std::string id = copy->getId();
    // The adjust container lays the copy out with the two values as its alignments; it refuses values
    // out of range before taking it, and the copy is let go only once a parent holds it.
    if (auto* adjust = dynamic_cast<gui::AdjustContainer*>(parent)) {
        adjust->add(copy.get(), true, first, second);
    } else {
        parent->add(copy.get(), true);
    }
    copy.release();
    return id;
}

std::optional<std::string> MainGameV2::WCloneWidgetEx(const std::string& parentId, const std::string& sourceId,
                                                      int x, int y, const std::optional<std::string>& prefix) {
    auto [parent, copy] = copyFor(parentId, sourceId, prefix);
    if (!copy) return std::nullopt;
    const std::string id = copy->getId();
    if (auto* adjust = dynamic_cast<gui::AdjustContainer*>(parent)) {
        adjust->add(copy.get(), true, 0, 0);
    } else if (auto* container = dynamic_cast<gui::Container*>(parent)) {
        container->add(copy.get(), x, y, true);
    } else {
        parent->add(copy.get(), true);
        copy->setPosition(x, y);
    }
    copy.release();
    return id;
}

void MainGameV2::WRemoveWidget(const std::string& id, bool deleteIt) {
    gui::Widget* widget = FindWidget(id);
    auto* parent = widget ? dynamic_cast<gui::BasicContainer*>(widget->getParent()) : nullptr;
    if (!parent) return;
    // Once out of the tree no search reaches the widget again, so one its parent owned is deleted too.
    const bool owned = owns(*parent, widget);
    parent->remove(widget, false);
    if (deleteIt || owned) deleteWidgetLater(widget);
}

void MainGameV2::WClearWidget(const std::string& id) {
    auto* container = dynamic_cast<gui::BasicContainer*>(FindWidget(id));
    if (!container) return;
    gui::BasicContainer::WidgetList& owned = container->getOwnedChildren();
    for (gui::Widget* child : owned) deleteWidgetLater(child);
    owned.clear();
    container->clear(false);
}

void MainGameV2::WAddWidgetToContainer(const std::string& containerId, const std::string& widgetId, bool owned,
                                       int x, int y) {
    gui::Widget* target = FindWidget(containerId);
    gui::Widget* widget = FindWidget(widgetId);
    if (!widget || !target) return;
    auto* old = dynamic_cast<gui::BasicContainer*>(widget->getParent());
    // A widget cannot go into itself or into one of its own descendants.
    if (target == old || holds(*widget, target)) return;
    auto* adjust = dynamic_cast<gui::AdjustContainer*>(target);
    auto* container = dynamic_cast<gui::Container*>(target);
    auto* basic = dynamic_cast<gui::BasicContainer*>(target);
    if (!basic) return;
    // The adjust container refuses alignments outside its range; refused before the widget leaves home.
    if (adjust && (x < gui::AdjustContainer::ALIGN_START || x > gui::AdjustContainer::ALIGN_END ||
                   y < gui::AdjustContainer::ALIGN_START || y > gui::AdjustContainer::ALIGN_END)) {
        return;
    }
    // A widget its old parent owned stays owned, or nothing would ever delete it.
    const bool keep = owned || (old && owns(*old, widget));
    if (old) old->remove(widget, false);
    if (adjust) {
        adjust->add(widget, keep, x, y);
    } else if (container) {
        container->add(widget, x, y, keep);
    } else {
        basic->add(widget, keep);
        widget->setPosition(x, y);
    }
}

void MainGameV2::WSetRowsAndColumns(const std::string& id, int rows, int columns, int kind) {
    auto* adjust = dynamic_cast<gui::AdjustContainer*>(FindWidget(id));
    if (!adjust) return;
    if (rows < 1 || columns < 1) {
        adjust->setVisible(false);
        scripts_.notifyScriptString("1", "warning:[WSetRowsAndColumns] --- row or col can't be less than one!");
        return;
    }
    adjust->setRowsAndColumns(static_cast<unsigned>(rows), static_cast<unsigned>(columns), kind);
}
