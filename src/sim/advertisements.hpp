#pragma once
// What the lot's objects advertise to a Sim: each interaction's advertised change of each
// motive (per human age group, per pet ad category), the lot's objects indexed by the motives
// they advertise, the motives autonomy looks at first, and the Sim's happiness curve set.

#include "formats/interaction_table.hpp"
#include "sim/happiness.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ts2::sim {

class CodeSource;
class World;
struct SimObject;

// The human age group 0..4 that picks the advertisement list (0 adult, 1 child, 2 toddler,
// 3 teen, 4 elder; a baby counts as 0).
int adAgeGroup(const SimObject& sim);
// The ad category 5..12 of a pet (species 1, 2 or 3), none for other species.
std::optional<int> adCategoryOf(const SimObject& sim);
float adValue(const ttab::Interaction& interaction, const SimObject& sim, int motive);
float petAdValue(const ttab::Interaction& interaction, const SimObject& sim, int motive);
// Each motive plus what the interaction advertises to the Sim for it.
MotiveVector adValuesPlus(const ttab::Interaction& interaction, const SimObject& sim, const MotiveVector& motives);
bool hasAds(const ttab::Interaction& interaction, int group, int motive);

struct AdIndexEntry {
    std::int16_t object = 0;
    std::vector<std::uint16_t> positions; // positions in the object's interaction table
};
using AdIndex = std::array<std::array<std::vector<AdIndexEntry>, 16>, 13>;

AdIndex buildAdIndex(World& world, CodeSource& code, std::optional<int> onlyGroup);
std::span<const AdIndexEntry> adIndexAt(const AdIndex& index, int group, int motive);
std::array<int, 16> adCounts(const AdIndex& index, int group);
// Up to n of the candidate motives, lowest value first, that something advertises and that
// are not taken yet.
std::uint16_t chooseMotives(const MotiveVector& motives, bool human, const std::array<int, 16>& counts,
                            std::uint16_t taken, int n);

// The Sim's sixteen happiness curves, chosen by age, species and definition; none when one of
// the sixteen texts is missing.
std::optional<CurveSet> motiveCurvesOf(CodeSource& code, const SimObject& sim, std::uint32_t group);

} // namespace ts2::sim
