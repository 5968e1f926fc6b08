#include "engine_res/ResItemManager.h"

#include "engine_res/Excerpt.h"

ResItemManager::~ResItemManager() {
    clear();
}

bool ResItemManager::add(int64_t id, const std::string& name, std::unique_ptr<ResObject>&& object) {
    if (id == 0) return false;
    names_[name] = id;
    if (items_.count(id) != 0) return false;
    ResItem& item = items_[id];
    item.id = id;
    item.name = name;
    if (object) {
        item.object = std::move(object);
        ++loaded_;
    }
    return true;
}

void ResItemManager::clear() {
    // Animations hold excerpts bound to images (and other animations): they go first, and their
    // excerpts leave the use counts alone meanwhile, since the objects they name may be gone already.
    const bool wasTearingDown = ResExcerpt::resourcesTearingDown();
    ResExcerpt::setResourcesTearingDown(true);
    for (auto& [id, item] : items_) {
        if (item.object && item.object->kind() == kResKindAnim) item.object.reset();
    }
    for (auto& [id, item] : items_) item.object.reset();
    ResExcerpt::setResourcesTearingDown(wasTearingDown);
    items_.clear();
    names_.clear();
    loaded_ = 0;
}

ResItem* ResItemManager::find(int64_t id) {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : &it->second;
}

ResItem* ResItemManager::findByName(const std::string& name) {
    auto it = names_.find(name);
    if (it == names_.end() || it->second == 0) return nullptr;
    return find(it->second);
}

void ResItemManager::setObject(ResItem& item, std::unique_ptr<ResObject> object) {
    if (item.object) --loaded_;
    item.object = std::move(object);
    if (item.object) ++loaded_;
}
