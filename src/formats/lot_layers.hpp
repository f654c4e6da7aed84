#pragma once
// The lot's small list records: covering name maps ("cStringMap"), fence posts
// ("cFencePostLayer") and wall layers ("cWallLayer").

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace ts2::lotrecords {

inline constexpr std::uint32_t kStringMapType = 0xCAC4FC40;
inline constexpr std::uint32_t kFencePostLayerType = 0xAB4BA572;
inline constexpr std::uint32_t kWallLayerType = 0x8A84D7B0;

struct StringMapEntry {
    std::string name; // a covering name as the catalog spells it
    std::uint32_t useCount = 0;
    friend bool operator==(const StringMapEntry&, const StringMapEntry&) = default;
};

// Keyed by the id that wall and floor entries refer to.
using StringMap = std::map<std::uint16_t, StringMapEntry>;

struct FencePost {
    std::int32_t level = 0;
    float x = 0;
    float y = 0;
    std::uint32_t fenceId = 0;
    friend bool operator==(const FencePost&, const FencePost&) = default;
};

struct WallLayerEntry {
    std::int32_t wallId = 0;
    std::int32_t type = 0; // the wall's catalog id; 301 marks a stage side
    std::uint16_t frontPattern = 0xFFFF;
    std::uint16_t backPattern = 0xFFFF;
    friend bool operator==(const WallLayerEntry&, const WallLayerEntry&) = default;
};

StringMap readStringMap(std::span<const std::byte> bytes);
// Throws "cStringMap: two entries with one name" when two names differ only in letter case.
std::vector<std::byte> writeStringMap(const StringMap& map);

std::vector<FencePost> readFencePostLayer(std::span<const std::byte> bytes);
std::vector<std::byte> writeFencePostLayer(const std::vector<FencePost>& posts);

std::vector<WallLayerEntry> readWallLayer(std::span<const std::byte> bytes);
std::vector<std::byte> writeWallLayer(const std::vector<WallLayerEntry>& entries);

} // namespace ts2::lotrecords
