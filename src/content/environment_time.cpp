/*
 * Picks the lighting state for a lot from its day period and context, and reads a time of day back
 * from such a name. Two number scales meet here and must not be mixed: 0 is day as a period but
 * morning as a time of day. Names are built first and then looked up in the lighting, so a choice
 * it has no state for falls back or ends up empty.
 */
#include "content/environment_time.hpp"

#include "platform/lowercase.hpp"

#include <string>

namespace ts2::content {

namespace {

// Morning and evening light is on unless the settings say "false" (any case) or exactly "0".
bool morningEveningOn(const Lighting& lighting) {
    const auto it = lighting.variables.find("morningEvening");
    if (it == lighting.variables.end()) return true;
    return lowercase(it->second) != "false" && it->second != "0";
}

} // namespace

int environmentTimeOfDay(std::string_view name) {
    std::string n = lowercase(name);
    constexpr std::string_view suffix = "noportals";
    // The limit of 10 leaves at least one character: "NightNoPortals" becomes "night" and gives 3,
    // while a bare "NoPortals" is kept whole and counts as day.
    if (n.size() >= 10 && n.ends_with(suffix)) n.resize(n.size() - suffix.size());
    if (n == "night" || n == "demonight" || n == "neighborhoodnight" || n == "vacationnight") return 3;
    if (n == "morning") return 0;
    if (n == "evening") return 2;
    return 1;
}

std::string seasonEnvironment(const Lighting& lighting, const EnvironmentContext& context) {
    std::string name = "day";
    // A known season hides the vacation destination, and overcast hides the season.
    if (context.season) {
        if (context.overcast) {
            name = "overcast";
        } else if (*context.season == 0) {
            name = "spring";
        } else if (*context.season == 2) {
            name = "autumn";
        } else if (*context.season == 3) {
            name = "winter";
        }
    } else if (context.vacation) {
        if (context.destination == 5) {
            name = "spring";
        } else if (context.destination == 6) {
            name = "autumn";
        }
    }
    return lighting.stateOf(name) ? name : std::string("day");
}

std::string environmentName(const Lighting& lighting, int period, const EnvironmentContext& context) {
    const bool morningEvening = morningEveningOn(lighting);
    std::string name = "day";
    // Stays true unless the season's day is used. With morningEvening off, a vacation lot's
    // evening is therefore lit as its day, but its morning still becomes "vacationNight".
    bool vacationApplies = true;
    if (period == 0) {
        name = seasonEnvironment(lighting, context);
        vacationApplies = false;
    } else if (period == 1) {
        if (morningEvening) {
            name = "evening";
        } else {
            name = seasonEnvironment(lighting, context);
            vacationApplies = false;
        }
    } else if (period == 2) {
        name = "night";
    } else if (period == 3) {
        name = morningEvening ? "morning" : "night";
    }
    if (vacationApplies && context.vacation) name = "vacationNight";
    std::string found;
    if (!context.skipNoPortals && lighting.stateOf(name + "NoPortals", &found)) return found;
    if (lighting.stateOf(name, &found)) return found;
    return {};
}

std::string skyCubeName(int timeOfDay) {
    return timeOfDay == 3 || timeOfDay == 0 ? "skymap-generic-night-envcube" : "skymap-generic-day-highres-envcube";
}

} // namespace ts2::content
