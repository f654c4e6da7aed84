#pragma once
// The refill of a Sim's want and fear slots, run a step per tick.

#include "content/wants.hpp"
#include "formats/want_trees.hpp"
#include "formats/wants_and_fears.hpp"
#include "sim/autonomy/want_clocks.hpp"

#include <cstdint>
#include <functional>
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

    // Once per simulation tick: the want counter moves on and one refill stage runs.
    void tick();
    // One stage of the running refill, or the start of an asked one (`neighborId` first when asked).
    void step(std::int16_t neighborId);
    // Runs every asked and running refill to its end.
    void finishAll();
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

    void collectItems();
    float score(const Item& item);
    void placeAll(std::int32_t level, const std::vector<swaf::Want>& wantsSnapshot,
                  const std::vector<swaf::Want>& fearsSnapshot);
    void place(const Item& item, std::vector<swaf::Want>& slots, std::size_t& count, bool fears,
               const std::vector<swaf::Want>& snapshot);
    std::size_t clearSlots(std::vector<swaf::Want>& slots, bool keepValid, bool fears);
    bool isValid(const Item& item);
    bool passesCheckTree(const content::WantDefinition& definition, const Item& item);
    float factor(int kind, const want_trees::Tree& node, const Item& item);
    int personData(int index) const;
    int aspirationLevelPercent() const;
};

struct RefillWork {
    Refill refill;
    std::int16_t sim = 0;
    std::int32_t level = 0;
    std::vector<swaf::Want> wantsSnapshot;
    std::vector<swaf::Want> fearsSnapshot;
    std::int32_t stage = 0;
};

bool operatorHolds(content::WantOperator op, std::int64_t a, std::int64_t b);
// A GUID's want category: -1 without a definition, definition word 47 otherwise.
int categoryOfGuid(CodeSource& code, std::uint32_t guid);
bool sameWant(const swaf::Want& a, const swaf::Want& b);
bool wantCovers(const swaf::Want& slot, const swaf::Want& wanted, content::WantOperator op,
                const std::function<int(std::uint32_t)>& categoryOf);

} // namespace ts2::sim
