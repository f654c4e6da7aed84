#pragma once
// The neighborhood identity record (resource type 0xAC8A7A2E of a neighborhood package):
// its name, number, kind and the season of each quadrant.

#include "formats/binary_reader.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace ts2::nhoodid {

inline constexpr std::uint32_t kType = 0xAC8A7A2E;

struct NeighborhoodId {
    std::uint32_t version = 0;
    std::string name;
    std::uint32_t id = 0;
    // 1 primary, 2 university, 3 downtown, 4 suburb, 5 asia, 6 mountains, 7 tropics.
    std::uint32_t kind = 0;
    std::string secondText;
    std::uint32_t night = 0;
    std::uint32_t addedInVersion7 = 0;
    std::uint32_t kindCode = 0;
    std::uint32_t addedInVersion9 = 0;
    std::array<std::int32_t, 4> quadrantSeasons{1, 2, 3, 0};
};

// A u32 byte count and that many bytes; a count past the end is a bad count.
std::string readCountedText(BinaryReader& reader);

// Tolerant reader of every version; bytes after the last known field are ignored.
NeighborhoodId readNeighborhoodId(std::span<const std::byte> bytes);

} // namespace ts2::nhoodid
