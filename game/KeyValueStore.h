// The scripts' key/value store: texts under text keys, kept in byte-wise key order in memory, saved to
// and merged back from one file when the scripts ask.
//
// File: big-endian, no header: a 16-bit entry count, then per entry a 16-bit key length, the key's
// bytes, a 16-bit value length and the value's bytes, in key order. Texts are kept byte for byte (zero
// bytes included). The format holds at most 32767 entries and 65535 bytes per text.
//
// A save writes a temporary file beside the target, flushes it to disk and renames it over the target,
// so a crash leaves either the old or the new file. A file that does not parse whole is refused: it
// adds nothing, is renamed aside (never overwritten) and logged.
// Game thread only.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

class KeyValueStore {
public:
    static constexpr size_t kMaxEntries = 32767;
    static constexpr size_t kMaxTextBytes = 65535;

    enum class LoadResult { Loaded, Missing, Damaged };
    enum class SaveResult { Saved, NothingToSave, TooLarge, Failed };

    void set(std::string key, std::string value) { entries_[std::move(key)] = std::move(value); }
    // The value of the key, or null.
    const std::string* find(const std::string& key) const;
    size_t size() const { return entries_.size(); }
    const std::map<std::string, std::string>& entries() const { return entries_; }

    // Merges the file's entries (the file's value wins for a key in both). Missing (no file, or no
    // regular file): nothing happens.
    // Damaged: nothing is merged and the file is renamed to the name that damagedName gives.
    LoadResult load(const std::string& path);
    // Writes every entry; an empty store leaves the file untouched. TooLarge (beyond the format's
    // limits) and Failed keep the old file.
    SaveResult save(const std::string& path) const;

    // The file's bytes for the entries; false (out untouched) beyond the format's limits.
    static bool encode(const std::map<std::string, std::string>& entries, std::string& out);
    // The entries of whole file bytes; false when the bytes are not exactly a count and its entries.
    static bool decode(std::string_view bytes, std::map<std::string, std::string>& out);
    // Where a damaged file goes: "<path>.damaged", or "<path>.damaged-2" and on when that is taken.
    static std::string damagedName(const std::string& path);

private:
    std::map<std::string, std::string> entries_;
};
