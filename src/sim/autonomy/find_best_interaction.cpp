/*
 * Picks the one interaction a Sim takes of its own accord. searchInteractions limits the search to
 * one per tick, tidies the Sim's memory of recent choices, runs an InteractionSearch and writes
 * the result into the Sim. The search prepares curves, biases and the advertisement index, then
 * works in rounds over a few motives: collect gathers and scores interactions, scoreOffers adds
 * those that check trees offered, and choose sorts them and takes one whose check passes.
 * Candidates, the set of interactions met and the count of checks carry over from round to round.
 * Check trees can change the lot, so objects are looked up by id again after they may have run.
 */
#include "sim/autonomy/find_best_interaction.hpp"

#include "diagnostics/log.hpp"
#include "formats/behavior.hpp"
#include "formats/constants.hpp"
#include "sim/autonomy/offered_actions.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace ts2::sim {

namespace {

// Tokens with these guids lay out their properties differently, as gatherBiases reads them: the
// first has the neighbor at 0 and the strength at 2, the second the strength at 0 and the neighbor
// at 1.
constexpr std::uint32_t kFuriousToken = 0xCF505AB0;
constexpr std::uint32_t kAttractionToken = 0x2F4D6811;

bool isPlaced(const SimObject& o) { return o.tile.has_value(); }

// Positions are fixed point with 16 fraction bits: 98304 is 1.5 tiles.
double tiles(std::int32_t fixed) { return static_cast<double>(fixed) * (1.0 / 65536.0); }

// The id autonomy remembers an object by: its multi-tile lead when it has one.
std::int16_t memoryId(const SimObject& o) { return o.objectData[od::lead] > 0 ? o.objectData[od::lead] : o.id; }

// The file hands out raw bits that are read as a float. A missing key or a value that is not
// finite leaves the field at its default.
void readFloat(const fcns::Constants& file, const char* key, float& field) {
    if (const auto bits = file.value(key)) {
        const float v = std::bit_cast<float>(*bits);
        if (std::isfinite(v)) field = v;
    }
}

// Counts are stored as floats too. The value is limited before it is cut to a whole number, so the
// cast stays in range: 3.7 gives 3 and -2 gives 0.
std::optional<std::int32_t> readCount(const fcns::Constants& file, const char* key) {
    const auto bits = file.value(key);
    if (!bits) return std::nullopt;
    const float v = std::bit_cast<float>(*bits);
    if (!std::isfinite(v)) return std::nullopt;
    return static_cast<std::int32_t>(std::clamp(v, 0.0f, 100000.0f));
}

void readInt(const fcns::Constants& file, const char* key, std::int32_t& field) {
    if (const auto v = readCount(file, key)) field = *v;
}

// The float 1e-7 as a double: scores closer than this count as equal.
const double kTie = static_cast<double>(1e-7f);

// Above 0 when a ranks after b, below 0 when before, 0 when equal.
int compareScores(const AutonomyCandidate& a, const AutonomyCandidate& b) {
    // Ties are not transitive: of three scores 0.8e-7 apart, neighbours tie while the outer two do
    // not. That breaks the ordering std::sort requires of its comparison.
    const double d = static_cast<double>(a.score) - static_cast<double>(b.score);
    if (d > kTie) return -1;
    if (-d > kTie) return 1;
    return 0;
}

} // namespace

// Without a file all defaults stand; with one, each key that cannot be read keeps its own default.
AutonomyTuning readAutonomyTuning(const fcns::Constants* file) {
    AutonomyTuning t;
    if (!file) return t;
    readFloat(*file, "min autonomy score for family", t.minScoreFamily);
    readFloat(*file, "min autonomy score for visitors", t.minScoreVisitors);
    readFloat(*file, "min autonomy score for sitting", t.minScoreSitting);
    readInt(*file, "random selection count", t.randomSelectionCount);
    readInt(*file, "random worst motive count", t.randomWorstMotiveCount);
    readInt(*file, "max check tree in fba count", t.maxCheckTreeCount);
    readFloat(*file, "autonomy floor to floor distance cost", t.floorToFloorCost);
    readFloat(*file, "low attenuation", t.lowAttenuation);
    readFloat(*file, "moderate attenuation", t.moderateAttenuation);
    readFloat(*file, "high attenuation", t.highAttenuation);
    readFloat(*file, "visitor low attenuation", t.visitorLowAttenuation);
    readFloat(*file, "visitor moderate attenuation", t.visitorModerateAttenuation);
    readFloat(*file, "visitor high attenuation", t.visitorHighAttenuation);
    readInt(*file, "autonomy memory count", t.memoryCount);
    // The space at the end belongs to the key; trimming it would look up another name.
    readInt(*file, "max duration autonomy memory ", t.memoryDuration);
    if (const auto v = readCount(*file, "autonomy deactivate autonomy bias")) t.deactivateBias = *v != 0;
    readFloat(*file, "autonomy bias positive tuning", t.biasPositive);
    readFloat(*file, "autonomy bias negative tuning", t.biasNegative);
    readFloat(*file, "autonomy overall furious tuning", t.furiousOverall);
    readFloat(*file, "autonomy furious falloff start distance", t.furiousStart);
    readFloat(*file, "autonomy furious falloff end distance", t.furiousEnd);
    readFloat(*file, "autonomy preferred furious interaction tuning", t.furiousPreferred);
    readFloat(*file, "autonomy overall attraction tuning", t.attractionOverall);
    readFloat(*file, "autonomy attraction falloff start distance", t.attractionStart);
    readFloat(*file, "autonomy attraction falloff end distance", t.attractionEnd);
    return t;
}

// The result multiplies distance in the divisor of a score: at 10 tiles, 0.02 divides the gain by
// 1.2. Code 0 takes the interaction's own value and code 1 makes distance irrelevant.
float attenuationOf(std::uint32_t code, float value, const AutonomyTuning& t, bool visitor) {
    switch (code) {
    case 0: return value;
    case 1: return 0.0f;
    case 2: return visitor ? t.visitorLowAttenuation : t.lowAttenuation;
    case 3: return visitor ? t.visitorModerateAttenuation : t.moderateAttenuation;
    case 4: return visitor ? t.visitorHighAttenuation : t.highAttenuation;
    // An unknown code gets a fixed rate that neither the tuning nor being a visitor changes.
    default: return 0.02f;
    }
}

// The game's own quicksort: median of three, selection sort below nine elements, and an
// explicit stack of ranges. Its handling of equal scores decides which of two equally good
// interactions a Sim takes, so no other sort may stand in for it.
void sortCandidates(AutonomyCandidate* first, AutonomyCandidate* last) {
    // Sorts the best score to the front, because after() is true for the lower score.
    const std::ptrdiff_t count = last - first;
    if (count < 2) return;
    auto after = [&](std::ptrdiff_t a, std::ptrdiff_t b) { return compareScores(first[a], first[b]) > 0; };
    auto equal = [&](std::ptrdiff_t a, std::ptrdiff_t b) { return compareScores(first[a], first[b]) == 0; };
    auto swapAt = [&](std::ptrdiff_t a, std::ptrdiff_t b) {
        if (a != b) std::swap(first[a], first[b]);
    };
    std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> pending;
    std::ptrdiff_t lo = 0;
    std::ptrdiff_t hi = count - 1;
    for (;;) {
        const std::ptrdiff_t size = hi - lo + 1;
        bool haveNext = false;
        if (size <= 8) {
            while (hi > lo) {
                std::ptrdiff_t m = lo;
                // Moves the last-ranking element of the range to its end. The test is strict, so
                // among ties the earliest is moved: A and B at 5 with C at 3 come out as B, A, C.
                for (std::ptrdiff_t p = lo + 1; p <= hi; ++p)
                    if (after(p, m)) m = p;
                swapAt(m, hi);
                --hi;
            }
        } else {
            // Puts the first, middle and last elements in order, which leaves the median at mid as
            // the pivot.
            std::ptrdiff_t mid = lo + size / 2;
            if (after(lo, mid)) swapAt(lo, mid);
            if (after(lo, hi)) swapAt(lo, hi);
            if (after(mid, hi)) swapAt(mid, hi);
            std::ptrdiff_t i = lo;
            std::ptrdiff_t j = hi;
            for (;;) {
                // The pivot stays inside the range and is tracked by its index. When this scan
                // reaches mid, the next one steps past it, so i never stops on the pivot.
                if (mid > i) {
                    do ++i;
                    while (i < mid && !after(i, mid));
                }
                if (mid <= i) {
                    do ++i;
                    while (i <= hi && !after(i, mid));
                }
                do --j;
                while (j > mid && after(j, mid));
                if (j < i) break;
                swapAt(i, j);
                // The swap has just moved the pivot from j to i, so its index must follow or later
                // comparisons would use another element.
                if (mid == j) mid = i;
            }
            ++j;
            // Steps back over the pivot and the ties next to it, first above mid and then below.
            // They are already in place, so the left range can end before them.
            if (mid < j) {
                do --j;
                while (j > mid && equal(j, mid));
            }
            if (mid >= j) {
                do --j;
                while (j > lo && equal(j, mid));
            }
            // The larger part is put aside and the smaller is sorted next, which keeps the pending
            // list logarithmic in length.
            if (j - lo >= hi - i) {
                if (lo < j) pending.emplace_back(lo, j);
                if (i < hi) {
                    lo = i;
                    haveNext = true;
                }
            } else {
                if (i < hi) pending.emplace_back(i, hi);
                if (lo < j) {
                    hi = j;
                    haveNext = true;
                }
            }
        }
        if (haveNext) continue;
        if (pending.empty()) return;
        std::tie(lo, hi) = pending.back();
        pending.pop_back();
    }
}

// Looks through a tree's instructions and, recursively, the trees they call, stopping at the first
// one that counts. A tree that cannot be found counts as changing nothing.
bool CheckTreeEffects::touchesAdvertisement(std::uint32_t objectGroup, std::uint16_t treeId, int depth) {
    if (depth > 64) {
        log::warnOnce("autonomy: check trees calling deeper than 64 levels are taken as changing nothing",
                      "src/sim/find_best_interaction", 504);
        return false;
    }
    std::uint32_t group = objectGroup;
    // Ids below 0x1000 belong to the global group, 0x1000 to 0x1FFF to the object's own and higher
    // ones to its semi-global group. The key uses the resolved group, so objects that share a tree
    // share its answer.
    if (treeId < 0x1000) group = kGlobalGroup;
    else if (treeId >= 0x2000) group = code ? code->semiGlobalGroup(objectGroup) : objectGroup;
    const auto key = std::make_pair(group, treeId);
    if (const auto found = answers.find(key); found != answers.end()) return found->second;
    // A provisional no, stored before descending, so that trees calling each other in a circle
    // find an answer instead of recursing on.
    answers[key] = false;
    if (!code) return false;
    const auto tree = code->tree(group, treeId);
    if (!tree) return false;
    bool touches = false;
    for (const bhav::Instruction& in : tree->instructions) {
        const std::uint16_t op = in.opcode;
        if (op == 126 || op == 20 || op == 28 || op == 50) {
            touches = true;
        } else if (op == 2) {
            const std::uint8_t oper = in.operands[5];
            const std::uint8_t owner = in.operands[6];
            // Both conditions must hold: operand 5 = 4 with operand 6 = 12 counts, while operand 5
            // = 8 does not, whatever operand 6 says.
            const bool changes = (oper >= 3 && oper <= 7) || (oper >= 9 && oper <= 13) || (oper >= 17 && oper <= 21);
            touches = changes && (owner == 12 || owner == 28 || owner == 29);
        } else if (op >= 256) {
            // The opcode is itself the id of the called tree. The object's group is passed on, not
            // the resolved one, so that an id from 0x1000 called out of a global tree still
            // resolves to this object.
            touches = touchesAdvertisement(objectGroup, op, depth + 1);
        }
        if (touches) break;
    }
    answers[key] = touches;
    return touches;
}

std::optional<AutonomyCandidate> searchInteractions(AutonomyRequest& req) {
    SimObject& me = *req.me;
    World& world = *req.world;
    // Reset before any test, so every early return leaves -1 as the sign that nothing was found.
    me.objectData[od::foundInteraction] = -1;
    // All of these must hold for a refusal, so a visitor (nonzero person type) or a pet is not
    // stopped here.
    if (!req.global30 && me.personWord(person::personType) == 0 && (me.personWord(person::selectableFlags) & 0x1) &&
        me.personWord(person::species) == 0 && !(me.personWord(person::personFlags) & 0x800))
        return std::nullopt;
    const auto now = static_cast<std::int64_t>(world.tickCount);
    if (me.lastAutonomyTick && *me.lastAutonomyTick == now) return std::nullopt;
    // Noted before the remaining tests, so even a search that fails uses up this tick.
    me.lastAutonomyTick = now;
    // The search reads operands 0, 1 and 3, so it needs at least four.
    if (req.operandCount < 4) return std::nullopt;
    auto& memory = me.autonomyMemory;
    std::erase_if(memory, [&](const AutonomyMemory& m) { return m.expiryTick < now; });
    // Latest expiry first, so that cutting the list drops the memories that would end soonest.
    std::stable_sort(memory.begin(), memory.end(),
                     [](const AutonomyMemory& a, const AutonomyMemory& b) { return a.expiryTick > b.expiryTick; });
    const auto keep = static_cast<std::size_t>(std::max(req.tuning.memoryCount, 0));
    // Trimmed before the new memory is added below, so the list can hold one more than memoryCount
    // until the next search.
    if (memory.size() > keep) memory.resize(keep);

    InteractionSearch search(req);
    auto result = search.run();
    if (!result) return std::nullopt;
    // The choice is remembered under the lead's id, so using one tile of a larger object also
    // marks its other tiles. An object gone by now leaves no memory.
    if (SimObject* object = world.object(result->object)) {
        memory.push_back({memoryId(*object), static_cast<std::int16_t>(result->interaction),
                          now + std::max(req.tuning.memoryDuration, 0)});
    }
    // The Sim's fields get the result as well as the caller. foundAction is written only on
    // success, so after a failed search it may hold an older action; foundInteraction tells the
    // two apart.
    me.objectData[od::foundInteraction] = static_cast<std::int16_t>(result->interaction);
    me.personData()[person::foundObject] = result->object;
    me.foundAction.name = result->name;
    me.foundAction.params = result->params;
    me.foundAction.iconObject = result->icon.objectId;
    me.foundAction.iconGuid = result->icon.guid;
    me.foundAction.iconIndex = result->icon.index;
    return result;
}

// Returns nothing when the Sim's curve set is incomplete, when no candidate passes, or when the
// final choice scores too low for the Sim's posture.
std::optional<AutonomyCandidate> InteractionSearch::run() {
    SimObject& me = *req.me;
    const auto set = motiveCurvesOf(*req.code, me, me.groupId);
    if (!set) return std::nullopt;
    curves = *set;
    motives = motivesOf(me);
    gatherBiases();
    human = me.personWord(person::species) == 0;
    visitor = me.personWord(person::personType) != 0;
    // The baseline that score subtracts, so curves, motives and human must be set before it.
    // Motives are read once, and all rounds compare against the same state.
    happinessNow = curveScore(curves, motives, human);

    // The same age limits as adAgeGroup, except that under 2 the category is 13. That lies outside
    // the index, so lookups for such a Sim come back empty.
    if (human) {
        const std::int16_t age = me.personWord(person::age);
        if (age > 50) category = 4, ageFlag = 0x400;
        else if (age > 18 || me.personWord(person::youngAdult) != 0) category = 0, ageFlag = 0x40;
        else if (age >= 16) category = 3, ageFlag = 0x800;
        else if (age >= 3) category = 1, ageFlag = 0x10;
        else if (age == 2) category = 2, ageFlag = 0x200;
        else category = 13, ageFlag = 0x10000;
    } else if (const auto c = adCategoryOf(me)) {
        // Ordered by category from 5 to 12; consider tests these bits against an interaction's
        // flags.
        static constexpr std::uint32_t kFlags[8] = {0x1000, 0x4000000, 0x10000000, 0x20000000,
                                                    0x2000, 0x8000000, 0x1000000,  0x2000000};
        category = *c;
        ageFlag = kFlags[*c - 5];
    } else {
        category = 0;
        ageFlag = 0x40;
    }

    const std::uint8_t flags = req.operands[3];
    reference = &me;
    // With this flag distances are measured from the object in temp 1. If it does not exist or is
    // not placed, the Sim itself stays the reference.
    if (flags & 0x20) {
        if (SimObject* r = req.world->object(req.temps[1]); r && isPlaced(*r)) reference = r;
    }
    room = req.temps[0];
    // Built for this one category and only once, so later rounds must allow for objects that have
    // since gone.
    index = buildAdIndex(*req.world, *req.code, category);
    const auto counts = adCounts(index, category);

    // Low byte first, one bit per motive: operands 0x21 and 0x00 ask for motives 0 and 5.
    const auto given = static_cast<std::uint16_t>(req.operands[0] | req.operands[1] << 8);
    const int worst = std::max(req.tuning.randomWorstMotiveCount, 0);
    std::uint16_t tried = 0;
    std::optional<AutonomyCandidate> result;
    // The first round takes the motives asked for, or else the lowest ones. Further rounds run
    // only if none were asked for or flag 0x1 is set, each with motives not tried yet: nine
    // advertised motives at three a round make three rounds.
    for (bool first = true;; first = false) {
        std::uint16_t d = 0;
        if (first) d = given != 0 ? given : chooseMotives(motives, human, counts, tried, worst);
        else if (given == 0 || (flags & 0x1)) d = chooseMotives(motives, human, counts, tried, worst);
        else break;
        if (d == 0) break;
        tried = static_cast<std::uint16_t>(tried | d);
        collect(d);
        scoreOffers();
        // A later round that finds something replaces the earlier result; one that finds nothing
        // leaves it standing. Once there is a result, reaching the check limit ends the search.
        if (auto chosen = choose(first)) result = *chosen;
        if (result && checks >= req.tuning.maxCheckTreeCount) break;
    }
    if (!result) return std::nullopt;
    // Applied to the final choice only, so a Sim in a nonzero posture does not fall back to
    // another candidate.
    if (me.personWord(person::posture) != 0 && result->score < req.tuning.minScoreSitting) return std::nullopt;
    return result;
}

void InteractionSearch::collect(std::uint16_t wanted) {
    World& world = *req.world;
    const bool sameRoom = (req.operands[3] & 0x2) != 0;
    for (int i = 0; i < 16; ++i) {
        if (!(wanted >> i & 1)) continue;
        for (const AdIndexEntry& entry : adIndexAt(index, category, i)) {
            SimObject* object = world.object(entry.object);
            if (!object || !isPlaced(*object)) continue;
            // Tested here and not while indexing, because check trees run between rounds may have
            // changed the object's state.
            if (object->objectData[od::inUse] > 0 || object->objectData[od::seatTaken] > 0 ||
                (object->objectData[od::moreDefinitionFlags] & 0x4) || (object->objectData[od::hiddenFlags] & 0x5))
                continue;
            if (sameRoom && object->objectData[od::room] != room) continue;
            const InteractionTableRef ref = interactionTableOf(*req.code, *object);
            if (!ref.table) continue;
            const auto& list = ref.table->interactions;
            // Runs from the last table position to the first. The order in which candidates enter
            // can decide between equal scores, so it is part of the outcome.
            for (auto p = entry.interactions.rbegin(); p != entry.interactions.rend(); ++p) {
                if (*p >= list.size()) continue;
                // The table is shared and lives as long as the code source keeps it.
                const auto keepTable = ref.table;
                consider(*object, *keepTable, list[*p]);
                // A check tree run by consider may have removed the object, after which the
                // reference to it must not be used again.
                if (!world.object(entry.object)) break;
            }
        }
    }
}

void InteractionSearch::consider(SimObject& object, const ttab::InteractionTable& table,
                                 const ttab::Interaction& entry) {
    SimObject& me = *req.me;
    // The interaction must share the Sim's age bit: an adult's 0x40 matches flags 0x50 but not
    // 0x10. Flag 0x80 rules it out for everyone.
    if ((entry.flags & ageFlag & 0x3F013E51u) == 0 || (entry.flags & 0x80)) return;
    // A negative level is raised to 0 first; cast to unsigned as it is, it would become huge and
    // let everything through.
    if (entry.autonomy > static_cast<std::uint32_t>(std::max<std::int16_t>(me.personWord(person::autonomyLevel), 0)))
        return;
    // The number ends up in signed 16-bit fields, so larger ones cannot be carried.
    if (entry.index > 0x7FFF) return;
    const auto number = static_cast<std::uint16_t>(entry.index);
    // An object advertising several motives appears in several lists; this admits each of its
    // interactions once per search. It is noted before the tests below, so a rejected one is not
    // tried again.
    if (!met.insert({object.id, number}).second) return;
    // From here on the entry found by number counts, since choose looks the interaction up the
    // same way.
    const ttab::Interaction* e = table.find(number);
    if (!e || e->actionTree == 0 || e->actionTree > 0x7FFF) return;
    // The Sim's own interactions are open to itself only with this flag.
    if (&object == &me && !(e->flags & 0x100000)) return;
    AutonomyCandidate c;
    c.object = object.id;
    c.interaction = number;
    if (e->flags & 0x400000) {
        c.icon.guid = e->iconA;
        c.icon.index = e->iconB;
    }
    // If the tree may change the advertisement it has to run first, and its output is what gets
    // scored. Otherwise the check waits until choose reaches the candidate, which spares the
    // checks of those never reached.
    if (req.touchesAdvertisement && req.touchesAdvertisement(object, *e)) {
        ttab::Interaction output = *e;
        std::vector<AutonomyOffer> added;
        const bool passed = check(object, *e, output, c.icon, added);
        // Offers are kept even when the check fails. If there are any, they stand in for the
        // interaction itself, which is then not scored.
        for (AutonomyOffer& o : added) offers.push_back({object.id, number, std::move(o)});
        if (!passed || !added.empty()) return;
        c.checked = true;
        score(object, output, std::move(c));
        return;
    }
    score(object, *e, std::move(c));
}

bool InteractionSearch::check(SimObject& object, const ttab::Interaction& entry, ttab::Interaction& output,
                              InteractionIcon& icon, std::vector<AutonomyOffer>& added) {
    // Counts every attempt, including those refused by allowed and those without a test tree, so
    // the limit covers them too.
    ++checks;
    if (req.allowed && !req.allowed(object, entry)) return false;
    if (entry.testTree == 0) {
        output = entry;
        return true;
    }
    return req.checkTree && req.checkTree(object, entry, output, icon, added);
}

void InteractionSearch::score(SimObject& object, const ttab::Interaction& entry, AutonomyCandidate c) {
    SimObject& me = *req.me;
    const float after = curveScore(curves, adValuesPlus(entry, me, motives), human);
    const float attenuation =
        attenuationOf(entry.attenuationCode, std::bit_cast<float>(entry.attenuationValue), req.tuning, visitor);
    const double dx = tiles(object.x) - tiles(reference->x);
    const double dy = tiles(object.y) - tiles(reference->y);
    // A difference in level counts as extra tiles at right angles to the floor: 3 and 4 tiles
    // across make 5, and one level at cost 10 raises that to about 11.2.
    const double dz = static_cast<double>(object.level - reference->level) * req.tuning.floorToFloorCost;
    const auto distance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    float memory = 1.0f;
    const std::int16_t remembered = memoryId(object);
    const auto now = static_cast<std::int64_t>(req.world->tickCount);
    // A recent choice multiplies the score by the interaction's own memory factor, stored as float
    // bits. A memory expiring on this very tick is still in the list but has no effect.
    for (const AutonomyMemory& m : me.autonomyMemory)
        if (m.object == remembered && m.interaction == static_cast<std::int16_t>(c.interaction) && m.expiryTick > now) {
            memory = std::bit_cast<float>(entry.memoryFactor);
            break;
        }
    float relation = 1.0f;
    if (!human && object.isPerson()) {
        const auto* values =
            req.world->findRelationship(me.personWord(person::neighborId), object.personWord(person::neighborId));
        if (values && values->size() >= 2 && ((*values)[1] & 0x800)) {
            const auto* table = req.code->constants(kGlobalGroup, 347);
            if (table && table->size() >= 12) relation = static_cast<float>((*values)[11]) * 0.01f + 1.0f;
        }
    }
    // The happiness gain shrinks with distance and is then multiplied by the other factors. A gain
    // of 0.5 at 5 tiles with attenuation 0.02 is 0.5 / 1.1, about 0.45, when all factors are 1.
    const float s =
        (after - happinessNow) / (distance * attenuation + 1.0f) * memory * biasFactor(object, entry) * relation;
    const float least = visitor ? req.tuning.minScoreVisitors : req.tuning.minScoreFamily;
    // Negated comparisons also reject NaN. The second limit keeps out zero and negative gains even
    // if the tuned minimum is 0.
    if (!(s >= least) || !(s >= 0.00001f)) return;
    c.score = s;
    c.after = after;
    candidates.push_back(std::move(c));
}

// Each offer brings its own interaction data but is scored under the number of the interaction
// whose tree made it, so memory applies to that number. It is marked as checked because that tree
// has already run.
void InteractionSearch::scoreOffers() {
    for (const FoundOffer& f : offers) {
        SimObject* object = req.world->object(f.object);
        if (!object) continue;
        AutonomyCandidate c;
        c.object = f.object;
        c.interaction = f.number;
        c.checked = true;
        c.icon = {f.offer.iconObject, f.offer.iconGuid, f.offer.iconIndex};
        c.name = f.offer.name;
        c.params = f.offer.params;
        score(*object, f.offer.interaction, std::move(c));
    }
}

std::optional<AutonomyCandidate> InteractionSearch::choose(bool firstRound) {
    sortCandidates(candidates.data(), candidates.data() + candidates.size());
    std::size_t pick = 0;
    // Visitors keep pick at 0 and take the best candidate that passes, without advancing the
    // random seed.
    if (!visitor && !candidates.empty()) {
        const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(req.tuning.randomSelectionCount, 0)),
                                               candidates.size());
        // One step of a linear congruential generator. The seed keeps the low 32 bits, while the
        // draw uses bits 16 to 47. Multiplying by n and dropping 32 bits maps it to 0..n-1: a draw
        // of 0x80000000 with n = 10 gives 5.
        const std::uint64_t x = static_cast<std::uint64_t>(*req.seed) * 1103515245ull + 12345ull;
        *req.seed = static_cast<std::uint32_t>(x);
        const std::uint64_t r = (x >> 16) & 0xFFFFFFFFull;
        pick = static_cast<std::size_t>((r * n) >> 32);
    }
    std::size_t passed = 0;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        // The first round has no limit on checks; later rounds give up once the limit is passed.
        if (!firstRound && checks > req.tuning.maxCheckTreeCount) return std::nullopt;
        const AutonomyCandidate& c = candidates[k];
        bool passes = c.checked;
        if (!passes) {
            // Looked up again because the tree of an earlier candidate may have removed the
            // object.
            SimObject* object = req.world->object(c.object);
            const InteractionTableRef ref = object ? interactionTableOf(*req.code, *object) : InteractionTableRef{};
            const ttab::Interaction* e = ref.table ? ref.table->find(c.interaction) : nullptr;
            if (object && e) {
                ttab::Interaction output;
                InteractionIcon icon = c.icon;
                std::vector<AutonomyOffer> added;
                // The output is dropped here, since the score already stands. A check that adds
                // offers does not count as passed.
                passes = check(*object, *e, output, icon, added) && added.empty();
            }
        }
        if (!passes) continue;
        // pick counts passing candidates only, so 2 means the third that passes. If fewer pass,
        // the round yields nothing.
        if (passed == pick) return candidates[k];
        ++passed;
    }
    return std::nullopt;
}

// Turns the Sim's tokens about other neighbors into places on the lot that raise or lower nearby
// scores. Must run before any scoring, as biasFactor reads both biases and furious.
void InteractionSearch::gatherBiases() {
    SimObject& me = *req.me;
    const std::int16_t self = me.personWord(person::neighborId);
    if (req.tuning.deactivateBias || self <= 0) return;
    const Inventory* inventory = req.world->inventory(3, self);
    if (!inventory) return;
    const auto& tokens = inventory->firstTokens;
    // A pass of its own, so that the next loop can leave out attraction to a neighbor the Sim is
    // furious with, whichever token comes first.
    for (const InventoryToken& t : tokens)
        if (t.guid == kFuriousToken && t.properties.size() >= 2 && t.properties[0] != self)
            furious.insert(t.properties[0]);
    const AutonomyTuning& tu = req.tuning;
    for (const InventoryToken& t : tokens) {
        if (t.guid == kFuriousToken && t.properties.size() >= 3) {
            // Made negative so that it pushes scores down: a strength of 50 with an overall tuning
            // of 1 ends as a weight of -0.5.
            addBias(t.properties[0], -static_cast<float>(t.properties[2]) * tu.furiousOverall, tu.furiousStart,
                    tu.furiousEnd, true);
        } else if (t.guid == kAttractionToken && t.properties.size() >= 2 && t.properties[1] != self &&
                   !furious.contains(t.properties[1])) {
            addBias(t.properties[1], static_cast<float>(t.properties[0]) * tu.attractionOverall, tu.attractionStart,
                    tu.attractionEnd, false);
        }
    }
}

void InteractionSearch::addBias(std::int16_t neighbor, float weight, float start, float end, bool isFurious) {
    const auto persons = req.world->personsOfNeighbor(neighbor);
    if (persons.empty()) return;
    SimObject* o = req.world->object(persons.front());
    if (!o || !isPlaced(*o)) return;
    // The position is copied, so the bias stays where the person stood when the search began. The
    // inner radius is at least one tile.
    biases.push_back({tiles(o->x), tiles(o->y), o->level, o->objectData[od::room], weight * 0.01f,
                      std::max(start, 1.0f), std::max(end, start), isFurious});
}

// The result multiplies a score: above 1 near people the Sim is drawn to, below 1 near those it is
// furious with, and 1 when no bias reaches the object.
float InteractionSearch::biasFactor(const SimObject& object, const ttab::Interaction& entry) const {
    const AutonomyTuning& tu = req.tuning;
    if (tu.deactivateBias || object.removed || !isPlaced(object)) return 1.0f;
    float preferred = 1.0f;
    bool skipFurious = false;
    // For an interaction with this flag aimed at someone the Sim is furious with, the furious
    // biases are skipped and the preferred factor applies instead, so anger does not hold it back.
    if ((entry.flags & 0x800000) && object.isPerson() && furious.contains(object.personWord(person::neighborId))) {
        preferred = tu.furiousPreferred;
        skipFurious = true;
    }
    double sum = 0;
    for (const AutonomyBias& b : biases) {
        // A bias does not reach through walls or floors: level and room must both match.
        if (b.level != object.level || b.room != object.objectData[od::room]) continue;
        if (skipFurious && b.furious) continue;
        const double d = std::hypot(tiles(object.x) - b.x, tiles(object.y) - b.y);
        double f = 0;
        // Full strength up to start, then a straight fall to nothing at end: with 1 and 4, a
        // distance of 2.5 gives 0.5. The division is reached only when end is greater than start,
        // so it cannot be by zero.
        if (d <= b.start) f = 1;
        else if (d < b.end) f = (b.end - d) / (b.end - b.start);
        sum += static_cast<double>(b.weight) * f;
    }
    // With a tuning of 4, a sum of 0.5 gives 1.5 to the fourth, about 5.06, and a sum of -0.5
    // gives its inverse, about 0.2.
    if (sum >= 0) return static_cast<float>(std::pow(sum + 1.0, static_cast<double>(tu.biasPositive))) * preferred;
    const float factor =
        static_cast<float>(std::pow(1.0 / (1.0 - sum), static_cast<double>(tu.biasNegative))) * preferred;
    // The floor keeps strong dislike from bringing the factor down to exactly 0.
    return std::max(factor, 0.0001f);
}

} // namespace ts2::sim
