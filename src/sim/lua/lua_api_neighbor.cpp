// Neighbors and their relationships, cached neighbors and the Sims on the lot, for
// scripts.

#include "sim/autonomy/offered_actions.hpp"
#include "sim/lua/lua_api.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/vm/vm_types.hpp"
#include "sim/world.hpp"

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <utility>

namespace ts2::sim::lua_detail {
namespace {

ScriptCall& call(lua_State* L) { return *context(L); }
// Keeps the low 16 bits as a signed number, so 65535 becomes -1; callers therefore test for
// negative indexes after the conversion.
std::int16_t i16(lua_State* L, int i) { return static_cast<std::int16_t>(integerArg(L, i)); }

// Also false when no neighborhood is loaded, so a true result means savedNeighborhood may be
// dereferenced.
bool knownNeighbor(const World& world, std::int16_t id) {
    return world.savedNeighborhood && world.savedNeighborhood->neighbors.contains(id);
}

// Returns the world's own values for a neighbor, so writing through the reference changes the
// neighbor itself. A missing world, an unknown id and a neighbor without data all end in error 55.
std::vector<std::int16_t>& neighborValues(lua_State* L, std::int16_t id) {
    World* world = call(L).world;
    std::vector<std::int16_t>* values = world && knownNeighbor(*world, id) ? world->neighborPersonData(id) : nullptr;
    if (!values) objectError(L, 55, kObjectErrorText);
    return *values;
}

// Common entry check of the relationship calls. Having no neighborhood at all is reported as an
// unsupported feature under the given text, while an unknown id on either side is the script's
// mistake and raises error 55.
World& neighborhoodWorld(lua_State* L, const char* feature, std::int16_t a, std::int16_t b) {
    World* world = call(L).world;
    if (!world || !world->savedNeighborhood) unsupportedFeature(L, feature);
    if (!knownNeighbor(*world, a) || !knownNeighbor(*world, b)) objectError(L, 55, kObjectErrorText);
    return *world;
}

// The world's own list of a pair, made from the saved neighborhood's on first use.
std::vector<std::int16_t>& relationshipOf(World& world, std::int16_t a, std::int16_t b) {
    const auto it = world.neighborRelationships.find({a, b});
    if (it != world.neighborRelationships.end()) return it->second;
    const std::vector<std::int16_t>* saved = world.findRelationship(a, b);
    // Set only when a pair's list is first made here; later calls for the same pair return above.
    world.relationshipsChanged = 1;
    // The saved list is copied, so changes go to the world's list and leave the saved one as it
    // was. A pair with no saved list starts empty.
    return world.neighborRelationships[{a, b}] = saved ? *saved : std::vector<std::int16_t>{};
}

// Looks the person up from the stored id on each call, so a CachedPerson holds a number and not a
// pointer to the object.
SimObject& selfPerson(lua_State* L) {
    const ScriptInstance* self = selfInstance(L);
    return personOf(L, self ? static_cast<std::int16_t>(self->id) : 0);
}

// The index counts from 0. The reference points into the Sim's queue, so it must be used before
// the queue changes.
const QueuedInteraction& queued(lua_State* L) {
    const SimObject& sim = selfPerson(L);
    const std::int64_t index = integerArg(L, 2);
    if (index < 0 || std::size_t(index) >= sim.queue.size())
        objectErrorFormat(L, "No interaction at index %d.", static_cast<unsigned>(index));
    return sim.queue[std::size_t(index)];
}

int pushNumber(lua_State* L, lua_Number n) {
    lua_pushnumber(L, n);
    return 1;
}

// Gives the id behind a CachedNeighbor. ok says only that there is an instance and a world, not
// that the neighbor is known; callers must test it before they dereference the world.
std::int16_t selfNeighbor(lua_State* L, bool& ok) {
    const ScriptInstance* self = selfInstance(L);
    ok = self && call(L).world;
    return self ? static_cast<std::int16_t>(self->id) : 0;
}

} // namespace

int apiGetNeighborPersonData(lua_State* L) {
    auto& values = neighborValues(L, i16(L, 1));
    const std::int16_t index = i16(L, 2);
    // A bad index is an error here, while the CachedNeighbor methods answer 0 or do nothing in the
    // same case.
    if (index < 0 || std::size_t(index) >= values.size()) objectError(L, 33, kObjectErrorText);
    return pushNumber(L, values[std::size_t(index)]);
}

int apiSetNeighborPersonData(lua_State* L) {
    auto& values = neighborValues(L, i16(L, 1));
    const std::int16_t index = i16(L, 2);
    if (index < 0 || std::size_t(index) >= values.size()) objectError(L, 33, kObjectErrorText);
    values[std::size_t(index)] = i16(L, 3);
    return 0;
}

// The field is checked before the neighborhood: above 10 is an error, and a negative one gives 0
// even when no neighborhood is loaded.
int apiGetNeighborData(lua_State* L) {
    const std::int16_t field = i16(L, 2);
    if (field > 10) objectError(L, 20, kObjectErrorText);
    if (field < 0) return pushNumber(L, 0);
    World* world = call(L).world;
    if (!world || !world->savedNeighborhood) unsupportedFeature(L, "GetNeighborData without a neighborhood");
    const auto value = world->neighborData(i16(L, 1), static_cast<std::uint16_t>(field));
    // A field in range for which the world has no value is reported by number as unsupported, so
    // the script does not take a made-up 0 for real data.
    if (!value) unsupportedFeature(L, ("GetNeighborData field " + std::to_string(field)).c_str());
    return pushNumber(L, *value);
}

// Reads one value of the relationship from a to b. If a true fourth argument is given, a missing
// entry is created as 0 and returned; otherwise a missing entry gives false.
int apiGetNeighborRelationship(lua_State* L) {
    const std::int16_t a = i16(L, 1), b = i16(L, 2);
    World& world = neighborhoodWorld(L, "GetNeighborRelationship without a neighborhood", a, b);
    const std::int16_t index = i16(L, 3);
    const bool create = lua_gettop(L) > 3 && lua_toboolean(L, 4);
    const std::vector<std::int16_t>* list = world.findRelationship(a, b);
    if (create) {
        // In create mode a negative index returns no value at all, not even false.
        if (index < 0) return 0;
        // The world's own list is made only if the entry is really missing, so reading an existing
        // value in create mode does not mark the relationships as changed.
        if (!list || list->size() < std::size_t(index) + 1) {
            auto& own = relationshipOf(world, a, b);
            // Fills the gap with zeros: index 5 on a list of three makes it six long.
            if (own.size() < std::size_t(index) + 1) own.resize(std::size_t(index) + 1, 0);
            list = &own;
        }
    }
    if (list && index >= 0 && std::size_t(index) < list->size()) return pushNumber(L, (*list)[std::size_t(index)]);
    // False instead of 0, so a script can tell a missing entry from a stored 0.
    lua_pushboolean(L, 0);
    return 1;
}

int apiSetNeighborRelationship(lua_State* L) {
    const std::int16_t a = i16(L, 1), b = i16(L, 2);
    World& world = neighborhoodWorld(L, "SetNeighborRelationship without a neighborhood", a, b);
    const std::int16_t index = i16(L, 3);
    // Left before relationshipOf is called, so a negative index neither creates a list nor sets
    // the change mark.
    if (index < 0) return 0;
    auto& list = relationshipOf(world, a, b);
    // Entries skipped on the way become 0: setting index 4 on an empty list leaves four zeros
    // before the new value.
    if (list.size() < std::size_t(index) + 1) list.resize(std::size_t(index) + 1, 0);
    list[std::size_t(index)] = i16(L, 4);
    return 0;
}

// The object keeps only the id. Its methods check the neighbor again on each call, since it may
// have gone since the object was made.
int apiCachedNeighborNew(lua_State* L) {
    const std::int16_t id = i16(L, 1);
    World* world = call(L).world;
    if (!world || !knownNeighbor(*world, id)) objectError(L, 55, kObjectErrorText);
    return makeInstance(L, "CachedNeighbor", id);
}

int apiCachedNeighborGetPersonData(lua_State* L) {
    bool ok = false;
    const std::int16_t id = selfNeighbor(L, ok);
    const std::int16_t index = i16(L, 2);
    std::vector<std::int16_t>* values =
        ok && knownNeighbor(*call(L).world, id) ? call(L).world->neighborPersonData(id) : nullptr;
    // Two limits apply, the fixed 231 and the actual length, so a longer vector is still closed to
    // scripts from index 231 on. Whatever fails gives 0 rather than an error.
    const bool inside = values && index >= 0 && index < 231 && std::size_t(index) < values->size();
    return pushNumber(L, inside ? (*values)[std::size_t(index)] : 0);
}

int apiCachedNeighborSetPersonData(lua_State* L) {
    bool ok = false;
    const std::int16_t id = selfNeighbor(L, ok);
    const std::int16_t index = i16(L, 2);
    std::vector<std::int16_t>* values =
        ok && knownNeighbor(*call(L).world, id) ? call(L).world->neighborPersonData(id) : nullptr;
    // The same limits as in the getter, but a write outside them is dropped silently, and argument
    // 3 is then not even read.
    if (values && index >= 0 && index < 231 && std::size_t(index) < values->size())
        (*values)[std::size_t(index)] = i16(L, 3);
    return 0;
}

int apiCachedNeighborGetGUID(lua_State* L) {
    bool ok = false;
    const std::int16_t id = selfNeighbor(L, ok);
    if (!ok || !knownNeighbor(*call(L).world, id)) return pushNumber(L, 0);
    // Signed, as scripts see GUIDs elsewhere, so large ones appear negative. at() cannot throw
    // here because the id was checked just above.
    return pushNumber(L, static_cast<std::int32_t>(call(L).world->savedNeighborhood->neighbors.at(id).guid));
}

int apiCachedNeighborGetFullName(lua_State* L) {
    bool ok = false;
    const std::int16_t id = selfNeighbor(L, ok);
    const ScriptCall& c = call(L);
    const auto name = ok && c.codeSource ? neighborName(*c.world, *c.codeSource, id) : std::nullopt;
    std::string full;
    if (name)
        full =
            name->first.empty() || name->second.empty() ? name->first + name->second : name->first + " " + name->second;
    lua_pushlstring(L, full.data(), full.size());
    return 1;
}

// Answers from the neighbor's character texts, reached from id to GUID to definition to the
// definition's group. Properties 0 to 2 are matched against the lists below; the others, apart
// from 8, are passed to the world's outfitProperty together with the outfit.
int apiCachedNeighborGetOutfitProperty(lua_State* L) {
    // Unsigned, so a negative property becomes a large number and falls under the test for more
    // than 11.
    const auto property = static_cast<std::uint16_t>(integerArg(L, 3));
    const std::int64_t outfit = integerArg(L, 2);
    bool ok = false;
    const std::int16_t id = selfNeighbor(L, ok);
    if (!selfInstance(L)) return pushNumber(L, 0);
    const ScriptCall& c = call(L);
    const CodeSource::TextMap* character = nullptr;
    // A break anywhere in this chain leaves character null, which gives 0 below and not an error.
    if (ok && c.world->savedNeighborhood && c.codeSource) {
        const auto& neighbors = c.world->savedNeighborhood->neighbors;
        if (const auto it = neighbors.find(id); it != neighbors.end())
            if (const auto* d = c.codeSource->definition(it->second.guid)) character = c.codeSource->ageData(d->group);
    }
    if (!ok || !character || property > 11 || property == 8) return pushNumber(L, 0);
    if (property <= 2) {
        static constexpr const char* kKeys[3] = {"haircolor", "skincolor", "eyecolor"};
        static constexpr const char* kLists[3][6] = {
            {"00000001-0000-0000-0000-000000000000", "00000002-0000-0000-0000-000000000000",
             "00000003-0000-0000-0000-000000000000", "00000004-0000-0000-0000-000000000000",
             "00000005-0000-0000-0000-000000000000", "00000006-0000-0000-0000-000000000000"},
            {"00000001-0000-0000-0000-000000000000", "00000002-0000-0000-0000-000000000000",
             "00000003-0000-0000-0000-000000000000", "00000004-0000-0000-0000-000000000000",
             "6baf064a-85ad-4e37-8d81-a987e9f8da46", "b6ee1dbc-5bb3-4146-8315-02bd64eda707"},
            {"51c4a750-c9f4-4cfe-801c-898efc360cb7", "32dee745-b6ce-419f-9e86-ae93802d2682",
             "e43f3360-3a08-4755-8b83-a0d37a6c424b", "2d6839c5-0b7c-48a1-9c55-4bd9cc873b0f",
             "0758508c-7111-40f9-b33b-706464626ac9", "12d4f3e1-fdbe-4fe7-ace3-46dd9ff52b51"}};
        // The answer is the place in the list plus 2, so the six known texts give 2 to 7: a
        // haircolor beginning 00000003 is at index 2 and gives 4. A missing key or a text not in
        // the list gives 1.
        const auto found = character->find(kKeys[property]);
        std::string value = found != character->end() ? found->second : std::string();
        // The lists are in lower case, so the text is lowered before comparing. Only A to Z are
        // changed, which keeps the result independent of the locale.
        std::transform(value.begin(), value.end(), value.begin(),
                       [](unsigned char ch) { return static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch); });
        for (int i = 0; i < 6; ++i)
            if (value == kLists[property][i]) return pushNumber(L, i + 2);
        return pushNumber(L, 1);
    }
    if (c.world->outfitProperty)
        if (const auto value = c.world->outfitProperty(*character, id, static_cast<std::int32_t>(outfit), property))
            return pushNumber(L, *value);
    // Reached when the world has no outfitProperty function or it gives no value. Nothing is
    // returned after this call, so it has to leave the function itself.
    unsupportedFeature(L, ("CachedNeighbor:getOutfitProperty " + std::to_string(property)).c_str());
}

int apiCachedPersonNew(lua_State* L) {
    const std::int16_t id = i16(L, 1);
    // The result is dropped; the call is made for its check, so that an id personOf refuses does
    // not get an instance.
    personOf(L, id);
    return makeInstance(L, "CachedPerson", id);
}

int apiCachedPersonGetPersonData(lua_State* L) {
    SimObject& sim = selfPerson(L);
    const std::int16_t index = i16(L, 2);
    // Indexes outside 0 to 255 give 0 and do not touch the array, which personData() hands out
    // without a length.
    return pushNumber(L, index >= 0 && index <= 255 ? sim.personData()[index] : 0);
}

int apiCachedPersonSetPersonData(lua_State* L) {
    SimObject& sim = selfPerson(L);
    const std::int16_t index = i16(L, 2);
    if (index >= 0 && index <= 255) sim.personData()[index] = i16(L, 3);
    return 0;
}

int apiCachedPersonGetGUID(lua_State* L) { return pushNumber(L, static_cast<std::int32_t>(selfPerson(L).guid())); }

int apiCachedPersonGetNumQueuedInteractions(lua_State* L) {
    return pushNumber(L, static_cast<lua_Number>(selfPerson(L).queue.size()));
}

int apiCachedPersonGetQueuedInteractionId(lua_State* L) { return pushNumber(L, queued(L).number); }
int apiCachedPersonGetQueuedInteractionObjectId(lua_State* L) { return pushNumber(L, queued(L).target); }

int apiCachedPersonUnlockVacationCollectible(lua_State* L) {
    SimObject& sim = selfPerson(L);
    // Being unsigned keeps n - 1 well defined for 0: it wraps to 4294967295, whose remainder by 32
    // is 31, so 0 sets the same bit as 64. Likewise 33 and 65 both set bit 0 of the second word.
    const auto n = static_cast<std::uint32_t>(integerArg(L, 2));
    // Numbers 1 to 32 are the first word's bits; every other number wraps into the second's.
    if (n >= 1 && n <= 32) sim.collectibles[0] |= 1u << (n - 1);
    else sim.collectibles[1] |= 1u << ((n - 1) % 32);
    lua_pushboolean(L, 1);
    return 1;
}

// True as soon as one interaction in the Sim's queue advertises the given motive to the Sim's age
// group. Each entry is followed to its target object, that object's interaction table and the
// advertisements there.
int apiCachedPersonIsQueuedObjAdvertisingForX(lua_State* L) {
    const SimObject& sim = selfPerson(L);
    if (sim.personWord(person::species) != 0)
        unsupportedFeature(L, "CachedPerson:isQueuedObjAdvertisingForX for a pet");
    const auto motive = static_cast<std::int32_t>(integerArg(L, 2));
    const ScriptCall& c = call(L);
    // Leaves motives 0, 1, 3 to 9 and 13 to 15. The rest give false, as does a call without a code
    // source or world, both of which the loop dereferences.
    if (motive < 0 || motive > 15 || motive == 2 || (motive >= 10 && motive <= 12) || !c.codeSource || !c.world) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const auto group = static_cast<std::size_t>(sim.adAgeGroup());
    for (const QueuedInteraction& q : sim.queue) {
        // The target may no longer exist. The null then runs through table and entry, and the
        // interaction is skipped below without ending the search.
        const SimObject* target = c.world->object(q.target);
        const auto table = target ? interactionTableOf(*c.codeSource, *target).table : nullptr;
        const ttab::Interaction* entry = table ? table->find(q.number) : nullptr;
        if (!entry || group >= entry->advertisements.size()) continue;
        const auto& ads = entry->advertisements[group];
        // Either number of the pair is enough, so (0, 5) counts as an advertisement and (0, 0)
        // does not. A list too short to reach the motive counts as none.
        if (std::size_t(motive) < ads.size() &&
            (ads[std::size_t(motive)].first != 0 || ads[std::size_t(motive)].second != 0)) {
            lua_pushboolean(L, 1);
            return 1;
        }
    }
    lua_pushboolean(L, 0);
    return 1;
}

int apiCachedPersonIsAccessibleRoom(lua_State* L) {
    const SimObject& sim = selfPerson(L);
    const auto room = static_cast<std::int32_t>(integerArg(L, 2));
    const auto& rooms = call(L).accessibleRooms;
    // Tested before the number is narrowed; otherwise room 65537 would become 1 and be answered
    // for a different room.
    const bool fits = room >= INT16_MIN && room <= INT16_MAX;
    lua_pushboolean(L, rooms && fits && rooms(sim.id).contains(static_cast<std::int16_t>(room)));
    return 1;
}

const std::vector<std::pair<const char*, lua_CFunction>>& cachedNeighborMethods() {
    static const std::vector<std::pair<const char*, lua_CFunction>> methods{
        {"getPersonData", apiCachedNeighborGetPersonData},
        {"setPersonData", apiCachedNeighborSetPersonData},
        {"getGUID", apiCachedNeighborGetGUID},
        {"getFullName", apiCachedNeighborGetFullName},
        {"getOutfitProperty", apiCachedNeighborGetOutfitProperty}};
    return methods;
}

// Takes the base number from the career's table at the level after the present one, then adjusts
// it by tokens in an inventory of kind 3. With a table value of 5, one token that adds 1 and one
// that takes off 2, the result is 4.
int apiCachedPersonGetFriendsRequiredForPromtion(lua_State* L) {
    SimObject& sim = selfPerson(L);
    const std::int16_t* data = sim.personData();
    // Read as unsigned because the two are joined into one 32-bit GUID, c above b: 0x1234 and
    // 0xABCD give 0xABCD1234. A negative b would otherwise spread its sign over the upper half.
    const auto b = static_cast<std::uint16_t>(data[89]), c = static_cast<std::uint16_t>(data[90]);
    std::int32_t needed = 0;
    // Both halves at 0 mean there is no career to look up, so the tokens are not consulted either.
    if (b == 0 && c == 0) return pushNumber(L, 0);
    CodeSource* source = call(L).codeSource;
    const CodeSource::Definition* career = source ? source->definition((std::uint32_t(c) << 16) | b) : nullptr;
    const std::vector<std::int16_t>* table = career ? source->constants(career->group, 0x1003) : nullptr;
    if (!table) return pushNumber(L, 0);
    const std::int32_t level = data[57] + 1;
    // Beyond the end of the table the base stays 0, but the tokens below can still raise it.
    if (level >= 0 && std::size_t(level) < table->size()) needed = (*table)[std::size_t(level)];
    // Uses the same working record as the Inventory methods, so tokens that scripts have just
    // added or changed count before they are saved.
    if (World::InventoryRecord* record = inventoryRecordOf(*call(L).world, 3, data[31]))
        for (const auto& token : record->singular) {
            // Any flag at all rules a token out, including the mark for deletion.
            if (token->flags != 0 || token->category != 0) continue;
            // A property the token does not have reads as 0, so short lists need no check of their
            // own.
            const auto property = [&](std::size_t i) {
                return i < token->properties.size() ? token->properties[i] : 0;
            };
            // Each token of this GUID raises the number by one.
            if (token->guid == 0x74BF3B69u) {
                ++needed;
            } else if (token->guid == 0x53FEA775u && static_cast<std::uint16_t>(property(0)) <= 2) {
                // Property 0 must be 0 to 2, and the unsigned test above also rejects negatives.
                // Values 0 and 1 take off one; naming this career in properties 1 and 2 takes off
                // another. So (1, b, c) lowers the number by two, (2, b, c) by one, and 2 with
                // another career by nothing.
                if (property(0) < 2) --needed;
                if (property(1) == static_cast<std::int16_t>(b) && property(2) == static_cast<std::int16_t>(c) &&
                    property(1) != 0 && property(2) != 0)
                    --needed;
            }
        }
    // The tokens can take the sum below zero, which is reported as 0.
    return pushNumber(L, needed < 1 ? 0 : needed);
}

const std::vector<std::pair<const char*, lua_CFunction>>& cachedPersonMethods() {
    static const std::vector<std::pair<const char*, lua_CFunction>> methods{
        {"getPersonData", apiCachedPersonGetPersonData},
        {"setPersonData", apiCachedPersonSetPersonData},
        {"getGUID", apiCachedPersonGetGUID},
        {"getNumQueuedInteractions", apiCachedPersonGetNumQueuedInteractions},
        {"getQueuedInteractionId", apiCachedPersonGetQueuedInteractionId},
        {"getQueuedInteractionObjectId", apiCachedPersonGetQueuedInteractionObjectId},
        {"unlockVacationCollectible", apiCachedPersonUnlockVacationCollectible},
        {"isQueuedObjAdvertisingForX", apiCachedPersonIsQueuedObjAdvertisingForX},
        {"isAccessibleRoom", apiCachedPersonIsAccessibleRoom},
        {"getFriendsRequiredForPromtion", apiCachedPersonGetFriendsRequiredForPromtion}};
    return methods;
}

} // namespace ts2::sim::lua_detail

namespace ts2::sim::lua_detail {
namespace {

// The saved neighborhood of a family instance's run, or null when the family is unknown.
const SavedNeighborhood* familyHood(lua_State* L, std::int32_t& family) {
    const ScriptInstance* self = selfInstance(L);
    const World* world = context(L)->world;
    // The id is checked here as well as on creation, so callers get null instead of an error when
    // the instance or the neighborhood is missing.
    if (!self || !world || !world->savedNeighborhood || self->id < 0) return nullptr;
    family = self->id;
    const SavedNeighborhood* hood = world->savedNeighborhood.get();
    // Being in either map is enough: a family may have a lot entry and no member list, or the
    // reverse. Callers must therefore still expect a failed lookup in the map they want.
    return hood->familyLot.contains(family) || hood->familyMembers.contains(family) ? hood : nullptr;
}

// The caller names the map through a member pointer, so one lookup serves all the family's
// numbers. An unknown family and a family without an entry both give 0.
int familyNumber(lua_State* L, const std::map<std::int32_t, std::int32_t> SavedNeighborhood::*field) {
    std::int32_t family = 0;
    const SavedNeighborhood* hood = familyHood(L, family);
    std::int32_t value = 0;
    if (hood) {
        const auto& map = hood->*field;
        if (const auto it = map.find(family); it != map.end()) value = it->second;
    }
    lua_pushnumber(L, value);
    return 1;
}

// Null stands for an unknown family and for one without a member list; both callers treat it as no
// members.
const std::vector<std::int32_t>* membersOf(lua_State* L) {
    std::int32_t family = 0;
    const SavedNeighborhood* hood = familyHood(L, family);
    if (!hood) return nullptr;
    const auto it = hood->familyMembers.find(family);
    return it == hood->familyMembers.end() ? nullptr : &it->second;
}

} // namespace

int apiCachedFamilyNew(lua_State* L) {
    const auto id = static_cast<std::int32_t>(integerArg(L, 1));
    const World* world = context(L)->world;
    const SavedNeighborhood* hood = world ? world->savedNeighborhood.get() : nullptr;
    // The same rule as in familyHood, but here an unknown family is an error, so a script cannot
    // create an object for it.
    if (!hood || id < 0 || !(hood->familyLot.contains(id) || hood->familyMembers.contains(id)))
        objectError(L, 154, kObjectErrorText);
    return makeInstance(L, "CachedFamily", id);
}

int apiCachedFamilyGetId(lua_State* L) {
    const ScriptInstance* self = selfInstance(L);
    lua_pushnumber(L, self ? self->id : 0);
    return 1;
}

int apiCachedFamilyGetLotId(lua_State* L) { return familyNumber(L, &SavedNeighborhood::familyLot); }
int apiCachedFamilyGetCurrentLotId(lua_State* L) { return familyNumber(L, &SavedNeighborhood::familySecondLot); }
int apiCachedFamilyGetVacationLotId(lua_State* L) { return familyNumber(L, &SavedNeighborhood::familyThirdLot); }
int apiCachedFamilyGetLastSavedFunds(lua_State* L) {
    const ScriptInstance* self = selfInstance(L);
    const World* world = context(L)->world;
    // The world's own figure goes before the saved one, which is used only if the world has no
    // entry for the family.
    if (self && world)
        if (const auto it = world->familyFunds.find(self->id); it != world->familyFunds.end()) {
            lua_pushnumber(L, it->second);
            return 1;
        }
    return familyNumber(L, &SavedNeighborhood::familyFunds);
}

int apiCachedFamilyGetNumMembers(lua_State* L) {
    const auto* members = membersOf(L);
    // Counts the raw list, including zero entries and members that getMembers leaves out, so it
    // can be larger than the length of that table.
    lua_pushnumber(L, members ? static_cast<lua_Number>(members->size()) : 0);
    return 1;
}

// The family lists its members by GUID, but scripts want neighbor ids, so each GUID is searched
// for among the neighbors and the id of the first match is returned. No members gives an empty
// table, not nil.
int apiCachedFamilyGetMembers(lua_State* L) {
    const auto* members = membersOf(L);
    lua_newtable(L);
    if (!members) return 1;
    // A non-null member list came from this world's neighborhood, so neither pointer needs another
    // check.
    const auto& neighbors = context(L)->world->savedNeighborhood->neighbors;
    int count = 0;
    for (const std::int32_t guid : *members) {
        if (guid == 0) continue;
        // Members are stored signed and neighbor GUIDs unsigned, so the value is converted before
        // comparing.
        const auto it = std::find_if(neighbors.begin(), neighbors.end(),
                                     [&](const auto& n) { return n.second.guid == static_cast<std::uint32_t>(guid); });
        // Skipped members do not advance the counter, so the table's keys run from 1 without gaps.
        if (it == neighbors.end() || isGoneNeighbor(L, it->first)) continue;
        lua_pushnumber(L, it->first);
        lua_rawseti(L, -2, ++count);
    }
    return 1;
}

namespace {

// The order is binding: a name's position is its slot in weatherRecord, so Season uses slot 0 and
// PondFrozenState slot 10. Moving a name would make its getter and setter use a different slot.
constexpr const char* kWeatherFields[11] = {"Season",
                                            "SeasonQuadrant",
                                            "SeasonDaysStandard",
                                            "SeasonDaysAdditional",
                                            "PrecipitationType",
                                            "PrecipitationIntensity",
                                            "AccumulationLevel",
                                            "AccumulationType",
                                            "Temperature",
                                            "SkyClarity",
                                            "PondFrozenState"};

// A plain lua_CFunction carries no data of its own, so the slot is a template argument and each
// field gets its own function. Without a world the answer is 0.
template <int Field>
int getWeather(lua_State* L) {
    const World* world = context(L)->world;
    lua_pushnumber(L, world ? world->weatherRecord[Field] : 0);
    return 1;
}

template <int Field>
int setWeather(lua_State* L) {
    // The value is argument 2, after the object itself. It is reduced to 32 bits and read as
    // signed, so 4294967295 is stored as -1; without a world nothing happens.
    if (World* world = context(L)->world)
        world->weatherRecord[Field] = static_cast<std::int32_t>(static_cast<std::uint32_t>(integerArg(L, 2)));
    return 0;
}

// Expands the field numbers into a getter and a setter for each name. The names array holds the
// eleven getters first and the setters after them, so SeasonQuadrant, field 1, has its getter at 1
// and its setter at 12.
template <int... Fields>
std::vector<std::pair<const char*, lua_CFunction>> weatherMethodList(std::integer_sequence<int, Fields...>) {
    // Static because the method list keeps only c_str() pointers, which would dangle if the
    // strings died with this call.
    static const std::string names[] = {("get" + std::string(kWeatherFields[Fields]))...,
                                        ("set" + std::string(kWeatherFields[Fields]))...};
    std::vector<std::pair<const char*, lua_CFunction>> methods{{names[Fields].c_str(), getWeather<Fields>}...};
    (methods.push_back({names[11 + Fields].c_str(), setWeather<Fields>}), ...);
    methods.push_back({"isCameraIndoors", apiFalse});
    return methods;
}

} // namespace

// The id is a plain 0 because the object has no state: the values are in the world's
// weatherRecord, so all WeatherInfo objects read and change the same ones.
int apiWeatherInfoNew(lua_State* L) { return makeInstance(L, "WeatherInfo", 0); }

const std::vector<std::pair<const char*, lua_CFunction>>& weatherMethods() {
    // The 11 has to agree with the length of kWeatherFields and with the offset of the setters in
    // weatherMethodList; adding a field means changing all three.
    static const auto methods = weatherMethodList(std::make_integer_sequence<int, 11>{});
    return methods;
}

const std::vector<std::pair<const char*, lua_CFunction>>& cachedFamilyMethods() {
    static const std::vector<std::pair<const char*, lua_CFunction>> methods{
        {"getId", apiCachedFamilyGetId},
        {"getLotId", apiCachedFamilyGetLotId},
        {"getCurrentLotId", apiCachedFamilyGetCurrentLotId},
        {"getVacationLotId", apiCachedFamilyGetVacationLotId},
        {"getNumMembers", apiCachedFamilyGetNumMembers},
        {"getMembers", apiCachedFamilyGetMembers},
        {"getLastSavedFunds", apiCachedFamilyGetLastSavedFunds}};
    return methods;
}

} // namespace ts2::sim::lua_detail
