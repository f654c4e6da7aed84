// The buy hand: holding, fitting, buying, selling and the one history of build and buy steps.

#include "app/lot/buy_hand.hpp"

#include "platform/platform_window.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/sim_clock.hpp"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

using PlaceTarget = LotLife::PlaceTarget;

// Object ids come back from life as 32 bits, while the hand keeps them in 16.
std::int16_t idOf(std::int32_t id) { return static_cast<std::int16_t>(id); }

// Facings run from 0 to 7. The remainder of a negative number is negative in C++, hence the added
// 8: -2 becomes 6.
std::int16_t wrapFacing(int facing) { return static_cast<std::int16_t>(((facing % 8) + 8) % 8); }

// The tools' slots in the hand's undo list, by the kind of their steps (4 walls .. 9 terrain).
std::size_t toolSlot(std::int32_t kind) {
    // The slots follow the order of BuildTools::Tool, where terrain stands before wall coverings,
    // so the kind less 4 would pick the wrong tool from kind 7 on.
    switch (kind) {
    case 4: return 0;  // walls
    case 5: return 1;  // floors
    case 6: return 2;  // platforms
    case 7: return 4;  // wall coverings
    case 8: return 5;  // stairs
    default: return 3; // level and sculpt
    }
}

} // namespace

// --- the hand's own bookkeeping ---

void BuyHand::emptyHand(LotLife& life) {
    // Only the hand's state is cleared here; the object itself stays where it is. Callers that
    // want it gone or moved do that first, while heldObject still names it. heldDesign and
    // parkedPlace survive, which holdNew and park rely on.
    placeRefused = false;
    refusal = {};
    refusalShown = false;
    life.setRefusedObjects(0);
    life.heldObjectId = 0;
    life.heldObjectFits = true;
    heldObject = 0;
    heldGuid.reset();
    origin.reset();
    replaced = 0;
    pickingPortal = false;
    lastTile.reset();
    lastPoint.reset();
    placed = false;
    life.handAnchor = {-1, -1};
}

void BuyHand::remember(Step step) {
    undoSteps.push_back(std::move(step));
    // A new step starts a new future, so steps undone before it can no longer be redone.
    redoSteps.clear();
    lotChanged = true;
}

void BuyHand::recordToolStep(std::int32_t kind, unsigned step, std::int64_t amount) {
    Step s;
    s.kind = kind;
    s.object = step;
    // The amount is held to the 32-bit range instead of wrapping: 3000000000 is stored as
    // 2147483647.
    s.amount = static_cast<std::int32_t>(std::clamp<std::int64_t>(amount, INT32_MIN, INT32_MAX));
    remember(std::move(s));
}

// Only records the change; the design and the money are touched when apply undoes or redoes it.
void BuyHand::recordDesignChange(std::int16_t object, DesignChoices before, DesignChoices after, std::int64_t price) {
    Step s;
    s.kind = 3;
    // The id is stored unsigned, so that one kept as a negative 16-bit number, such as -2, reads
    // back as 65534.
    s.object = static_cast<std::uint16_t>(object);
    s.oldDesign = std::move(before);
    s.newDesign = std::move(after);
    s.amount = static_cast<std::int32_t>(price);
    remember(std::move(s));
}

// --- holding ---

void BuyHand::holdNew(LotLife& life, const std::optional<PlaceTarget>& place) {
    if (!heldGuid) return;
    // Copied because emptyHand clears heldGuid. If the object cannot be made, the hand ends up
    // empty.
    const std::uint32_t guid = *heldGuid;
    const auto made = life.createObject(guid);
    emptyHand(life);
    if (!made) return;
    heldObject = idOf(*made);
    heldGuid = guid;
    life.runUserPickup(heldObject);
    life.setDesign(heldObject, heldDesign);
    life.finishPlacement(heldObject);
    if (place) {
        // Noting the tile keeps the next moveTo within it from fitting the object again. Without a
        // place lastTile stays empty, so the first move fits it.
        lastTile = std::array<std::int32_t, 3>{static_cast<std::int32_t>(std::floor(place->x)),
                                               static_cast<std::int32_t>(std::floor(place->y)), place->level};
        tryPlace(life, *place, *place);
        return;
    }
    refusal = {};
    refusalShown = placeRefused = false;
    life.setRefusedObjects(0);
    life.heldObjectId = static_cast<std::uint16_t>(heldObject);
    life.heldObjectFits = true;
}

void BuyHand::takeFromCatalog(LotLife& life, std::uint32_t guid, DesignChoices choices) {
    // Whatever was held is returned or discarded first, since heldGuid and heldDesign are about to
    // be overwritten.
    putBack(life);
    heldGuid = guid;
    heldDesign = std::move(choices);
    holdNew(life, std::nullopt);
}

void BuyHand::putBack(LotLife& life) {
    if (holds()) ++putBacks;
    if (heldObject != 0) {
        // An alternate stands in for an object of the lot, so the original is brought back and the
        // alternate removed before the original returns to its origin.
        if (replaced != 0 && life.bringBackObject(replaced, 0)) {
            life.removeObject(heldObject);
            heldObject = replaced;
            replaced = 0;
        }
        if (heldGuid) {
            // Lifted as the game lifts it, told that it goes, and gone.
            life.pickUpObject(heldObject, true);
            life.pickUpObject(heldObject, true);
            life.runGroupFunction50(heldObject);
            life.removeObject(heldObject);
        } else if (origin) {
            // An object taken from the lot is not sold or deleted: it goes back to where it was
            // picked up, and no step is recorded.
            if (placed) life.pickUpObject(heldObject, false);
            life.relocateObject(heldObject, *origin);
        }
    }
    emptyHand(life);
}

void BuyHand::setDesign(LotLife& life, DesignChoices choices) {
    // Applies only to an object still to be bought. It is removed and made again with the new
    // design at the same place, so its id changes.
    if (heldObject == 0 || !heldGuid) return;
    heldDesign = std::move(choices);
    const auto place = life.objectPlace(heldObject);
    life.runGroupFunction50(heldObject);
    life.removeObject(heldObject);
    holdNew(life, place);
}

void BuyHand::park(LotLife& life, bool ctrlHeld) {
    // While Ctrl is down the portal object is taken away and only its guid is kept, so heldObject
    // is 0 but the choice is not lost. Releasing Ctrl makes it again at parkedPlace.
    if (ctrlHeld && !pickingPortal && heldObject != 0 && heldGuid && life.isPortalGuid(*heldGuid)) {
        parkedPlace = life.objectPlace(heldObject);
        life.runGroupFunction50(heldObject);
        life.removeObject(heldObject);
        const std::uint32_t guid = *heldGuid;
        emptyHand(life);
        // Both are set after emptyHand, which would clear them.
        heldGuid = guid;
        pickingPortal = true;
    } else if (!ctrlHeld && pickingPortal) {
        pickingPortal = false;
        holdNew(life, parkedPlace);
    }
}

// --- fitting ---

std::optional<PlaceTarget> BuyHand::fitWithTurns(LotLife& life, std::int32_t object, PlaceTarget target) {
    // tryPlacement answers with a refusal, so an empty answer means the object fits. Facings go up
    // by 2, a quarter turn: from 1 the tries are 1, 3, 5 and 7.
    for (int tries = 0; tries < 4; ++tries) {
        if (!life.tryPlacement(object, target, false)) return target;
        target.facing = wrapFacing(target.facing + 2);
    }
    return std::nullopt;
}

void BuyHand::tryPlace(LotLife& life, const PlaceTarget& fitting, const PlaceTarget& cursor) {
    // An object standing on the lot is lifted before it is tested at its next place.
    if (placed) {
        life.pickUpObject(heldObject, false);
        placed = false;
    }
    // A slot at the target is taken at once, without the placement test below.
    if (const auto slot = life.slotPlaceAt(heldObject, fitting)) {
        life.relocateObject(heldObject, *slot);
        refusal = {};
        refusalShown = placeRefused = false;
        placed = true;
        life.setRefusedObjects(0);
    } else {
        // For some objects their own placement routine has to run before the test. It runs again
        // once the object stands there, and the second test can still refuse and lift it.
        const bool userFirst = life.placementFirst(heldObject);
        if (userFirst) life.runUserPlacement(heldObject);
        auto answer = life.tryPlacement(heldObject, fitting, false);
        const auto lift = [&] {
            life.pickUpObject(heldObject, true);
            placed = false;
            // A refused object hangs at the cursor's place instead of the fitting one, so it goes
            // on following the pointer.
            life.moveObject(heldObject, cursor);
        };
        if (answer) {
            lift();
        } else {
            life.relocateObject(heldObject, fitting);
            placed = true;
            if (userFirst) {
                life.runUserPlacement(heldObject);
                answer = life.tryPlacement(heldObject, fitting, false);
                if (answer) lift();
            }
        }
        placeRefused = refusalShown = answer.has_value();
        refusal = answer.value_or(LotLife::PlaceRefusal{});
        // The refused object is marked on the lot, and 0 takes the mark away after a success.
        life.setRefusedObjects(placeRefused ? heldObject : 0);
    }
    life.heldObjectId = static_cast<std::uint16_t>(heldObject);
    life.heldObjectFits = !placeRefused;
}

void BuyHand::turnAndFit(LotLife& life, std::int16_t facing, bool search) {
    // The last pointer position is preferred; without one, as right after holdNew, the object
    // turns on its present place. With neither there is nothing to fit.
    std::optional<PlaceTarget> base =
        lastPoint ? std::optional(life.snapTargetAt(lastPoint->point(), lastPoint->level, facing, true))
                  : life.objectPlace(heldObject);
    if (!base) return;
    base->facing = facing;
    PlaceTarget target = *base;
    // The search tries four facings of the held object, then four of its counterpart. If none
    // fits, target stays at the asked facing and tryPlace reports the refusal.
    if (search && life.mayMoveObject(heldObject)) {
        if (const auto fit = fitWithTurns(life, heldObject, *base)) {
            target = *fit;
        } else if (replaced != 0) {
            // The first object may fit where its alternate does not.
            const bool heldBack = life.sellObject(heldObject, 0);
            if (heldBack && life.bringBackObject(replaced, 0)) {
                if (const auto first = fitWithTurns(life, replaced, *base)) {
                    life.bringBackObject(heldObject, 0);
                    life.removeObject(heldObject);
                    heldObject = replaced;
                    replaced = 0;
                    target = *first;
                } else {
                    life.sellObject(replaced, 0);
                    life.bringBackObject(heldObject, 0);
                }
            } else if (heldBack) {
                life.bringBackObject(heldObject, 0);
            }
        } else if (heldGuid) {
            if (const auto alternate = life.alternateGuid(*heldGuid))
                if (const auto made = life.createObject(*alternate)) {
                    life.setDesign(*made, heldDesign);
                    life.sellObject(heldObject, 0);
                    const auto fit = fitWithTurns(life, *made, *base);
                    // The held object is brought back whatever the result, so that exactly one of
                    // the two is then removed.
                    life.bringBackObject(heldObject, 0);
                    if (fit) {
                        life.removeObject(heldObject);
                        heldObject = idOf(*made);
                        // The guid changes along with the object, so the purchase and any further
                        // copies are of the alternate.
                        heldGuid = *alternate;
                        target = *fit;
                    } else {
                        life.removeObject(*made);
                    }
                }
        } else if (origin) {
            const auto value = life.objectValue(heldObject);
            if (const auto alternate = value ? life.alternateGuid(value->guid) : std::nullopt)
                if (const auto made = life.createObject(*alternate)) {
                    life.setDesign(*made, life.designChoices(heldObject));
                    // The original is moved to its origin before it is set aside, so that it is
                    // not put away at some place along the drag.
                    life.moveObject(heldObject, *origin);
                    if (life.sellObject(heldObject, 0)) {
                        if (const auto fit = fitWithTurns(life, *made, *base)) {
                            // The original is kept as replaced rather than removed: putBack and
                            // sellHeld bring it back, and putting the alternate down records both
                            // ids so that undo can swap them.
                            replaced = heldObject;
                            heldObject = idOf(*made);
                            target = *fit;
                        } else {
                            life.bringBackObject(heldObject, 0);
                            life.removeObject(*made);
                        }
                    } else {
                        life.removeObject(*made);
                    }
                }
        }
    }
    const PlaceTarget cursor =
        lastPoint ? life.snapTargetAt(lastPoint->point(), lastPoint->level, target.facing, false) : target;
    tryPlace(life, target, cursor);
}

void BuyHand::moveTo(LotLife& life, const FloorPoint& point) {
    if (heldObject == 0) return;
    lastPoint = point;
    const auto facing = static_cast<std::int16_t>(life.objectFacing(heldObject));
    const PlaceTarget centred = life.snapTargetAt(point.point(), point.level, facing, true);
    const std::array<std::int32_t, 3> tile{static_cast<std::int32_t>(std::floor(centred.x)),
                                           static_cast<std::int32_t>(std::floor(centred.y)), centred.level};
    // Fitting is costly and runs once per tile: a centre at 4.5, 7.5 on level 1 gives tile 4, 7,
    // 1, and moves within it do nothing more unless the object was refused.
    if (lastTile == tile) {
        // A refused object follows the cursor within its tile.
        if (placeRefused) life.moveObject(heldObject, life.snapTargetAt(point.point(), centred.level, facing, false));
        return;
    }
    lastTile = tile;
    // An object that may not be moved freely is tried at its present facing only, with no search
    // for another.
    if (life.mayMoveObject(heldObject)) turnAndFit(life, facing, true);
    else tryPlace(life, centred, life.snapTargetAt(point.point(), centred.level, facing, false));
}

void BuyHand::turnTo(LotLife& life, std::int16_t facing) {
    if (heldObject == 0 || facing == static_cast<std::int16_t>(life.objectFacing(heldObject))) return;
    turnAndFit(life, facing, true);
}

void BuyHand::turnBy(LotLife& life, int steps) {
    if (heldObject == 0) return;
    // One step is a quarter turn: from facing 6 a step of 1 gives 8, which wraps to 0.
    turnAndFit(life, wrapFacing(static_cast<int>(life.objectFacing(heldObject)) + 2 * steps), true);
}

// --- clicking, buying, selling ---

HandResult BuyHand::click(LotLife& life, std::uint32_t underCursor) {
    // An empty hand picks up what is under the cursor, code 4. A full one puts a moved object
    // down, code 5, or buys a new one, code 1. Code 2 means too little money and code 3 a refusal
    // with its reason; an untouched result means nothing happened.
    HandResult result;
    if (heldObject == 0) {
        if (underCursor == 0) return result;
        if (const auto refused = life.pickUpRefusal(static_cast<std::int32_t>(underCursor))) {
            if (refused->reason == 0) return result;
            result.code = 3;
            result.refusal.reason = refused->reason;
            result.refusal.object = refused->object;
            return result;
        }
        heldObject = life.leadObjectId(static_cast<std::int32_t>(underCursor));
        heldGuid.reset();
        pickingPortal = false;
        life.runUserPickup(heldObject);
        // The object still stands on the lot after the pick-up, so placed is set and tryPlace
        // lifts it before the next test.
        placed = true;
        origin = life.objectPlace(heldObject);
        lastTile.reset();
        refusal = {};
        refusalShown = placeRefused = false;
        life.setRefusedObjects(0);
        life.heldObjectId = static_cast<std::uint16_t>(heldObject);
        life.heldObjectFits = true;
        result.code = 4;
        return result;
    }
    const auto place = life.objectPlace(heldObject);
    if (placeRefused) {
        // A refusal is reported only while refusalShown is set; otherwise the click is swallowed.
        if (!refusalShown) return result;
        result.code = 3;
        result.refusal.reason = refusal.code;
        result.refusal.object = heldObject;
        result.refusal.point = std::array<float, 3>{refusal.x, refusal.y, static_cast<float>(refusal.level)};
        return result;
    }
    if (!place) return result;
    result.sound = life.putDownSound(heldObject);
    if (!heldGuid) {
        if (origin) {
            Step s;
            // Kind 10 swaps two objects and needs both ids; kind 0 only moves one between before
            // and after.
            s.kind = replaced != 0 ? 10 : 0;
            s.paired = static_cast<std::uint16_t>(replaced);
            s.object = static_cast<std::uint16_t>(heldObject);
            s.before = *origin;
            s.after = *place;
            remember(std::move(s));
        }
        ++putDowns;
        emptyHand(life);
        result.code = 5;
        return result;
    }
    const std::int32_t price = life.objectPrice(heldObject);
    // Free objects and lots that do not pay skip the check. On too little money the object stays
    // in the hand and the sound is dropped.
    if (price > 0 && life.lotPays() && ts2::sim::familyFunds(life.simulation().vm.globals) < price) {
        result.code = 2;
        result.amount = price;
        result.sound = 0;
        return result;
    }
    Step s;
    s.kind = 2;
    s.object = static_cast<std::uint16_t>(heldObject);
    s.before = s.after = *place;
    s.amount = price;
    remember(std::move(s));
    life.charge(price);
    const bool keep = buildMode || ts2::platform::isKeyDown(ts2::platform::Key::Shift);
    // The bought object stays on the lot in both cases: holdNew makes another of the same guid and
    // design, and emptyHand only lets go.
    if (life.keepsBuying(heldObject, *heldGuid, keep)) holdNew(life, place);
    else emptyHand(life);
    result.code = 1;
    result.amount = price;
    return result;
}

std::optional<std::int64_t> BuyHand::sellHeld(LotLife& life) {
    if (heldObject == 0) return std::nullopt;
    // An object not yet bought has nothing to refund, so it is simply discarded.
    if (heldGuid) {
        putBack(life);
        return std::nullopt;
    }
    // The original is sold rather than its alternate, so the refund is for what the lot really
    // owned.
    if (replaced != 0 && life.bringBackObject(replaced, 0)) {
        life.removeObject(heldObject);
        heldObject = replaced;
        replaced = 0;
    }
    const auto place = life.objectPlace(heldObject);
    life.runGroupFunction50(heldObject);
    const auto refund = life.sellForValue(heldObject);
    if (!refund) return std::nullopt;
    lotChanged = true;
    if (origin && place) {
        Step s;
        s.kind = 1;
        s.object = static_cast<std::uint16_t>(heldObject);
        // Undo returns the object to where it was picked up, not to where it was held when sold.
        s.before = *origin;
        s.after = *place;
        s.amount = *refund;
        remember(std::move(s));
    }
    emptyHand(life);
    return *refund;
}

std::optional<std::int64_t> BuyHand::sell(LotLife& life, std::uint32_t object) {
    if (holds()) return std::nullopt;
    const std::int16_t lead = life.leadObjectId(static_cast<std::int32_t>(object));
    const auto place = life.objectPlace(lead);
    // The object is taken off the lot before the sale. If the sale fails, it is moved back and its
    // placement routine runs again.
    if (place) {
        life.runUserPickup(lead);
        life.takeOffLot(lead);
    }
    const auto refund = life.sellForValue(lead);
    if (refund) {
        Step s;
        s.kind = 1;
        s.object = static_cast<std::uint16_t>(lead);
        if (place) s.before = s.after = *place;
        s.amount = *refund;
        remember(std::move(s));
        return *refund;
    }
    if (place) {
        life.moveObject(lead, *place);
        life.runUserPlacement(lead);
    }
    return std::nullopt;
}

// --- the history ---

bool BuyHand::apply(LotLife& life, const Step& s, bool redo) {
    // Each case does the step again for redo or reverses it. A false result tells step that the
    // lot no longer matches the history.
    const auto object = static_cast<std::int32_t>(s.object);
    switch (s.kind) {
    case 0: life.moveObject(object, redo ? s.after : s.before); return true;
    case 1:
        if (redo) {
            life.moveObject(object, s.after);
            life.takeOffLot(object);
            return life.sellForValue(object).has_value();
        }
        // The sign turns with the direction: a sale that refunded 80 is undone with -80, and a
        // purchase for 250 is undone with 250 and redone with -250.
        if (!life.bringBackObject(object, -s.amount)) return false;
        life.finishPlacement(object);
        life.relocateObject(object, s.before);
        return true;
    case 2:
        if (!redo) {
            life.takeOffLot(object);
            return life.sellObject(object, s.amount);
        }
        if (!life.bringBackObject(object, -s.amount)) return false;
        life.finishPlacement(object);
        life.relocateObject(object, s.after);
        return true;
    case 3:
        life.setDesign(object, redo ? s.newDesign : s.oldDesign);
        life.charge(redo ? s.amount : -s.amount);
        return true;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        // Every tool step gives back its charge on undo and charges it again on redo, so that an
        // undone platform, covering, stair or levelling is not kept paid for.
        if (const auto& handler = buildStepUndo[toolSlot(s.kind)]) handler(s.object, !redo);
        life.charge(redo ? s.amount : -s.amount);
        return true;
    case 10:
        // The second object is brought back only after the first was set aside, so the two never
        // stand on the same place.
        if (redo) return life.sellObject(static_cast<std::int32_t>(s.paired), 0) && life.bringBackObject(object, 0);
        return life.sellObject(object, 0) && life.bringBackObject(static_cast<std::int32_t>(s.paired), 0);
    default: return false;
    }
}

bool BuyHand::step(LotLife& life, std::vector<Step>& from, std::vector<Step>& to, bool redo) {
    // A moved object in the hand blocks the history, since its move is not recorded yet. One still
    // to be bought does not, as no step knows of it.
    if ((heldObject != 0 && !heldGuid) || from.empty()) return false;
    Step s = std::move(from.back());
    from.pop_back();
    if (!apply(life, s, redo)) {
        // Older steps build on the one that failed, so the rest of this list is dropped with it.
        // The other list is kept.
        from.clear();
        return false;
    }
    to.push_back(std::move(s));
    lotChanged = true;
    // The lot under a held object may have changed, so it is tested again. Without a search it
    // keeps its facing and is not swapped for an alternate.
    if (heldObject != 0) turnAndFit(life, static_cast<std::int16_t>(life.objectFacing(heldObject)), false);
    return true;
}

bool BuyHand::undo(LotLife& life) { return step(life, undoSteps, redoSteps, false); }

bool BuyHand::redo(LotLife& life) { return step(life, redoSteps, undoSteps, true); }

void BuyHand::clearHistory(LotLife& life) {
    undoSteps.clear();
    redoSteps.clear();
    // Sold objects are kept so that steps can bring them back by id; with both lists empty, no
    // step needs them.
    life.forgetSoldObjects();
}

} // namespace app
