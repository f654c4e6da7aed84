#pragma once
// The per-object routing record of a lot package (resource type 0xBC66BAEC, group
// 0xFFFFFFFF, class "cTSRoutingObjectAggregate"), which the lot save writes, empty, for
// each Sim it writes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ts2::lotrecords {

inline constexpr std::uint32_t kRoutingAggregateType = 0xBC66BAEC;

struct RoutingAggregate {
    std::uint32_t firstWord = 0;
    std::uint32_t secondWord = 0;
    std::optional<std::array<std::int16_t, 4>> quad;
    std::vector<std::int16_t> cells;
    std::uint32_t tailFlag = 0; // 1 exactly when tail bytes follow
    std::vector<std::byte> tailBytes;
};

// Throws "routing aggregate: objects that cannot be written" for a tail that does not
// match its flag.
std::vector<std::byte> writeRoutingAggregate(const RoutingAggregate& aggregate);

} // namespace ts2::lotrecords
