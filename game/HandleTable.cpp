/*
 * Owns the drawables in two maps, the live ones by handle and the released ones by address. put
 * and release move ownership from the first map to the second, destroyReleased ends it there, and
 * clear empties both. Pointers from find are borrowed and must not be used after the object's
 * destruction.
 */
#include "game/HandleTable.h"

HandleTable::~HandleTable() {
    clear();
}

int64_t HandleTable::add(std::unique_ptr<Excerpt> object) {
    if (!object) return 0;
    // Taken before the move, which leaves object null.
    const int64_t handle = handleOf(object.get());
    put(handle, std::move(object));
    return handle;
}

void HandleTable::put(int64_t handle, std::unique_ptr<Excerpt> object) {
    if (!object) return;
    auto it = live_.find(handle);
    if (it == live_.end()) {
        live_.emplace(handle, std::move(object));
        return;
    }
    retire(std::move(it->second));
    it->second = std::move(object);
}

Excerpt* HandleTable::find(int64_t handle) const {
    auto it = live_.find(handle);
    return it == live_.end() ? nullptr : it->second.get();
}

void HandleTable::release(int64_t handle) {
    auto it = live_.find(handle);
    if (it == live_.end()) return;
    retire(std::move(it->second));
    live_.erase(it);
}

void HandleTable::retire(std::unique_ptr<Excerpt> object) {
    // Keyed by address: objects that are alive have distinct addresses, whatever handle they had.
    const int64_t key = handleOf(object.get());
    released_.emplace(key, std::move(object));
}

void HandleTable::destroy(Objects& objects) {
    for (auto& [handle, object] : objects) {
        if (destroyHook_) destroyHook_(object.get());
        object.reset();
    }
    objects.clear();
}

void HandleTable::destroyReleased() {
    Objects batch;
    // Swapped out first because a destructor may call release, which adds to released_; the loop
    // in destroy then walks a map that such calls do not change.
    batch.swap(released_);
    destroy(batch);
}

void HandleTable::clear() {
    // Repeats because destroying one object can register or release others. live_ is already empty
    // when its batch dies, so releasing a piece that belongs to the batch finds nothing and the
    // batch destroys it once.
    while (!live_.empty() || !released_.empty()) {
        Objects batch;
        batch.swap(live_);
        destroy(batch);
        destroyReleased();
    }
}

void HandleTable::registerHandle(int64_t value, std::unique_ptr<ResExcerpt> excerpt) {
    put(value, std::move(excerpt));
}
