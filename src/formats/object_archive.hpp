#pragma once
// Object archives: whole objects kept outside any lot (resource type 0x4F6FD33D in
// the neighborhood package). Each object names the definition it was made from,
// holds the archived records of its parts with keyed lists of values, and ends
// with its closing scene object record. The reader accepts an archive only when
// writing it again gives exactly the bytes read.

#include "formats/binary_reader.hpp"
#include "formats/cobject.hpp"
#include "formats/xobj.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ts2::archive {

inline constexpr std::uint32_t kResourceType = 0x4F6FD33D;
inline constexpr std::uint32_t kArchiveVersion = 4;
inline constexpr std::uint32_t kRecordVersion = 216;
inline constexpr int kMaxValueDepth = 16;

// One value of a keyed list. Kinds 0 to 2 are numbers, 3 a truth value, 4 a text
// and 5 a nested list of key-value pairs.
struct Value {
    std::uint8_t kind = 0;
    std::uint32_t number = 0;
    std::string text;
    std::vector<Value> values;
    bool operator==(const Value&) const = default;
};

struct KeyedValues {
    std::uint32_t key = 0;
    std::string name;
    std::vector<Value> values; // key, value, key, value, ...
    bool operator==(const KeyedValues&) const = default;
};

struct ArchivedPart {
    xobj::ObjectRecord record; // archived form: version 216, kind 0, no header
    std::vector<KeyedValues> keyedLists;
};

struct ArchivedObject {
    std::uint32_t definitionId = 0;
    std::uint32_t number = 0;
    std::vector<ArchivedPart> parts; // at least one
    cobject::Record closingRecord;
};

struct ObjectArchive {
    struct Entry {
        std::uint32_t number1 = 0;
        std::uint32_t number2 = 0;
        std::uint32_t number3 = 0;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;
    std::vector<ArchivedObject> objects;
};

// Empty for anything that is not an archive in the one form the writer gives.
std::optional<ObjectArchive> readObjectArchive(std::span<const std::byte> bytes);
std::vector<std::byte> writeObjectArchive(const ObjectArchive& archive);

// Appends the key-value pairs of a list at `depth` (a keyed list's own list is 1).
void readValues(BinaryReader& reader, std::vector<Value>& out, int depth);
Value readValue(BinaryReader& reader, int depth);
std::string readLongText(BinaryReader& reader);
void writeValues(std::vector<std::byte>& out, const std::vector<Value>& values, int depth);

} // namespace ts2::archive
