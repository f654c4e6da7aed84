#pragma once
// The lot info record of a lot package (resource type 0x53494D49): the global values of
// the lot's simulation and a summary of the lot's worth. Read at every version; read
// exactly from version 148 to 216 and written as version 216.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ts2::simi {

inline constexpr std::uint32_t kType = 0x53494D49;
inline constexpr std::uint32_t kMagic = 0x53494D49;
inline constexpr std::size_t kValueCount = 60;
inline constexpr std::size_t kTailSize = 284; // the summary block and six 44-byte entries

struct LotInfo {
    std::uint32_t version = 0;
    std::vector<std::int16_t> values = std::vector<std::int16_t>(kValueCount, 0);
    std::optional<std::uint32_t> randomSeed; // the lot's random seed, from version 212 on
};

struct ExactLotInfo {
    std::array<std::byte, 64> header{};
    std::array<std::int16_t, kValueCount> values{};
    std::array<std::byte, 10> rawBlock{};
    std::uint32_t randomSeed = 0;
    std::uint32_t wordB = 0;
    std::array<std::byte, kTailSize> tail{};
};

struct LotValueSummary {
    std::int32_t valueWordA = 0;
    std::int32_t valueWordB = 0;
    std::int32_t valueWordC = 0;
    std::int32_t valueWordD = 0;
    std::uint16_t value21 = 0;

    // The lot's value; the lot description's flag bit 3 leaves out valueWordB.
    std::int32_t lotValue(bool leaveOutWordB) const;
};

// The number of global values a record of this version holds.
std::size_t valueCount(std::uint32_t version);

LotInfo readLotInfo(std::span<const std::byte> bytes);
std::optional<ExactLotInfo> readExactLotInfo(std::span<const std::byte> bytes);
std::vector<std::byte> writeLotInfo(const ExactLotInfo& info);
std::optional<LotValueSummary> readLotValueSummary(std::span<const std::byte> bytes);

} // namespace ts2::simi
