/*
 * Keeps texts in an ordered map and converts the whole map to and from one length-prefixed byte
 * string. load decodes into a separate map and merges it only after everything has parsed, and
 * save encodes everything before the target is written. The size limits are checked in encode and
 * not in set, so an oversized text is noticed only when saving.
 */
#include "game/KeyValueStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine_util/PlatformServices.h"
#include "platform/AtomicFile.h"

namespace {

// High byte first: 300 is written as 0x01 0x2C. Higher bits are dropped, so the caller must check
// the 16-bit limit beforehand.
void putLength(std::string& out, size_t length) {
    out.push_back(static_cast<char>((length >> 8) & 0xFF));
    out.push_back(static_cast<char>(length & 0xFF));
}

// Reads a 16-bit length and that many bytes; false when the bytes run out first.
bool takeText(std::string_view& bytes, std::string& text) {
    if (bytes.size() < 2) return false;
    // Without the casts to uint8_t, a byte such as 0xC8 could be read as a negative char and spoil
    // the length.
    const size_t length = (static_cast<size_t>(static_cast<uint8_t>(bytes[0])) << 8) | static_cast<uint8_t>(bytes[1]);
    // At least 2 bytes are known to be there, so the subtraction cannot wrap.
    if (bytes.size() - 2 < length) return false;
    text.assign(bytes.data() + 2, length);
    bytes.remove_prefix(2 + length);
    return true;
}

bool exists(const std::string& path) {
    // lstat looks at a symbolic link itself, so a link whose target is gone still counts as a
    // taken name.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

const std::string* KeyValueStore::find(const std::string& key) const {
    const auto it = entries_.find(key);
    // The pointer leads into the map, so a later set on the same key changes the text it shows.
    return it == entries_.end() ? nullptr : &it->second;
}

bool KeyValueStore::encode(const std::map<std::string, std::string>& entries, std::string& out) {
    if (entries.size() > kMaxEntries) return false;
    // Two bytes for the count, then four per entry for its two lengths: the single entry "a" =
    // "bc" takes 2 + 4 + 1 + 2 = 9 bytes.
    size_t total = 2;
    for (const auto& [key, value] : entries) {
        if (key.size() > kMaxTextBytes || value.size() > kMaxTextBytes) return false;
        total += 4 + key.size() + value.size();
    }
    std::string bytes;
    bytes.reserve(total);
    putLength(bytes, entries.size());
    for (const auto& [key, value] : entries) {
        putLength(bytes, key.size());
        bytes += key;
        putLength(bytes, value.size());
        bytes += value;
    }
    out = std::move(bytes);
    return true;
}

bool KeyValueStore::decode(std::string_view bytes, std::map<std::string, std::string>& out) {
    if (bytes.size() < 2) return false;
    // Read as signed, so a count of 0x8000 or more turns negative and is refused below, in line
    // with kMaxEntries.
    const auto count = static_cast<int16_t>((static_cast<uint8_t>(bytes[0]) << 8) | static_cast<uint8_t>(bytes[1]));
    bytes.remove_prefix(2);
    if (count < 0) return false;
    std::map<std::string, std::string> entries;
    std::string key, value;
    for (int i = 0; i < count; ++i) {
        if (!takeText(bytes, key) || !takeText(bytes, value)) return false;
        // When a key is repeated in the bytes, its last value stays.
        entries[key] = value;
    }
    // Bytes past the last entry mean the count is not the file's.
    if (!bytes.empty()) return false;
    // Handed over only at the end, so a failed parse leaves out as it was.
    out = std::move(entries);
    return true;
}

std::string KeyValueStore::damagedName(const std::string& path) {
    std::string name = path + ".damaged";
    for (int n = 2; exists(name); ++n) name = path + ".damaged-" + std::to_string(n);
    return name;
}

KeyValueStore::LoadResult KeyValueStore::load(const std::string& path) {
    // Temporary files of a save that never reached its rename.
    removeAtomicLeftovers(path);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return LoadResult::Missing;
    if (!S_ISREG(st.st_mode)) {
        platformLog("PERSISTENT: %s is not a file; nothing is loaded\n", path.c_str());
        return LoadResult::Missing;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return LoadResult::Missing;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    in.close();
    std::map<std::string, std::string> loaded;
    if (!decode(bytes.view(), loaded)) {
        const std::string aside = damagedName(path);
        // Moving the file aside frees its name, so the next save does not replace the damaged
        // bytes. Damaged is answered even when the rename fails.
        if (std::rename(path.c_str(), aside.c_str()) == 0) {
            platformLog("PERSISTENT: %s is damaged (%zu bytes); kept as %s\n", path.c_str(), bytes.view().size(),
                        aside.c_str());
        } else {
            platformLog("PERSISTENT: %s is damaged (%zu bytes) and cannot be moved aside: %s\n", path.c_str(),
                        bytes.view().size(), std::strerror(errno));
        }
        return LoadResult::Damaged;
    }
    // Keys that the file lacks keep their values in the store.
    for (auto& [key, value] : loaded) entries_[key] = std::move(value);
    return LoadResult::Loaded;
}

KeyValueStore::SaveResult KeyValueStore::save(const std::string& path) const {
    // Without this return, an empty store would replace an earlier file with one that holds a
    // count of zero.
    if (entries_.empty()) return SaveResult::NothingToSave;
    std::string bytes;
    if (!encode(entries_, bytes)) {
        platformLog("PERSISTENT: %zu entries or a text over %zu bytes do not fit the file; %s is kept\n",
                    entries_.size(), kMaxTextBytes, path.c_str());
        return SaveResult::TooLarge;
    }
    std::string error;
    if (!writeFileAtomically(path, bytes, 0644, &error)) {
        platformLog("PERSISTENT: not saved: %s\n", error.c_str());
        return SaveResult::Failed;
    }
    return SaveResult::Saved;
}
