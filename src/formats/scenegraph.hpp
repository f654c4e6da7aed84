#pragma once
// The container shared by every scenegraph resource of the game (geometry,
// materials, textures, shapes, resource nodes, lights): a header of links and
// block type ids, then blocks that each open with a class name, an id and a
// version. The typed readers stand on the helpers here.

#include "formats/binary_reader.hpp"
#include "formats/resource_key.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::scenegraph {

// Largest list any scenegraph reader accepts, whatever the bytes left allow.
inline constexpr std::uint32_t kMaxListCount = 0x100000;
inline constexpr std::uint32_t kMaxLinks = 4096;
// Data values one resource may hold over all its data-list blocks.
inline constexpr std::uint32_t kDataValueBudget = 0x10000;
inline constexpr int kMaxDataDepth = 16;

inline constexpr std::uint32_t kDataListBlockId = 0x6A836D56;

// A resource that a block refers to: the key of that resource.
using Link = ts2::dbpf::ResourceKey;

struct Header {
    std::vector<Link> links;
    std::vector<std::uint32_t> blockTypes;
};

struct BlockHeader {
    std::string className;
    std::uint32_t blockId = 0;
    std::uint32_t version = 0;

    friend bool operator==(const BlockHeader&, const BlockHeader&) = default;
};

// One named value of a data list; lists (kind 7) hold their values as children.
struct DataValue {
    std::uint8_t kind = 0;
    std::string name;
    std::uint32_t integer = 0;
    std::vector<std::uint32_t> words; // float values as their bit patterns
    std::string text;
    std::vector<std::byte> bytes;
    std::vector<DataValue> children;

    // First direct child of that name, or null.
    const DataValue* find(std::string_view childName) const;
};

[[noreturn]] void fail(std::string_view detail);

// A u32 list count that fits the bytes left (at `minElementSize` bytes each)
// and the scenegraph list limit.
std::uint32_t readListCount(BinaryReader& r, std::uint64_t minElementSize);

Header readHeader(BinaryReader& r);
Header readLinks(std::span<const std::byte> bytes);

// Reads a block header and checks its class name; the version is the caller's.
BlockHeader expectBlock(BinaryReader& r, std::string_view expected);
// Reads a block header without checking anything.
BlockHeader readBlockHeader(BinaryReader& r);

// Start of the next block with this id at or after `from`, found by its id
// preceded by a short class name beginning with 'c'.
std::optional<std::uint64_t> findBlock(std::span<const std::byte> bytes, std::uint64_t from, std::uint32_t blockId);

DataValue readDataValue(BinaryReader& r, int depth, std::uint32_t& budget);
std::vector<DataValue> readDataList(std::span<const std::byte> bytes);

// Reads a list of 6-byte reference entries, appending their indices when
// asked; gives the count.
std::uint32_t readReferenceList(BinaryReader& r, std::vector<std::uint32_t>* indices);

// Reads a composition part and gives its children's indices; the object-graph
// tag goes to `tag` (empty below graph version 4).
std::vector<std::uint32_t> readCompositionNode(BinaryReader& r, std::string& tag,
                                               std::vector<std::uint32_t>* extensions = nullptr);
void skipObjectGraphNode(BinaryReader& r);

float readFloat(BinaryReader& r);

} // namespace ts2::scenegraph
