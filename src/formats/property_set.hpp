#pragma once
// Property sets: lists of typed, keyed values, stored as XML text (root
// cGZPropertySetString) or in a compact binary form. The text view reads either
// form into key/text pairs; the typed view reads the binary form exactly and
// writes either form for saving.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/binary_reader.hpp"

namespace ts2::propertyset {

inline constexpr std::uint32_t kSetId = 0xCBE750E0;
inline constexpr std::uint32_t kAnyBoolean = 0xCBA908E1;
inline constexpr std::uint32_t kAnyUint32 = 0xEB61E4F7;
inline constexpr std::uint32_t kAnySint32 = 0x0C264712;
inline constexpr std::uint32_t kAnyFloat32 = 0xABC78708;
inline constexpr std::uint32_t kAnyString = 0x0B8BEA18;
inline constexpr std::uint32_t kAnyStringSet = 0xAD9A861E;

struct Entry {
    std::uint32_t type = kAnyUint32;
    std::string key;
    std::uint32_t value = 0; // Boolean 0/1, u32, bits of an i32 or of a float
    std::string text;
    std::vector<std::string> texts;
};

struct PropertySet {
    std::vector<Entry> entries; // file order; keys may repeat
};

using TextEntries = std::vector<std::pair<std::string, std::string>>;

// Either form as (key, value text) pairs. Malformed XML gives what was found;
// binary data that ends inside an entry throws the byte reader's error.
TextEntries readEntries(std::span<const std::byte> bytes);
TextEntries readBinaryEntries(std::span<const std::byte> bytes);
// Key to value text; the last occurrence of a key wins.
std::map<std::string, std::string> textMap(std::span<const std::byte> bytes);
// A decimal or 0x-hexadecimal number at the start of the key's text; 0 when missing or unreadable.
std::uint32_t uintValue(const std::map<std::string, std::string>& map, std::string_view key);
// The key's text; an empty text when the key is missing.
inline std::string propertyString(const std::map<std::string, std::string>& properties, const std::string& key) {
    const auto it = properties.find(key);
    return it == properties.end() ? std::string() : it->second;
}

// The binary form, only when it is one this reader fully understands (writing
// it again gives the same bytes); never throws for bad data.
std::optional<PropertySet> read(std::span<const std::byte> bytes);
// A u32-length text; empty when it holds a zero byte; throws at the end of data.
std::optional<std::string> readText(BinaryReader& reader);

std::vector<std::byte> writeBinary(const PropertySet& set);
void writeText(std::vector<std::byte>& out, std::string_view text);
std::vector<std::byte> writeXml(const PropertySet& set);

// The element name of a type id, or an empty view for any other id.
std::string_view typeName(std::uint32_t type);
void escapeXml(std::string& out, std::string_view text);
std::string unescapeXml(std::string_view text);
// The digits the game writes for a float in the XML form.
std::string formatFloat(float value);

} // namespace ts2::propertyset
