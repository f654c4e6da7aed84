#pragma once
// The layout of a household's family picture: which Sim stands on which numbered mark of the
// picture stage, which portrait pose each plays (couples together, grown-ups holding babies and
// toddlers, the rest alone) and which stage camera frames them. Pure logic over the household's
// Sims and two lookups; a household the rules don't settle is refused with a reason, never thrown.

#include "formats/family_ties.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ts2::sim {

// One household member as the picture needs it.
struct FamilyPictureSim {
    std::int16_t neighborId = 0;
    std::uint32_t memberId = 0; // as the family record lists it; also picks among poses
    std::int16_t species = 0;   // person data 186: 0 human, 1 to 3 the pet species
    std::int16_t age = 0;       // person data 58
    std::int16_t gender = 0;    // person data 65: 1 female
};

struct FamilyPictureLookups {
    // The neighbor ids the Sim's ties of that type point to, in stored order.
    std::function<std::vector<std::int16_t>(std::int16_t, famt::TieType)> ties;
    // The relationship values the first Sim holds towards the second; empty without a record.
    std::function<std::optional<std::vector<std::int32_t>>(std::int16_t, std::int16_t)> relationship;
};

struct FamilyPicture {
    struct Pose {
        std::int16_t neighborId = 0;
        std::int32_t slot = 0; // 1 to 9
        std::string animation; // the pose animation's full name, ending in "_anim"
    };
    std::string camera; // one capital letter; empty when the household was refused at once
    std::vector<Pose> poses;
    std::string refusal; // empty when the picture can be drawn
};

// At most this many Sims are laid out.
inline constexpr std::size_t kMostFamilyPictureSims = 64;

FamilyPicture arrangeFamilyPicture(const std::vector<FamilyPictureSim>& sims, const FamilyPictureLookups& lookups);

} // namespace ts2::sim
