#pragma once
// The family record of a neighborhood package (resource type 0x46414D49): one household,
// its lots, money and members. Read at every version since 7, written as version 85.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ts2::fami {

inline constexpr std::uint32_t kType = 0x46414D49;
inline constexpr std::uint32_t kMagic = 0x46414D49;
inline constexpr std::uint32_t kWrittenVersion = 85;
inline constexpr std::uint32_t kMaxMembers = 32768;

struct Family {
    std::uint32_t magic = kMagic;
    std::uint32_t version = kWrittenVersion;
    std::uint32_t word2 = 0;
    std::uint32_t homeLot = 0; // 0 or negative as a signed number: none
    std::uint32_t currentLot = 0;
    std::uint32_t vacationLot = 0;
    std::uint32_t word6 = 0;
    std::uint32_t funds = 0;
    std::uint32_t word8 = 0;
    std::uint32_t word9 = 0;
    std::vector<std::uint32_t> members; // neighbor ids
    std::uint32_t trailer1 = 0;
    std::uint32_t trailer2 = 0;
    std::uint32_t lastSavedFunds = 0;
    std::uint64_t bytesLeft = 0; // bytes after the last known field; never written

    // Whether the family has a home lot at all.
    bool hasHome() const { return static_cast<std::int32_t>(homeLot) > 0; }
};

Family readFamily(std::span<const std::byte> bytes);
std::vector<std::byte> writeFamily(const Family& family);

} // namespace ts2::fami
