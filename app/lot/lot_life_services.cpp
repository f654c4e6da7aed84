// The services the build and buy tools ask of the live lot: multi-tile groups, making, removing,
// selling and bringing back objects, lifting, moving and putting them down with the function
// entries the game's code expects, places and points, values and prices, and the purchase
// checks and staircase records of the stairs tool.

#include "app/lot/lot_life.hpp"

#include "scene/scene.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/sim_clock.hpp"
#include "sim/walk/snap.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace app {

namespace {

using ts2::sim::SimObject;

// The methods look up an object by its id, widen it to its multi-tile group with groupOf where the
// whole group is concerned, and act on the simulation's world, VM or route hooks. Selling holds a
// group back and records it in soldGroups and heldBackObjects, until bringBackObject restores it
// or forgetSoldObjects removes it. relocateObject lifts, moves and puts down in one call, while
// pickUpObject, moveObject and finishPlacement do so in separate steps. Where both happen, the
// route hooks hear of a placement before the object's function for it runs.
constexpr std::uint32_t kOtherPutDownSound = 0xFFFF2F08;
constexpr std::uint32_t kPutDownSound = 0xFF600621;

// The 16-bit id of an int, 0 outside 1..0x7FFF.
std::int16_t idOf(std::int32_t id) { return id >= 1 && id <= 0x7FFF ? static_cast<std::int16_t>(id) : 0; }

// Positions become 16.16 fixed point, so 2.5 tiles is 163840. `tested` switches the room and wall
// checks on together: the code here passes true when it asks whether a place is allowed and false
// when it makes the move.
ts2::sim::SnapTarget snapTarget(float x, float y, std::int32_t level, std::int16_t facing, bool tested) {
    ts2::sim::SnapTarget t;
    t.x = static_cast<std::int32_t>(std::lround(static_cast<double>(x) * 65536.0));
    t.y = static_cast<std::int32_t>(std::lround(static_cast<double>(y) * 65536.0));
    t.level = level;
    t.direction = facing;
    t.hasDirection = true;
    t.sameRoom = tested;
    t.wallCheck = tested;
    return t;
}

// The word at `low` is the lower half: 0x1234 there and 0xABCD in the next word give 0xABCD1234.
std::uint32_t wordPair(const ts2::sim::ObjectType& type, std::size_t low) {
    return std::uint32_t(type.word(low + 1)) << 16 | type.word(low);
}

// Either of the two bits is enough. A type with 40 words or fewer has no such word and counts as
// for sale.
bool notForSale(const ts2::sim::ObjectType& type) { return type.words.size() > 40 && (type.word(40) & 0xC00) != 0; }

} // namespace

// Lower-casing comes first so that the suffix matches in any case: "Chair_CRES" becomes "chair".
std::string stripCresSuffix(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.size() > 4 && name.ends_with("_cres")) name.resize(name.size() - 5);
    return name;
}

// Word 10 is non-zero for the members of a multi-tile group, and 0xFFFF in word 11 sets the master
// apart from the parts. A type with a zero word 10 is neither master nor part.
bool isMultiTileMaster(const ts2::sim::ObjectType& type) {
    return type.words.size() > 11 && type.words[10] != 0 && type.words[11] == 0xFFFF;
}

bool isMultiTilePart(const ts2::sim::ObjectType& type) {
    return type.words.size() > 10 && type.words[10] != 0 && !isMultiTileMaster(type);
}

// Appends what sits in the holder's slots, each object followed by its own contents. An entry
// counts only if the object names this holder as its container, so a stale slot is passed over.
// The depth limit ends the recursion even if containers form a loop; starting at depth 1, seven
// levels are listed.
void addSlotContents(const ts2::sim::World& world, const SimObject& holder, std::vector<std::int16_t>& list,
                     int depth) {
    if (depth >= 8) return;
    for (const std::int16_t id : holder.slotContents) {
        if (id <= 0) continue;
        const SimObject* inside = world.object(id);
        if (!inside || dataWordOf(*inside, ts2::xobj::dataWord::container) != holder.id) continue;
        list.push_back(id);
        addSlotContents(world, *inside, list, depth + 1);
    }
}

// --- groups and definitions ---

std::vector<std::int16_t> LotLife::groupOf(std::int32_t id) const {
    // The list begins with the object itself and is empty when there is no such object. Callers
    // use a size of 1 as the test for a single object, so an unknown id does not pass as one.
    const SimObject* o = object(idOf(id));
    if (!o) return {};
    std::vector<std::int16_t> group{o->id};
    const std::int16_t lead = dataWordOf(*o, ts2::xobj::dataWord::lead);
    // A master, an ordinary object and a part without a lead stay alone; only a part with a lead
    // goes on to collect the others that share it.
    if (!isMultiTilePart(o->type) || lead <= 0) return group;
    for (const auto& [other, part] : simulation_->world.objects) {
        if (other == o->id || dataWordOf(*part, ts2::xobj::dataWord::lead) != lead) continue;
        if (part->type.words.size() > 10 && part->type.words[10] != 0) group.push_back(other);
    }
    return group;
}

// Falls back to the id it was given when the object is unknown, is no part, or has a lead that
// can't be found.
std::int16_t LotLife::leadObjectId(std::int32_t id) const {
    const SimObject* o = object(idOf(id));
    if (o && isMultiTilePart(o->type))
        if (const SimObject* lead = simulation_->world.object(dataWordOf(*o, ts2::xobj::dataWord::lead)))
            return lead->id;
    return static_cast<std::int16_t>(id);
}

bool LotLife::isPortalGuid(std::uint32_t guid) const {
    const auto* d = simulation_->codeSource.definition(guid);
    return d && (d->type.word(9) == 8 || d->type.word(9) == 9);
}

// Words 21 and 22 are tried first, and words 23 and 24 only if that pair is zero. A first pair
// that names the type itself or an unknown definition ends the search without trying the second.
std::optional<std::uint32_t> LotLife::alternateGuid(std::uint32_t guid) const {
    auto& code = simulation_->codeSource;
    const auto* d = code.definition(guid);
    if (!d) return std::nullopt;
    std::uint32_t g = wordPair(d->type, 21);
    if (g == 0) g = wordPair(d->type, 23);
    if (g == 0 || g == guid || !code.definition(g)) return std::nullopt;
    return g;
}

// A member of a multi-tile group takes its price from the master's definition, and from its own
// type if no master is found. A missing object or a type too short to hold word 18 costs 0.
std::int32_t LotLife::objectPrice(std::int32_t id) const {
    const SimObject* o = object(idOf(id));
    if (!o) return 0;
    const ts2::sim::ObjectType* source = &o->type;
    auto& code = simulation_->codeSource;
    if (o->type.word(10) != 0)
        if (const auto* d = code.definition(o->guid()))
            if (const auto* master = code.masterDefinition(*d)) source = &master->type;
    return source->words.size() > 18 ? source->word(18) : 0;
}

// The usual sound is the fallback whenever the object, its definition, its master or word 69 is
// missing.
std::uint32_t LotLife::putDownSound(std::int32_t id) const {
    const SimObject* o = object(idOf(id));
    auto& code = simulation_->codeSource;
    if (const auto* d = o ? code.definition(o->guid()) : nullptr)
        if (const auto* master = code.masterDefinition(*d))
            if (master->type.words.size() > 69 && (master->type.word(69) & 0x4) != 0) return kOtherPutDownSound;
    return kPutDownSound;
}

std::array<std::int16_t, 2> LotLife::refusalDetails(std::int32_t id) const {
    const SimObject* o = object(idOf(id));
    if (!o) return {0, 0};
    return {dataWordOf(*o, ts2::xobj::dataWord::slotKinds), dataWordOf(*o, ts2::xobj::dataWord::surfaceFlags)};
}

std::optional<LotLife::ObjectValue> LotLife::objectValue(std::int32_t id) const {
    const SimObject* o = object(idOf(id));
    if (!o) return std::nullopt;
    const std::int16_t w170 = dataWordOf(*o, 170);
    std::int32_t value = 0;
    // Bit 0x2 of word 170 leaves the value at 0. Otherwise bit 0x1 chooses word 169 over word 105.
    if ((w170 & 0x2) == 0) value = (w170 & 0x1) != 0 ? dataWordOf(*o, 169) : dataWordOf(*o, 105);
    for (const std::int16_t part : groupOf(id)) {
        const SimObject* p = simulation_->world.object(part);
        // One such part halves the value for the whole group, and the break keeps a second one
        // from halving it again. The division drops the remainder, so 75 becomes 37.
        if (p && dataWordOf(*p, ts2::xobj::dataWord::halvesValue) != 0) {
            value /= 2;
            break;
        }
    }
    if (notForSale(o->type)) value = 0;
    std::uint32_t guid = o->guid();
    auto& code = simulation_->codeSource;
    // For a multi-tile object the master's guid is reported, so each part leads to the same
    // definition.
    if (o->type.word(10) != 0)
        if (const auto* d = code.definition(guid))
            if (const auto* master = code.masterDefinition(*d)) guid = master->type.guid();
    return ObjectValue{guid, value};
}

std::uint16_t LotLife::objectFacing(std::int32_t id) const {
    const SimObject* o = object(idOf(id));
    return o ? static_cast<std::uint16_t>(dataWordOf(*o, ts2::xobj::dataWord::facing)) : 0;
}

std::optional<LotLife::PlaceTarget> LotLife::objectPlace(std::int32_t id) const {
    const SimObject* o = object(idOf(id));
    // An object without a place has no coordinates worth converting. For the rest, the fixed point
    // of snapTarget is turned back into tiles, and container and slot are filled in only when the
    // object sits in one, so moveObject can put it back from this result.
    if (!o || o->x == ts2::sim::kNoPlace) return std::nullopt;
    PlaceTarget t;
    t.x = static_cast<float>(o->x * (1.0 / 65536.0));
    t.y = static_cast<float>(o->y * (1.0 / 65536.0));
    t.level = o->level;
    t.facing = dataWordOf(*o, ts2::xobj::dataWord::facing);
    if (const std::int16_t container = dataWordOf(*o, ts2::xobj::dataWord::container); container > 0) {
        t.container = container;
        t.slot = dataWordOf(*o, ts2::xobj::dataWord::containerSlot);
    }
    return t;
}

std::optional<std::array<float, 3>> LotLife::objectPosition(std::int32_t id, const ts2::scene::Scene& scene) const {
    for (const auto& placed : scene.placedObjects) {
        if (placed.id != id || placed.instance >= scene.instances.size()) continue;
        // A placement kept in restPlacements takes precedence over the instance's current one.
        // Elements 3, 7 and 11 are the translation of the matrix.
        const auto rest = restPlacements.find(placed.instance);
        const auto& m = rest != restPlacements.end() ? rest->second.m : scene.instances[placed.instance].placement.m;
        return std::array<float, 3>{m[3], m[7], m[11]};
    }
    return std::nullopt;
}

// --- making, removing, selling ---

std::optional<std::int32_t> LotLife::createObject(std::uint32_t guid) {
    const auto* d = simulation_->codeSource.definition(guid);
    // A part can't be made by itself; its group is made through the master's guid.
    if (!d || isMultiTilePart(d->type)) return std::nullopt;
    // A creation that throws or stops the VM is reported as no object, so callers need only check
    // the optional.
    try {
        const SimObject* made = isMultiTileMaster(d->type) ? simulation_->vm.createMultiTileObject(guid)
                                                           : simulation_->vm.createObjectAt(guid);
        if (made) return made->id;
    } catch (const std::exception&) {
    } catch (const ts2::sim::vm_detail::Stop&) {}
    return std::nullopt;
}

void LotLife::removeObject(std::int32_t id) {
    auto& world = simulation_->world;
    // groupOf returns its own list, so removing objects doesn't disturb the walk, and each id is
    // looked up again in case that part is already gone.
    for (const std::int16_t part : groupOf(id))
        if (SimObject* o = world.object(part)) world.removeObject(*o);
}

void LotLife::forgetSoldObjects() {
    auto& world = simulation_->world;
    // Held-back objects are reached through objectIncludingRemoved. Once both records are cleared,
    // bringBackObject returns false for these ids.
    for (const std::int16_t id : heldBackObjects)
        if (SimObject* o = world.objectIncludingRemoved(id)) world.removeObject(*o);
    heldBackObjects.clear();
    soldGroups.clear();
}

bool LotLife::sellObject(std::int32_t id, std::int32_t refund) {
    const SimObject* o = object(idOf(id));
    if (!o) return false;
    auto& world = simulation_->world;
    // The full list is gathered before the first object is held back, so that groupOf and
    // addSlotContents still see the group and its contents in place.
    std::vector<std::int16_t> list;
    for (const std::int16_t part : groupOf(id)) {
        const SimObject* p = world.object(part);
        if (!p) continue;
        list.push_back(part);
        addSlotContents(world, *p, list, 1);
    }
    for (const std::int16_t listed : list)
        if (SimObject* p = world.object(listed)) {
            world.holdBack(*p);
            heldBackObjects.insert(listed);
        }
    // The group is filed under the id that was sold, and bringBackObject must be given that same
    // id rather than another part's.
    soldGroups[o->id] = std::move(list);
    addFunds(refund);
    return true;
}

std::optional<std::int32_t> LotLife::sellForValue(std::int32_t id) {
    const SimObject* o = object(idOf(id));
    const auto value = objectValue(id);
    if (!o || !value) return std::nullopt;
    // Bit 0x40 of the hand flags refuses the sale unless bit 0x2 of word 170 is set, in which case
    // objectValue gives 0 and the object goes for nothing.
    if ((dataWordOf(*o, 170) & 0x2) == 0 && (dataWordOf(*o, ts2::xobj::dataWord::handFlags) & 0x40) != 0)
        return std::nullopt;
    sellObject(id, value->value);
    return value->value;
}

// `amount` is added to the funds as it stands, so taking back a refund of 200 means passing -200.
bool LotLife::bringBackObject(std::int32_t id, std::int32_t amount) {
    auto& world = simulation_->world;
    const std::int16_t sold = idOf(id);
    const auto group = soldGroups.find(sold);
    if (!world.objectIncludingRemoved(sold) || group == soldGroups.end()) return false;
    for (const std::int16_t listed : group->second) {
        SimObject* p = world.objectIncludingRemoved(listed);
        // The erase doubles as the test: only an id still in heldBackObjects is brought back.
        if (p && heldBackObjects.erase(listed) != 0) world.bringBack(*p);
    }
    soldGroups.erase(group);
    addFunds(amount);
    return true;
}

void LotLife::addFunds(long long amount) {
    // With neither a household family nor a selected Sim there are no funds to change, and
    // canAfford lets purchases through on the same condition.
    if (!simulation_->world.householdFamily() && selectedSim() == 0) return;
    auto& globals = simulation_->vm.globals;
    ts2::sim::setFamilyFunds(globals, static_cast<std::int64_t>(ts2::sim::familyFunds(globals)) + amount);
}

std::optional<std::int32_t> LotLife::placeStairPiece(const ts2::content::StairPiece& piece) {
    const auto made = createObject(piece.guid);
    if (!made) return std::nullopt;
    auto& world = simulation_->world;
    SimObject* o = world.object(idOf(*made));
    if (o) {
        auto& words = o->objectData;
        // The flags are added to those the object already has, and are set before the placement
        // checks below look at it.
        if (piece.setFlags)
            words[ts2::xobj::od::placementFlags] = static_cast<std::int16_t>(
                static_cast<std::uint16_t>(words[ts2::xobj::od::placementFlags]) | piece.flags);
        words[ts2::xobj::od::price] = static_cast<std::int16_t>(piece.value);
    }
    // The order matters: a missing object is caught before it is dereferenced, and the route hooks
    // are asked only when the world finds no blocker.
    const bool refused = !o ||
                         world.placementBlocker(*o, snapTarget(piece.x, piece.y, piece.level, piece.facing, true)) ||
                         simulation_->routeHooks.checkPlacement(*o, piece.x, piece.y, piece.level, piece.facing, true);
    if (refused) {
        // The object already exists at this point, so a refusal has to remove it along with its
        // group.
        removeObject(*made);
        return std::nullopt;
    }
    world.takeOutOfSlot(*o);
    world.moveObject(*o, snapTarget(piece.x, piece.y, piece.level, piece.facing, false));
    // The landings and placeholders come with no height (0) and stay on their floors.
    if (piece.staircaseHeight != 0 || piece.bought)
        for (const std::int16_t part : groupOf(*made))
            if (SimObject* p = world.object(part)) p->setStaircaseHeight(piece.staircaseHeight);
    return made;
}

// --- lifting, moving, putting down ---

void LotLife::objectPlacedIfSingle(std::int32_t id) {
    // Members of a larger group are not announced here, and neither is an id that finds no object.
    if (groupOf(id).size() == 1) simulation_->routeHooks.objectPlaced(idOf(id));
}

void LotLife::pickUpObject(std::int32_t id, bool placedFirst) {
    if (placedFirst) objectPlacedIfSingle(id);
    if (groupOf(id).size() == 1) simulation_->runObjectFunction(idOf(id), 10);
    // The object is looked up only after function 10 has run, since game code may have changed or
    // removed it.
    SimObject* o = object(idOf(id));
    if (!o) return;
    if (const std::int16_t container = dataWordOf(*o, ts2::xobj::dataWord::container); container > 0) {
        simulation_->world.takeOutOfSlot(*o);
        // The container is announced because its contents have changed.
        simulation_->routeHooks.objectPlaced(container);
    }
}

void LotLife::moveObject(std::int32_t id, const PlaceTarget& target) {
    SimObject* o = object(idOf(id));
    if (!o) return;
    auto& world = simulation_->world;
    // A container takes precedence over the coordinates, which are then ignored. If that container
    // doesn't exist, the object stays where it was.
    if (target.container > 0) {
        if (SimObject* container = world.object(target.container))
            world.putInSlot(simulation_->codeSource, *o, *container, target.slot);
        return;
    }
    world.takeOutOfSlot(*o);
    world.moveObject(*o, snapTarget(target.x, target.y, target.level, target.facing, false));
}

void LotLife::relocateObject(std::int32_t id, const PlaceTarget& target) {
    // Decided once, so that functions 10 and 11 either both run or both don't, whatever the move
    // does to the group.
    const bool single = groupOf(id).size() == 1;
    objectPlacedIfSingle(id);
    if (single) simulation_->runObjectFunction(idOf(id), 10);
    if (SimObject* o = object(idOf(id)))
        if (const std::int16_t container = dataWordOf(*o, ts2::xobj::dataWord::container); container > 0) {
            simulation_->world.takeOutOfSlot(*o);
            simulation_->routeHooks.objectPlaced(container);
        }
    moveObject(id, target);
    // The object was announced at its old place before the lift and is announced again here at the
    // new one, before function 11 runs.
    objectPlacedIfSingle(id);
    if (target.container > 0) simulation_->routeHooks.objectPlaced(target.container);
    if (single) runUserPlacement(id);
}

void LotLife::finishPlacement(std::int32_t id) {
    const bool single = groupOf(id).size() == 1;
    objectPlacedIfSingle(id);
    if (single) runUserPlacement(id);
}

// Function 11 runs on the lead alone, or on the object itself if it has no lead to find, while
// runUserPickup runs function 12 on each member of the group.
void LotLife::runUserPlacement(std::int32_t id) {
    const SimObject* o = object(idOf(id));
    if (!o) return;
    std::int16_t lead = o->id;
    if (isMultiTilePart(o->type))
        if (const SimObject* l = simulation_->world.object(dataWordOf(*o, ts2::xobj::dataWord::lead))) lead = l->id;
    simulation_->runObjectFunction(lead, 11);
}

void LotLife::runUserPickup(std::int32_t id) {
    for (const std::int16_t part : groupOf(leadObjectId(id))) simulation_->runObjectFunction(part, 12);
}

void LotLife::runGroupFunction50(std::int32_t id) {
    for (const std::int16_t part : groupOf(leadObjectId(id))) simulation_->runObjectFunction(part, 50);
}

void LotLife::setRefusedObjects(std::int32_t id) {
    refusedObjects.clear();
    // An id of 0 only clears the refusal.
    if (id == 0) return;
    for (const std::int16_t part : groupOf(id)) refusedObjects.insert(part);
}

// --- places and points ---

LotLife::PlaceTarget LotLife::snapTargetAt(const std::array<float, 3>& point, std::int32_t level, std::int16_t facing,
                                           bool centre) const {
    auto [x, y] = toLotPlane(point);
    // Centring moves the point to the middle of its tile. Rounding down also works below zero: 3.2
    // becomes 3.5 and -0.3 becomes -0.5.
    if (centre) {
        x = std::floor(x) + 0.5f;
        y = std::floor(y) + 0.5f;
    }
    PlaceTarget t;
    t.x = x;
    t.y = y;
    t.level = level;
    t.facing = facing;
    return t;
}

std::array<float, 3> LotLife::worldPoint(float x, float y, std::int32_t level, const ts2::scene::Scene& scene) const {
    // The height function takes y before x. Without one the floor lies at height 0.
    const float h = scene.floorHeight ? scene.floorHeight(level, y, x) : 0.0f;
    const auto& m = lotTransform.m;
    // The lot's y goes with the first column of the matrix and its x with the second. With an
    // identity matrix, x 2, y 5 and height 3 give the point 5, 2, 3.
    return {m[3] + x * m[1] + y * m[0] + h * m[2], m[7] + x * m[5] + y * m[4] + h * m[6],
            m[11] + x * m[9] + y * m[8] + h * m[10]};
}

// --- purchase checks and staircases ---

bool LotLife::canAfford(std::uint32_t guid) const {
    const auto* d = simulation_->codeSource.definition(guid);
    // An unknown guid, a price of 0 and a lot with nobody to pay all count as affordable.
    // Otherwise funds equal to the price are enough.
    if (!d) return true;
    const std::uint16_t price = d->type.word(18);
    if (price == 0) return true;
    if (!simulation_->world.householdFamily() && selectedSim() == 0) return true;
    return ts2::sim::familyFunds(simulation_->vm.globals) >= static_cast<std::int32_t>(price);
}

std::optional<std::uint32_t> LotLife::catalogGuid(std::int32_t id) const {
    const auto value = objectValue(id);
    if (!value) return std::nullopt;
    auto& code = simulation_->codeSource;
    const auto* d = code.definition(value->guid);
    if (!d) return value->guid;
    // Words 23 and 24 may name another definition to show in the catalog; it is used only if it
    // exists, and otherwise the guid from objectValue stands.
    const std::uint32_t other = wordPair(d->type, 23);
    if (other == 0 || !code.definition(other)) return value->guid;
    return other;
}

void LotLife::removeTemporaryObjects() {
    // removeObject takes the whole group, so an entry may already be gone when its turn comes. The
    // map itself is cleared only after the walk.
    for (const auto& [guid, id] : temporaryObjects)
        if (simulation_->world.object(id)) removeObject(id);
    temporaryObjects.clear();
}

void LotLife::linkStaircase(std::span<const std::int32_t> objects, std::span<const std::int32_t> steps) {
    auto& world = simulation_->world;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Each step points to its neighbours, with -1 at both ends: for steps 10, 11, 12, step 11
        // gets 10 and 12, and step 12 gets 11 and -1. The parts of one step share the same two
        // ids.
        const auto previous = static_cast<std::int16_t>(i == 0 ? -1 : steps[i - 1]);
        const auto next = static_cast<std::int16_t>(i + 1 == steps.size() ? -1 : steps[i + 1]);
        for (const std::int16_t part : groupOf(steps[i])) {
            SimObject* p = world.object(part);
            if (!p) continue;
            p->previousPiece = previous;
            p->nextPiece = next;
            // The first two attributes repeat the links, so a shorter list is lengthened first and
            // a longer one keeps its other values.
            if (p->attributes.size() < 2) p->attributes.resize(2, 0);
            p->attributes[0] = previous;
            p->attributes[1] = next;
        }
    }
    // Takes the lowest free number: with 0, 1 and 3 in use, the new staircase is 2.
    std::int32_t number = 0;
    while (world.staircases.contains(number)) ++number;
    // The steps come first and in order, followed by the other objects, with none of the steps
    // listed twice.
    std::vector<std::int16_t> ids;
    for (const std::int32_t step : steps) ids.push_back(static_cast<std::int16_t>(step));
    for (const std::int32_t id : objects)
        if (std::find(steps.begin(), steps.end(), id) == steps.end()) ids.push_back(static_cast<std::int16_t>(id));
    world.staircases[number] = std::move(ids);
    // Only the groups of `objects` get the number, so a step has to be in that list as well to be
    // marked as belonging to the staircase.
    for (const std::int32_t id : objects)
        for (const std::int16_t part : groupOf(id))
            if (SimObject* p = world.object(part)) p->staircase = number;
}

// Determinant of the upper-left 3x3 part, expanded along the first row; the translation plays no
// role. A negative result means the transform mirrors: an identity with -1 as its first element
// gives -1.
float LotLife::placementDeterminant(const ts2::scene::Transform& t) {
    const auto& m = t.m;
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
           m[2] * (m[4] * m[9] - m[5] * m[8]);
}

} // namespace app
