/*
 * Runs the lot clock and the other bookkeeping that lives in the simulator's global words. The
 * functions work directly on a span of 16-bit globals and check its size before indexing, so a
 * short span is left alone or gives an empty or zero answer. advanceClock carries from minute
 * parts up to years and then refreshes the day period. The Sim functions build on isPlayable and
 * isUnselectable: householdList sorts the playable Sims, nextSelectableSim walks that list to
 * repair the selection, and markShowableIcons works on the selected Sim's interactions.
 */
#include "sim/sim_clock.hpp"

#include "sim/world.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace ts2::sim {

namespace {

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// C++ remainders take the sign of the dividend; this shifts them into range, so -1 modulo 7 gives
// 6.
int positiveRemainder(int value, int modulus) {
    const int r = value % modulus;
    return r < 0 ? r + modulus : r;
}

std::int16_t personValue(const SimObject& object, std::size_t index) { return object.personWord(index); }

} // namespace

int daysInMonth(int month, int year) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // An invalid month gets 31 days, which also keeps the table index in range.
    if (month < 1 || month > 12) return 31;
    if (month == 2) return isLeap(year) ? 29 : 28;
    return kDays[month - 1];
}

// Hours 7 to 17 give 0, 18 gives 1, 19 to 5 give 2 and 6 gives 3.
std::int16_t dayPeriodOfHour(int hour) {
    if (hour < 6) return 2;
    if (hour == 6) return 3;
    if (hour <= 17) return 0;
    if (hour == 18) return 1;
    return 2;
}

void updateDayPeriod(Globals globals) {
    if (globals.size() >= 5) globals[global::dayPeriod] = dayPeriodOfHour(globals[global::hour]);
}

void advanceClock(Globals globals) {
    if (globals.size() >= 9) {
        auto& part = globals[global::minutePart];
        auto& minute = globals[global::minute];
        auto& hour = globals[global::hour];
        // Thirty calls make a minute: at 58 the part becomes 60, drops to 0 and carries one
        // minute.
        part = static_cast<std::int16_t>(part + 2);
        if (part >= 60) {
            part = static_cast<std::int16_t>(part - 60);
            minute = static_cast<std::int16_t>(minute + 1);
        }
        if (minute >= 60) {
            minute = 0;
            hour = static_cast<std::int16_t>(hour + 1);
        }
        if (hour >= 24) {
            hour = 0;
            // The weekday word lies far beyond the date words, so it needs its own size check; a
            // shorter span still advances its date.
            if (globals.size() > 34)
                globals[global::weekday] =
                    static_cast<std::int16_t>(positiveRemainder(globals[global::weekday] + 1, 7));
            auto& day = globals[global::day];
            auto& month = globals[global::month];
            auto& year = globals[global::year];
            day = static_cast<std::int16_t>(day + 1);
            // The length is taken from the month and year before they change. From 31 December the
            // day becomes 1, the month 13 and then 1, and the year goes up.
            if (day > daysInMonth(month, year)) {
                day = 1;
                month = static_cast<std::int16_t>(month + 1);
                if (month > 12) {
                    month = 1;
                    year = static_cast<std::int16_t>(year + 1);
                }
            }
        }
    }
    // Runs after the carries so that the period fits the new hour.
    updateDayPeriod(globals);
}

// A stored weekday from 0 to 6 wins. Otherwise days are counted from 1 January 1900, a Monday: 1
// March 1900 is 31 + 28 = 59 days later, and 59 % 7 = 3 is Thursday. Earlier years count
// downwards, hence the correction of a negative remainder.
int weekday(ConstGlobals globals) {
    if (globals.size() > 34 && globals[global::weekday] >= 0 && globals[global::weekday] <= 6)
        return globals[global::weekday];
    if (globals.size() < 9) return 0;
    const int year = globals[global::year];
    const int month = globals[global::month];
    const int day = globals[global::day];
    long long days = 0;
    if (year >= 1900) {
        for (int y = 1900; y < year; ++y) days += isLeap(y) ? 366 : 365;
    } else {
        for (int y = year; y < 1900; ++y) days -= isLeap(y) ? 366 : 365;
    }
    for (int m = 1; m < month && m <= 12; ++m) days += daysInMonth(m, year);
    days += day - 1;
    const long long r = days % 7;
    return static_cast<int>(r < 0 ? r + 7 : r);
}

std::string dayTimeText(ConstGlobals globals) {
    if (globals.size() <= 8) return {};
    static constexpr const char* kNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const int hour = globals[global::hour];
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int shown = positiveRemainder(hour, 12) == 0 ? 12 : positiveRemainder(hour, 12);
    char text[32];
    std::snprintf(text, sizeof text, "%s %d:%02d %s", kNames[weekday(globals)], shown, int{globals[global::minute]},
                  hour < 12 ? "am" : "pm");
    return text;
}

std::int32_t familyFunds(ConstGlobals globals) {
    if (globals.size() < 15) return 0;
    // The amount is split in base 10000 because one global holds 16 bits: 123456 is stored as high
    // 12 and low 3456.
    return std::int32_t{globals[global::fundsLow]} + 10000 * std::int32_t{globals[global::fundsHigh]};
}

void setFamilyFunds(Globals globals, std::int64_t value) {
    if (globals.size() < 15) return;
    // The upper limit is 32767 * 10000 + 9999, the largest amount whose high part still fits.
    // Negative funds become 0.
    value = std::clamp<std::int64_t>(value, 0, 327679999);
    globals[global::fundsHigh] = static_cast<std::int16_t>(value / 10000);
    globals[global::fundsLow] = static_cast<std::int16_t>(value % 10000);
}

void setProductFlags(Globals globals, std::uint32_t flags) {
    if (globals.size() < 59) return;
    // The words keep bit patterns, so a half with its top bit set reads as negative.
    globals[global::productsLow] = static_cast<std::int16_t>(flags & 0xFFFF);
    globals[global::productsHigh] = static_cast<std::int16_t>(flags >> 16);
}

bool isPlayable(const SimObject& object) {
    if (!object.personDataStore) return false;
    const auto flags = personValue(object, person::selectableFlags);
    // Bit 0 is enough alone; bit 3 counts only with a nonzero person type.
    return (flags & 1) != 0 || (personValue(object, person::personType) != 0 && (flags & 8) != 0);
}

bool isUnselectable(const SimObject& object) {
    return object.personDataStore && (personValue(object, person::selectableFlags) & 2) != 0;
}

std::vector<std::int16_t> householdList(const World& world, const CatalogNameOf& nameOf) {
    struct Entry {
        std::int16_t id;
        bool first;
        std::int32_t rank;
        std::string name;
        std::uint32_t guid;
    };
    std::vector<Entry> entries;
    for (const auto& [id, object] : world.objects) {
        if (object->removed || !object->isPerson() || !isPlayable(*object)) continue;
        Entry entry{id, true, 0, {}, object->guid()};
        if (object->personDataStore) {
            entry.first = personValue(*object, person::species) == 0;
            // Age dominates while the other two words differ by less than 1000: age 3 with 50 and
            // 10 gives 3040.
            entry.rank =
                personValue(*object, person::age) * 1000 + personValue(*object, 156) - personValue(*object, 91);
        }
        if (nameOf) entry.name = nameOf(*object);
        entries.push_back(std::move(entry));
    }
    const auto lowerLess = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            // tolower needs a value in the unsigned char range, and a plain char may be negative.
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    };
    // Species 0 comes first, then higher rank, then the name without regard to case, then the
    // higher guid. Without a nameOf function the names are empty and the guid decides.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.first != b.first) return a.first;
        if (a.rank != b.rank) return a.rank > b.rank;
        if (lowerLess(a.name, b.name)) return true;
        if (lowerLess(b.name, a.name)) return false;
        return a.guid > b.guid;
    });
    std::vector<std::int16_t> ids;
    for (const auto& entry : entries) ids.push_back(entry.id);
    return ids;
}

// A selected Sim that is still playable and selectable is kept. Otherwise the search starts after
// it and wraps: with list 4, 7, 9 and 7 selected, it tries 9, 4, 7. If the old Sim is not listed
// it starts at the front, and 0 is stored when none qualifies.
void nextSelectableSim(const World& world, const CatalogNameOf& nameOf, Globals globals) {
    if (globals.size() < 4) return;
    const std::int16_t selected = globals[global::selectedSim];
    if (const SimObject* sim = world.object(selected);
        sim && sim->isPerson() && isPlayable(*sim) && !isUnselectable(*sim))
        return;
    const auto list = householdList(world, nameOf);
    std::size_t start = 0;
    if (const auto at = std::find(list.begin(), list.end(), selected); at != list.end())
        start = static_cast<std::size_t>(at - list.begin()) + 1;
    std::int16_t chosen = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const auto id = list[(start + k) % list.size()];
        if (!isUnselectable(*world.object(id))) {
            chosen = id;
            break;
        }
    }
    globals[global::selectedSim] = chosen;
}

bool iconShowable(const World& world, std::int16_t iconObject, std::int32_t iconNumber) {
    // Numbers 0 and -1 name no icon, so the icon object must then exist in the world.
    if (iconNumber != 0 && iconNumber != -1) return true;
    return world.object(iconObject) != nullptr;
}

void markShowableIcons(World& world, ConstGlobals globals) {
    if (globals.size() < 4) return;
    SimObject* sim = world.object(globals[global::selectedSim]);
    if (!sim) return;
    // An explicit icon object comes first. A negative icon blocks the fallback to the second id
    // and then the target.
    const auto iconObjectOf = [](const QueuedInteraction& q) -> std::int16_t {
        if (q.iconObject != 0) return q.iconObject;
        if (q.iconWasNegative) return 0;
        return q.secondId != 0 ? q.secondId : q.target;
    };
    const auto mark = [&](QueuedInteraction& q) {
        if (iconShowable(world, iconObjectOf(q), static_cast<std::int32_t>(q.iconGuid))) q.showable = 1;
    };
    if (sim->running) {
        // The running interaction is judged by the icon kept on the Sim, not by the fields of its
        // queue entry.
        const auto icon = static_cast<std::int32_t>(sim->runningIcon[0]);
        if ((icon != 0 && icon != -1) || world.object(sim->runningIconObject)) sim->running->showable = 1;
    }
    if (sim->pending) mark(*sim->pending);
    // Marks are only set here, so one from an earlier call stays even if its icon object has gone.
    for (auto& q : sim->queue) mark(q);
}

} // namespace ts2::sim
