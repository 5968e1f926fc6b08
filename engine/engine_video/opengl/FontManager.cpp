/*
 * Holds the cached texts in a multimap keyed by the text itself, so entries that differ only in
 * size, colour or style share a key and are told apart by a scan. Each method takes the instance's
 * mutex for its whole body and hands results out by value, so no caller holds a pointer into the
 * maps. A second mutex guards only the pointer to the shared instance.
 */
#include "engine_video/opengl/FontManager.h"

#include "engine_util/PlatformServices.h"

namespace {

std::mutex g_instanceMutex;
// The slot is allocated once and not deleted, so it stays usable while other static objects are
// being destroyed.
std::unique_ptr<FontManager>& instanceSlot() {
    static auto* slot = new std::unique_ptr<FontManager>();
    return *slot;
}

}  // namespace

FontManager& FontManager::getInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    std::unique_ptr<FontManager>& slot = instanceSlot();
    if (!slot) slot.reset(new FontManager());
    return *slot;
}

void FontManager::destroyInstance() {
    // The instance is moved out under the lock and deleted after the lock is released, when old
    // goes out of scope. References obtained earlier from getInstance dangle from then on.
    std::unique_ptr<FontManager> old;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        old = std::move(instanceSlot());
    }
}

FontManager::~FontManager() {
    clear();
    platformLog("~FontManager");
}

bool FontManager::find(std::string_view text, int pixelSize, uint32_t color, int style,
                       TextPlacement* out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // std::less<> lets the map compare a string_view directly, so a lookup builds no temporary
    // string.
    const auto [first, last] = textures_.equal_range(text);
    for (auto it = first; it != last; ++it) {
        const TextTextureEntry& e = *it->second;
        if (e.pixelSize == pixelSize && e.color == color && e.style == style) {
            if (out) *out = e.placement;
            return true;
        }
    }
    return false;
}

void FontManager::add(std::unique_ptr<TextTextureEntry> entry) {
    if (!entry) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // A multimap insert goes after the entries of equal key.
    std::string key = entry->text;
    // The key is a separate copy, so the entry still has its own text after the move.
    textures_.emplace(std::move(key), std::move(entry));
}

int FontManager::cachedWidth(std::string_view text, int pixelSize) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto [first, last] = textures_.equal_range(text);
    for (auto it = first; it != last; ++it) {
        // Colour and style are not compared, so the width may come from an entry of another style.
        if (it->second->pixelSize == pixelSize) return it->second->placement.width;
    }
    return 0;
}

int FontManager::lineHeight(int size) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = lineHeights_.find(size);
    return it == lineHeights_.end() ? 0 : it->second;
}

void FontManager::setLineHeight(int size, int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    lineHeights_.emplace(size, value);
}

int FontManager::descent(int size) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = descents_.find(size);
    return it == descents_.end() ? 0 : it->second;
}

void FontManager::setDescent(int size, int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    descents_.emplace(size, value);
}

void FontManager::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    textures_.clear();
}

size_t FontManager::entryCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return textures_.size();
}
