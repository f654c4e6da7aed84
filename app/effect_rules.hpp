#pragma once
// The small rules of the game's effects: the conditions the effect players get for the time of
// day, the names of money headlines and how far effects advance in one frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// Conditions are this plus a time-of-day value.
inline constexpr std::uint32_t kEffectConditionBase = 0x2800;

// The neighborhood's conditions: 1 by day, 0 by night.
std::uint32_t hoodEffectConditions(bool day);
// The lot's conditions from its daylight's environment: morning 2, day 1, evening 3, night 0;
// day without daylight.
std::uint32_t lotEffectConditions(const std::optional<std::string>& environment);

// "+1,234" or "-1,234": the sign, then the grouped magnitude; 0 is "+0".
std::string moneyHeadlineText(std::int64_t amount);
// The material that shows a money headline.
std::string moneyHeadlineMaterial(std::int64_t amount);

// The time step of the lot's effects: the simulation time passed since the last step, never
// backwards and at most one second, so effects stand still while the game is paused.
float effectTimeStep(double now, double last);

} // namespace app
