#pragma once
// The buy hand and the floating cost as far as the game drives them until the build and buy tools
// come: the hand holds nothing, so its clicks, sales and history steps do nothing; the cost
// indicator keeps the amounts it is asked to show.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace app {

class LotLife;

// Why the hand refused: the reason code, the object and, when known, the lot point (x, y, level).
struct HandRefusal {
    std::int32_t reason = 0;
    std::int16_t object = 0;
    std::optional<std::array<float, 3>> point;
};

// What a click of the hand did: 1 bought and placed (amount the price), 2 refused for money
// (amount the price), 3 refused, 4 picked up, 5 placed a moved object, 0 nothing.
struct HandResult {
    std::int32_t code = 0;
    std::int64_t amount = 0;
    HandRefusal refusal;
    std::uint32_t sound = 0; // the placement's sound id
};

class BuyHand {
public:
    bool holds() const { return false; }
    HandResult click(LotLife&, std::int16_t) { return {}; }
    std::optional<std::int64_t> sell(LotLife&, std::int16_t) { return std::nullopt; }
    std::optional<std::int64_t> sellHeld(LotLife&) { return std::nullopt; }
    bool undo(LotLife&) { return false; }
    bool redo(LotLife&) { return false; }
    // The build tools' undo of a build step (step number, true to undo, false to redo), one per
    // kind of step: walls, floors, platforms, terrain, wall coverings, stairs.
    std::array<std::function<void(unsigned, bool)>, 6> buildStepUndo;
};

class CostIndicator {
public:
    struct Shown {
        std::int64_t amount = 0; // a refund is negative
        std::array<int, 2> point{}; // window pixels
    };
    void show(std::int64_t amount, const std::array<int, 2>& point) { shown.push_back({amount, point}); }
    void update(double) {}
    std::vector<Shown> shown;
};

} // namespace app
