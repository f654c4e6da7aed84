// The hand's tools on a lot's objects: the eyedropper takes an object's catalog entry (or a build
// object's build entry) into the hand, the sledgehammer sells, the Design Tool applies or previews
// its choices, and a drag turns the held object.

#include "app/lot/hand_tools.hpp"
#include "app/lot/shown_lot.hpp"

#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"

#include "sim/sim_clock.hpp"
#include "sim/world.hpp"

#include <chrono>
#include <cmath>

namespace app {

namespace {

constexpr std::int64_t kDesignPrice = 15;
constexpr int kEyedropper = 2;
constexpr int kSledgehammer = 3;

} // namespace

// The order of the tests matters. The eyedropper tries build objects first, before maySell can
// turn the click away; after that both tools need its consent, and the sledgehammer sells while
// the eyedropper copies the object with its design choices.
void ShownLot::objectToolClicked(std::int16_t objectId) {
    if (objectId == 0 || !lotLife) return;
    if (toolKind == kEyedropper && eyedropBuildObject(objectId)) return;
    if (!lotLife->maySell(objectId, toolKind == kSledgehammer)) return;
    if (toolKind == kSledgehammer) {
        sellObject(objectId);
        return;
    }
    if (toolKind != kEyedropper) return;
    const auto guid = lotLife->catalogGuid(objectId);
    if (!guid) return;
    buyHand.takeFromCatalog(*lotLife, *guid, lotLife->designChoices(objectId));
    const ts2::sim::SimObject* object = lotLife->object(objectId);
    // A nonzero word 69 sends the catalog to its build side, so the entry is picked where it is
    // listed.
    const bool build = object && object->type.word(69) != 0;
    game.lotUi.pickCatalogEntry(*guid, build);
    // The switch is no leaving of buy or build for the next lot frame.
    previousMode = game.lotUi.mode;
    toolKind = 0;
    lotLife->highlightedObject = 0;
    // The hand may have come up empty, so the cursor depends on what it holds now: 26 with an
    // object, 1 without.
    if (game.cursors) game.cursors->set(buyHand.holds() ? 26 : 1);
}

// False means that the object was not taken here and the caller should go on with the ordinary
// catalog path; the tool and the highlight are changed only on success.
bool ShownLot::eyedropBuildObject(std::int16_t objectId) {
    if (!lotLife) return false;
    const ts2::sim::SimObject* object = lotLife->object(objectId);
    if (!object) return false;
    const std::uint16_t kind = object->type.word(9);
    if (kind != 11 && kind != 12) return false;
    const auto guid = lotLife->catalogGuid(objectId);
    if (!guid) return false;
    // Waiting zero seconds only asks whether loading is done, since get would block the frame
    // until then. The validity test comes first because a future without a state must not be
    // waited on.
    if (!game.assets.valid() || game.assets.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    const auto shared = game.assets.get();
    if (!shared) return false;
    const ts2::scene::BuildEntry* entry = findBuildEntry(shared->buildEntries, *guid);
    if (!entry) return false;
    game.lotUi.pickBuildEntry(entry->category, entry->guid);
    toolKind = 0;
    lotLife->highlightedObject = 0;
    return true;
}

void ShownLot::applyDesign(bool apply) {
    // Both sets of choices are read before the grid is cleared and the design object is zeroed
    // below.
    const DesignChoices chosen = game.lotUi.designChoices(false), previous = game.lotUi.designChoices(true);
    game.lotUi.designGrid.clear(game.screen);
    // The previewed design is taken off in either case, so a call with apply false is a plain
    // cancel and one with apply true sets the choice on the object's own design.
    if (lotLife) lotLife->restoreKeptDesign();
    const std::int16_t object = game.lotUi.designObject;
    if (apply && lotLife && !chosen.empty()) {
        lotLife->setDesign(object, chosen);
        auto& world = lotLife->simulation().world;
        if (world.householdFamily() || !lotLife->householdSims().empty()) {
            auto& globals = lotLife->simulation().vm.globals;
            // The funds are widened to 64 bits before the price is taken off, so the subtraction
            // cannot overflow; 10 in funds gives -5.
            ts2::sim::setFamilyFunds(globals, std::int64_t{ts2::sim::familyFunds(globals)} - kDesignPrice);
        }
        buyHand.recordDesignChange(object, previous, chosen, kDesignPrice);
        playUi("ui_object_buy");
        costIndicator.show(kDesignPrice, handClickPoint);
    }
    game.lotUi.designObject = 0;
    if (game.cursors) game.cursors->set(toolCursor());
}

void ShownLot::previewDesign() {
    if (!lotLife) return;
    // The earlier preview is undone first, so each one starts from the kept design instead of
    // piling up on the last.
    lotLife->restoreKeptDesign();
    lotLife->setDesign(game.lotUi.designObject, game.lotUi.designChoices(false));
}

void ShownLot::dragTurnHand(float x, float y) {
    if (!lotLife || !buyHand.holds() || !dragTurning) return;
    // Whole pixels of the drag from where it began.
    const int dx = static_cast<int>(x) - static_cast<int>(dragTurnStart[0]);
    // Each coordinate is cut to a whole pixel before subtracting: from 100.8 to 103.2 is 103 - 100
    // = 3, although the distance itself is 2.4.
    const int dy = static_cast<int>(y) - static_cast<int>(dragTurnStart[1]);
    const ts2::render::Camera camera = game.orbit.view();
    const auto turn = dragTurn(dx, dy, [&](int direction) {
        return directionScreenAngle(camera, game.windowWidth, game.windowHeight, heldObjectPoint, direction,
                                    [this](float lx, float ly) { return lotLife->lotDirectionToWorld(lx, ly); });
    });
    // Without a turn the object, the cursor and pressNotTurned stay as they are, so a press that
    // has barely moved still counts as not turned.
    if (!turn) return;
    buyHand.turnTo(*lotLife, turn->direction);
    pressNotTurned = false;
    cursorOverride = turn->cursor;
    if (game.cursors) game.cursors->set(turn->cursor);
}

} // namespace app
