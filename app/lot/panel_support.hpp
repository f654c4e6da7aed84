#pragma once
// What the lot-mode panels share: the fixed groups of the game's interface material, bound-checked
// person-data words, pictures and texts read through the screen's interface data, window
// look-ups that stay -1 for a missing window, and the one clock every panel timer reads.

#include "formats/tga.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

inline constexpr std::uint32_t kPanelScripts = 0xA99D8A11;
inline constexpr std::uint32_t kPanelPictures = 0x499DB772;
inline constexpr std::uint32_t kPanelTexts = 0x7F96C284;

// A read-only view of a Sim's person data (or the simulator globals); a word past the end reads 0.
using PersonWords = std::span<const std::int16_t>;
inline std::int16_t wordOf(PersonWords words, std::size_t index) {
    return index < words.size() ? words[index] : std::int16_t{0};
}

// The time the panels' timers read, in nanoseconds: the platform's ticks unless a test steps its own.
struct PanelClock {
    std::function<std::uint64_t()> now;
    std::uint64_t ns() const;
};

// The interface picture (group 0x499DB772) of that instance; empty when missing or unreadable.
ts2::tga::Pixels panelPicture(ts2::ui::Screen& screen, std::uint32_t instance);
// Text `number` (from 1, language 1) of the text list `list` of a group; empty when missing.
std::string panelText(ts2::ui::Screen& screen, std::uint32_t list, std::uint32_t number,
                      std::uint32_t group = kPanelTexts);
// The direct child of the window with that id; -1 when none.
int directChild(const ts2::ui::Screen& screen, int window, std::uint32_t id);
// The captions of a script element's children, the way the game keeps name=value constants.
std::vector<std::string> elementCaptions(ts2::ui::Screen& screen, std::uint32_t instance);
// Sets the caption only when it differs from the window's.
void setCaptionIfChanged(ts2::ui::Screen& screen, int window, const std::string& text);
// The left `length` columns (or, upward, the bottom rows) of a bar picture on a transparent canvas.
ts2::tga::Pixels barPart(const ts2::tga::Pixels& bar, int length, int across, bool upward);
// The picture centred on a transparent canvas of that size.
ts2::tga::Pixels centredOn(const ts2::tga::Pixels& picture, int width, int height);
// The integer after "name=" in the first caption that begins so (read with from_chars, an optional
// "-" and decimal digits to the end); none when no caption does or its value is not such a number.
std::optional<int> captionValue(const std::vector<std::string>& captions, std::string_view name);

} // namespace app
