#pragma once
// Small records that showing a lot or a neighborhood keeps: the lot view's record of a shown lot,
// found by its key, and the numbers of the current and the previous neighborhood.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace app {

// What the lot view keeps of a shown lot: where the lot's own instances begin, how many
// neighborhood ground instances lead the scene, and the heights of the lot's terrain grid.
struct LotViewRecord {
    std::uint64_t firstLotInstance = 0;
    std::uint64_t groundInstances = 0;
    std::vector<float> groundHeights;
};

// A lot's key among the lot view records: twice its number, plus 1 when its skirt was made with
// the pool-style sea, so the two looks of one lot keep records of their own.
constexpr std::uint32_t lotViewKey(std::uint32_t lotNumber, bool poolStyleSea) {
    return 2 * lotNumber + (poolStyleSea ? 1u : 0u);
}

// The numbers of the open neighborhood and the one open before it, as the built neighborhoods
// carried them.
struct NeighborhoodNumbers {
    std::optional<std::int16_t> current, previous;
    // A carried number that differs from the current one becomes current, the current previous.
    void take(std::optional<std::int16_t> carried) {
        if (!carried || carried == current) return;
        previous = current;
        current = carried;
    }
};

} // namespace app
