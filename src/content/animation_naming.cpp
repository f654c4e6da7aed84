/*
 * Turns a Sim's age into the list numbers and letters that animations are chosen by, and splits an
 * animation name into its base and its kind. An age first becomes one of six bands, and the band
 * is the index into the tables for list 129, for overlays and for prefix letters. Those tables
 * must therefore stay in band order, oldest first.
 */
#include "content/animation_naming.hpp"

#include <array>
#include <utility>

namespace ts2::content {
namespace {

// Age bands from the oldest: over 50, 19..50, 16..18, 3..15, 2, 1 or less.
int ageBand(std::int16_t age) {
    // The tests run from the oldest down, so each needs just its lower bound; zero and negative
    // ages end in band 5.
    if (age > 50) return 0;
    if (age >= 19) return 1;
    if (age >= 16) return 2;
    if (age >= 3) return 3;
    if (age == 2) return 4;
    return 5;
}

char lowerAsciiChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

// Age 17 is band 2 and turns list 129 into 138; age 30 is band 1 and keeps 129.
std::uint8_t animationAgeCode(std::uint8_t list, std::int16_t age) {
    if (list != 129) return list;
    static constexpr std::array<std::uint8_t, 6> lists{139, 129, 138, 130, 137, 145};
    return lists[static_cast<std::size_t>(ageBand(age))];
}

// The whole value is compared, so combined flags such as 3 fall to the default, 19.
std::int16_t animationAgeFromFlags(int flag) {
    switch (flag) {
    case 1: return 2;
    case 2: return 3;
    case 4: return 16;
    case 16: return 51;
    case 32: return 0;
    default: return 19;
    }
}

int animationKindOf(std::string_view name) {
    const auto open = name.find('(');
    if (name.empty() || name.back() != ')' || open == std::string_view::npos) return kAnimationPlain;
    // The suffix runs from the first "(" to the final ")", so "x(carry)(idle)" gives "carry)(idle".
    std::string suffix;
    // The name ends in ")", so "(" stands before it and the length can't go below zero:
    // "Wave(Carry)" has 11 characters and "(" at 4, which leaves 5.
    for (char c : name.substr(open + 1, name.size() - 1 - (open + 1))) suffix += lowerAsciiChar(c);
    static constexpr std::array<std::pair<std::string_view, int>, 9> kinds{{
        {"animation", kAnimationAnimation},
        {"carry", kAnimationCarry},
        {"idle", kAnimationIdle},
        {"gesture", kAnimationGesture},
        {"reaction", kAnimationReaction},
        {"facial", kAnimationFacial},
        {"facialidle", kAnimationFacialIdle},
        {"facial idle", kAnimationFacialIdle},
        {"receptivity", kAnimationReceptivity},
    }};
    for (const auto& [text, kind] : kinds) {
        if (suffix == text) return kind;
    }
    return kAnimationUnknownKind;
}

// The cut needs ")" as the very last character, so a blank after it keeps the suffix in the name.
// The kind itself need not be a known one.
std::string animationBaseName(std::string_view name) {
    if (!name.empty() && name.back() == ')') {
        const auto open = name.find('(');
        if (open != std::string_view::npos) name = name.substr(0, open);
    }
    const auto first = name.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = name.find_last_not_of(' ');
    return std::string(name.substr(first, last - first + 1));
}

int overlayAnimationId(std::int16_t kind, std::int16_t age) {
    static constexpr std::array<std::array<int, 6>, 4> table{{
        {400, 134, 401, 402, 403, 404},
        {410, 405, 407, 407, 407, 407},
        {411, 409, 407, 407, 407, 407},
        {412, 406, 408, 408, 408, 408},
    }};
    // Kind picks the row and age band the column: kind 1 at age 10 (band 3) gives 407.
    if (kind < 0 || kind > 3) return 134;
    return table[static_cast<std::size_t>(kind)][static_cast<std::size_t>(ageBand(age))];
}

std::string agePairPrefix(std::int16_t a, std::int16_t b) {
    static constexpr std::string_view letters = "eatcpb";
    std::string out;
    out += letters[static_cast<std::size_t>(ageBand(a))];
    out += '2';
    out += letters[static_cast<std::size_t>(ageBand(b))];
    out += '-';
    return out;
}

} // namespace ts2::content
