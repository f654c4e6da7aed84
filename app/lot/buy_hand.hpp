#pragma once
// The buy hand and the floating cost as far as the game drives them until the build and buy tools
// come: the hand keeps what it is given to hold and its history, but buys, sells and moves
// nothing on the lot; the cost indicator keeps the amounts it is asked to show.

#include "content/recolour_catalog.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ts2::content {
struct Lot;
}
namespace ts2::scene {
struct Scene;
class Picker;
} // namespace ts2::scene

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

// An object's design (recolour) choices: the recolour options it wears, or that are to be put on it.
using DesignChoices = std::vector<ts2::content::RecolourCatalog::Choice>;

class BuyHand {
public:
    bool holds() const { return heldObject != 0 || heldGuid.has_value(); }
    // An object of the lot picked up (its id, no catalog GUID); a new object from the catalog.
    bool holdsMoved() const { return heldObject != 0 && !heldGuid; }
    bool holdsNew() const { return heldGuid.has_value(); }
    // With an empty hand nothing happens; a moved object is put down where it stands.
    HandResult click(LotLife&, std::int16_t) {
        if (!holdsMoved()) return {};
        ++putDowns;
        empty();
        HandResult result;
        result.code = 5;
        return result;
    }
    std::optional<std::int64_t> sell(LotLife&, std::int16_t) { return std::nullopt; }
    std::optional<std::int64_t> sellHeld(LotLife&) { return std::nullopt; }
    bool undo(LotLife&) { return false; }
    bool redo(LotLife&) { return false; }

    // The lot frame's side of the hand (game controller, per-frame lot update).
    // A new object goes away, a moved one back where it was; the hand is empty afterwards.
    void putBack(LotLife&) {
        if (holds()) ++putBacks;
        empty();
    }
    // Puts back what the hand holds and holds a new object of the catalog entry.
    void takeFromCatalog(LotLife& life, std::uint32_t guid, DesignChoices design) {
        putBack(life);
        heldGuid = guid;
        heldDesign = std::move(design);
    }
    void setDesign(LotLife&, DesignChoices design) {
        if (holdsNew()) heldDesign = std::move(design);
    }
    void clearHistory() {
        undoSteps.clear();
        redoSteps.clear();
    }
    bool canUndo() const { return !undoSteps.empty(); }
    bool canRedo() const { return !redoSteps.empty(); }
    // Ctrl with a new door or window turns the hand to picking one on a wall; release restores it.
    void setCtrl(bool down) { ctrlDown = down; }
    void setBuildMode(bool on) { buildMode = on; }
    // The floor point under a ray where the held object would stand, and the move there; the
    // placement grids come with the build and buy tools, so no floor is found yet.
    std::optional<std::array<float, 3>> floorPoint(const ts2::scene::Scene&, std::span<const std::uint8_t>,
                                                   const ts2::scene::Picker&, const std::array<float, 3>&,
                                                   const std::array<float, 3>&, int, const ts2::content::Lot*,
                                                   bool) const {
        return std::nullopt;
    }
    void moveTo(LotLife&, const std::array<float, 3>&) {}

    std::int16_t heldObject = 0;
    std::optional<std::uint32_t> heldGuid;
    DesignChoices heldDesign;
    bool pickingPortal = false; // picking a door or window on a wall
    bool placeRefused = false;  // the held object does not fit where it stands
    bool ctrlDown = false;
    bool buildMode = false;
    std::vector<std::uint32_t> undoSteps, redoSteps;
    int putBacks = 0, putDowns = 0; // what the hand was told to do with what it held
    // The hand changed the lot since it was shown or saved (bought, sold, moved or undid something).
    bool lotChanged = false;
    // The build tools' undo of a build step (step number, true to undo, false to redo), one per
    // kind of step: walls, floors, platforms, terrain, wall coverings, stairs.
    std::array<std::function<void(unsigned, bool)>, 6> buildStepUndo;

    // The held object's direction in eighths of a turn; a turn changes it only when it differs.
    std::int32_t direction = 0;
    void turnTo(LotLife&, std::int32_t to) {
        if (holds() && (to & 7) != direction) direction = to & 7;
    }
    // A Design Tool change remembered for undo; it empties the redo stack.
    struct DesignStep {
        std::int16_t object = 0;
        DesignChoices before, after;
        std::int64_t price = 0;
    };
    std::vector<DesignStep> designSteps;
    void recordDesignChange(std::int16_t object, DesignChoices before, DesignChoices after, std::int64_t price) {
        designSteps.push_back({object, std::move(before), std::move(after), price});
        undoSteps.push_back(static_cast<std::uint32_t>(static_cast<std::uint16_t>(object)));
        redoSteps.clear();
    }

private:
    void empty() {
        heldObject = 0;
        heldGuid.reset();
        heldDesign.clear();
        pickingPortal = false;
        placeRefused = false;
    }
};

class CostIndicator {
public:
    struct Shown {
        std::int64_t amount = 0;    // a refund is negative
        std::array<int, 2> point{}; // window pixels
    };
    void show(std::int64_t amount, const std::array<int, 2>& point) { shown.push_back({amount, point}); }
    void update(double) {}
    std::vector<Shown> shown;
};

} // namespace app
