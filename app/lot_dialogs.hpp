#pragma once
// The rules of the dialogs that the behaviour code asks for: how long a message waits before it
// answers itself, the texts of its buttons and the pause that a dialog holds while it is open.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

} // namespace app
