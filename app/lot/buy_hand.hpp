#pragma once
// The player's hand in buy and build mode: it takes new objects from the catalog and objects off
// the lot, carries them under the cursor, turns and fits them, buys, puts down and sells them,
// and keeps the one undo and redo history of every build and buy step of the lot. It changes the
// lot only through the lot life. Beside it the floating cost of a step, the price label of a plan
// and the size note of a drag.

#include "app/lot/design_choices.hpp"
#include "app/lot/lot_life.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ts2::content {
struct Lot;
}
namespace ts2::scene {
struct Scene;
class Picker;
} // namespace ts2::scene
namespace ts2::ui {
class Screen;
}

namespace app {

// Why the hand refused: the reason code, the object and, for a refused placement, the lot point
// the placement test named (x, y, level).
struct HandRefusal {
    std::int32_t reason = 0;
    std::int16_t object = 0;
    std::optional<std::array<float, 3>> point;
};

// What a click of the hand did: 0 nothing, 1 bought and put down (amount the price), 2 cannot
// afford (amount the price), 3 refused with a reason, 4 picked up, 5 put down.
struct HandResult {
    std::int32_t code = 0;
    std::int64_t amount = 0;
    HandRefusal refusal;
    std::uint32_t sound = 0; // the user-interface sound of putting the object down
};

// The floating amount of a step that was just paid or refunded: it rises from the point where it
// happened and fades out over one and a half seconds.
class CostIndicator {
public:
    void show(ts2::ui::Screen& screen, int amount, int x, int y);
    void update(ts2::ui::Screen& screen, double seconds);
    void place(ts2::ui::Screen& screen);
    void hide(ts2::ui::Screen& screen);

    // The lot's own indicator draws on the screen it was given; without one it only keeps the
    // amounts.
    void show(std::int64_t amount, const std::array<int, 2>& point);
    void update(double seconds);

    std::int32_t window = -1;
    std::int32_t x = 0, y = 0;
    float remaining = 0; // milliseconds left to show
    ts2::ui::Screen* screen = nullptr;
    struct Shown {
        std::int64_t amount = 0;    // a refund is negative
        std::array<int, 2> point{}; // window pixels
    };
    std::vector<Shown> shown;
};

// The price of a planned build step beside the cursor, red when the household can't afford it,
// with an optional note below it.
class PriceLabel {
public:
    void show(ts2::ui::Screen& screen, int amount, bool cannotAfford, const std::string& note, int x, int y);
    void hide(ts2::ui::Screen& screen);

    std::int32_t priceWindow = -1, noteWindow = -1;
    std::string priceText, noteText;
    bool cannotAfford = false;
};

// Text drawn with a one-pixel black outline, right-aligned on a canvas at least 128 pixels wide.
struct OutlinedText {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // RGBA, rows top to bottom
};
OutlinedText renderOutlinedText(ts2::ui::Screen& screen, const std::string& text, std::uint8_t red, std::uint8_t green,
                                std::uint8_t blue);
// A paid amount as "-§1,500", a refund as "+§300", nothing as "§0".
std::string amountText(std::int64_t amount);
// The size note of a drag from the anchor corner to the end corner: "{} x {}" tiles, or
// "{} x {} (diagonal)" along the diagonal axes.
std::string dragSizeText(const std::array<int, 2>& anchor, const std::array<int, 2>& end, bool diagonal);

class BuyHand {
public:
    using PlaceTarget = LotLife::PlaceTarget;
    using Paid = HandResult;

    // A point of the lot's floors or ground and its storey, counted from 1 (the lowest).
    struct FloorPoint {
        float x = 0, y = 0, z = 0;
        std::int32_t level = 1;
        std::array<float, 3> point() const { return {x, y, z}; }
        friend bool operator==(const FloorPoint&, const FloorPoint&) = default;
    };
    // One history entry. Tool kinds (4 to 9) keep the tool's step number in `object`.
    struct Step {
        std::int32_t kind = 0;
        std::uint32_t object = 0;
        PlaceTarget before, after;
        std::int32_t amount = 0;
        DesignChoices oldDesign, newDesign;
        std::uint32_t paired = 0;
    };

    // The floor point under the cursor: the nearest shown floor instance the ray hits, or, with
    // a lot, the lot's ground when it lies nearer.
    static std::optional<FloorPoint> floorPoint(const ts2::scene::Scene& scene, std::span<const std::uint8_t> shown,
                                                const ts2::scene::Picker& picker, const std::array<float, 3>& origin,
                                                const std::array<float, 3>& direction, int lowestLevel,
                                                const ts2::content::Lot* lot, bool anyGround);
    // The ray parameter at which the ray meets the lot's ground.
    static std::optional<float> terrainHit(const ts2::scene::Scene& scene, const ts2::content::Lot& lot,
                                           const std::array<float, 3>& origin, const std::array<float, 3>& direction,
                                           bool anyGround);

    bool holds() const { return heldObject != 0 || heldGuid.has_value(); }
    // An object of the lot picked up (its id, no catalog GUID); a new object from the catalog.
    bool holdsMoved() const { return heldObject != 0 && !heldGuid; }
    bool holdsNew() const { return heldGuid.has_value(); }

    HandResult click(LotLife& life, std::uint32_t underCursor);
    void takeFromCatalog(LotLife& life, std::uint32_t guid, DesignChoices choices);
    void putBack(LotLife& life);
    std::optional<std::int64_t> sellHeld(LotLife& life);
    std::optional<std::int64_t> sell(LotLife& life, std::uint32_t object);
    void turnTo(LotLife& life, std::int16_t facing);
    void turnBy(LotLife& life, int steps);
    bool undo(LotLife& life);
    bool redo(LotLife& life);
    void clearHistory(LotLife& life);
    void moveTo(LotLife& life, const FloorPoint& point);
    void setDesign(LotLife& life, DesignChoices choices);
    void park(LotLife& life, bool ctrlHeld);

    bool canUndo() const { return !undoSteps.empty(); }
    bool canRedo() const { return !redoSteps.empty(); }
    void setBuildMode(bool on) { buildMode = on; }

    // The recording calls of the game and the build tools; the new step empties the redo stack.
    // The step's money is settled by its caller; the hand takes it back on undo and charges it
    // again on redo.
    void recordDesignChange(std::int16_t object, DesignChoices before, DesignChoices after, std::int64_t price);
    void recordWallStep(unsigned step, std::int64_t amount) { recordToolStep(4, step, amount); }
    void recordFloorStep(unsigned step, std::int64_t amount) { recordToolStep(5, step, amount); }
    void recordPlatformStep(unsigned step, std::int64_t amount) { recordToolStep(6, step, amount); }
    void recordCoveringStep(unsigned step, std::int64_t amount) { recordToolStep(7, step, amount); }
    void recordStairsStep(unsigned step, std::int64_t amount) { recordToolStep(8, step, amount); }
    void recordTerrainStep(unsigned step, std::int64_t amount) { recordToolStep(9, step, amount); }
    void pushCoveringStep(unsigned step, std::int64_t amount) { recordCoveringStep(step, amount); }
    void pushStairStep(unsigned step, std::int64_t amount) { recordStairsStep(step, amount); }
    void pushTerrainStep(unsigned step, std::int64_t amount) { recordTerrainStep(step, amount); }
    // The amount is kept as the history keeps it, in 32 bits, saturated.
    void recordToolStep(std::int32_t kind, unsigned step, std::int64_t amount);

    // The held object (0 none) and, while it is new and not paid for, its catalog GUID.
    std::int16_t heldObject = 0;
    std::optional<std::uint32_t> heldGuid;
    DesignChoices heldDesign; // given to new objects made from the catalog GUID
    std::optional<PlaceTarget> origin;
    std::int16_t replaced = 0; // a picked-up object held back for the alternate that fits
    std::optional<std::array<std::int32_t, 3>> lastTile;
    std::optional<FloorPoint> lastPoint;
    bool placeRefused = false;  // the held object does not fit where it stands
    bool placed = false;        // it stands fitting and its placement entries ran
    bool buildMode = false;     // set every frame: build mode keeps buying
    bool pickingPortal = false; // a new door or window taken off the lot while Ctrl is held
    std::optional<PlaceTarget> parkedPlace;
    LotLife::PlaceRefusal refusal;
    bool refusalShown = false; // `refusal` holds a placement test's refusal
    // The hand changed the lot since it was shown or saved (bought, sold, moved or undid something).
    bool lotChanged = false;
    std::vector<Step> undoSteps, redoSteps;
    int putBacks = 0, putDowns = 0; // what the hand was told to do with what it held
    // The build tools' undo of a build step (step number, true to undo, false to redo), one per
    // kind of step: walls, floors, platforms, terrain, wall coverings, stairs.
    std::array<std::function<void(unsigned, bool)>, 6> buildStepUndo;

private:
    void emptyHand(LotLife& life);
    void remember(Step step);
    void holdNew(LotLife& life, const std::optional<PlaceTarget>& place);
    void turnAndFit(LotLife& life, std::int16_t facing, bool search);
    std::optional<PlaceTarget> fitWithTurns(LotLife& life, std::int32_t object, PlaceTarget target);
    void tryPlace(LotLife& life, const PlaceTarget& fitting, const PlaceTarget& cursor);
    bool apply(LotLife& life, const Step& step, bool redo);
    bool step(LotLife& life, std::vector<Step>& from, std::vector<Step>& to, bool redo);
};

} // namespace app
