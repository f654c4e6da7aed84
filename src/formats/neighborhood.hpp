#pragma once
// The neighborhood record (resource type 0x4E474248 of a neighborhood package): the
// neighborhood-wide values and its inventories, one of the neighborhood itself and maps
// of the inventories of lots, families and neighbors. The game-wide inventory (type
// 0x0ABA73AF, group 0xFFFFFFFF, instance 1 of "NeighborhoodManager.package") is one
// inventory in a small record of its own.

#include "formats/binary_reader.hpp"
#include "formats/inventory.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ts2::ngbh {

inline constexpr std::uint32_t kType = 0x4E474248;
inline constexpr std::uint32_t kGameWideInventoryType = 0x0ABA73AF;
inline constexpr std::uint32_t kWrittenVersion = 203;
inline constexpr std::uint32_t kGameWideInventoryVersion = 216;

using InventoryMap = std::map<std::int32_t, Inventory>;
using InventoryList = std::vector<std::pair<std::int32_t, Inventory>>;

// What the tolerant reader keeps.
struct Neighborhood {
    std::uint32_t version = 0;
    std::string text;
    std::vector<std::uint16_t> shortValues; // 16, or 1 below version 20
    Inventory inventory;                    // owner kind 0
    InventoryMap lotInventories;            // owner kind 1, by lot
    InventoryMap familyInventories;         // owner kind 2, by family
    InventoryMap neighborInventories;       // owner kind 3, by neighbor id
    std::uint64_t bytesLeft = 0;
};

// The one written form (version 203), field for field.
struct ExactNeighborhood {
    std::uint32_t word0 = 0;
    std::uint32_t word1 = 0;
    std::uint32_t word2 = 0;
    std::string text;
    std::array<std::uint16_t, 16> shortValues{};
    Inventory inventory;
    InventoryList lotInventories; // in record order, keys fitting 16 bits
    InventoryList familyInventories;
    InventoryList neighborInventories;
    std::uint8_t lastByte = 0;
    std::uint32_t lastWord = 0;
    friend bool operator==(const ExactNeighborhood&, const ExactNeighborhood&) = default;
};

// A u32 that as a signed number lies from 0 to 100000, else "ngbh: bad count ".
std::uint32_t readCount(BinaryReader& reader);

Neighborhood readNeighborhood(std::span<const std::byte> bytes);
std::optional<ExactNeighborhood> readExactNeighborhood(std::span<const std::byte> bytes);
std::vector<std::byte> writeNeighborhood(const ExactNeighborhood& neighborhood);

// The game-wide inventory record: 216, then the inventory lists.
std::optional<Inventory> readInventory(std::span<const std::byte> bytes);
std::vector<std::byte> writeInventory(const Inventory& inventory);

// 190, then the two token lists with every token field.
void writeInventoryLists(std::vector<std::byte>& out, const Inventory& inventory);

} // namespace ts2::ngbh
