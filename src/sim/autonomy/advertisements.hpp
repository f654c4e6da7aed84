#pragma once
// What an interaction advertises to a Sim's motives: the advertised value per Sim and motive,
// their scaling by scripts, the index of the lot's objects by advertised motive, and the
// motives autonomy looks at first.

#include "formats/interaction_table.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ts2::sim {

class CodeSource;
class World;
struct SimObject;

struct AdIndexEntry {
    std::int16_t object = 0;
    std::vector<std::uint16_t> interactions;
};
inline constexpr int kAdGroups = 13; // 0..4 human age groups, 5..12 pet ad categories
using AdIndex = std::array<std::array<std::vector<AdIndexEntry>, 16>, kAdGroups>;

std::optional<int> adCategoryOf(const SimObject& sim);
float adValue(const ttab::Interaction& interaction, const SimObject& sim, int motive);
float petAdValue(const ttab::Interaction& interaction, const SimObject& pet, int motive);
std::array<float, 16> adValuesPlus(const ttab::Interaction& interaction, const SimObject& sim,
                                   const std::array<float, 16>& motives);
// Scales the Sim's advertisements of one motive (0..15) or of every scaled motive, in place.
void multiplyAdValues(ttab::Interaction& interaction, const SimObject& sim, float factor, int motive);
bool hasAds(const ttab::Interaction& interaction, int group, int motive);
AdIndex buildAdIndex(const World& world, CodeSource& code, std::optional<int> onlyGroup);
std::span<const AdIndexEntry> adIndexAt(const AdIndex& index, int group, int motive);
std::array<std::int32_t, 16> adCounts(const AdIndex& index, int group);
std::uint16_t chooseMotives(const std::array<float, 16>& motives, bool human,
                            const std::array<std::int32_t, 16>& counts, std::uint16_t taken, int n);

} // namespace ts2::sim
