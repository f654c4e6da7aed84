#pragma once
// A Sim's want clock with its want history, and the note of what filled a want slot.

#include "formats/wants_and_fears.hpp"

#include <cstdint>
#include <map>
#include <vector>

namespace ts2::sim {

struct WantClock {
    std::int32_t clock = 0;
    std::int32_t lastCounter = 0; // the World's want counter when `clock` was last advanced
    std::map<std::uint32_t, std::vector<swaf::Want>> history; // want id -> records, oldest first
};

// The tree and depth of the candidate that filled a want slot.
struct SlotNote {
    std::int32_t treeId = 0;
    std::int32_t depth = 0;
};

} // namespace ts2::sim
