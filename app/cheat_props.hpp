#pragma once
// The truth values that the cheat console's boolProp command sets, as the game reads them.

#include <map>
#include <string>
#include <string_view>

namespace app {

struct CheatProps {
    std::map<std::string, bool, std::less<>> values;
};

// True when the console set the name true.
inline bool cheatBoolProp(const CheatProps& props, std::string_view name) {
    const auto found = props.values.find(name);
    return found != props.values.end() && found->second;
}

} // namespace app
