#pragma once
// The Sim description of a neighborhood package (resource type 0xAACE2EFB; the low 16 bits
// of its instance are the neighbor id). The tolerant reader takes the person data and GUID
// from every version since 30; the neighbor record is the one form written (version 113,
// person data version 54), read exactly and written back unchanged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ts2::sdsc {

inline constexpr std::uint32_t kType = 0xAACE2EFB;

struct SimDescription {
    std::uint32_t version = 0;
    std::uint32_t dataVersion = 0;
    std::uint32_t dataVersion2 = 0; // 0 when absent
    std::vector<std::int16_t> personData;
    std::uint16_t extraValue = 0;
    std::uint32_t guid = 0;
    std::vector<std::byte> rest; // every byte after the GUID
};

// Number of person data values a person data version holds.
std::size_t personDataCount(std::uint32_t dataVersion);

SimDescription readSimDescription(std::span<const std::byte> bytes);

} // namespace ts2::sdsc

namespace ts2::ngbh {

inline constexpr std::size_t kPersonDataCount = 231;

struct NeighborRecord {
    std::array<std::int16_t, kPersonDataCount> personData{};
    std::uint16_t extraValue = 0;
    std::uint32_t guid = 0;
    std::vector<std::uint32_t> idList;
    std::uint32_t tailWordA = 0;
    std::uint32_t tailWordB = 0;
};

std::optional<NeighborRecord> readNeighbor(std::span<const std::byte> bytes);
std::vector<std::byte> writeNeighbor(const NeighborRecord& neighbor);

} // namespace ts2::ngbh
