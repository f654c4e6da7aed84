#pragma once
// The cheat console's commands: a typed line split into words and run against the lot's
// simulation, the game's boolean cheat properties or the console itself.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::sim {
class World;
}

namespace app {

// Names ordered byte by byte after lower-casing, so they match in any letter case.
struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// The boolean cheat properties set by "boolProp"; a name keeps its first spelling.
using CheatProps = std::map<std::string, bool, CaseInsensitiveLess>;

// True only when the name is present and set true.
bool cheatBoolProp(const CheatProps& props, std::string_view name);
void setCheatBoolProp(CheatProps& props, const std::string& name, bool value);

// The lot being played: its World and its simulator globals.
struct CheatContext {
    ts2::sim::World& world;
    std::span<std::int16_t> globals;
};

struct CheatResult {
    bool handled = false;
    std::vector<std::string> lines;
    int action = 0; // 0 none, 1 expand, 2 clear, 3 hide
};

struct CheatCommand {
    std::string_view name;
    std::string_view help; // beginning with "*": left out of the help output
};

CheatResult runCheat(CheatProps& props, std::optional<CheatContext> context, std::string_view line);
std::vector<std::string_view> splitCheatLine(std::string_view line);
std::optional<bool> parseCheatBool(std::string_view word);
std::vector<std::string> cheatHelp();
// Every person's motives at 100 but motives 2 and 10 to 13.
void maxMotives(ts2::sim::World& world);
// Person-data word `index` of every person: onValue or offValue by the second word's boolean.
bool setSimsPersonData(std::optional<CheatContext> context, const std::vector<std::string_view>& words,
                       std::size_t index, std::int16_t onValue, std::int16_t offValue);

} // namespace app
