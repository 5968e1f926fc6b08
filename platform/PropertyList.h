// Property-list values (text, integer, real, boolean, array, dictionary) and their XML form, the
// format of the bundle's Info.plist, its other property lists and the user-defaults file.
// Values are immutable and cheap to copy; any thread may use them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PropertyValue {
public:
    enum class Type { kNone, kString, kInteger, kReal, kBoolean, kArray, kDictionary };
    using Array = std::vector<PropertyValue>;
    using Dictionary = std::map<std::string, PropertyValue>;

    PropertyValue() = default;  // none
    static PropertyValue string(std::string text);
    static PropertyValue integer(int64_t value);
    static PropertyValue real(double value);
    static PropertyValue boolean(bool value);
    static PropertyValue array(Array items);
    static PropertyValue dictionary(Dictionary entries);
    static PropertyValue stringArray(const std::vector<std::string>& texts);

    Type type() const { return type_; }
    bool isNone() const { return type_ == Type::kNone; }

    // Typed reads: a value of another type reads as absent (null or empty optional).
    const std::string* asString() const { return type_ == Type::kString ? &text_ : nullptr; }
    std::optional<int64_t> asInteger() const;
    std::optional<double> asReal() const;
    std::optional<bool> asBoolean() const;
    const Array* asArray() const;
    const Dictionary* asDictionary() const;
    // The texts of an array of texts; absent when this is no array or holds anything but texts.
    std::optional<std::vector<std::string>> asStringArray() const;
    // The value under key of a dictionary; null for other types and missing keys.
    const PropertyValue* find(const std::string& key) const;

    bool operator==(const PropertyValue& other) const;
    bool operator!=(const PropertyValue& other) const { return !(*this == other); }

private:
    Type type_ = Type::kNone;
    std::string text_;
    int64_t integer_ = 0;
    double real_ = 0;
    std::shared_ptr<const Array> array_;
    std::shared_ptr<const Dictionary> dictionary_;
};

// Nesting deeper than this is refused when reading.
constexpr int kMaxPropertyListDepth = 128;

// The XML property-list document of the value (UTF-8, dictionaries with their keys in order); a none
// inside an array or dictionary is left out. Absent when the value is none or a text or key cannot be
// carried by XML (malformed UTF-8, control characters other than tab, line feed and carriage return).
std::optional<std::string> writePropertyListXml(const PropertyValue& value);
// Parses an XML property list: plist, dict, key, array, string, integer, real, true, false. Absent,
// with the reason in error, for malformed XML, other elements, bad numbers or too deep nesting.
std::optional<PropertyValue> parsePropertyListXml(std::string_view xml, std::string* error = nullptr);
// Reads and parses the file. Absent when it cannot be read or parsed.
std::optional<PropertyValue> readPropertyListFile(const std::string& path, std::string* error = nullptr);
