// Neighborhood: the apartments of an apartment lot, their linked lots, residents and
// roommates, and which door is whose.

#include "sim/lua/lua_api.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/world.hpp"

#include <lua.hpp>

namespace ts2::sim::lua_detail {
namespace {

// Lots of this type hold the link rows themselves, while lots of the next type only point to
// another lot through lotValuesB. Scripts on either type count as being on an apartment lot.
constexpr std::uint8_t kApartmentBaseLot = 8;
constexpr std::uint8_t kApartmentLot = 9;
// Each step looks up one lot, so a base lot is still found when it is the 16th lot looked at, 15
// hops from the first.
constexpr int kLinkSteps = 16;

const SavedNeighborhood* savedOf(lua_State* L) {
    const World* world = context(L)->world;
    return world ? world->savedNeighborhood.get() : nullptr;
}

// A null world answers false, so callers may pass the world on before testing it.
bool onApartmentLot(const World* world) {
    return world && (world->lotByte == kApartmentBaseLot || world->lotByte == kApartmentLot);
}

// The live person of an id, or null.
const SimObject* simOf(const World& world, std::int16_t id) {
    const SimObject* o = world.object(id);
    return o && o->isPerson() ? o : nullptr;
}

// The size test must come before word 75 is read; a type with fewer than 76 words is no door.
bool isApartmentDoor(const SimObject& o) {
    return o.objectData[od::objectKind] == 26 && o.type.words.size() > 75 && o.type.words[75] == 204;
}

// Whether the neighbor lives behind the door: the door's attributes 13 and 15 name the
// family and the neighbor it opens for.
bool livesInApartment(const World& world, const SimObject& door, const SavedNeighborhood::Neighbor& record,
                      std::int16_t neighbor) {
    const SimObject* sim = nullptr;
    // A live person with the record's GUID takes precedence over the saved record, so family and
    // neighbor id come from the running lot when the Sim is on it.
    for (const auto& [id, o] : world.objects)
        if (o && !o->removed && o->isPerson() && o->guid() == record.guid) {
            sim = o.get();
            break;
        }
    // Without a live person the saved words decide, and a record too short to hold the family
    // counts as family 0.
    const std::int16_t family = sim                             ? sim->personWord(person::familyId)
                                : record.personData.size() > 61 ? record.personData[person::familyId]
                                                                : 0;
    const std::int16_t person = sim ? sim->personWord(person::neighborId) : neighbor;
    // Index 15 is read next, so a door with fewer attributes opens for nobody.
    if (door.attributes.size() < 16) return false;
    const std::int16_t doorFamily = door.attributes[13], doorPerson = door.attributes[15];
    // Below 32000 the family alone decides. From 32000 up the person must match too: a door with
    // family 32005 and person 12 refuses neighbor 13 of family 32005.
    if (doorFamily == family) return family < 32000 || doorPerson == person;
    // With a different family, only a live person with flag 0x800, the bit apiIsRoommate tests,
    // can still match, by neighbor id. A neighbor known just from the saved record never gets in
    // this way.
    if (sim && (sim->personWord(person::personFlags) & 0x800)) return doorFamily < 32000 && doorPerson == person;
    return false;
}

// The apartment links of a lot: its own when it is an apartment base lot, its base lot's
// when it is an apartment; the walk along base lots ends after a few steps so that a loop
// of lots answers nothing.
std::vector<std::array<std::uint32_t, 4>> apartmentLinks(lua_State* L, std::int32_t lot) {
    const SavedNeighborhood* hood = savedOf(L);
    // lotMissing must not return, since hood is dereferenced right after. Only the lot the script
    // asked for raises this error; an unknown lot further along the chain gives an empty list.
    if (!hood || !hood->describedLots.contains(lot)) lotMissing(L, lot);
    for (int step = 0; step < kLinkSteps; ++step) {
        const auto type = hood->describedLots.find(lot);
        if (type == hood->describedLots.end()) return {};
        if (type->second == kApartmentBaseLot) {
            const auto links = hood->lotEntries.find(lot);
            return links == hood->lotEntries.end() ? std::vector<std::array<std::uint32_t, 4>>{} : links->second;
        }
        const auto base = hood->lotValuesB.find(lot);
        if (type->second != kApartmentLot || base == hood->lotValuesB.end()) return {};
        lot = base->second;
    }
    return {};
}

// Field picks one of the four columns of a link row; the script functions below differ only in
// that column.
template <std::size_t Field>
int linkField(lua_State* L) {
    // The lot id is cut to 16 bits, so 65537 asks for lot 1.
    const auto links = apartmentLinks(L, static_cast<std::int16_t>(integerArg(L, 2)));
    lua_newtable(L);
    for (std::size_t i = 0; i < links.size(); ++i) {
        // The unsigned field is pushed as a signed number: 0xFFFFFFFF reaches the script as -1.
        lua_pushnumber(L, static_cast<std::int32_t>(links[i][Field]));
        // Entries start at index 0, so two links sit at 0 and 1. A script walking the table with
        // ipairs starts at 1 and does not see the first.
        lua_rawseti(L, -2, static_cast<int>(i));
    }
    return 1;
}

} // namespace

int apiGetApartmentLinkedLots(lua_State* L) { return linkField<0>(L); }
int apiGetApartmentLinkedFamilies(lua_State* L) { return linkField<1>(L); }
int apiGetApartmentLinkedControlRooms(lua_State* L) { return linkField<2>(L); }
int apiGetRoommateId(lua_State* L) { return linkField<3>(L); }

int apiIsApartmentDoor(lua_State* L) {
    const World* world = context(L)->world;
    const SimObject* door =
        world ? world->objectIncludingRemoved(static_cast<std::int16_t>(integerArg(L, 2))) : nullptr;
    lua_pushboolean(L, onApartmentLot(world) && door && isApartmentDoor(*door));
    return 1;
}

int apiIsApartmentResident(lua_State* L) {
    const World* world = context(L)->world;
    const SimObject* sim = world ? simOf(*world, static_cast<std::int16_t>(integerArg(L, 2))) : nullptr;
    lua_pushboolean(L, onApartmentLot(world) && sim && sim->personWord(person::personType) == 8);
    return 1;
}

// Unlike the resident test this one does not ask for an apartment lot; person type 0 with flag
// 0x800 is enough.
int apiIsRoommate(lua_State* L) {
    const World* world = context(L)->world;
    const SimObject* sim = world ? simOf(*world, static_cast<std::int16_t>(integerArg(L, 2))) : nullptr;
    lua_pushboolean(L,
                    sim && sim->personWord(person::personType) == 0 && (sim->personWord(person::personFlags) & 0x800));
    return 1;
}

int apiIsNeighborsApartment(lua_State* L) {
    const World* world = context(L)->world;
    const auto neighbor = static_cast<std::int16_t>(integerArg(L, 2));
    const auto doorId = static_cast<std::int16_t>(integerArg(L, 3));
    const SimObject* door = world ? world->objectIncludingRemoved(doorId) : nullptr;
    const SavedNeighborhood::Neighbor* record = world ? world->savedNeighborRecord(neighbor) : nullptr;
    // These cases answer false before the removed test, so a removed object that is not a door
    // gives false and no error.
    if (!onApartmentLot(world) || !door || !isApartmentDoor(*door) || !record) {
        lua_pushboolean(L, 0);
        return 1;
    }
    if (door->removed) objectErrorFormat(L, "Could not find object: %d", static_cast<unsigned>(doorId));
    // A door with too few attributes is an error here, while the search in apiGetNIDsApartment
    // does not raise one.
    if (door->attributes.size() < 17) objectError(L, 6, kObjectErrorText);
    lua_pushboolean(L, livesInApartment(*world, *door, *record, neighbor));
    return 1;
}

int apiGetNIDsApartment(lua_State* L) {
    const World* world = context(L)->world;
    const auto neighbor = static_cast<std::int16_t>(integerArg(L, 2));
    const SavedNeighborhood::Neighbor* record = world ? world->savedNeighborRecord(neighbor) : nullptr;
    // 0 stays as the answer when there is no record, no apartment lot or no matching door;
    // otherwise the first match in the order of world->objects wins.
    std::int16_t found = 0;
    if (record && onApartmentLot(world))
        for (const auto& [id, o] : world->objects)
            if (o && !o->removed && isApartmentDoor(*o) && livesInApartment(*world, *o, *record, neighbor)) {
                found = id;
                break;
            }
    lua_pushnumber(L, found);
    return 1;
}

} // namespace ts2::sim::lua_detail
