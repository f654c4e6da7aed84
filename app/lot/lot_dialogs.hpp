#pragma once
// The rules of the dialogs that the behaviour code asks for: how long a message waits before it
// answers itself, the texts of its buttons and the pause that a dialog holds while it is open.

#include "app/lot/lot_dialog_windows.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::sim {
class CodeSource;
}

namespace app {

// Behaviour messages number their buttons from this id on.
inline constexpr unsigned kSimDialogFirstButton = 2;

// Seconds until a message answers itself: (characters + 52) x 0.25, characters counted as UTF-8
// sequences.
double messageAutoAnswerSeconds(std::string_view text);

// The buttons of a message (at most three): each label, or when empty the default text of its
// place: the first text 1 with fewer than two labels, else 3; the second 4; the third 2.
std::vector<std::string> messageButtonTexts(const std::vector<std::string>& labels,
                                            const std::function<std::string(int)>& defaultText);

// The pause state a dialog found when it opened, given back when it closes.
struct PauseRecord {
    bool paused = false;
    bool recorded = false;

    // Records the state unless one is recorded already.
    void open(bool pausedNow);
    // The recorded state, once; none when nothing was recorded.
    std::optional<bool> close();
};

// One relationship of a Sim with another as the phone book and the relationship cards take it:
// the other Sim, its two values and its flag word (listed only with bit 15), and what the cards
// draw besides: the level and rank, two progress fractions, marker flags, the sort group, names,
// tip and portrait (not owned).
struct RelationshipEntry {
    std::int16_t other = 0;
    std::int16_t first = 0, second = 0;
    std::uint16_t flags = 0;
    int level = 0;
    int rank = 0;
    float firstProgress = 0, secondProgress = 0;
    bool flagA = false, flagB = false, altMarkers = false, altVariant = false, special = false, hidden = false;
    int group = 0;
    std::string name{}, secondName{}, tip{};
    const ts2::tga::Pixels* portrait = nullptr;
    bool operator==(const RelationshipEntry&) const = default;
};

// A Sim's first and last name.
struct SimNames {
    std::string first, last;
    bool flag = false;
};

// The phone book's rows in the order offered: names (empty when unknown), the portrait, and from
// the caller's relationship with the Sim (when there is one) the friend flag (bit 4 or 5), the
// flags of bits 7, 1 and 0 and the score, the sum of the two values.
std::vector<PhoneBookRow> phoneBookRows(const std::vector<std::int16_t>& offered,
                                        const std::vector<RelationshipEntry>& relationships,
                                        const std::function<std::optional<SimNames>(std::int16_t)>& namesOf,
                                        const std::function<std::optional<ts2::tga::Pixels>(std::int16_t)>& portraitOf);

// Whether a naming request opens the baby names dialog: a first id, not one grown Sim alone (one
// non-zero id whose age, person data 58, is 2 or more), and person data 186 of the first Sim 0.
bool babyNamesDialogWanted(std::int16_t first, std::int16_t second,
                           const std::function<std::int16_t(std::int16_t sim, int index)>& personData);

// A text of a dialog request of the simulation: entry n - 1 of the request group's string list
// 301; empty for 0 and for a missing list or entry.
std::string requestText(ts2::sim::CodeSource& source, std::uint32_t group, std::uint16_t number);

} // namespace app
