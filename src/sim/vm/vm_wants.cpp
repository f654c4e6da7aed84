// Want Satisfy: matches an event against a Sim's open wants and fears, clears what matched,
// adds the aspiration points and runs the want's trees on the want controller.

#include "diagnostics/log.hpp"
#include "sim/autonomy/want_clocks.hpp"
#include "sim/autonomy/want_refill.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

namespace ts2::sim::vm_detail {

namespace {

// Matches a game event against the open wants or fears of one Sim or of a list of Sims.
// wantSatisfy decodes the instruction into an event and hands it to satisfyWants for each Sim
// concerned, which clears the matching slots, records history, adds points and then runs the
// feedback tree. Trees for the Sim list and the feedback run nested on the want controller object,
// found by its GUID. Points go to the Sim's live person data when it has an object on the lot,
// otherwise to its stored neighbor data.
constexpr std::uint32_t kWantControllerGuid = 0x6D9E58F0;
constexpr std::uint32_t kWantTreeDefinitionGuid = 0x8D92DD2E;
constexpr std::uint32_t kGlobalGroup = 0x7FD46CD0;

// The numbers are stored unsigned but hold signed values, so 0xFFFFFFFF reads as -1. A want with
// too few numbers reads as 0.
std::int64_t signedNumber(const swaf::Want& want, std::size_t i) {
    return i < want.numbers.size() ? static_cast<std::int32_t>(want.numbers[i]) : 0;
}

// Clamps instead of wrapping: 4,000,000,000 becomes 2,147,483,647 and not a negative number.
std::int32_t saturate32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Returns the first object with the controller GUID that is not marked removed, or null, which
// callers must handle.
SimObject* wantController(World& world) {
    for (const auto& [id, object] : world.objects)
        if (object && !object->removed && object->guid() == kWantControllerGuid) return object.get();
    return nullptr;
}

// Null when no definitions are loaded or the age's group has no row; callers then fall back to
// fixed limits or a percentage of 0.
const content::WantLevelRow* levelRow(const World& world, std::int16_t age) {
    if (!world.wantDefinitions) return nullptr;
    const auto found = world.wantDefinitions->levels.find(wantAgeGroup(age));
    return found == world.wantDefinitions->levels.end() ? nullptr : &found->second;
}

// Aspiration on 256 (or fewer, for stored data) person data words.
void gainOn(const World& world, std::int16_t* p, std::int64_t points) {
    // A nonzero word 193 freezes the score and its percentage, while the running total in word 161
    // below still moves.
    if (p[193] == 0) {
        const auto* row = levelRow(world, p[58]);
        const std::int64_t lo = row ? (*row)[0] : -1000, hi = row ? (*row)[6] : 16000;
        // Word 162 holds the score in tens, so it is scaled up before the points are added: 50
        // with 120 points gives 620, stored as 62. The min keeps clamp's lower bound from
        // exceeding its upper one.
        const std::int64_t s = std::clamp<std::int64_t>(points + std::int64_t{p[162]} * 10, std::min(lo, hi), hi);
        const std::int64_t score = s / 10;
        p[162] = static_cast<std::int16_t>(std::clamp<std::int64_t>(score, -32768, 32767));
        // Uses the score as stored, after the division has dropped the units, so the percentage
        // agrees with word 162: 625 is rated as 620.
        p[160] = static_cast<std::int16_t>(row ? wantLevelPercent(*row, saturate32(score * 10)) : 0);
    }
    p[161] = static_cast<std::int16_t>(std::clamp<std::int64_t>(std::int64_t{p[161]} + points / 10, 0, 32767));
}

} // namespace

std::optional<std::uint16_t> Execution::wantTreeId(const std::string& name, std::uint32_t& group) {
    const auto* definition = code ? code->definition(kWantTreeDefinitionGuid) : nullptr;
    if (!definition || name.empty()) return std::nullopt;
    // The group handed back stays that of the tree definition, even when the name is found in the
    // semi-global or global group. It is left unset when the lookup fails here.
    group = definition->group;
    auto tree = code->treeIdByName(group, name);
    if (!tree) tree = code->treeIdByName(code->semiGlobalGroup(group), name);
    if (!tree) tree = code->treeIdByName(kGlobalGroup, name);
    return tree;
}

// Turns an operand value into a neighbor id, reading it either as such an id, which must have a
// saved record, or as the id of an object on the lot. A result of 0 stops the run, so callers get
// a nonzero id.
std::uint16_t Execution::neighborOfSim(std::uint16_t value, bool isNeighborId) {
    World& w = world();
    std::int16_t result = 0;
    const auto v = static_cast<std::int16_t>(value);
    if (isNeighborId) {
        if (w.savedNeighborRecord(v)) result = v;
    } else {
        SimObject* object = w.object(v);
        if (!object) stop(2, "could not find object reference", std::to_string(v));
        result = w.neighborIdOf(*object);
    }
    if (result == 0) stop(2, "object referred to must be a person", std::to_string(v));
    return static_cast<std::uint16_t>(result);
}

std::uint32_t Execution::guidOfObject(std::int16_t id) {
    SimObject* object = world().object(id);
    if (!object) stop(2, "could not find object reference", std::to_string(id));
    const auto& words = object->type.words;
    // Shorter type data has no GUID and gives 0; with exactly 15 words the GUID is the last one,
    // read directly.
    if (words.size() < 15) return 0;
    if (words.size() == 15) return words[14];
    return object->type.guid();
}

bool Execution::wantMatches(const swaf::Want& slot, const swaf::Want& event, content::WantOperator op) const {
    CodeSource* source = code;
    // Without a code source each category is -1. The pointer is copied to a local so that the
    // lambda need not capture this.
    return wantCovers(slot, event, op,
                      [source](std::uint32_t guid) { return source ? categoryOfGuid(*source, guid) : -1; });
}

// The tree gets the neighbor id as its first parameter and answers through the controller's temp
// 0, which must name an object whose first array is the list. The array is returned as a copy, so
// trees run later for each Sim cannot disturb the caller's loop.
std::vector<std::int16_t> Execution::wantSimArray(const std::string& tree, std::int16_t n) {
    World& w = world();
    SimObject* controller = wantController(w);
    std::uint32_t group = 0;
    const auto id = controller ? wantTreeId(tree, group) : std::nullopt;
    if (!id) return {};
    const std::array<std::int16_t, 4> params{n, 0, 0, 0};
    const RunResult r = runNestedOnObject(*controller, group, *id, controller->id, params);
    // These two kinds stop the calling run with the same kind and message. Any other outcome but
    // true, an error included, just means no Sims.
    if (r.kind == RunKind::unsupported || r.kind == RunKind::missingCode)
        stop(static_cast<std::int32_t>(r.kind), r.message, r.detail);
    if (r.kind != RunKind::returnedTrue) return {};
    SimObject* holder = w.object(controller->thread.temps[0]);
    if (!holder || holder->objectArrays.empty()) return {};
    return holder->objectArrays[0];
}

void Execution::runWantFeedback(const content::WantDefinition& definition, std::int16_t n, const swaf::Want& want,
                                bool satisfied, std::uint16_t v) {
    World& w = world();
    const std::int16_t simId = w.neighborData(n, 0).value_or(0);
    // Feedback needs the Sim as an object on the lot; for a neighbor who is elsewhere the method
    // returns without running anything.
    SimObject* sim = simId != 0 ? w.object(simId) : nullptr;
    SimObject* controller = wantController(w);
    if (definition.feedbackTree.empty() || !sim || !controller) return;
    std::uint32_t group = 0;
    const auto tree = wantTreeId(definition.feedbackTree, group);
    if (!tree) return;
    const std::int64_t p = satisfied ? signedNumber(want, 1) : 0, q = satisfied ? signedNumber(want, 2) : 0;
    const std::int16_t* person = sim->personData();
    const std::int64_t t = person ? person[162] : 0;
    const auto* row = levelRow(w, person ? person[person::age] : 0);
    // satisfyWants has already added the points, so they are taken off again here: a stored 62
    // with 120 points gives 500, passed as 50. With no match p is 0 and this is the current score.
    const std::int64_t score = t * 10 - p;
    const auto type = static_cast<content::WantSubject>(want.argType);
    const bool wide = type == content::WantSubject::Guid || type == content::WantSubject::Career ||
                      type == content::WantSubject::Badge;
    const auto arg = static_cast<std::uint32_t>(want.arg);
    const auto low = static_cast<std::int16_t>(arg & 0xFFFF), high = static_cast<std::int16_t>(arg >> 16);
    const auto clamp16 = [](std::int64_t x) {
        return static_cast<std::int16_t>(std::clamp<std::int64_t>(x, -32768, 32767));
    };
    // Parameters are 16 bits wide, so the want id and GUID-like arguments are split into low and
    // high words. The tree reads them by position, so the order must not change.
    const std::array<std::int16_t, 15> params{
        n,
        static_cast<std::int16_t>(want.wantId & 0xFFFF),
        static_cast<std::int16_t>(want.wantId >> 16),
        type == content::WantSubject::Sim ? low : std::int16_t{0},
        wide ? low : std::int16_t{0},
        wide ? high : std::int16_t{0},
        low,
        static_cast<std::int16_t>(want.secondArg),
        static_cast<std::int16_t>(satisfied ? 1 : 0),
        static_cast<std::int16_t>(p),
        0,
        clamp16(score / 10),
        static_cast<std::int16_t>(row ? wantLevelPercent(*row, saturate32(score)) : 0),
        static_cast<std::int16_t>(v),
        static_cast<std::int16_t>(q)};
    const RunResult r = runNestedOnObject(*controller, group, *tree, controller->id, params);
    // A failing feedback tree is only logged, since the slots and points have already been changed
    // by now. Returning false counts as a normal end.
    if (r.kind != RunKind::returnedTrue && r.kind != RunKind::returnedFalse)
        log::warnOnce(fmt::format("a want's feedback tree stopped: {}: {}", definition.feedbackTree, r.message),
                      "src/sim/vm_sims", 1376);
}

void Execution::gainAspiration(std::int16_t* personData, std::int64_t points) { gainOn(world(), personData, points); }

void Execution::gainNeighborAspiration(std::vector<std::int16_t>& data, std::int64_t points) {
    // Word 193 is the highest one gainOn touches, so 194 words are the least it can work on.
    if (data.size() < 194) return;
    gainOn(world(), data.data(), points);
}

// Returns whether any slot matched. The caller's event is modified, as its simId is set to n.
bool Execution::satisfyWants(std::int16_t n, swaf::Want& event, const content::WantDefinition& definition,
                             std::uint16_t v) {
    World& w = world();
    if (!w.savedNeighborhood || !w.savedNeighborRecord(n) || w.neighborPersonValue(n, 186) != 0) return false;
    event.simId = static_cast<std::uint16_t>(n);
    // The history entry starts as a copy of the event and later takes the summed numbers, which
    // also feed the feedback tree.
    swaf::Want history = event;
    history.version = 10;
    history.numbers = {0, 0, 0};
    const bool noted = w.pendingRefills.count(n) != 0;
    auto& list = definition.isFear ? w.fearsOf(n) : w.wantsOf(n);
    bool matched = false;
    std::int64_t sum1 = 0, sum2 = 0;
    // The loop does not end at the first match: each matching slot is cleared and its values
    // added, so two slots worth 500 and 300 give 800. Slots with want id 0 are empty.
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto& slot = list[i];
        if (slot.wantId == 0 || !wantMatches(slot, event, definition.integerOperator)) continue;
        // The snapshot has to come before the first slot is cleared, and is taken once. It is
        // skipped when a refill is already pending for this Sim.
        if (!matched && !noted) w.snapshotWants(n);
        matched = true;
        // Read before the slot is reset below, which wipes its numbers.
        sum1 += signedNumber(slot, 1);
        sum2 += signedNumber(slot, 2);
        slot = swaf::Want{};
        slot.version = 0;
        w.forgetSlot(n, i, definition.isFear);
        // Wants and fears share one map per Sim; adding 1000 keeps them apart, so fear slot 2
        // counts under 1002 and want slot 2 under 2.
        w.satisfactionCounts[n][definition.isFear ? i + 1000 : i] += 1;
    }
    // Sums of saved values may pass 32 bits: they saturate where stored.
    history.numbers[1] = static_cast<std::uint32_t>(saturate32(sum1));
    history.numbers[2] = static_cast<std::uint32_t>(saturate32(sum2));
    // Recorded without a match too, then with both sums at 0.
    w.addWantHistory(n, history);
    if (matched) {
        const std::int16_t simId = w.neighborData(n, 0).value_or(0);
        SimObject* sim = simId != 0 ? w.object(simId) : nullptr;
        if (sim && sim->personData()) gainAspiration(sim->personData(), sum1);
        else if (auto* stored = w.neighborPersonData(n)) gainNeighborAspiration(*stored, sum1);
        w.noteWantChange(n, 3);
    }
    // Runs for unmatched events as well, and after the gain, because the feedback works back from
    // the raised score.
    runWantFeedback(definition, n, history, matched, v);
    return matched;
}

bool Execution::wantSatisfy(const bhav::Instruction& in, Frame& frame) {
    World& w = world();
    if (!w.savedNeighborhood || !w.wantDefinitions)
        stop(3, "Want Satisfy needs the neighborhood and the want definitions");
    const std::uint8_t flags = in.operands[13];
    // Bit 0 of the flags says the value is already a neighbor id; bit 1 below does the same for a
    // Sim the want is about.
    const auto n = static_cast<std::int16_t>(neighborOfSim(read(in.operands[0], operandWord(in, 1), frame), flags & 1));
    const std::uint32_t wantId = static_cast<std::uint32_t>(in.operands[3]) | std::uint32_t(in.operands[4]) << 8 |
                                 std::uint32_t(in.operands[5]) << 16 | std::uint32_t(in.operands[6]) << 24;
    const auto found = w.wantDefinitions->definitions.find(wantId);
    if (found == w.wantDefinitions->definitions.end()) stop(2, "data number out of range", hexText(wantId, 8));
    const content::WantDefinition definition = found->second; // the definitions may be replaced by a tree
    const auto a = static_cast<std::int16_t>(read(in.operands[7], operandWord(in, 8), frame));
    const std::uint16_t v = read(in.operands[10], operandWord(in, 11), frame);
    swaf::Want want;
    want.wantId = wantId;
    want.argType = static_cast<std::uint8_t>(definition.objectType);
    want.secondArg = v;
    using content::WantSubject;
    switch (definition.objectType) {
    // Wants without a subject carry the first value as their second argument, replacing v.
    case WantSubject::None: want.secondArg = static_cast<std::uint16_t>(a); break;
    case WantSubject::Sim:
        want.arg = static_cast<std::int16_t>(neighborOfSim(static_cast<std::uint16_t>(a), flags & 2));
        break;
    case WantSubject::Guid:
    case WantSubject::Category:
        // A category want is sent as the GUID of the actual object; wantMatches can look up the
        // category from that. Object id 0 gives argument 0 and does not stop the run.
        want.argType = static_cast<std::uint8_t>(WantSubject::Guid);
        want.arg = a == 0 ? 0 : static_cast<std::int32_t>(guidOfObject(a));
        break;
    case WantSubject::Skill: want.arg = a; break;
    case WantSubject::Career:
    case WantSubject::Badge: want.arg = static_cast<std::int32_t>(guidOfObject(a)); break;
    default: break;
    }
    if (definition.simArrayTree.empty()) return satisfyWants(n, want, definition, v);
    // Each Sim gets a fresh copy of the event, because satisfyWants writes into it. The single
    // results are dropped and the primitive answers false.
    for (const std::int16_t sim : wantSimArray(definition.simArrayTree, n)) {
        swaf::Want event = want;
        (void)satisfyWants(sim, event, definition, v);
    }
    return false;
}

} // namespace ts2::sim::vm_detail
