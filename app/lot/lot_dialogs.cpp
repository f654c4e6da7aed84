/*
 * Decides what dialogs on a lot say and when they open, without touching a window or the
 * simulation itself. Names, portraits, default texts and person data come in through callbacks, so
 * the functions hold no state. Only PauseRecord remembers something, between the opening and the
 * closing of a dialog.
 */
#include "app/lot/lot_dialogs.hpp"

#include <algorithm>
#include <map>

namespace app {

double messageAutoAnswerSeconds(std::string_view text) {
    // UTF-8 continuation bytes (binary 10xxxxxx) are skipped, so an accented letter of two bytes
    // counts once. "Sure?" gives (5 + 52) * 0.25 = 14.25 seconds, an empty text 13.
    const auto characters =
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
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
        // The number of labels matters here, not how many are filled: a single empty label gets
        // text 1, while an empty label followed by "No" gets text 3.
        const int number = i == 0 ? (labels.size() < 2 ? 1 : 3) : i == 1 ? 4 : 2;
        texts.push_back(defaultText(number));
    }
    return texts;
}

void PauseRecord::open(bool pausedNow) {
    // A dialog opened over another would find the pause that the first one caused, so the first
    // record stands.
    if (recorded) return;
    paused = pausedNow;
    recorded = true;
}

std::optional<bool> PauseRecord::close() {
    if (!recorded) return std::nullopt;
    recorded = false;
    return paused;
}

std::vector<PhoneBookRow>
phoneBookRows(const std::vector<std::int16_t>& offered, const std::vector<RelationshipEntry>& relationships,
              const std::function<std::optional<SimNames>(std::int16_t)>& namesOf,
              const std::function<std::optional<ts2::tga::Pixels>(std::int16_t)>& portraitOf) {
    std::map<std::int16_t, const RelationshipEntry*> byOther;
    // emplace keeps the first entry when a Sim is listed twice.
    for (const auto& r : relationships) byOther.emplace(r.other, &r);
    std::vector<PhoneBookRow> rows;
    rows.reserve(offered.size());
    for (const std::int16_t sim : offered) {
        PhoneBookRow row;
        row.sim = sim;
        if (namesOf)
            if (auto names = namesOf(sim)) {
                row.firstName = std::move(names->first);
                row.lastName = std::move(names->last);
            }
        if (portraitOf) row.portrait = portraitOf(sim);
        if (const auto it = byOther.find(sim); it != byOther.end()) {
            // For example, flags 0x92 have bits 7, 4 and 1 set: a friend, with the flags true,
            // true, false.
            const std::uint16_t f = it->second->flags;
            row.isFriend = (f & 0x30) != 0;
            row.flags = {(f & 0x80) != 0, (f & 0x02) != 0, (f & 0x01) != 0};
            // Widened before adding, as two 16-bit values can sum to 65534.
            row.score = std::int32_t{it->second->first} + std::int32_t{it->second->second};
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool babyNamesDialogWanted(std::int16_t first, std::int16_t second,
                           const std::function<std::int16_t(std::int16_t, int)>& personData) {
    if (first == 0) return false;
    // The age is asked for only when there is no second Sim; with two Sims, only person data 186
    // of the first decides.
    const bool oneGrown = second == 0 && personData(first, 58) >= 2;
    return !oneGrown && personData(first, 186) == 0;
}

} // namespace app
