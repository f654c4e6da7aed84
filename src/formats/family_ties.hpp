#pragma once
// The family ties record (resource type 0x8C870743 of a neighborhood package): for each
// Sim, its ties to other Sims, each of a tie kind numbered by the game.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ts2::famt {

inline constexpr std::uint32_t kType = 0x8C870743;
inline constexpr std::uint32_t kLargestCount = 32768;

// The game's tie kinds; other numbers are kept as they are.
enum class TieType : std::uint32_t { Mother = 0, Father = 1, Spouse = 2, Sibling = 3, Child = 4 };

struct Tie {
    TieType tieType = TieType::Mother;
    std::int16_t otherSim = 0; // the neighbor id the tie points to
    friend bool operator==(const Tie&, const Tie&) = default;
};

struct SimTies {
    std::int16_t simId = 0;
    std::uint32_t simWord = 1; // 1 for Sims the lot save adds
    std::vector<Tie> ties;
    friend bool operator==(const SimTies&, const SimTies&) = default;
};

struct FamilyTies {
    std::uint32_t version = 1;
    std::vector<SimTies> sims; // ascending by simId in what the lot save writes
    std::uint64_t bytesLeft = 0;
};

// Any version; throws "famt: ..." or the byte reader's errors.
FamilyTies readFamilyTies(std::span<const std::byte> bytes);
// Version 1.
std::vector<std::byte> writeFamilyTies(const FamilyTies& ties);

} // namespace ts2::famt
