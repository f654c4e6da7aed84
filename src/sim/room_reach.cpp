/*
 * Works out which rooms are joined and which can be reached from a given one. Links come from two
 * sources: walk-over walls, with a room looked up on either side, and passages of placed objects,
 * with a room looked up at either end. They form a graph with one list per known room, which a
 * breadth-first search walks while asking about restricted doors. Separately, the pair of rooms an
 * object group joins is computed and kept in the group's lead object.
 */
#include "sim/room_reach.hpp"

#include "sim/vm/code_source.hpp"
#include "sim/world.hpp"

#include <deque>

namespace ts2::sim {

namespace {

constexpr std::size_t kPassageFunction = 15;
constexpr std::uint16_t kDoorType = 8;
constexpr std::uint16_t kStairType = 12;

bool isPlaced(const SimObject& o) { return o.x != kNoPlace && o.tile.has_value(); }

// Passage ends count levels one higher than the room map does, so an end at level 1 is looked up
// on level 0.
int roomOfEnd(const World& world, const PassageEnd& end) {
    return world.rooms.roomAtPoint(end.level - 1, end.y, end.x);
}

lotrecords::WallGraph::Node nodeOf(const WallNodePoint& p) {
    lotrecords::WallGraph::Node node;
    node.id = static_cast<std::uint32_t>(p.id);
    node.x = p.y; // a node's first coordinate is the row y
    node.y = p.x;
    node.level = p.level;
    return node;
}

} // namespace

// Returns the pair only when it differs from the one stored in the lead, and stores it first. An
// empty result can therefore mean no change, no passage or too few rooms; the stored pair stays as
// it was in each case.
std::optional<std::array<std::int16_t, 2>> objectRoom(World& world, CodeSource& code, const SimObject& object) {
    if (object.x == kNoPlace || !object.tile) return std::nullopt;
    // Without a lead id of at least 1 the object counts as its own lead.
    const std::int16_t leadId = object.objectData[od::lead] >= 1 ? object.objectData[od::lead] : object.id;
    SimObject* lead = world.object(leadId);
    if (!lead) return std::nullopt;
    bool hasPassage = false;
    for (const auto& [id, o] : world.objects) {
        if (!o || o->removed || (o->id != leadId && o->objectData[od::lead] != leadId)) continue;
        const auto* definition = code.definition(o->guid());
        if (!definition) continue;
        const auto* table = code.objectFunctions(*definition);
        // One group member with a tree in this function slot is enough; a shorter table counts as
        // having none.
        if (table && table->size() > kPassageFunction && (*table)[kPassageFunction].actionTree != 0) {
            hasPassage = true;
            break;
        }
    }
    if (!hasPassage) return std::nullopt;
    const auto* leadDefinition = code.definition(lead->guid());
    std::vector<SlotPassage> parts;
    if (leadDefinition && leadDefinition->type.word(9) == kDoorType) {
        parts = slotPassagesOf(world, code, *lead);
    } else {
        for (auto& part : allSlotPassages(world, code))
            if (part.group == leadId) parts.push_back(part);
    }
    std::vector<int> found;
    for (const auto& part : parts) {
        for (const PassageEnd* end : {&part.first, &part.second}) {
            const SimObject* owner = world.object(end->object);
            if (!owner || owner->x == kNoPlace) continue;
            const int room = roomOfEnd(world, *end);
            if (room != -1) found.push_back(room);
        }
    }
    // Both ends must lie in known rooms. Rooms 4, 4, 7 give the pair {4, 7}; 4, 4 gives {4, 4}.
    if (found.size() < 2) return std::nullopt;
    int second = found[0];
    for (const int room : found)
        if (room != found[0]) {
            second = room;
            break;
        }
    const std::array<std::int16_t, 2> pair{static_cast<std::int16_t>(found[0]), static_cast<std::int16_t>(second)};
    if (pair == lead->roomPair) return std::nullopt;
    lead->roomPair = pair;
    return pair;
}

RoomLinks roomLinks(const World& world, CodeSource& code, const std::vector<WallPiece>& walkOverWalls) {
    auto parts = allSlotPassages(world, code);
    std::set<std::int16_t> doors;
    for (const auto& [id, o] : world.objects) {
        if (!o || o->removed) continue;
        const auto* definition = code.definition(o->guid());
        if (!definition || definition->type.word(9) != kDoorType) continue;
        // Collecting lead ids in a set makes a door of several objects add its passages once.
        doors.insert(o->objectData[od::lead] != 0 ? o->objectData[od::lead] : o->id);
    }
    for (const auto group : doors) {
        if (const SimObject* door = world.object(group)) {
            auto more = slotPassagesOf(world, code, *door);
            parts.insert(parts.end(), more.begin(), more.end());
        }
    }
    return roomLinksFromWalls(world, code, walkOverWalls, parts);
}

RoomLinks roomLinksFromWalls(const World& world, CodeSource& code, const std::vector<WallPiece>& walls,
                             const std::vector<SlotPassage>& parts) {
    RoomLinks links;
    // Creates an empty list even for rooms without links; the later contains() checks rely on it
    // to tell known rooms from unknown ones.
    for (const auto& [id, room] : world.rooms.rooms) links[id];
    std::map<std::int32_t, std::set<std::int32_t>> adjacent;
    for (const auto& wall : walls) {
        const auto a = nodeOf(wall.a);
        const auto b = nodeOf(wall.b);
        const int f = world.rooms.roomLeftOfWall(a, b);
        const int g = world.rooms.roomLeftOfWall(b, a);
        if (f == -1 || g == -1) continue;
        // The sets fold many wall pieces between the same two rooms into one link each way. A
        // piece with one room on both sides links that room to itself, which the search skips as
        // already marked.
        adjacent[f].insert(g);
        adjacent[g].insert(f);
    }
    for (const auto& [f, neighbours] : adjacent) {
        const auto list = links.find(f);
        if (list == links.end()) continue;
        for (const auto m : neighbours) {
            if (!links.contains(m)) continue;
            RoomLink link;
            link.fromRoom = f;
            link.toRoom = m;
            link.sideA.level = link.sideB.level = 1;
            list->second.push_back(link);
        }
    }
    addDoorLinks(world, code, parts, links);
    return links;
}

// Appends to lists that must already exist for both rooms; a passage with an unknown end, or with
// both ends in one room, adds nothing.
void addDoorLinks(const World& world, CodeSource& code, const std::vector<SlotPassage>& parts, RoomLinks& links) {
    for (const auto& part : parts) {
        const SimObject* object = world.object(part.group);
        if (!object) continue;
        const auto* definition = code.definition(object->guid());
        if (!definition || object->objectData[od::room] == -1) continue;
        if (definition->type.words.size() > 26 && definition->type.word(26) != 0) continue;
        const int l = roomOfEnd(world, part.first);
        const int m = roomOfEnd(world, part.second);
        if (l == -1 || m == -1 || l == m || !links.contains(l) || !links.contains(m)) continue;
        const auto type = definition->type.word(9);
        // Doors with either bit of 0x50 set, stairs, and objects whose word 10 is 0 can be used
        // both ways even if the passage is given from one end only.
        const bool twoWay = (type == kDoorType && (object->objectData[od::placementFlags] & 0x50) != 0) ||
                            type == kStairType || definition->type.word(10) == 0;
        const auto door = static_cast<std::uint16_t>(part.group);
        // With only fromFirst set, a one-way passage gives just the link l to m; a two-way one
        // also gives m to l, with its sides swapped.
        if (part.fromFirst || (part.fromSecond && twoWay)) links[l].push_back({l, m, door, part.first, part.second});
        if (part.fromSecond || (part.fromFirst && twoWay)) links[m].push_back({m, l, door, part.second, part.first});
    }
}

// The result includes the start room itself, and is empty when the start is -1 or has no list.
std::set<std::int16_t> reachableRooms(const RoomLinks& links, const World& world, int start,
                                      const DoorCallback& doorAccepts) {
    std::set<std::int16_t> result;
    if (start == -1 || !links.contains(start)) return result;
    std::set<std::int32_t> marked{start};
    std::deque<std::int32_t> queue{start};
    while (!queue.empty()) {
        const auto room = queue.front();
        queue.pop_front();
        result.insert(static_cast<std::int16_t>(room));
        const auto list = links.find(room);
        if (list == links.end()) continue; // every builder's toRoom has a list; a stranger is left out
        // Walks the list from the back, so door links, appended after the wall links, are tried
        // first.
        for (auto it = list->second.rbegin(); it != list->second.rend(); ++it) {
            if (marked.contains(it->toRoom)) continue;
            bool pass = it->door == 0;
            if (!pass) {
                const SimObject* door = world.object(static_cast<std::int16_t>(it->door));
                // A door object that no longer exists blocks the way. One with a bit of 0x0C set
                // passes only if the callback accepts this link, and without a callback it stays
                // shut.
                pass = door && ((door->objectData[od::passageFlags] & 0x0C) == 0 || (doorAccepts && doorAccepts(*it)));
            }
            if (!pass) continue;
            // Marked only after passing, so a room refused through one door can still be reached
            // by another link.
            marked.insert(it->toRoom);
            queue.push_back(it->toRoom);
        }
    }
    return result;
}

} // namespace ts2::sim
