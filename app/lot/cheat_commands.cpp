/*
 * Runs one typed cheat line: runCheat splits it into words, matches the first one regardless of
 * letter case and acts on the rest. Commands change the named switches in props, the persons of
 * the World or its globals, or hand an action number or text lines back in the result. The context
 * is optional; without it, commands that need a World change nothing but can still count as
 * handled. The handled flag therefore tells that a line was accepted, not that something changed.
 */
#include "app/lot/cheat_commands.hpp"

#include "sim/sim_clock.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <fmt/format.h>

namespace app {

namespace {

// Longer lines are turned away by runCheat before any splitting.
constexpr std::size_t kLongestLine = 4096;

// Used for the help text only; runCheat compares names by itself, so a new command needs an entry
// here and a branch there. A help text starting with '*' keeps the command out of the listing.
constexpr std::array<CheatCommand, 9> kCommands = {{
    {"boolProp", "*<name:string> <value:bool>"},
    {"clear", "*Clears the text in the cheat window."},
    {"expand", "Expands or contracts the output portion of the cheat console."},
    {"help", "[wildcard] [-all]  Logs this help output."},
    {"hide", "*Hides the cheat window."},
    {"lockAspiration", "lockAspiration [on/off]: Locks/Unlocks the aspiration score of sims on the lot."},
    {"maxMotives", "Sets all the motives to maximum for all sims on the lot"},
    {"motiveDecay", "motiveDecay [on/off]: Turns motive decay on/off for all sims on the lot "},
    {"setHour", "[0-23] sets the hour of the day"},
}};

// Changes A to Z only, whatever the locale. The unsigned result makes bytes above 127 sort after
// the ASCII letters.
unsigned char lower(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 32) : u;
}

bool sameWord(std::string_view a, std::string_view b) {
    // The size test must come first, since this form of std::equal would read past the end of a
    // shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Every person of the World in id order, removed objects left out; any id counts, so a Sim is
// never passed over for where its id lies.
std::vector<std::int16_t> personIds(const ts2::sim::World& world) {
    std::vector<std::int16_t> persons;
    for (const auto& [id, object] : world.objects)
        if (object && !object->removed && object->isPerson()) persons.push_back(id);
    return persons;
}

} // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

// A name that was never set reads as false and isn't added.
bool cheatBoolProp(const CheatProps& props, std::string_view name) {
    const auto found = props.find(name);
    return found != props.end() && found->second;
}

void setCheatBoolProp(CheatProps& props, const std::string& name, bool value) {
    const auto found = props.find(std::string_view(name));
    if (found != props.end()) found->second = value;
    else props.emplace(name, value);
}

// The words are views into line, so its text must outlive them. Quotes group blanks only at the
// start of a word: boolProp "my name" true gives three words, while a"b c gives a"b and c.
std::vector<std::string_view> splitCheatLine(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    const auto blank = [&](std::size_t k) { return line[k] == ' ' || line[k] == '\t'; };
    while (i < line.size()) {
        if (blank(i)) {
            ++i;
            continue;
        }
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            // Without a closing quote the rest of the line, blanks included, becomes the last
            // word.
            if (close == std::string_view::npos) {
                words.push_back(line.substr(i + 1));
                break;
            }
            words.push_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && !blank(i)) ++i;
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Any other word, 1 and 0 included, gives no value, so callers can tell a bad word from "off".
std::optional<bool> parseCheatBool(std::string_view word) {
    if (sameWord(word, "true") || sameWord(word, "on")) return true;
    if (sameWord(word, "false") || sameWord(word, "off")) return false;
    return std::nullopt;
}

std::vector<std::string> cheatHelp() {
    std::vector<std::string> lines;
    for (const CheatCommand& c : kCommands)
        if (!c.help.starts_with('*')) lines.push_back(fmt::format("TSCheatSystem: {:<20}: {}", c.name, c.help));
    return lines;
}

void maxMotives(ts2::sim::World& world) {
    for (const std::int16_t id : personIds(world)) {
        ts2::sim::SimObject& o = *world.object(id);
        // Motives 2 and 10 to 13 keep their values; 9 and 14, for example, are set.
        for (std::size_t m = 0; m < o.motives.size(); ++m)
            if (m != 2 && (m < 10 || m > 13)) o.motives[m] = 100.0f;
    }
}

// The result becomes the handled flag. A missing argument is accepted without effect, and a word
// that isn't a bool is refused even when there is no World, because it is checked before the
// context.
bool setSimsPersonData(std::optional<CheatContext> context, const std::vector<std::string_view>& words,
                       std::size_t index, std::int16_t onValue, std::int16_t offValue) {
    if (words.size() < 2) return true;
    const std::optional<bool> on = parseCheatBool(words[1]);
    if (!on) return false;
    if (!context) return true;
    for (const std::int16_t id : personIds(context->world))
        context->world.object(id)->personData()[index] = *on ? onValue : offValue;
    return true;
}

CheatResult runCheat(CheatProps& props, std::optional<CheatContext> context, std::string_view line) {
    CheatResult result;
    if (line.size() > kLongestLine) return result;
    const std::vector<std::string_view> words = splitCheatLine(line);
    if (words.empty()) {
        result.handled = true;
        return result;
    }
    const std::string_view command = words[0];
    if (sameWord(command, "boolProp")) {
        // Needs exactly three words, so a name with blanks has to be quoted.
        if (words.size() == 3)
            if (const std::optional<bool> value = parseCheatBool(words[2])) {
                setCheatBoolProp(props, std::string(words[1]), *value);
                result.handled = true;
            }
    } else if (sameWord(command, "help")) {
        result.handled = true;
        result.lines = cheatHelp();
    } else if (sameWord(command, "expand") || sameWord(command, "clear") || sameWord(command, "hide")) {
        result.handled = true;
        // The caller gets 1 for expand, 2 for clear and 3 for hide; nothing is done here.
        result.action = sameWord(command, "expand") ? 1 : sameWord(command, "clear") ? 2 : 3;
    } else if (sameWord(command, "maxMotives")) {
        result.handled = true;
        if (context) maxMotives(context->world);
    } else if (sameWord(command, "motiveDecay")) {
        // "On" writes 0 and "off" writes 2 here, whereas lockAspiration writes 1 for "on" and 0
        // for "off".
        result.handled = setSimsPersonData(context, words, ts2::sim::person::motiveDecay, 0, 2);
    } else if (sameWord(command, "lockAspiration")) {
        result.handled = setSimsPersonData(context, words, ts2::sim::person::aspirationLocked, 1, 0);
    } else if (sameWord(command, "setHour")) {
        if (words.size() < 2) {
            result.handled = true;
            return result;
        }
        const std::string_view digits = words[1];
        // Nine digits reach at most 999999999, which fits a 32-bit int, so from_chars can't
        // overflow. A sign isn't a digit, so negative hours are refused.
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return result;
        int hour = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), hour);
        result.handled = true;
        // An hour such as 24 is handled but ignored. The size test covers index 29, the highest
        // written below.
        if (hour < 24 && context && context->globals.size() >= 30) {
            context->globals[0] = static_cast<std::int16_t>(hour);
            context->globals[5] = 0;
            context->globals[29] = 30;
            // Comes after the writes so that it works on the new hour.
            ts2::sim::updateDayPeriod(context->globals);
        }
    } else {
        result.lines.push_back("Unknown command");
    }
    return result;
}

} // namespace app
