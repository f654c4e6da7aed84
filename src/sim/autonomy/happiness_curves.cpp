/*
 * Chooses the text list that fits a Sim's species, age and flags, then parses its sixteen texts
 * into a curve set. One missing text makes the whole result empty, so a caller never gets a partly
 * filled set.
 */
#include "sim/autonomy/advertisements.hpp"
#include "sim/autonomy/happiness.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/world.hpp"

namespace ts2::sim {

namespace {

constexpr std::uint32_t kCurveGroup = 0x7FD46CD0;
constexpr std::uint16_t kCurvesOfAdults = 651;
constexpr std::uint16_t kPetCurves[8] = {657, 656, 659, 658, 662, 661, 660, 663}; // ad categories 5..12

std::uint16_t curveListOf(const SimObject& sim) {
    if (sim.personWord(person::species) != 0) {
        const auto category = adCategoryOf(sim);
        // The subtraction needs a category from 5 to 12; category 7, for example, takes slot 2,
        // which is list 659.
        return category ? kPetCurves[*category - 5] : kCurvesOfAdults;
    }
    const std::int16_t age = sim.personWord(person::age);
    if (age > 50) return 650;
    // The youngAdult word is tested before the lower ages, so a Sim of age 17 with it set gets
    // list 651 and not 652.
    if (age > 18 || sim.personWord(person::youngAdult) != 0) return 651;
    if (age >= 16) return 652;
    if (age >= 3) return 653;
    if (age == 2) return 654;
    return 655;
}

} // namespace

std::optional<CurveSet> motiveCurvesOf(CodeSource& code, const SimObject& sim, std::uint32_t group) {
    std::uint16_t instance = curveListOf(sim);
    std::uint32_t listGroup = kCurveGroup;
    // This flag wins over a list named by the Sim's own definition, and its list comes from the
    // shared group.
    if (static_cast<std::uint16_t>(sim.personWord(person::personFlags)) & 0x200) {
        instance = 664;
    } else if (sim.type.words.size() >= 52 && sim.type.words[51] != 0) {
        // The definition's own list is looked up in the group the caller passed, not in the shared
        // one.
        instance = sim.type.words[51];
        listGroup = group;
    }
    CurveSet curves;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const auto text = code.text(listGroup, instance, i);
        if (!text) return std::nullopt;
        curves[i] = parseScoreCurve(*text);
    }
    return curves;
}

} // namespace ts2::sim
