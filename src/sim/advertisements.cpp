/*
 * Works out how much an interaction promises a sim or pet for each of 16 motives, and which
 * objects advertise a motive at all. adValue gives the promise for people and hands those whose
 * person word 186 is not 0 to petAdValue. buildAdIndex sorts objects by group and motive; adCounts
 * condenses one group into the form chooseMotives takes to pick the lowest motives that have
 * offers. Groups 0 to 4 are those of adAgeGroup, 5 to 12 those of adCategoryOf.
 */
#include "sim/advertisements.hpp"

#include "sim/code_source.hpp"
#include "sim/offered_actions.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::sim {

namespace {


bool advertisedToHumans(int m) {
    return m == 0 || m == 3 || (m >= 5 && m <= 9) || (m >= 13 && m <= 15);
}
bool advertisedToPets(int m) { return m >= 0 && m <= 15 && m != 2 && m != 4 && (m < 10 || m > 13); }
// Wider than the two tests above together: it adds motive 4, for which adValue returns 0 for
// people and pets alike.
bool indexedMotive(int m) { return m == 0 || m == 1 || m == 3 || m == 4 || (m >= 5 && m <= 9) || (m >= 13 && m <= 15); }

// Person data word of each personality kind 1..22 and whether it counts inverted; -1: none.
struct Kind {
    int word;
    bool inverted;
};
// Kinds 5 and 6 have no word, which then counts as 0: kind 5 gives 0 and kind 6, being inverted,
// 1000.
constexpr Kind kKinds[23] = {{-1, false}, {2, false}, {2, true},  {3, false}, {3, true},  {-1, false},
                             {-1, true},  {5, false}, {5, true},  {6, false}, {6, true},  {7, false},
                             {7, true},   {9, false}, {10, false}, {11, false}, {12, false}, {13, false},
                             {14, false}, {15, false}, {16, false}, {17, false}, {18, false}};

// Pet categories start at 5, so category 7 reads table 2. Null means the table or motive is
// absent; the pointer is into the interaction and must not outlive it.
const std::vector<ttab::Advertisement>* petTriples(const ttab::Interaction& it, int category, int motive) {
    const int t = category - 5;
    if (t < 0 || static_cast<std::size_t>(t) >= it.advertisementTables.size()) return nullptr;
    const auto& table = it.advertisementTables[static_cast<std::size_t>(t)];
    if (motive < 0 || static_cast<std::size_t>(motive) >= table.size()) return nullptr;
    return &table[static_cast<std::size_t>(motive)];
}

} // namespace

// Below 19 the age decides unless word 175 is set: 17 gives 3, or 0 with the word set. Ages below
// 2 share group 0 with 19 to 50.
int adAgeGroup(const SimObject& sim) {
    const std::int16_t a = sim.personWord(58);
    if (a <= 18 && sim.personWord(175) == 0) {
        if (a > 15) return 3;
        if (a >= 3) return 1;
        if (a == 2) return 2;
        return 0;
    }
    return a <= 50 ? 0 : 4;
}

std::optional<int> adCategoryOf(const SimObject& sim) {
    const std::int16_t species = sim.personWord(186);
    const std::int16_t age = sim.personWord(58);
    if (species < 1 || species > 3) return std::nullopt;
    static constexpr int kTable[3][3] = {{6, 11, 5}, {8, 11, 7}, {10, 12, 9}};
    const int column = age > 50 ? 0 : age < 19 ? 1 : 2;
    // Species 1 and 2 share category 11 below age 19. The result stays within 5 to 12, which the
    // pet table in motiveCurvesOf needs for its index.
    return kTable[species - 1][column];
}

float petAdValue(const ttab::Interaction& it, const SimObject& pet, int motive) {
    if (!advertisedToPets(motive)) return 0;
    const auto category = adCategoryOf(pet);
    if (!category) return 0;
    const auto* triples = petTriples(it, *category, motive);
    if (!triples || triples->empty()) return 0;
    const auto w = static_cast<std::uint16_t>(pet.personWord(199));
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < triples->size(); ++i) {
        const auto& t = (*triples)[i];
        const unsigned bit = static_cast<unsigned>(2 * i);
        std::uint16_t v = t.second;
        // Each triple owns two bits of w. With w = 6, triple 0 has only its upper bit set and
        // takes first; triple 1 has only its lower bit set and takes personalityType. With neither
        // bit, or from the ninth triple on, second is taken; with both, the lower bit wins.
        if (bit < 16 && (w >> bit & 1)) v = t.personalityType;
        else if (bit + 1 < 16 && (w >> (bit + 1) & 1)) v = t.first;
        sum += static_cast<std::int16_t>(v);
    }
    return static_cast<float>(sum) * 0.001f;
}

float adValue(const ttab::Interaction& it, const SimObject& sim, int motive) {
    if (sim.personWord(186) != 0) return petAdValue(it, sim, motive);
    if (!advertisedToHumans(motive)) return 0;
    const auto group = static_cast<std::size_t>(adAgeGroup(sim));
    if (group >= it.advertisements.size()) return 0;
    const auto& ads = it.advertisements[group];
    if (static_cast<std::size_t>(motive) >= ads.size()) return 0;
    const auto& ad = ads[static_cast<std::size_t>(motive)];
    const auto base = static_cast<std::int16_t>(ad.first);
    const auto spread = static_cast<std::int16_t>(ad.second);
    const std::uint16_t kind = ad.personalityType;
    // Kind 0 ignores personality and promises the full sum, cut to 16 bits.
    if (kind == 0) return static_cast<float>(static_cast<std::int16_t>(base + spread)) * 0.001f;
    std::int32_t d = 0;
    if (kind <= 22) {
        const Kind k = kKinds[kind];
        const std::int32_t word = k.word < 0 ? 0 : sim.personWord(static_cast<std::size_t>(k.word));
        d = k.inverted ? 1000 - word : word;
    }
    // For base 10, spread 40 and a personality word of 250 this gives 40 * 250 * 0.001 + 10 = 20,
    // so 0.02; an inverted kind uses 750 and gives 0.04. Kinds above 22 leave d at 0, so only the
    // base counts.
    const std::int32_t product = static_cast<std::int32_t>(spread) * d;
    return (static_cast<float>(product) * 0.001f + static_cast<float>(base)) * 0.001f;
}

MotiveVector adValuesPlus(const ttab::Interaction& it, const SimObject& sim, const MotiveVector& motives) {
    MotiveVector out = motives;
    for (int i = 0; i < 16; ++i) out[static_cast<std::size_t>(i)] += adValue(it, sim, i);
    return out;
}

bool hasAds(const ttab::Interaction& it, int group, int motive) {
    if (!indexedMotive(motive) || group < 0 || group > 12) return false;
    if (group >= 5) {
        const auto* triples = petTriples(it, group, motive);
        if (!triples) return false;
        // Any of a pet triple's three numbers can be the value, so all three are tested; for
        // people personalityType only scales the spread and is left out below.
        return std::any_of(triples->begin(), triples->end(), [](const ttab::Advertisement& a) {
            return a.first != 0 || a.second != 0 || a.personalityType != 0;
        });
    }
    if (static_cast<std::size_t>(group) >= it.advertisements.size()) return false;
    const auto& ads = it.advertisements[static_cast<std::size_t>(group)];
    if (static_cast<std::size_t>(motive) >= ads.size()) return false;
    return ads[static_cast<std::size_t>(motive)].first != 0 || ads[static_cast<std::size_t>(motive)].second != 0;
}

AdIndex buildAdIndex(World& world, CodeSource& code, std::optional<int> onlyGroup) {
    AdIndex index;
    for (const auto& [id, holder] : world.objects) {
        const SimObject& object = *holder;
        if (id <= 0 || object.removed) continue;
        if (object.type.word(9) == 7 || object.type.signedWord(8) > 0) continue;
        const InteractionTableRef ref = interactionTableOf(code, object);
        if (!ref.table) continue;
        const auto& entries = ref.table->interactions;
        // One interaction with autonomy below 100 and bit 0x80 clear lets the whole table in. The
        // positions below are not filtered by this test, so they can name interactions that fail
        // it.
        const bool indexed = std::any_of(entries.begin(), entries.end(), [](const ttab::Interaction& e) {
            return e.autonomy < 100 && (e.flags & 0x80) == 0;
        });
        if (!indexed) continue;
        for (int g = 0; g < 13; ++g) {
            if (onlyGroup && *onlyGroup != g) continue;
            for (int m = 0; m < 16; ++m) {
                AdIndexEntry entry{id, {}};
                for (std::size_t p = 0; p < entries.size(); ++p)
                    if (hasAds(entries[p], g, m)) entry.positions.push_back(static_cast<std::uint16_t>(p));
                if (!entry.positions.empty())
                    index[static_cast<std::size_t>(g)][static_cast<std::size_t>(m)].push_back(std::move(entry));
            }
        }
    }
    return index;
}

// The span points into the index and must not outlive it.
std::span<const AdIndexEntry> adIndexAt(const AdIndex& index, int group, int motive) {
    if (group < 0 || group > 12 || motive < 0 || motive > 15) return {};
    return index[static_cast<std::size_t>(group)][static_cast<std::size_t>(motive)];
}

std::array<int, 16> adCounts(const AdIndex& index, int group) {
    std::array<int, 16> counts{};
    if (group < 0 || group > 12) return counts;
    for (std::size_t m = 0; m < 16; ++m)
        counts[m] = static_cast<int>(index[static_cast<std::size_t>(group)][m].size());
    return counts;
}

// Lowest motive first, ties in the order of the candidate list. Motives without offers or already
// taken are passed over without using up n: if 5, 0 and 7 are the lowest in turn, 0 has no offers
// and n is 2, the result is bits 5 and 7, 0xA0.
std::uint16_t chooseMotives(const MotiveVector& motives, bool human, const std::array<int, 16>& counts,
                            std::uint16_t taken, int n) {
    std::array<int, 9> candidates{0, 5, 6, 7, 8, 9, 14, 15, human ? 13 : 1};
    std::stable_sort(candidates.begin(), candidates.end(), [&](int a, int b) {
        return motives[static_cast<std::size_t>(a)] < motives[static_cast<std::size_t>(b)];
    });
    std::uint16_t chosen = 0;
    for (int m : candidates) {
        if (n <= 0) break;
        if (counts[static_cast<std::size_t>(m)] == 0 || (taken >> m & 1)) continue;
        chosen = static_cast<std::uint16_t>(chosen | 1u << m);
        --n;
    }
    return chosen;
}

std::optional<CurveSet> motiveCurvesOf(CodeSource& code, const SimObject& sim, std::uint32_t group) {
    std::uint16_t instance = 651;
    if (sim.personWord(186) != 0) {
        static constexpr std::uint16_t kPet[8] = {657, 656, 659, 658, 662, 661, 660, 663};
        if (const auto c = adCategoryOf(sim)) instance = kPet[*c - 5];
    } else {
        const std::int16_t age = sim.personWord(58);
        instance = age > 50                             ? 650
                   : (age > 18 || sim.personWord(175)) ? 651
                   : age >= 16                         ? 652
                   : age >= 3                          ? 653
                   : age == 2                          ? 654
                                                       : 655;
    }
    std::uint32_t textGroup = kGlobalGroup;
    // Bit 0x200 beats the type's own curves in word 51, which in turn replace the choice by age or
    // species; only those are read from the caller's group.
    if (sim.personWord(84) & 0x200) {
        instance = 664;
    } else if (sim.type.words.size() >= 52 && sim.type.words[51] != 0) {
        instance = sim.type.words[51];
        textGroup = group;
    }
    CurveSet set;
    for (std::size_t i = 0; i < 16; ++i) {
        const auto text = code.text(textGroup, instance, i);
        // One missing text fails the whole set, so a caller never gets a partly filled one.
        if (!text) return std::nullopt;
        set[i] = parseScoreCurve(*text);
    }
    return set;
}

} // namespace ts2::sim
