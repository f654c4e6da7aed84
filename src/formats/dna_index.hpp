#pragma once
// Two small records of a neighborhood package: the DNA index (resource type 0x2C310F46),
// the ascending instance numbers of the Sims' DNA records, and the next neighbor id
// (resource type 0xCC2A6A34), the id the next new Sim will get.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ts2::ngbh {

inline constexpr std::uint32_t kDnaIndexType = 0x2C310F46;
inline constexpr std::uint32_t kNextNeighborIdType = 0xCC2A6A34;

// Version 1 with strictly ascending instances and nothing after; empty otherwise.
std::optional<std::vector<std::uint32_t>> readDnaIndex(std::span<const std::byte> bytes);
std::vector<std::byte> writeDnaIndex(const std::vector<std::uint32_t>& instances);

// Exactly the 14 bytes the game writes; empty otherwise.
std::optional<std::uint16_t> readNextNeighborId(std::span<const std::byte> bytes);
std::vector<std::byte> writeNextNeighborId(std::uint16_t id);

} // namespace ts2::ngbh
