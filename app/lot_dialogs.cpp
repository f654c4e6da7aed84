/*
 * Computes how long a message waits and what its buttons say, and keeps the pause state from
 * before a dialog until it is handed back.
 */
#include "app/lot_dialogs.hpp"

#include <algorithm>

namespace app {

double messageAutoAnswerSeconds(std::string_view text) {
    // UTF-8 continuation bytes (top bits 10) are skipped, so a two-byte letter counts once. A text
    // of 8 characters waits (8 + 52) x 0.25 = 15 seconds.
    const auto characters = std::count_if(text.begin(), text.end(),
                                          [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    return static_cast<double>(characters + 52) * 0.25;
}

std::vector<std::string> messageButtonTexts(const std::vector<std::string>& labels,
                                            const std::function<std::string(int)>& defaultText) {
    std::vector<std::string> texts;
    const std::size_t count = std::min<std::size_t>(labels.size(), 3);
    for (std::size_t i = 0; i < count; ++i) {
        if (!labels[i].empty()) {
            texts.push_back(labels[i]);
            continue;
        }
        const int number = i == 0 ? (labels.size() < 2 ? 1 : 3) : i == 1 ? 4 : 2;
        texts.push_back(defaultText(number));
    }
    return texts;
}

void PauseRecord::open(bool pausedNow) {
    // A second open keeps the first state, because the game may be paused by the dialog itself by
    // then.
    if (recorded) return;
    paused = pausedNow;
    recorded = true;
}

std::optional<bool> PauseRecord::close() {
    if (!recorded) return std::nullopt;
    recorded = false;
    return paused;
}

} // namespace app
