#pragma once
// The time of day that a lighting environment's name stands for, and the environment that a lot
// is lit in for a day period, a season and the kind of lot.

#include "content/lighting.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace ts2::content {

// 0 morning, 1 day, 2 evening, 3 night, by name in any case; a trailing "NoPortals" on a name
// of 10 or more characters is passed over. Any name not known as another time is day.
int environmentTimeOfDay(std::string_view name);

// What besides the day period chooses a lot's environment.
struct EnvironmentContext {
    std::optional<int> season; // 0 spring, 2 autumn, 3 winter; others the plain day
    bool overcast = false;
    bool vacation = false;
    int destination = 0;        // a vacation destination's kind: 5 and 6 choose a season
    bool skipNoPortals = false; // no "NoPortals" variant is looked for
};

// The season's day environment ("day", "overcast", "spring", "autumn", "winter") as chosen, or
// "day" when the lighting has no state of that name.
std::string seasonEnvironment(const Lighting& lighting, const EnvironmentContext& context);
// The name of the state that a day period (0 day, 1 evening, 2 night, 3 morning) is lit in, as
// the lighting spells it; empty when it has no such state.
std::string environmentName(const Lighting& lighting, int period, const EnvironmentContext& context);
// The sky cube texture of a time of day: the night cube for night and morning.
std::string skyCubeName(int timeOfDay);

} // namespace ts2::content
