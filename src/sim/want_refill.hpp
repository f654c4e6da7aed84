#pragma once
// The refill of a Sim's want and fear slots, run a step per tick.

#include "formats/want_trees.hpp"
#include "formats/wants_and_fears.hpp"
#include "sim/want_clocks.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace ts2::sim {

class World;
class CodeSource;
class Vm;
struct SimObject;

struct RefillDriver {
    World* world = nullptr;
    CodeSource* code = nullptr;
    Vm* vm = nullptr;
    std::uint32_t gameVersionFlags = 0;
};

// A history record that fulfils a tree node, as reached in the walk.
struct Fulfilment {
    swaf::Want record;
    const want_trees::TreeFile* tree = nullptr;
    std::size_t node = 0;
    std::int64_t from = -1; // index of the fulfilment it was reached from; -1 at the root
};

// A candidate want.
struct Item {
    swaf::Want want;
    const want_trees::TreeFile* tree = nullptr;
    std::size_t node = 0;
    std::int64_t from = -1;
    float score = 0;
};

struct Refill {
    RefillDriver driver;
    World* world = nullptr;
    std::int16_t sim = 0;
    std::int32_t level = 0;
    WantClock clock;
    SimObject* simObject = nullptr;
    std::int32_t startClock = 0;
    std::int32_t scoreClock = 0;
    std::vector<Fulfilment> fulfilments;
    std::vector<Item> items;
    std::vector<std::pair<swaf::Want, bool>> checkCache;
};

struct RefillWork {
    Refill refill;
    std::int16_t sim = 0;
    std::int32_t level = 0;
    std::vector<swaf::Want> wantsSnapshot;
    std::vector<swaf::Want> fearsSnapshot;
    std::int32_t stage = 0;
};

} // namespace ts2::sim
