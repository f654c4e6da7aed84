#pragma once
// Texts of a property set's key-to-text map as the looks and catalogs read them.

#include <map>
#include <string>

namespace ts2::scene {

// The key's text; an empty text when the key is missing.
inline std::string propertyString(const std::map<std::string, std::string>& properties, const std::string& key) {
    const auto it = properties.find(key);
    return it == properties.end() ? std::string() : it->second;
}

} // namespace ts2::scene
