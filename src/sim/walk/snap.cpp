/*
 * Puts objects at a place or into a container's slot, and answers beforehand whether such a place
 * would be refused. A move writes one object's position first, then carries the objects in its
 * slots and the other parts of its multi-tile group, which both copy from what was just written.
 * The const refusal checks use the same snapPlan as the move, so they test the part positions that
 * the move will write. A held object is recorded twice, in the container's slotContents and in its
 * own container data, and both have to change together. The moving methods make no checks
 * themselves, so callers ask for a refusal first.
 */
#include "sim/walk/snap.hpp"

#include "diagnostics/log.hpp"
#include "sim/idle_spot.hpp"
#include "sim/route/route_facing.hpp"
#include "sim/route/route_slot_bones.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/world.hpp"

#include <cmath>
#include <numbers>
#include <set>

namespace ts2::sim {

namespace {

constexpr int kLotReach = 256;
// moveContents starts at depth 0, so contents nested up to eight layers deep are carried along.
constexpr int kDeepestContents = 7;
constexpr int kLongestContainerChain = 16;

// Negative values and anything from 256 tiles up fail, which keeps a whole tile number within one
// byte.
bool onGrid(std::int32_t fixed) {
    const double v = static_cast<double>(fixed) / kFixedOne;
    return v >= 0 && v < kLotReach;
}

// The range check has to come before the narrowing casts. A fixed point x of 0x00058000 is 5.5 and
// gives tile 5, while the "no place" value of -1.0 gives no tile at all.
std::optional<TilePlace> tileOf(std::int32_t x, std::int32_t y, std::int32_t level) {
    if (!onGrid(x) || !onGrid(y)) return std::nullopt;
    return TilePlace{static_cast<std::uint8_t>(x >> 16), static_cast<std::uint8_t>(y >> 16),
                     static_cast<std::uint8_t>(level)};
}

// The slot kind number that the container's slot offers (its first number after the offsets).
std::uint32_t slotKindNumber(const slot::Entry& entry) { return static_cast<std::uint32_t>(entry.int1); }

// (dx, dy) turned by an even direction.
std::pair<int, int> turned(int dx, int dy, int direction) {
    // Only quarter turns are handled: (1, 0) turned by 2 becomes (0, 1). Odd directions would come
    // back unturned, so snapPlan returns before calling this for them.
    switch (direction & 7) {
    case 2: return {-dy, dx};
    case 4: return {-dx, -dy};
    case 6: return {dy, -dx};
    default: return {dx, dy};
    }
}

} // namespace

// Rounds the angle to the nearest eighth of a turn and subtracts it from the object's direction.
// With direction 1 and an angle of a quarter turn, n is 2 and (1 - 2) & 7 gives 7. The angle must
// be finite, because a NaN can't be cast to int; slotTarget checks this for bones.
int SimObject::relativeDirection(float angle) const {
    const double n =
        std::round(std::remainder(static_cast<double>(angle), 2 * std::numbers::pi) / (std::numbers::pi / 4));
    return (data(od::direction) - static_cast<int>(n)) & 7;
}

bool slotUsesBone(const slot::Entry& entry) { return (entry.int7 & (1u << 17)) != 0; }

// Doesn't touch the container data, so an object held in a slot has to go through takeOutOfSlot as
// well.
void World::moveObject(SimObject& target, const SnapTarget& place) {
    target.x = place.x;
    target.y = place.y;
    target.level = place.level;
    target.tile = tileOf(place.x, place.y, place.level);
    // Off the grid there is no tile, and the room is then not worked out again.
    if (target.tile) updateRoomOf(target);
    if (place.hasDirection) {
        target.objectData[od::direction] = place.direction;
        target.walkMark = 0;
    }
    // Contents and parts come last because they read the position, level and direction set above.
    markChanged(target.id);
    moveContents(target, 0);
    snapParts(target);
}

// Copies the container's position down through nested slots. Direction and tile are left alone,
// since putInSlot has already cleared the tile of a held object.
void World::moveContents(SimObject& container, int depth) {
    // Also ends the recursion should containers ever hold each other in a ring.
    if (depth > kDeepestContents) return;
    for (const auto id : container.slotContents) {
        if (id <= 0) continue;
        SimObject* inside = object(id);
        // A slot entry counts only if the object names this container too; otherwise a stale id
        // would drag an unrelated object along.
        if (!inside || inside->data(od::container) != container.id) continue;
        inside->x = container.x;
        inside->y = container.y;
        inside->level = container.level;
        markChanged(inside->id);
        moveContents(*inside, depth + 1);
    }
}

// Clears both records of the holding. The object keeps the container's x and y and gets no tile
// here, so it still needs a new place or slot afterwards.
void World::takeOutOfSlot(SimObject& target) {
    const std::int16_t holder = target.data(od::container);
    if (holder > 0) {
        // Removed containers are looked up too, so that removeDeletedContents can empty the slots
        // of an object that is already deleted.
        if (SimObject* container = objectIncludingRemoved(holder)) {
            const std::int16_t slot = target.data(od::containerSlot);
            // The slot is emptied only while it still holds this object, so that a later occupant
            // isn't lost.
            if (slot >= 0 && static_cast<std::size_t>(slot) < container->slotContents.size() &&
                container->slotContents[static_cast<std::size_t>(slot)] == target.id)
                container->slotContents[static_cast<std::size_t>(slot)] = 0;
        }
    }
    target.objectData[od::container] = 0;
    target.objectData[od::containerSlot] = -1;
}

// Leaves the old slot before entering the new one, so the object is never listed in two places.
// Whether the slot is free, large enough and of the right kind is the business of slotRefusal.
void World::putInSlot(CodeSource& code, SimObject& target, SimObject& container, std::int16_t slot) {
    takeOutOfSlot(target);
    if (slot >= 0 && static_cast<std::size_t>(slot) < container.slotContents.size())
        container.slotContents[static_cast<std::size_t>(slot)] = target.id;
    target.objectData[od::container] = container.id;
    target.objectData[od::containerSlot] = slot;
    target.x = container.x;
    target.y = container.y;
    target.level = container.level;
    // A held object stands on no tile of its own; its position is just that of the container.
    target.tile.reset();
    // This direction stays unless the slot names a bone whose position can be found, in which case
    // the bone's angle is added to it below.
    target.objectData[od::direction] = container.data(od::direction);

    std::uint32_t boneHash = 0;
    if (const auto* definition = code.definition(container.guid())) {
        if (slot >= 0 && static_cast<std::size_t>(slot) < definition->kindZeroSlots.size()) {
            const std::int32_t nameIndex = definition->kindZeroSlots[static_cast<std::size_t>(slot)].int4;
            // A negative index means that the slot has no bone name.
            if (nameIndex >= 0) {
                const auto name =
                    code.text(slotNameGroup(code, *definition), kSlotNameList, static_cast<std::size_t>(nameIndex));
                if (name && boneOf) {
                    // The name may be a comma-separated list, of which the first entry is used.
                    if (const auto bone = slotPosition(*this, container, splitCommaList(*name).front()))
                        target.objectData[od::direction] = static_cast<std::int16_t>(
                            directionOfAngle(angleOfDirection(container.data(od::direction) & 7) + bone->angle));
                }
            }
        }
        boneHash = slotBoneHash(code, *definition, slot);
    }
    target.containerLink = {container.id, boneHash};
    target.containerLinkTime = clockMs;
    target.walkMark = 0;
    updateRoomOf(target);
    markChanged(target.id);
}

std::vector<std::int16_t> World::groupPartsOf(const SimObject& target, std::int16_t lead) const {
    std::vector<std::int16_t> ids;
    for (const auto& [id, other] : objects) {
        if (!other || other.get() == &target || other->removed) continue;
        if (other->isMultiTile() && other->data(od::lead) == lead) ids.push_back(id);
    }
    return ids;
}

// Works out where the other parts go when one part that isn't the lead is put at the place; for
// other objects the plan is empty. Word 11 of a type holds the part's offset, x in the high byte
// and y in the low one. With own 0x0000, its 0x0100 and direction 2, the difference (1, 0) turns
// into (0, 1), so that part lands one tile further along y.
std::vector<SnapPlanEntry> World::snapPlan(const SimObject& target, const SnapTarget& place) const {
    std::vector<SnapPlanEntry> plan;
    const std::int16_t lead = target.data(od::lead);
    if (!target.isMultiTile() || target.isLead() || lead <= 0) return plan;
    const std::int16_t b = place.hasDirection ? place.direction : target.data(od::direction);
    if (b & 1) {
        log::warnOnce("multi-tile objects: parts don't follow a part turned diagonally yet", "src/sim/snap", __LINE__);
        return plan;
    }
    const std::uint16_t own = target.type.word(11);
    for (const auto id : groupPartsOf(target, lead)) {
        const SimObject* part = object(id);
        if (!part) continue;
        const std::uint16_t its = part->type.word(11);
        const auto [dx, dy] = turned((its >> 8) - (own >> 8), (its & 0xFF) - (own & 0xFF), b);
        SnapPlanEntry entry;
        entry.id = id;
        // Parts keep their difference in level: a place on level 1, with 1 for the part and 0 for
        // the target, gives level 2.
        entry.level = place.level + part->type.signedWord(56) - target.type.signedWord(56);
        entry.direction = b;
        if (place.x != kNoPlace && place.y != kNoPlace) {
            const double tx = static_cast<double>(place.x) / kFixedOne + dx;
            const double ty = static_cast<double>(place.y) / kFixedOne + dy;
            // A part that would leave the grid keeps "no place" but stays in the plan, so that
            // placeRefusal can refuse the whole group because of it.
            if (tx >= 0 && tx < kLotReach && ty >= 0 && ty < kLotReach) {
                entry.x = place.x + dx * kFixedOne;
                entry.y = place.y + dy * kFixedOne;
            }
        }
        plan.push_back(entry);
    }
    return plan;
}

// Builds the place from the target's own data, so the target must have been moved already. Parts
// are written directly and not through moveObject, which would plan the whole group again for each
// of them.
void World::snapParts(SimObject& target) {
    SnapTarget place;
    place.x = target.x;
    place.y = target.y;
    place.level = target.level;
    place.direction = target.data(od::direction);
    place.hasDirection = place.sameRoom = place.wallCheck = true;
    for (const auto& entry : snapPlan(target, place)) {
        SimObject* part = object(entry.id);
        if (!part) continue;
        part->level = entry.level;
        part->objectData[od::direction] = entry.direction;
        part->walkMark = 0;
        part->x = entry.x;
        part->y = entry.y;
        if (entry.x == kNoPlace) {
            part->tile.reset();
        } else {
            // The casts fit because snapPlan gives only positions from 0 to below 256 tiles.
            part->tile = TilePlace{static_cast<std::uint8_t>(entry.x >> 16), static_cast<std::uint8_t>(entry.y >> 16),
                                   static_cast<std::uint8_t>(entry.level)};
            updateRoomOf(*part);
        }
        markChanged(part->id);
        moveContents(*part, 0);
    }
}

namespace {

// With a known lot size the far edge still counts as inside: 30.0 passes on a lot 30 wide. Without
// a size, the limit of 256 is itself outside.
bool insideLot(const RoomMap& rooms, std::int32_t x, std::int32_t y) {
    const double fx = static_cast<double>(x) / kFixedOne;
    const double fy = static_cast<double>(y) / kFixedOne;
    if (rooms.xSize > 0 && rooms.ySize > 0) return fx >= 0 && fx <= rooms.xSize && fy >= 0 && fy <= rooms.ySize;
    return fx >= 0 && fx < kLotReach && fy >= 0 && fy < kLotReach;
}

} // namespace

// Checks one part alone. The lot test runs first, so the spotBlocked hook is asked only about
// points inside the lot. Persons skip that hook unless personsToo is set.
std::optional<std::int16_t> World::onePartRefusal(const SimObject& target, std::int32_t x, std::int32_t y,
                                                  std::int32_t level, std::int16_t direction, bool personsToo) const {
    if (x == kNoPlace || y == kNoPlace) return refusal::offLot;
    if (!insideLot(rooms, x, y)) return refusal::offLot;
    if (spotBlocked && (!target.isPerson() || personsToo) &&
        spotBlocked(target, static_cast<float>(x) / kFixedOne, static_cast<float>(y) / kFixedOne, level, direction))
        return refusal::taken;
    return std::nullopt;
}

std::optional<std::int16_t> World::placeRefusal(const SimObject& target, const SnapTarget& place,
                                                bool personsToo) const {
    const std::int16_t direction = place.hasDirection ? place.direction : target.data(od::direction);
    // The target is tested before its parts and the first refusal is returned, so a group fits
    // only if every planned part does.
    if (auto refused = onePartRefusal(target, place.x, place.y, place.level, direction, personsToo)) return refused;
    for (const auto& entry : snapPlan(target, place)) {
        const SimObject* part = object(entry.id);
        if (!part) continue;
        if (auto refused = onePartRefusal(*part, entry.x, entry.y, entry.level, entry.direction, personsToo))
            return refused;
    }
    return std::nullopt;
}

std::optional<std::int16_t> World::tileSideRefusal(const SimObject& target, std::int32_t x, std::int32_t y,
                                                   std::int32_t level) const {
    const auto row = static_cast<int>(std::floor(static_cast<double>(y) / kFixedOne));
    const auto column = static_cast<int>(std::floor(static_cast<double>(x) / kFixedOne));
    // Levels count from 1 here but from 0 in the tile data. A tile without an answer counts as not
    // flagged.
    const bool answer = tileFlag ? tileFlag(level - 1, row, column).value_or(false) : false;
    const bool side = (target.data(od::moreFlags) & (1 << 10)) != 0;
    if (answer == side) return std::nullopt;
    // A mismatch in either direction is a refusal, and one of them has code 0. Callers must
    // therefore test whether there is a value, not whether the code is nonzero.
    return answer ? refusal::offLot : std::int16_t{0};
}

std::optional<std::int16_t> World::placementBlocker(const SimObject& target, const SnapTarget& place) const {
    if ((target.data(od::surfaceFlags) & (1 << 6)) || !tileFlag) return std::nullopt;
    if (auto refused = tileSideRefusal(target, place.x, place.y, place.level)) return refused;
    for (const auto& entry : snapPlan(target, place)) {
        const SimObject* part = object(entry.id);
        // Parts without a place are passed over here, whereas placeRefusal refuses them.
        if (!part || entry.x == kNoPlace) continue;
        if (auto refused = tileSideRefusal(*part, entry.x, entry.y, entry.level)) return refused;
    }
    return std::nullopt;
}

// Returns 0 when there is no objection, unlike the optional results of the other checks.
int World::snapMoveRefusal(const SimObject& target, const SnapTarget& place) const {
    const float tx = static_cast<float>(place.x) / kFixedOne;
    const float ty = static_cast<float>(place.y) / kFixedOne;
    const float ox = static_cast<float>(target.x) / kFixedOne;
    const float oy = static_cast<float>(target.y) / kFixedOne;
    bool onLot = tx >= 0 && ty >= 0 && tx < kLotReach && ty < kLotReach;
    if (onLot && rooms.xSize > 0 && rooms.ySize > 0) onLot = tx < rooms.xSize && ty < rooms.ySize;
    // A place off the lot is refused here only if the same room was asked for; otherwise that is
    // left to placeRefusal.
    if (!onLot) return place.sameRoom ? refusal::offLotSameRoom : 0;
    const bool objectOnGrid = ox >= 0 && oy >= 0 && ox < kLotReach && oy < kLotReach;
    if (place.sameRoom) {
        if (!objectOnGrid) return refusal::offLot;
        // roomAtPoint takes y before x, and a level counted from 0.
        if (rooms.roomAtPoint(place.level - 1, ty, tx) != rooms.roomAtPoint(target.level - 1, oy, ox))
            return refusal::offLot;
    }
    if (place.wallCheck && place.x != target.x && place.y != target.y && place.level == target.level && objectOnGrid)
        return wallCrossed(layerWallSides, place.level - 1, ox, oy, tx, ty) ? refusal::wallBetween : 0;
    return 0;
}

// The order of the tests decides which code is reported when several reasons apply.
std::optional<std::int16_t> slotRefusal(World& world, const std::vector<slot::Entry>* slots, const SimObject& target,
                                        const SimObject& container, std::int16_t slot) {
    if (target.isMultiTile()) return refusal::multiTile;
    if (slot < 0 || static_cast<std::size_t>(slot) >= container.slotContents.size()) return refusal::noSuchSlot;
    const std::int16_t held = container.slotContents[static_cast<std::size_t>(slot)];
    // An object already in this slot may be put there again.
    if (held != 0 && held != target.id) return refusal::taken;
    if (container.data(od::slotRoom) < target.data(od::slotSize)) return refusal::tooBig;
    const SimObject* holder = &container;
    // Walks up through the holders so that nothing ends up inside itself. If a tray holds a cup,
    // putting the tray into the cup finds the tray as the cup's holder and is refused.
    for (int step = 0; holder && step < kLongestContainerChain; ++step) {
        if (holder->id == target.id) return refusal::taken;
        holder = world.objectIncludingRemoved(holder->data(od::container));
    }
    // The object is accepted only here: without slot entries, or with a kind of 0, the answer is a
    // refusal.
    if (slots && static_cast<std::size_t>(slot) < slots->size()) {
        const auto kind = slotKindNumber((*slots)[static_cast<std::size_t>(slot)]);
        if (kind != 0 && (slot::maskOf(kind) & static_cast<std::uint16_t>(target.data(od::slotKinds))) != 0)
            return std::nullopt;
    }
    return refusal::slotKind;
}

// Turns the slot's offset by the object's direction and adds the object's position. For an entry
// at (0, -1) without a bone, a is 1 and b is 0: direction 0 gives the offset (0, -1), and
// direction 2 gives (1, 0).
std::optional<SnapTarget> slotTarget(const SimObject& target, const slot::Entry& entry,
                                     const std::optional<ModelBone>& bone) {
    double a = 0;
    double b = 0;
    const bool usesBone = slotUsesBone(entry);
    if (usesBone) {
        if (!bone || !std::isfinite(bone->angle)) return std::nullopt;
        a = bone->y;
        b = bone->x;
    } else {
        a = -static_cast<double>(entry.y);
        b = entry.x;
    }
    const double angle = (2 - target.data(od::direction)) * std::numbers::pi / 4;
    const double x = std::cos(angle) * a + std::sin(angle) * b + static_cast<double>(target.x) / kFixedOne;
    const double y = std::cos(angle) * b - std::sin(angle) * a + static_cast<double>(target.y) / kFixedOne;
    // Written as a negated "less than" so that NaN fails too. The bound keeps the conversion in
    // range: 30000 * 65536 is 1,966,080,000, which fits into 32 bits.
    if (!(std::fabs(x) < 30000) || !(std::fabs(y) < 30000)) return std::nullopt;
    SnapTarget place;
    place.x = static_cast<std::int32_t>(std::lround(x * kFixedOne));
    place.y = static_cast<std::int32_t>(std::lround(y * kFixedOne));
    place.level = target.level;
    // Both bits switch a check off, so a slot with neither set asks for the same room and for no
    // wall between.
    place.sameRoom = (entry.flags & (1u << 11)) == 0;
    place.wallCheck = (entry.flags & (1u << 19)) == 0;
    if (entry.flags & (1u << 12)) {
        place.hasDirection = true;
        if (usesBone) {
            place.direction = static_cast<std::int16_t>(target.relativeDirection(bone->angle));
        } else {
            // The lowest set bit of 0 to 7 is the turn relative to the object. With direction 6
            // and bits 3 and 5 set, it is 3, and (6 + 3) & 7 gives 1. With none set the object's
            // own direction is used.
            int lowest = 0;
            for (int bit = 0; bit < 8; ++bit) {
                if (entry.flags & (1u << bit)) {
                    lowest = bit;
                    break;
                }
            }
            place.direction = static_cast<std::int16_t>((target.data(od::direction) + lowest) & 7);
        }
    }
    return place;
}

// Runs in rounds, because removing contents can make further objects deletable that hold contents
// themselves. The seen set lets each id through once, which is what ends the loop.
void World::removeDeletedContents(const std::function<void(SimObject&)>& handOver) {
    std::set<std::int16_t> seen;
    for (;;) {
        std::vector<std::int16_t> fresh;
        for (const auto id : deletableObjects())
            if (seen.insert(id).second) fresh.push_back(id);
        if (fresh.empty()) return;
        for (const auto id : fresh) {
            SimObject* deleted = objectIncludingRemoved(id);
            if (!deleted) continue;
            const std::uint16_t kind = deleted->type.word(9);
            // A copy, because takeOutOfSlot clears entries in the original list during the loop.
            const std::vector<std::int16_t> contents = deleted->slotContents;
            for (const auto contentId : contents) {
                if (contentId <= 0) continue;
                SimObject* content = object(contentId);
                if (!content) continue;
                // Persons in objects of these two kinds survive: they are detached first and then
                // handed over, so the callback gets a person who is no longer in a slot.
                if ((kind == 16 || kind == 17) && content->isPerson()) {
                    takeOutOfSlot(*content);
                    content->objectData[od::container] = 0;
                    content->objectData[od::containerSlot] = -1;
                    if (handOver) handOver(*content);
                } else {
                    removeObject(*content);
                }
            }
        }
    }
}

} // namespace ts2::sim
