#pragma once
// Which rooms an object group stands in, how the lot's rooms link across walk-over walls and
// through doors, and which rooms a Sim reaches from its own.

#include "sim/rooms.hpp"
#include "sim/walk/slot_passages.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace ts2::sim {

class CodeSource;
class World;
struct SimObject;

// A link between two rooms: side A lies in fromRoom, side B in toRoom; door 0 for none.
struct RoomLink {
    std::int32_t fromRoom = 0;
    std::int32_t toRoom = 0;
    std::uint16_t door = 0;
    PassageEnd sideA;
    PassageEnd sideB;
};

using RoomLinks = std::map<std::int32_t, std::vector<RoomLink>>;
using DoorCallback = std::function<bool(const RoomLink&)>;

// The group's room pair, present only when it changed (then already stored in the lead).
std::optional<std::array<std::int16_t, 2>> objectRoom(World& world, CodeSource& code, const SimObject& object);
RoomLinks roomLinks(const World& world, CodeSource& code, const std::vector<WallPiece>& walkOverWalls);
RoomLinks roomLinksFromWalls(const World& world, CodeSource& code, const std::vector<WallPiece>& walls,
                             const std::vector<SlotPassage>& parts);
void addDoorLinks(const World& world, CodeSource& code, const std::vector<SlotPassage>& parts, RoomLinks& links);
std::set<std::int16_t> reachableRooms(const RoomLinks& links, const World& world, int start,
                                      const DoorCallback& doorAccepts);

} // namespace ts2::sim
