/*
 * Refills a Sim's want and fear slots in small steps. RefillDriver::step turns a pending request
 * into a RefillWork, and later steps collect candidates by matching the want trees against the
 * Sim's history, score and sort them, and place them best first. One refill runs at a time, and
 * its state lives in the World's runningRefill between steps. Placing depends on the sorted order
 * and on the slot notes, which record the tree and depth that filled a slot.
 */
#include "sim/autonomy/want_refill.hpp"

#include "diagnostics/log.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

namespace ts2::sim {

namespace {

using content::WantOperator;
using content::WantSubject;

// Limits the candidates and the fulfilments separately.
constexpr std::size_t kMostFound = 200000;
// Times 3600 this is 2147482800, the largest multiple of 3600 that fits a signed 32-bit number.
constexpr std::int64_t kLongestLifetime = 596523;
constexpr std::int64_t kHour = 3600;
constexpr std::uint32_t kControllerGuid = 0x6D9E58F0;
constexpr std::uint32_t kCheckCodeGuid = 0x8D92DD2E;
constexpr std::uint32_t kGlobalCode = 0x7FD46CD0;
constexpr std::uint32_t kAspirationToken = 0x53D08989;
constexpr int kLastStage = 3;

// The values index a node's ads, and score walks them from 0 to 6, so the order must match the
// ads.
enum AdKind { adAge, adAspiration, adMood, adPersonality, adRelationship, adAspirationScore, adPersonData };

// Null stands both for an unknown want and for definitions that are not loaded; callers pass over
// such wants.
const content::WantDefinition* definitionOf(const World& world, std::uint32_t wantId) {
    if (!world.wantDefinitions) return nullptr;
    const auto found = world.wantDefinitions->definitions.find(wantId);
    return found == world.wantDefinitions->definitions.end() ? nullptr : &found->second;
}

// A definition without a subject of its own takes it from what its event requires, with the Sim
// tested before the object.
std::uint8_t subjectKind(const content::WantDefinition& definition) {
    if (definition.objectType == WantSubject::None) {
        if (definition.eventRequiresSim) return static_cast<std::uint8_t>(WantSubject::Sim);
        if (definition.eventRequiresObject) return static_cast<std::uint8_t>(WantSubject::Guid);
    }
    return static_cast<std::uint8_t>(definition.objectType);
}

// A result of 0 means the node does not expire; a lifetime of 2 gives 7200 clock units.
std::int64_t lifetimeOf(const want_trees::Tree& node) {
    return node.lifetime <= 0 ? 0 : std::min<std::int64_t>(node.lifetime, kLongestLifetime) * kHour;
}

std::uint32_t firstValue(const swaf::Want& want) { return want.numbers.empty() ? 0 : want.numbers[0]; }
std::uint32_t valueAt(const swaf::Want& want, std::size_t i) { return i < want.numbers.size() ? want.numbers[i] : 0; }
// Keeps the low half and reads it as signed, so 65535 becomes -1.
std::int16_t low16(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint32_t>(v) & 0xFFFF); }

bool holdsKey(const want_trees::Ad& ad, std::string_view key) {
    return std::find(ad.bools.begin(), ad.bools.end(), key) != ad.bools.end();
}

// Rises from 0 to 1 between min and max, or falls when min is the larger: min 0, max 50 and x 25
// give 0.5, while min 80, max 20 and x 35 give 0.75.
float ramp(const want_trees::Ad& ad, float x) {
    const auto low = static_cast<float>(ad.min);
    const auto high = static_cast<float>(ad.max);
    if (ad.min <= ad.max) {
        if (x < low) return 0;
        if (x > high) return 1;
        // Equal bounds act as a step and must be caught before the division.
        if (ad.min == ad.max) return 1;
        return (x - low) / (high - low);
    }
    if (x < high) return 1;
    if (x > low) return 0;
    return 1 - (x - high) / (low - high);
}

// The groups are those of wantAgeGroup, and the names are compared with the ad's keys, so the
// spelling matters.
const char* ageName(int group) {
    switch (group) {
    case 0: return "Adult";
    case 1: return "Child";
    case 2: return "Toddler";
    case 3: return "Teen";
    case 4: return "Elder";
    case 13: return "Baby";
    default: return "";
    }
}

// A value that combines several bits has no name and gives null, so callers must test the result.
const char* aspirationName(int value) {
    switch (value) {
    case 0: return "None";
    case 1: return "Romance";
    case 2: return "Family";
    case 4: return "Fortune";
    case 16: return "Popularity";
    case 32: return "Knowledge";
    case 64: return "GrowUp";
    case 128: return "PleasureSeeker";
    case 256: return "GrilledCheese";
    default: return nullptr;
    }
}

// Null when the Sim has no live object here; Refill::personData then reads the neighbor's stored
// data instead.
SimObject* lotObjectOf(World& world, std::int16_t neighbor) {
    for (const auto& [id, object] : world.objects) {
        if (!object || object->removed || object->type.word(9) != 2) continue;
        if (world.neighborIdOf(*object) == neighbor) return object.get();
    }
    return nullptr;
}

// The slot stays in the list with its want cleared, because slot notes and snapshots refer to
// slots by position.
void emptySlot(swaf::Want& slot) {
    slot = swaf::Want{};
    slot.version = 0;
}

bool moreSpecific(const swaf::Want& a, const swaf::Want& b) {
    // a is more specific than b: b's argument is 0 while a's is not, or likewise the value.
    return (b.arg == 0 && a.arg != 0) || (b.secondArg == 0 && a.secondArg != 0);
}

} // namespace

// An operator not listed holds for all numbers, so such a want ignores its number.
bool operatorHolds(WantOperator op, std::int64_t a, std::int64_t b) {
    switch (op) {
    case WantOperator::Equals: return a == b;
    case WantOperator::Less_Then: return a < b;
    case WantOperator::Greater_Then: return a > b;
    case WantOperator::Less_Then_Or_Equals: return a <= b;
    case WantOperator::Greater_Then_Or_Equals: return a >= b;
    default: return true;
    }
}

// Gives -1 for guid 0 or an unknown object and 0 for a definition too short to have word 47.
int categoryOfGuid(CodeSource& code, std::uint32_t guid) {
    if (guid == 0) return -1;
    const auto* definition = code.definition(guid);
    if (!definition) return -1;
    if (definition->type.words.size() < 48) return 0;
    return definition->type.signedWord(47);
}

// Sims and skills are compared by the low 16 bits of arg, the other kinds by the whole value. A
// kind not listed is not even equal to itself.
bool sameWant(const swaf::Want& a, const swaf::Want& b) {
    if (a.simId != b.simId || a.wantId != b.wantId || a.argType != b.argType) return false;
    switch (static_cast<WantSubject>(a.argType)) {
    case WantSubject::None: return a.secondArg == b.secondArg;
    case WantSubject::Sim:
    case WantSubject::Skill: return low16(a.arg) == low16(b.arg) && a.secondArg == b.secondArg;
    case WantSubject::Guid:
    case WantSubject::Category:
    case WantSubject::Career:
    case WantSubject::Badge: return a.arg == b.arg && a.secondArg == b.secondArg;
    default: return false;
    }
}

// Tells whether the slot already stands for the wanted candidate. The candidate's number goes on
// the left of the operator: a slot with Greater_Then_Or_Equals 5 covers a candidate with 7 but not
// one with 4.
bool wantCovers(const swaf::Want& slot, const swaf::Want& wanted, WantOperator op,
                const std::function<int(std::uint32_t)>& categoryOf) {
    if (slot.simId != wanted.simId || slot.wantId != wanted.wantId) return false;
    const auto x = static_cast<std::int16_t>(wanted.secondArg);
    const auto y = static_cast<std::int16_t>(slot.secondArg);
    switch (static_cast<WantSubject>(slot.argType)) {
    case WantSubject::None: return operatorHolds(op, x, y);
    case WantSubject::Sim: return (slot.arg == 0 || slot.arg == wanted.arg) && operatorHolds(op, x, y);
    case WantSubject::Guid:
        // A guid of 0 on either side matches whatever the other holds.
        if (slot.arg != 0 && wanted.arg != 0 && slot.arg != wanted.arg) return false;
        return operatorHolds(op, x, y);
    case WantSubject::Category:
        if (slot.arg == 0) return operatorHolds(op, x, y);
        // An object is covered when its category is the slot's; without a lookup function it is
        // not.
        if (wanted.argType == static_cast<std::uint8_t>(WantSubject::Guid))
            return categoryOf && categoryOf(static_cast<std::uint32_t>(wanted.arg)) == slot.arg &&
                   operatorHolds(op, x, y);
        // Two categories are compared by id alone; their numbers play no part.
        if (wanted.argType == static_cast<std::uint8_t>(WantSubject::Category)) return wanted.arg == slot.arg;
        return operatorHolds(op, x, y);
    case WantSubject::Skill:
    case WantSubject::Career:
    case WantSubject::Badge:
        // These kinds ignore the operator: a 0 in the slot accepts anything, and other values must
        // match exactly.
        return (slot.arg == 0 || slot.arg == wanted.arg) && (slot.secondArg == 0 || slot.secondArg == wanted.secondArg);
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------------
// The driver.

void RefillDriver::tick() {
    // The want clocks advance by this counter, so it moves even when there is nothing to refill.
    // One step per tick spreads a refill over several ticks.
    world->wantCounter += 2;
    step(0);
}

// Carries the running refill one stage further or, if there is none, starts a pending one. The id
// is a preference for which request to start and has no effect while a refill runs.
void RefillDriver::step(std::int16_t id) {
    World& w = *world;
    // The copied pointer keeps the work alive for the whole step, even if runningRefill is
    // replaced meanwhile.
    if (auto work = w.runningRefill) {
        Refill& refill = work->refill;
        // The driver, the clock copy and the lot object are fetched anew in each step, since the
        // Sim may have left the lot or gained history since the last one.
        refill.driver = *this;
        refill.world = world;
        refill.clock = w.wantClockOf(refill.sim);
        refill.simObject = lotObjectOf(w, refill.sim);
        switch (work->stage) {
        case 0:
            refill.collectItems();
            work->stage = 1;
            break;
        case 1:
            // Reads the World's clock rather than the refill's copy, so the advance is kept.
            // Scores must be complete before the sort uses them.
            refill.scoreClock = readWantClock(w.wantClockOf(refill.sim), w.wantCounter);
            for (auto& item : refill.items) item.score = refill.score(item);
            // Stable, so that a refill repeats exactly.
            std::stable_sort(refill.items.begin(), refill.items.end(),
                             [](const Item& a, const Item& b) { return a.score > b.score; });
            work->stage = 2;
            break;
        case 2:
            refill.placeAll(work->level, work->wantsSnapshot, work->fearsSnapshot);
            // The finished work is held for one more step, which releases it through the default
            // case.
            work->stage = kLastStage;
            break;
        default: w.runningRefill.reset(); break;
        }
        return;
    }
    if (w.pendingRefills.empty()) return;
    // The order of choice is the id asked for, then the selected Sim, then the first pending
    // entry.
    std::int16_t chosen = w.pendingRefills.begin()->first;
    if (id != 0 && w.pendingRefills.contains(id)) {
        chosen = id;
    } else if (vm) {
        if (const SimObject* selected = w.object(vm->globals[3])) {
            const auto neighbor = w.neighborIdOf(*selected);
            if (neighbor != 0 && w.pendingRefills.contains(neighbor)) chosen = neighbor;
        }
    }
    const std::int32_t level = w.pendingRefills.at(chosen);
    // The request is taken off before the checks below, so a Sim without a saved neighbor record
    // is dropped rather than tried again.
    w.pendingRefills.erase(chosen);
    if (!w.savedNeighborRecord(chosen)) return;
    Refill refill;
    refill.driver = *this;
    refill.world = world;
    refill.sim = chosen;
    refill.level = level;
    refill.simObject = lotObjectOf(w, chosen);
    // Read before the clock is copied, so that the copy holds the advanced time.
    refill.startClock = readWantClock(w.wantClockOf(chosen), w.wantCounter);
    refill.clock = w.wantClockOf(chosen);
    if (!w.wantTrees || !w.wantDefinitions) return;
    // A Sim without a snapshot gets an empty one here, and placing then has no old slots to
    // restore.
    const auto& snapshot = w.wantSnapshots[chosen];
    auto work = std::make_shared<RefillWork>();
    work->refill = std::move(refill);
    work->sim = chosen;
    work->level = level;
    work->wantsSnapshot = snapshot.first;
    work->fearsSnapshot = snapshot.second;
    w.runningRefill = std::move(work);
}

// Steps each Sim until its request is placed, and gives those without a clock one.
void RefillDriver::finishAll() {
    World& w = *world;
    std::set<std::int16_t> ids;
    // The ids are gathered first because stepping and wantClockOf change the containers they come
    // from.
    for (const auto& [id, clock] : w.wantClocks) ids.insert(id);
    // An asked Sim without a clock or a lot object is finished too, so that nothing stays asked.
    for (const auto& [id, level] : w.pendingRefills) ids.insert(id);
    for (const auto& [id, object] : w.objects)
        if (object && !object->removed)
            if (const auto neighbor = w.neighborIdOf(*object); neighbor > 0) ids.insert(neighbor);
    for (const auto id : ids) {
        // A refill takes one step to start and three to be placed. Another Sim's running refill is
        // finished by the same calls first, and the limit ends the loop if requests keep coming
        // back.
        for (int round = 0; round < 64; ++round) {
            const bool running = w.runningRefill && w.runningRefill->sim == id && w.runningRefill->stage != kLastStage;
            if (!w.pendingRefills.contains(id) && !running) break;
            step(id);
        }
        w.wantClockOf(id);
    }
}

// ---------------------------------------------------------------------------------------------
// Collecting the candidates.

namespace {

// Walks the want trees against the Sim's history and fills the refill's items and fulfilments. A
// node becomes a candidate through the root or through a fulfilled parent.
struct Collector {
    Refill& refill;
    bool full = false;

    // Gives the history records that fulfil a node. K is the subject asked for, with 0 for
    // whichever, and L the number, compared with the record's number on the left of the operator.
    // Records with flag 0x10 do not count.
    std::vector<swaf::Want> fulfilmentsOf(const want_trees::Tree& node) {
        std::vector<swaf::Want> records;
        const auto* definition = definitionOf(*refill.world, static_cast<std::uint32_t>(node.wantId));
        if (!definition) return records;
        const auto list = refill.clock.history.find(static_cast<std::uint32_t>(node.wantId));
        if (list == refill.clock.history.end()) return records;
        const auto kind = static_cast<WantSubject>(subjectKind(*definition));
        const std::int32_t K = node.objectField;
        const std::int32_t L = node.integerField;
        const auto op = definition->integerOperator;
        for (const auto& r : list->second) {
            if (r.flag & 0x10) continue;
            const std::int32_t a = r.arg;
            const std::int16_t v = static_cast<std::int16_t>(r.secondArg);
            bool keep = false;
            switch (kind) {
            case WantSubject::Guid: keep = (K == 0 || (a != 0 && a == K)) && operatorHolds(op, v, L); break;
            case WantSubject::Category:
                // A record about an object is matched through that object's category, which needs
                // the code source; without it the record does not count.
                if (K != 0 && r.argType == static_cast<std::uint8_t>(WantSubject::Guid))
                    keep = refill.driver.code &&
                           categoryOfGuid(*refill.driver.code, static_cast<std::uint32_t>(a)) == K &&
                           operatorHolds(op, v, L);
                else if (K != 0 && r.argType == static_cast<std::uint8_t>(WantSubject::Category)) keep = a == K;
                else keep = operatorHolds(op, v, L);
                break;
            // Skills, careers and badges need the exact number, or L = 0, instead of the operator.
            case WantSubject::Skill: keep = (K == 0 || low16(a) == low16(K)) && (L == 0 || v == L); break;
            case WantSubject::Career:
            case WantSubject::Badge: keep = (K == 0 || a == K) && (L == 0 || v == L); break;
            default: keep = operatorHolds(op, v, L); break;
            }
            if (keep) records.push_back(r);
        }
        return records;
    }

    bool room(std::size_t size) {
        if (size < kMostFound) return true;
        log::warnOnce("wants: a refill made too many candidates and stops there", "src/sim/want_refill", __LINE__);
        full = true;
        return false;
    }

    // Builds the candidate for a node. The from argument is the index of the parent fulfilment
    // that opened it, or -1 for a root.
    Item makeItem(const want_trees::TreeFile& tree, std::size_t nodeIndex, std::int64_t from) {
        const auto& node = tree.trees[nodeIndex];
        Item item;
        item.want.version = 10;
        item.want.simId = static_cast<std::uint16_t>(refill.sim);
        item.want.wantId = static_cast<std::uint32_t>(node.wantId);
        item.want.flag = 0;
        item.tree = &tree;
        item.node = nodeIndex;
        item.from = from;
        const auto* definition = definitionOf(*refill.world, item.want.wantId);
        if (!definition) return item;
        const auto kind = subjectKind(*definition);
        item.want.argType = kind;
        if (node.inheritSubject && from != -1) {
            // Climbs from the parent fulfilment toward the root until one of the same kind
            // supplies a subject; the root's from of -1 ends the walk.
            for (std::int64_t at = from; at >= 0;) {
                const auto& f = refill.fulfilments[static_cast<std::size_t>(at)];
                bool decided = false;
                if (kind == static_cast<std::uint8_t>(WantSubject::Category)) {
                    const auto& fNode = f.tree->trees[f.node];
                    const auto* fDefinition = definitionOf(*refill.world, static_cast<std::uint32_t>(fNode.wantId));
                    if (fDefinition && fDefinition->objectType == WantSubject::Category) {
                        // Uses the node's category, not the record's subject, because a category
                        // node can be fulfilled by a record that holds an object's guid.
                        item.want.arg = fNode.objectField;
                        decided = true;
                    }
                } else if (f.record.argType == kind) {
                    if (kind == static_cast<std::uint8_t>(WantSubject::Sim) ||
                        kind == static_cast<std::uint8_t>(WantSubject::Skill)) {
                        item.want.arg = low16(f.record.arg);
                        decided = true;
                    } else if (kind != static_cast<std::uint8_t>(WantSubject::Guid) || f.record.arg != 0) {
                        // A guid of 0 names no object, so the search goes on further up.
                        item.want.arg = f.record.arg;
                        decided = true;
                    }
                }
                if (decided) break;
                at = f.from;
            }
        }
        // The node's own subject replaces an inherited one, so this must follow the walk above.
        if (kind >= static_cast<std::uint8_t>(WantSubject::Guid) && node.objectField != 0)
            item.want.arg =
                kind == static_cast<std::uint8_t>(WantSubject::Skill) ? low16(node.objectField) : node.objectField;
        if (node.integerField != 0) item.want.secondArg = static_cast<std::uint16_t>(node.integerField);
        // The numbers are the time stamp, the score and the influence; place compares the last two
        // with the snapshot.
        item.want.numbers = {0,
                             static_cast<std::uint32_t>(node.scoreOverride ? *node.scoreOverride : definition->score),
                             static_cast<std::uint32_t>(definition->influence)};
        return item;
    }

    // Visits each tree level by level: fulfilments of the root are queued first, and each queued
    // one opens the children of its node.
    void collect() {
        for (const auto& tree : *refill.world->wantTrees) {
            if (full) return;
            if (tree.trees.empty()) continue;
            const auto& root = tree.trees[0];
            if (!definitionOf(*refill.world, static_cast<std::uint32_t>(root.wantId))) continue;
            const auto rootRecords = fulfilmentsOf(root);
            // A fulfilled root is offered again only if it regenerates.
            if ((rootRecords.empty() || root.regeneration) && root.visible) {
                if (!room(refill.items.size())) return;
                refill.items.push_back(makeItem(tree, 0, -1));
            }
            // The list is shared by all trees, so this tree's part starts here and the stored
            // indices stay valid across trees.
            const std::size_t first = refill.fulfilments.size();
            for (const auto& record : rootRecords) {
                if (!room(refill.fulfilments.size())) return;
                refill.fulfilments.push_back({record, &tree, 0, -1});
            }
            for (std::size_t u = first; u < refill.fulfilments.size(); ++u) {
                // Copied, because adding fulfilments in this loop can move the list's storage.
                const Fulfilment f = refill.fulfilments[u];
                for (const auto child : tree.trees[f.node].children) {
                    if (child >= tree.trees.size()) continue;
                    const auto& c = tree.trees[child];
                    auto records = fulfilmentsOf(c);
                    if (f.record.arg != 0) {
                        // A child must be about the same subject as its parent: with the parent
                        // fulfilled for Sim 12, a record for Sim 15 is dropped. Records of another
                        // kind and object records without a guid stay.
                        std::erase_if(records, [&](const swaf::Want& r) {
                            if (r.argType != f.record.argType || r.arg == f.record.arg) return false;
                            return !(r.argType == static_cast<std::uint8_t>(WantSubject::Guid) && r.arg == 0);
                        });
                    }
                    for (const auto& record : records) {
                        if (!room(refill.fulfilments.size())) return;
                        refill.fulfilments.push_back({record, &tree, child, static_cast<std::int64_t>(u)});
                    }
                    if (!records.empty() && !c.regeneration) continue;
                    const std::int64_t t = firstValue(f.record);
                    const std::int64_t L = c.regeneration ? 0 : lifetimeOf(c);
                    // The lifetime counts from the parent's fulfilment: with 7200 units and a
                    // parent fulfilled at 1000, the child is offered up to clock 8199. A
                    // regenerating node does not expire here; score repeats its lifetime as a
                    // cycle.
                    if (refill.startClock < t || (L > 0 && refill.startClock - t >= L) || !c.visible) continue;
                    if (!room(refill.items.size())) return;
                    refill.items.push_back(makeItem(tree, child, static_cast<std::int64_t>(u)));
                }
            }
        }
    }
};

} // namespace

void Refill::collectItems() {
    if (!world || !world->wantTrees) return;
    Collector collector{*this};
    collector.collect();
}

// ---------------------------------------------------------------------------------------------
// Scoring.

int Refill::personData(int index) const {
    // Words come back as unsigned 16-bit values, so callers that need negative numbers cast them
    // back. A bad index or absent data reads as 0.
    if (index < 0 || index >= 256) return 0;
    if (simObject) return static_cast<std::uint16_t>(simObject->personWord(static_cast<std::size_t>(index)));
    const auto* data = world->readNeighborPersonData(sim);
    if (!data || static_cast<std::size_t>(index) >= data->size()) return 0;
    return static_cast<std::uint16_t>((*data)[static_cast<std::size_t>(index)]);
}

// Interpolates like wantLevelPercent, on the row of the Sim's age group. Word 162 at 30 gives 300,
// and between thresholds 200 and 400 at index 3 that is halfway from 25 to 50, rounded to 38.
int Refill::aspirationLevelPercent() const {
    const int group = wantAgeGroup(static_cast<std::int16_t>(personData(58)));
    content::WantLevelRow row{};
    if (world->wantDefinitions)
        if (const auto found = world->wantDefinitions->levels.find(group);
            found != world->wantDefinitions->levels.end())
            row = found->second;
    const std::int32_t x = static_cast<std::int16_t>(personData(162)) * 10;
    const int i = wantLevelIndex(row, x);
    float f = 0;
    if (row[static_cast<std::size_t>(i + 1)] != row[static_cast<std::size_t>(i)])
        f = std::clamp(static_cast<float>(x - row[static_cast<std::size_t>(i)]) /
                           static_cast<float>(row[static_cast<std::size_t>(i + 1)] - row[static_cast<std::size_t>(i)]),
                       0.0f, 1.0f);
    static constexpr float kPoints[7] = {-100, -50, 0, 25, 50, 75, 100};
    return static_cast<int>(std::clamp(std::lroundf((kPoints[i + 1] - kPoints[i]) * f + kPoints[i]), -100L, 100L));
}

// Rates how well one ad of the node fits the Sim; the results lie between 0 and 1 as long as the
// motive read for the mood is a number.
float Refill::factor(int kind, const want_trees::Tree& node, const Item& item) {
    const auto& ad = node.ads[static_cast<std::size_t>(kind)];
    switch (kind) {
    case adAge: return holdsKey(ad, ageName(wantAgeGroup(static_cast<std::int16_t>(personData(58))))) ? 1.0f : 0.0f;
    case adAspiration: {
        const bool known = simObject || world->savedNeighborRecord(sim);
        // A Sim with neither a lot object nor a saved record is treated as having value 4,
        // Fortune.
        int value = known ? personData(46) : 4;
        if (known && value == 0) return 0;
        int p = 0;
        // Takes the first nonzero aspiration token value, looking through firstTokens before
        // secondTokens.
        if (Inventory* inventory = world->inventory(3, sim)) {
            for (const auto* tokens : {&inventory->firstTokens, &inventory->secondTokens}) {
                for (const auto& token : *tokens) {
                    if (token.guid == kAspirationToken && !token.properties.empty()) {
                        p = token.properties[0];
                        break;
                    }
                }
                if (p != 0) break;
            }
        }
        // Removes the token's bit from the word so that the other aspiration can be named: 5 with
        // a token of 4 leaves 1, Romance.
        if (p > 0) value ^= p;
        if (const char* name = aspirationName(value); name && holdsKey(ad, name)) return 1;
        if (p > 0) {
            const auto* definition = definitionOf(*world, item.want.wantId);
            // The token's aspiration counts for less than a full match, and not at all for wants
            // with a negative score.
            const std::int32_t score = definition ? (node.scoreOverride ? *node.scoreOverride : definition->score) : -1;
            if (definition && score >= 0)
                if (const char* name = aspirationName(p); name && holdsKey(ad, name))
                    return (p & 0x100) ? 0.55f : 0.75f;
        }
        return 0;
    }
    // The mood is cut to a whole number toward zero, and a Sim off the lot counts as 0.
    case adMood: return ramp(ad, simObject ? std::trunc(simObject->motives[3]) : 0.0f);
    case adPersonality: {
        struct Trait {
            const char* name;
            int index;
            int sign;
        };
        static constexpr Trait kTraits[] = {{"Nice", 2, 1},    {"Mean", 2, -1},    {"Active", 3, 1},   {"Lazy", 3, -1},
                                            {"Playful", 5, 1}, {"Serious", 5, -1}, {"Outgoing", 6, 1}, {"Shy", 6, -1},
                                            {"Neat", 7, 1},    {"Sloppy", 7, -1}};
        float sum = 0;
        int count = 0;
        for (const auto& trait : kTraits) {
            if (!holdsKey(ad, trait.name)) continue;
            // Measures how far the value lies on the trait's side of 500: 750 gives 0.5 for Nice
            // and 0 for Mean. The result is the mean over the traits the ad names.
            sum += std::clamp(static_cast<float>((personData(trait.index) - 500) * trait.sign) * 0.002f, 0.0f, 1.0f);
            ++count;
        }
        return count == 0 ? 0.0f : sum / static_cast<float>(count);
    }
    case adRelationship: {
        // Without a relationship, or for a want that names no Sim, the ramp is read at 0, which
        // need not give a factor of 0.
        if (item.want.argType == static_cast<std::uint8_t>(WantSubject::Sim) && item.want.arg != 0) {
            const auto* values = world->findRelationship(sim, low16(item.want.arg));
            if (values && values->size() >= 3) return ramp(ad, static_cast<float>((*values)[2]));
        }
        return ramp(ad, 0);
    }
    case adAspirationScore: return ramp(ad, static_cast<float>(aspirationLevelPercent()));
    case adPersonData: {
        // The ad's index counts from 1, so 47 reads word 46.
        const int i = ad.index - 1;
        if (i < 0 || i > 230) return 0;
        return ramp(ad, static_cast<float>(static_cast<std::int16_t>(personData(i))));
    }
    default: return 0;
    }
}

// Scales the weighted mean of the factors to the node's score range and then fades it with the age
// of the parent's fulfilment.
float Refill::score(const Item& item) {
    const auto& node = item.tree->trees[item.node];
    float b = 1;
    if (item.from >= 0) {
        const auto t = static_cast<std::int64_t>(firstValue(fulfilments[static_cast<std::size_t>(item.from)].record));
        // A root candidate, or a parent fulfilment without a time stamp, is not faded.
        if (t != 0) {
            const std::int64_t d = scoreClock - t;
            const std::int64_t L = lifetimeOf(node);
            // With a lifetime of 7200, a node 1800 units old keeps 0.75 of its score. One 9000
            // units old has faded to 0, unless it regenerates, when 9000 counts as 1800 into the
            // second round.
            if (node.regeneration && L > 0)
                b = static_cast<float>(std::max<std::int64_t>(L - d % L, 0)) / static_cast<float>(L);
            else if (L > 0 && d > L) b = 0;
            else if (L > 0) b = static_cast<float>(std::max<std::int64_t>(L - d, 0)) / static_cast<float>(L);
        }
    }
    std::int64_t acc = 0;
    std::int64_t sumWeights = 0;
    for (int kind = 0; kind < 7; ++kind) {
        const auto& ad = node.ads[static_cast<std::size_t>(kind)];
        // Every factor but the mood's (a motive may be broken) is finite, so an ad without weight
        // that needs no factor above 0 adds nothing.
        if (ad.weight == 0 && !ad.superZero && kind != adMood) continue;
        const float f = factor(kind, node, item);
        // An ad marked superZero rejects the candidate outright when its factor is not above 0,
        // whatever the other ads say.
        if (!std::isfinite(f) || (ad.superZero && !(f > 0))) return 0;
        // The running sum is cut to a whole number after each ad, so weight 5 at factor 0.5 adds
        // 2. The clamp keeps the conversion within 64 bits.
        const double sum = std::clamp(static_cast<double>(acc) + static_cast<double>(ad.weight) * f, -9e18, 9e18);
        acc = static_cast<std::int64_t>(sum);
        sumWeights += ad.weight;
    }
    // Without weights the mean is 1, which gives the node's maxScore before fading.
    const float mean = sumWeights > 0 ? static_cast<float>(acc) / static_cast<float>(sumWeights) : 1.0f;
    // For a range of 100 to 500, a mean of 0.5 and a fade of 0.75 the score is 225.
    return (static_cast<float>(node.maxScore - node.minScore) * mean + static_cast<float>(node.minScore)) * b;
}

// ---------------------------------------------------------------------------------------------
// Placing.

bool Refill::passesCheckTree(const content::WantDefinition& definition, const Item& item) {
    // A want passes when it has no check tree or when the tree cannot be found or run; a refusal
    // comes from a tree that ran.
    if (definition.checkTree.empty()) return true;
    // Wants that sameWant treats as equal share one run of the tree.
    for (const auto& [want, result] : checkCache)
        if (sameWant(want, item.want)) return result;
    CodeSource* code = driver.code;
    if (!code || !driver.vm) return true;
    SimObject* controller = nullptr;
    for (const auto& [id, object] : world->objects) {
        if (object && !object->removed && object->guid() == kControllerGuid) {
            controller = object.get();
            break;
        }
    }
    const auto* checkCode = code->definition(kCheckCodeGuid);
    if (!controller || !checkCode) return true;
    const std::uint32_t group = checkCode->group;
    // The tree name is looked up in the check code's own group, then its semi-global group, then
    // the global code.
    std::optional<std::uint16_t> tree = code->treeIdByName(group, definition.checkTree);
    if (!tree) tree = code->treeIdByName(code->semiGlobalGroup(group), definition.checkTree);
    if (!tree) tree = code->treeIdByName(kGlobalCode, definition.checkTree);
    if (!tree) return true;
    const auto& w = item.want;
    const auto type = static_cast<WantSubject>(w.argType);
    // These kinds pass the subject as low and high halves in parameters 4 and 5, and a Sim goes in
    // parameter 3. Parameter 6 holds the low half for every kind.
    const bool wideArg = type == WantSubject::Guid || type == WantSubject::Career || type == WantSubject::Badge;
    const std::array<std::int16_t, 8> params{
        sim,
        static_cast<std::int16_t>(w.wantId & 0xFFFF),
        static_cast<std::int16_t>(w.wantId >> 16),
        type == WantSubject::Sim ? low16(w.arg) : std::int16_t{0},
        wideArg ? low16(w.arg) : std::int16_t{0},
        wideArg ? static_cast<std::int16_t>(static_cast<std::uint32_t>(w.arg) >> 16) : std::int16_t{0},
        low16(w.arg),
        static_cast<std::int16_t>(w.secondArg)};
    const auto result = driver.vm->runNested(controller->thread, controller, group, *tree, controller->id, params);
    // Any outcome other than returnedTrue counts as a refusal and is cached as one.
    const bool passed = result.kind == RunKind::returnedTrue;
    checkCache.emplace_back(item.want, passed);
    return passed;
}

// Reads nothing of the item but its want, which lets clearSlots test a slot that has no tree node.
bool Refill::isValid(const Item& item) {
    const auto* definition = definitionOf(*world, item.want.wantId);
    if (!definition || !(definition->gameVersionFlags & driver.gameVersionFlags)) return false;
    if (item.want.argType == static_cast<std::uint8_t>(WantSubject::Category)) {
        // Built at the first category want and then kept in the World for later refills. Without a
        // code source it stays empty and category wants are refused.
        if (!world->categoryLevels) {
            std::map<std::uint16_t, std::int16_t> levels;
            if (driver.code) {
                for (const auto guid : driver.code->definitionGuids()) {
                    const auto* d = driver.code->definition(guid);
                    if (!d || d->type.words.size() < 48) continue;
                    const auto& t = d->type;
                    // The size tests come before the reads of words 69 and 94, because shorter
                    // definitions lack them.
                    const bool counts = t.word(47) != 0 && t.word(39) != 0 &&
                                        ((t.words.size() >= 70 && t.signedWord(69) > 0) ||
                                         (t.signedWord(40) > 0 && t.words.size() >= 95 && t.signedWord(94) > 0));
                    if (!counts) continue;
                    const auto [at, fresh] = levels.emplace(t.word(47), t.signedWord(18));
                    // Keeps the highest word 18 found among the objects of a category.
                    if (!fresh) at->second = std::max(at->second, t.signedWord(18));
                }
            }
            world->categoryLevels = std::move(levels);
        }
        const auto found = world->categoryLevels->find(static_cast<std::uint16_t>(item.want.arg & 0xFFFF));
        if (found == world->categoryLevels->end()) return false;
        const auto value = static_cast<std::int16_t>(item.want.secondArg);
        // Refuses a want that no object can meet: with a highest value of 10, Greater_Then 10 is
        // refused while Greater_Then_Or_Equals 10 is accepted.
        if (definition->integerOperator == WantOperator::Greater_Then && value >= found->second) return false;
        if (definition->integerOperator == WantOperator::Greater_Then_Or_Equals && found->second < value) return false;
    }
    return passesCheckTree(*definition, item);
}

// Empties the slots that may be refilled and returns how many stay. A slot with flag bit 1 stays
// without a test; the others stay if keepValid is set and they are still valid.
std::size_t Refill::clearSlots(std::vector<swaf::Want>& slots, bool keepValid, bool fears) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        auto& slot = slots[i];
        if (slot.wantId == 0) continue;
        bool keep = (slot.flag & 1) != 0;
        if (!keep && keepValid) {
            Item probe;
            probe.want = slot;
            keep = isValid(probe);
        }
        if (keep) {
            ++kept;
            continue;
        }
        emptySlot(slot);
        // Drops the note with the want, so that a later candidate is not compared with the depth
        // of a want that is gone.
        world->forgetSlot(sim, i, fears);
    }
    return kept;
}

void Refill::placeAll(std::int32_t level, const std::vector<swaf::Want>& wantsSnapshot,
                      const std::vector<swaf::Want>& fearsSnapshot) {
    auto& wants = world->wantsOf(sim);
    auto& fears = world->fearsOf(sim);
    // Levels below 2 clear wants and fears alike, level 2 keeps valid wants, and level 3 or more
    // keeps valid fears as well.
    std::size_t wantCount = clearSlots(wants, level >= 2, false);
    std::size_t fearCount = clearSlots(fears, level >= 3, true);
    // The items are sorted by falling score, so the best candidates claim slots first.
    for (const auto& item : items) {
        if (!(item.score > 0)) continue;
        const auto* definition = definitionOf(*world, item.want.wantId);
        if (!definition) continue;
        auto& slots = definition->isFear ? fears : wants;
        auto& count = definition->isFear ? fearCount : wantCount;
        // A full list is still tried, because a candidate may replace the want in a slot without
        // needing a new one; place raises the count past the size to end this.
        if (count <= slots.size())
            place(item, slots, count, definition->isFear, definition->isFear ? fearsSnapshot : wantsSnapshot);
    }
}

void Refill::place(const Item& item, std::vector<swaf::Want>& slots, std::size_t& count, bool fears,
                   const std::vector<swaf::Want>& snapshot) {
    if (slots.size() < count) return;
    const auto* definition = definitionOf(*world, item.want.wantId);
    if (!definition) return;
    const auto op = definition->integerOperator;
    const auto& want = item.want;
    // A candidate gives way to a more specific slot: one for any Sim is dropped when a slot
    // already names a Sim.
    for (const auto& slot : slots)
        if (slot.wantId == want.wantId && slot.argType == want.argType && moreSpecific(slot, want)) return;
    std::optional<std::size_t> same;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].wantId != 0 && sameWant(slots[i], want)) {
            same = i;
            break;
        }
    // Placed after the plain comparisons because it may run a check tree.
    if (!isValid(item)) return;
    std::optional<std::size_t> cover = same;
    if (!same) {
        const auto categoryOf = [this](std::uint32_t guid) {
            return driver.code ? categoryOfGuid(*driver.code, guid) : -1;
        };
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (slots[i].wantId != 0 && wantCovers(slots[i], want, op, categoryOf)) {
                cover = i;
                break;
            }
    }
    auto& notes = world->slotNotes[sim];
    const auto keyOf = [fears](std::size_t i) { return static_cast<std::uint64_t>(fears ? i + 1000 : i); };
    // Counts the steps up to the root, which has depth 0. The bound ends the walk if the parent
    // links form a loop.
    std::int32_t depth = 0;
    for (auto at = item.tree->trees[item.node].parent; at >= 0 && depth < 100000;
         at = item.tree->trees[static_cast<std::size_t>(at)].parent)
        ++depth;
    const SlotNote note{item.tree->id, depth};
    if (cover) {
        auto& slot = slots[*cover];
        // A more specific candidate takes over the slot it falls under, unless flag bit 1 holds
        // the slot. Either way the candidate is used up.
        if (slot.wantId == want.wantId && slot.argType == want.argType && moreSpecific(want, slot)) {
            if (!(slot.flag & 1)) {
                slot = want;
                notes[keyOf(*cover)] = note;
            }
            return;
        }
        const auto found = notes.find(keyOf(*cover));
        // Within one tree a deeper node replaces a shallower one, so a slot moves on along the
        // tree.
        if (found != notes.end() && found->second.treeId == note.treeId && found->second.depth < depth) {
            if (!(slot.flag & 1)) {
                slot = want;
                notes[keyOf(*cover)] = note;
            }
            return;
        }
    }
    if (same) return;
    // The first candidate that would need a new slot in a full list closes it for the rest of this
    // refill.
    if (count == slots.size()) {
        ++count;
        return;
    }
    const auto firstEmpty = [&]() -> std::optional<std::size_t> {
        for (std::size_t k = 0; k < slots.size(); ++k)
            if (slots[k].wantId == 0) return k;
        return std::nullopt;
    };
    // A want that was in the snapshot with the same score and influence goes back to its old
    // position, with its old record and time stamp, so it does not jump to another slot.
    for (std::size_t j = 0; j < std::min(snapshot.size(), slots.size()); ++j) {
        const auto& old = snapshot[j];
        if (old.wantId == 0 || !sameWant(old, want) || valueAt(old, 1) != valueAt(want, 1) ||
            valueAt(old, 2) != valueAt(want, 2))
            continue;
        if (slots[j].wantId == 0) {
            slots[j] = old;
            notes[keyOf(j)] = note;
            ++count;
            return;
        }
        // Another want already sits there, so it is set aside with its note, which has to be read
        // before the slot's note is overwritten.
        swaf::Want moved = slots[j];
        std::optional<SlotNote> movedNote;
        if (const auto had = notes.find(keyOf(j)); had != notes.end()) movedNote = had->second;
        slots[j] = old;
        notes[keyOf(j)] = note;
        // The displaced want moves to the first empty slot. The count grows only then, since
        // otherwise one want has just replaced another.
        if (const auto k = firstEmpty()) {
            slots[*k] = std::move(moved);
            if (movedNote) notes[keyOf(*k)] = *movedNote;
            ++count;
        }
        return;
    }
    // A want that is new to the Sim takes the first empty slot.
    if (const auto k = firstEmpty()) {
        slots[*k] = want;
        notes[keyOf(*k)] = note;
        ++count;
    }
}

} // namespace ts2::sim
