#pragma once
// The two tables with which a lot package lists its objects: the object module
// ("ObjM": which objects the lot holds, their wait table and groups) and the
// object type table ("objt": the lot's object types). Both begin with a 64-byte
// header in which the game keeps a file name.

#include "formats/binary_reader.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ts2::content {

// What the lot loader keeps of the object module (instance 1).
struct ObjectModule {
    std::uint32_t prefix = 0;
    std::uint32_t version = 0;                               // also the version of the lot's object records
    std::unordered_map<std::uint32_t, std::uint32_t> typeOf; // object id -> type number
    std::vector<std::uint32_t> objectIds;                    // file order, repeats kept
    std::vector<std::int16_t> waitTable;                     // entry n belongs to object id n+1
};

// The object module's groups (instance 2).
struct ObjectModuleGroups {
    std::uint32_t version = 0; // 1 or 2
    std::map<std::uint32_t, std::vector<std::int16_t>> groups;
};

} // namespace ts2::content

namespace ts2::objm {

inline constexpr std::uint32_t kResourceType = 0x4F626A4D; // "ObjM"
inline constexpr std::uint32_t kWrittenVersion = 216;

using Header = std::array<std::byte, 64>;

// The object module as the lot save rewrites it: everything that is written back.
struct ObjectModuleFull {
    struct Object {
        std::uint32_t objectId = 0;
        std::uint32_t typeId = 0;
        bool operator==(const Object&) const = default;
    };
    struct GroupEntry {
        std::uint32_t objectId = 0;
        std::string name;
        bool operator==(const GroupEntry&) const = default;
    };
    struct Group {
        std::uint32_t groupId = 0;
        std::vector<GroupEntry> entries;
        bool operator==(const Group&) const = default;
    };

    Header header{};
    std::vector<Object> objects;
    std::vector<std::uint32_t> waitTable;
    std::uint32_t tally = 0;
    std::vector<std::uint32_t> numbers;
    std::string text;
    std::vector<Group> groups; // empty in the old layout
    std::uint32_t version = 0;
    bool oldLayout = false; // version 190 or below: no groups stored
};

struct GroupsFull {
    struct Group {
        std::uint32_t groupId = 0;
        std::vector<std::int16_t> values;
        bool operator==(const Group&) const = default;
    };
    Header header{};
    std::vector<Group> groups;
};

content::ObjectModule readObjectModule(std::span<const std::byte> bytes);
content::ObjectModuleGroups readGroups(std::span<const std::byte> bytes);

// Full readers: only data that writes back byte for byte; empty otherwise.
std::optional<ObjectModuleFull> readObjectModuleFull(std::span<const std::byte> bytes);
std::optional<GroupsFull> readGroupsFull(std::span<const std::byte> bytes);
std::vector<std::byte> writeObjectModule(const ObjectModuleFull& module);
// The layout of an older version the game wrote (148 to 215 without 191 to 196), for lots
// saved by older games; version 190 and below store no groups.
std::vector<std::byte> writeObjectModule(const ObjectModuleFull& module, std::uint32_t version);
std::vector<std::byte> writeGroups(const GroupsFull& groups);

// Reads one 7-bit-length text into `out`; true when its length prefix had the
// shortest form, the one the writer produces.
bool readTextExact(BinaryReader& reader, std::string& out);

} // namespace ts2::objm

namespace ts2::objt {

inline constexpr std::uint32_t kResourceType = 0x6F626A74; // "objt"
inline constexpr std::uint32_t kWrittenVersion = 85;

struct ObjectTypeTable {
    struct Entry {
        std::uint32_t definitionId = 0; // the object definition's GUID
        std::array<std::uint16_t, 10> values{};
        std::uint16_t typeId = 0;
        std::uint16_t kind = 0; // 2 for a person
        std::string name;
        std::uint32_t flags = 0; // bit 0: records tagged "XMTO"
        std::uint32_t extra = 0;
        bool operator==(const Entry&) const = default;
    };
    std::uint32_t version = 0;
    std::uint32_t aux = 0;
    std::vector<Entry> entries;

    // The first entry whose typeId equals the low 16 bits of `typeNumber`.
    const Entry* find(std::uint32_t typeNumber) const;
};

ObjectTypeTable readObjectTypes(std::span<const std::byte> bytes);
std::vector<std::byte> writeObjectTypes(const ObjectTypeTable& table);

} // namespace ts2::objt
