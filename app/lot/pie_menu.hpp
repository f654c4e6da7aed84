#pragma once
// The pie menu of interactions as far as the game drives it until its windows come: it keeps the
// entries and the object it was opened for, and where; it chooses nothing by the pointer yet.

#include "sim/autonomy/offered_actions.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace app {

class PieMenu {
public:
    void open(std::vector<ts2::sim::PieMenuEntry> entries, std::int16_t object, int x, int y, int width, int height) {
        entries_ = std::move(entries);
        object_ = object;
        area_ = {x, y, width, height};
        open_ = true;
    }
    void close() {
        entries_.clear();
        object_ = 0;
        open_ = false;
    }
    bool isOpen() const { return open_; }
    const std::vector<ts2::sim::PieMenuEntry>& entries() const { return entries_; }
    std::int16_t object() const { return object_; }
    // The pointer at a UI point (kind 0 move, 1 left press, 2 left release, 3 right press): the
    // chosen entry. Without the menu's windows nothing can be chosen, so a press anywhere closes
    // the menu: it never keeps the pointer from the lot.
    std::optional<ts2::sim::PieMenuEntry> pointer(int, int, int kind) {
        if (kind == 1 || kind == 3) close();
        return std::nullopt;
    }

private:
    std::vector<ts2::sim::PieMenuEntry> entries_;
    std::int16_t object_ = 0;
    std::array<int, 4> area_{};
    bool open_ = false;
};

} // namespace app
