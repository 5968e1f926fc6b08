#pragma once
// nlohmann-json use shared by the SDK's sources (never included from a public header).

#include <nlohmann/json.hpp>
#include <string>

namespace sdk {

// Serialises without throwing: bytes that are not UTF-8 become U+FFFD. indent -1 is compact.
inline std::string dumpJson(const nlohmann::json& value, int indent = -1) {
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace sdk
