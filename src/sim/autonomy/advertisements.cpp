/*
 * Works out how far an interaction would move each of a Sim's motives, and which objects on the
 * lot promise anything for a motive. Humans read one entry per age group and motive; pets read a
 * list of triples per category and take one value from each by personality bits. buildAdIndex
 * files objects under group and motive by asking hasAds, adIndexAt and adCounts read that index,
 * and chooseMotives uses the counts to pass over motives nothing serves. Advertised numbers are
 * signed thousandths held in unsigned 16-bit fields, so they are cast to signed before any
 * arithmetic.
 */
#include "sim/autonomy/advertisements.hpp"

#include "sim/autonomy/offered_actions.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace ts2::sim {

namespace {

constexpr std::uint16_t kHumanMotives =
    1u << 0 | 1u << 3 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 8 | 1u << 9 | 1u << 13 | 1u << 14 | 1u << 15;
constexpr std::uint16_t kPetHidden = 1u << 2 | 1u << 4 | 1u << 10 | 1u << 11 | 1u << 12 | 1u << 13;
// Wider than the human set because one index serves both kinds: motive 1 is a pet candidate in
// chooseMotives. Motive 4 can be looked up too, although both value functions return 0 for it.
constexpr std::uint16_t kIndexed = kHumanMotives | 1u << 1 | 1u << 4;
constexpr std::uint16_t kUnscaled = 1u << 2 | 1u << 4 | 1u << 10 | 1u << 11 | 1u << 12;

// The person data word of a personality kind and whether it counts as 1000 minus the word;
// word -1 for the kinds without one.
struct Personality {
    int word;
    bool inverted;
};
// Indexed by the kind stored in an advertisement. Kind 0 returns early in adValue, so its row is
// not used there. Kind 5 has no word and gives 0; kind 6 has none either but is inverted and gives
// 1000.
constexpr Personality kPersonality[23] = {{-1, false}, {2, false},  {2, true},   {3, false},  {3, true},   {-1, false},
                                          {-1, true},  {5, false},  {5, true},   {6, false},  {6, true},   {7, false},
                                          {7, true},   {9, false},  {10, false}, {11, false}, {12, false}, {13, false},
                                          {14, false}, {15, false}, {16, false}, {17, false}, {18, false}};

// Any nonzero species takes the pet path, even one outside 1..3 for which adCategoryOf has no
// category; such a Sim gets 0 for every motive.
bool isPet(const SimObject& sim) { return sim.personWord(person::species) != 0; }

// A table may hold fewer groups or motives than asked for; null then means that nothing is
// advertised.
const ttab::Advertisement* humanEntry(const ttab::Interaction& interaction, int group, int motive) {
    if (group < 0 || static_cast<std::size_t>(group) >= interaction.advertisements.size()) return nullptr;
    const auto& motives = interaction.advertisements[static_cast<std::size_t>(group)];
    if (motive < 0 || static_cast<std::size_t>(motive) >= motives.size()) return nullptr;
    return &motives[static_cast<std::size_t>(motive)];
}

// Pet categories start at 5, so category 5 reads table 0 and category 12 reads table 7.
const std::vector<ttab::Advertisement>* petTriples(const ttab::Interaction& interaction, int category, int motive) {
    const int table = category - 5;
    if (table < 0 || static_cast<std::size_t>(table) >= interaction.advertisementTables.size()) return nullptr;
    const auto& motives = interaction.advertisementTables[static_cast<std::size_t>(table)];
    if (motive < 0 || static_cast<std::size_t>(motive) >= motives.size()) return nullptr;
    return &motives[static_cast<std::size_t>(motive)];
}

// The value of a triple that two bits of the personality word choose.
std::uint16_t& chosen(ttab::Advertisement& triple, std::uint32_t word, std::size_t i) {
    // Triple i owns bits 2i and 2i+1, and the lower bit wins when both are set. With word 6
    // (binary 0110), triple 0 yields first and triple 1 yields personalityType.
    if (word & (1u << (2 * i))) return triple.personalityType;
    if (word & (1u << (2 * i + 1))) return triple.first;
    return triple.second;
}

// factor times the value, cut toward zero and kept in 16 bits. The game keeps the low 16 bits,
// so that doubling 20000 turned a wanted interaction into a shunned one; the value saturates.
std::uint16_t scaled(std::uint16_t value, float factor) {
    const double product = static_cast<double>(factor) * static_cast<std::int16_t>(value);
    // Written as a negated comparison so that NaN is caught along with infinity and products too
    // large for the 64-bit cast below.
    if (!(std::fabs(product) < 9e18)) return 0;
    const auto whole = static_cast<std::int64_t>(product);
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp<std::int64_t>(whole, -32768, 32767)));
}

} // namespace

// Up to age 18 the young adult word decides: without it 16 to 18 is group 3, 3 to 15 is group 1, 2
// is group 2 and less is group 0. A 17-year-old with the word set falls through to group 0, like
// ages 19 to 50.
int SimObject::adAgeGroup() const {
    const std::int16_t age = personWord(person::age);
    if (age <= 18 && personWord(person::youngAdult) == 0) {
        if (age > 15) return 3;
        if (age >= 3) return 1;
        if (age == 2) return 2;
        return 0;
    }
    return age <= 50 ? 0 : 4;
}

std::optional<int> adCategoryOf(const SimObject& sim) {
    const std::int16_t species = sim.personWord(person::species);
    const std::int16_t age = sim.personWord(person::age);
    // One row per species, holding the category for over 50, under 19 and between. Species 2 at
    // age 60 gives 8; species 1 and 2 share 11 while young.
    static constexpr int kCategories[3][3] = {{6, 11, 5}, {8, 11, 7}, {10, 12, 9}};
    if (species < 1 || species > 3) return std::nullopt;
    const auto& row = kCategories[species - 1];
    if (age > 50) return row[0];
    if (age < 19) return row[1];
    return row[2];
}

// Adds up one signed value from each triple. The sum is 32 bits wide, so several large values do
// not wrap as they would in 16.
float petAdValue(const ttab::Interaction& interaction, const SimObject& pet, int motive) {
    if (motive < 0 || motive > 15 || (kPetHidden & (1u << motive))) return 0;
    const auto category = adCategoryOf(pet);
    if (!category) return 0;
    const auto* triples = petTriples(interaction, *category, motive);
    if (!triples) return 0;
    const auto word = static_cast<std::uint16_t>(pet.personWord(person::petTraits));
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < triples->size(); ++i) {
        // A copy, because chosen hands out a writable reference and the table must stay as it is.
        // The personality word has 16 bits, so from the ninth triple on both bits read 0 and
        // second is taken; from the seventeenth the shift would leave 32 bits, hence the zero
        // word.
        auto triple = (*triples)[i];
        sum += static_cast<std::int16_t>(chosen(triple, i < 16 ? word : 0u, i < 16 ? i : 0));
    }
    return static_cast<float>(sum) * 0.001f;
}

float adValue(const ttab::Interaction& interaction, const SimObject& sim, int motive) {
    if (isPet(sim)) return petAdValue(interaction, sim, motive);
    if (motive < 0 || motive > 15 || !(kHumanMotives & (1u << motive))) return 0;
    const auto* entry = humanEntry(interaction, sim.adAgeGroup(), motive);
    if (!entry) return 0;
    const auto base = static_cast<std::int16_t>(entry->first);
    const auto spread = static_cast<std::int16_t>(entry->second);
    const int kind = static_cast<std::int16_t>(entry->personalityType);
    // Without a personality kind the whole spread applies, and the sum is kept in signed 16 bits.
    if (kind == 0) return static_cast<float>(static_cast<std::int16_t>(base + spread)) * 0.001f;
    // A kind outside 0..22 leaves this at 0, so only the base counts.
    std::int32_t d = 0;
    if (kind >= 1 && kind <= 22) {
        const auto& p = kPersonality[kind];
        const std::int32_t word = p.word < 0 ? 0 : sim.personWord(static_cast<std::size_t>(p.word));
        d = p.inverted ? 1000 - word : word;
    }
    // The spread is weighted by the personality word in thousandths. Base 5000, spread 4000, kind
    // 2 and a word of 250 give d = 750, then 3000 + 5000 = 8000, which is 8.0 motive points.
    return (static_cast<float>(spread * d) * 0.001f + static_cast<float>(base)) * 0.001f;
}

std::array<float, 16> adValuesPlus(const ttab::Interaction& interaction, const SimObject& sim,
                                   const std::array<float, 16>& motives) {
    std::array<float, 16> out{};
    for (int i = 0; i < 16; ++i)
        out[static_cast<std::size_t>(i)] = motives[static_cast<std::size_t>(i)] + adValue(interaction, sim, i);
    return out;
}

// Writes into the interaction it is given, so pass a private copy such as the output that the
// search hands to a check tree, not an entry of a shared table.
void multiplyAdValues(ttab::Interaction& interaction, const SimObject& sim, float factor, int motive) {
    if (factor == 1.0f) return;
    const bool pet = isPet(sim);
    const auto category = pet ? adCategoryOf(sim) : std::nullopt;
    const auto word = static_cast<std::uint16_t>(sim.personWord(person::petTraits));
    for (int m = 0; m < 16; ++m) {
        // A motive in 0..15 scales that one alone, even if it is in kUnscaled. Any other number,
        // such as -1, scales all motives outside kUnscaled.
        if (motive >= 0 && motive <= 15 ? m != motive : (kUnscaled & (1u << m)) != 0) continue;
        if (pet) {
            if (!category) return;
            auto* triples = const_cast<std::vector<ttab::Advertisement>*>(petTriples(interaction, *category, m));
            if (!triples) continue;
            for (std::size_t i = 0; i < triples->size() && i < 5; ++i) {
                // Only the value this pet's personality picks is scaled, the same one petAdValue
                // reads; the other two of the triple keep their numbers.
                auto& value = chosen((*triples)[i], word, i);
                value = scaled(value, factor);
            }
        } else {
            auto* entry = const_cast<ttab::Advertisement*>(humanEntry(interaction, sim.adAgeGroup(), m));
            // For humans only the base is scaled; the personality spread stays as it was.
            if (entry) entry->first = scaled(entry->first, factor);
        }
    }
}

bool hasAds(const ttab::Interaction& interaction, int group, int motive) {
    if (motive < 0 || motive > 15 || !(kIndexed & (1u << motive)) || group < 0 || group > 12) return false;
    if (group >= 5) {
        const auto* triples = petTriples(interaction, group, motive);
        if (!triples) return false;
        return std::any_of(triples->begin(), triples->end(), [](const ttab::Advertisement& t) {
            // In a pet triple personalityType is a value like the other two, so it counts here; in
            // a human entry it only names a kind and is left out below.
            return t.first != 0 || t.second != 0 || t.personalityType != 0;
        });
    }
    const auto* entry = humanEntry(interaction, group, motive);
    return entry && (entry->first != 0 || entry->second != 0);
}

// Strictly greater than id, so passing the last id back in walks the lot in ascending order. It
// looks the place up anew each time and holds no iterator between calls.
SimObject* World::firstObjectAfter(std::int16_t id) const {
    for (auto it = objects.upper_bound(id); it != objects.end(); ++it)
        if (it->second && !it->second->removed) return it->second.get();
    return nullptr;
}

AdIndex buildAdIndex(const World& world, CodeSource& code, std::optional<int> onlyGroup) {
    AdIndex index;
    // Objects of one kind share their interaction table: what a table advertises is found once.
    using TableAds = std::array<std::array<std::vector<std::uint16_t>, 16>, kAdGroups>;
    // An empty optional marks a table already examined and found to hold nothing for autonomy, so
    // it is not examined again.
    std::map<const ttab::InteractionTable*, std::optional<TableAds>> byTable;
    for (const SimObject* object = world.firstObjectAfter(0); object; object = world.firstObjectAfter(object->id)) {
        if (object->type.word(9) == 7 || static_cast<std::int16_t>(object->type.word(8)) > 0) continue;
        const auto ref = interactionTableOf(code, *object);
        if (!ref.table) continue;
        auto [found, fresh] = byTable.try_emplace(ref.table.get());
        if (fresh) {
            const auto& interactions = ref.table->interactions;
            // One interaction with autonomy below 100 and flag bit 7 clear is enough to index the
            // whole table. Interactions that do not qualify get in as well, so a reader of the
            // index must test each one itself.
            const bool indexed = std::any_of(interactions.begin(), interactions.end(), [](const ttab::Interaction& i) {
                return i.autonomy < 100 && !(i.flags & (1u << 7));
            });
            if (indexed) {
                TableAds ads;
                for (int group = 0; group < kAdGroups; ++group) {
                    if (onlyGroup && *onlyGroup != group) continue;
                    for (std::size_t i = 0; i < interactions.size(); ++i)
                        for (int motive = 0; motive < 16; ++motive)
                            if (hasAds(interactions[i], group, motive))
                                ads[static_cast<std::size_t>(group)][static_cast<std::size_t>(motive)].push_back(
                                    static_cast<std::uint16_t>(i));
                }
                found->second = std::move(ads);
            }
        }
        if (!found->second) continue;
        // Objects arrive by ascending id and positions were gathered in ascending order, so both
        // orders hold in every list of the index.
        for (std::size_t group = 0; group < kAdGroups; ++group)
            for (std::size_t motive = 0; motive < 16; ++motive)
                if (const auto& list = (*found->second)[group][motive]; !list.empty())
                    index[group][motive].push_back({object->id, list});
    }
    return index;
}

// The span points into the index and is valid only while that index lives unchanged. A group or
// motive out of range gives an empty span.
std::span<const AdIndexEntry> adIndexAt(const AdIndex& index, int group, int motive) {
    if (group < 0 || group >= kAdGroups || motive < 0 || motive > 15) return {};
    return index[static_cast<std::size_t>(group)][static_cast<std::size_t>(motive)];
}

std::array<std::int32_t, 16> adCounts(const AdIndex& index, int group) {
    std::array<std::int32_t, 16> counts{};
    if (group < 0 || group >= kAdGroups) return counts;
    // Counts objects, not interactions: an object with three interactions for a motive adds one.
    for (std::size_t m = 0; m < 16; ++m)
        counts[m] = static_cast<std::int32_t>(index[static_cast<std::size_t>(group)][m].size());
    return counts;
}

std::uint16_t chooseMotives(const std::array<float, 16>& motives, bool human,
                            const std::array<std::int32_t, 16>& counts, std::uint16_t taken, int n) {
    std::vector<int> candidates{0, 5, 6, 7, 8, 9, 14, 15};
    candidates.push_back(human ? 13 : 1);
    // Ordering by number first lets the stable sort settle equal values in favour of the lower
    // motive. If 5 and 7 both stand at -50, the rest are higher and n is 2, the mask is 0xA0.
    std::sort(candidates.begin(), candidates.end());
    std::stable_sort(candidates.begin(), candidates.end(), [&](int a, int b) {
        return motives[static_cast<std::size_t>(a)] < motives[static_cast<std::size_t>(b)];
    });
    std::uint16_t chosenMask = 0;
    for (const int m : candidates) {
        if (n <= 0) break;
        // A motive that is skipped does not use up n, so the next lowest takes its place. A result
        // of 0 means no motive is left to try.
        if (counts[static_cast<std::size_t>(m)] == 0 || (taken & (1u << m))) continue;
        chosenMask |= static_cast<std::uint16_t>(1u << m);
        --n;
    }
    return chosenMask;
}

} // namespace ts2::sim
