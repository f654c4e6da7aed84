/*
 * Keeps the room numbers stored in the lot grid in step with the wall graph when a wall divides a
 * room or stops dividing two. assignRooms and mergeRooms walk the boundary of the face that
 * changes its number and hand its wall sides to markSide, which only collects marks. applyPending
 * then writes the marks and floods onward from them, and renumberFaces updates the walls that the
 * walk did not pass. The order matters: the flood does not look at walls, so the written marks are
 * what holds it in.
 */
#include "content/room_grid.hpp"

#include <array>
#include <limits>
#include <utility>

namespace ts2::content {

namespace {

constexpr std::array<std::uint8_t, 4> kQuarterBits{1, 2, 4, 8};

// Neighbouring tiles without overflow: a far coordinate wraps and so leaves every grid.
std::int32_t step(std::int32_t v, int by) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) + static_cast<std::uint32_t>(by));
}

TileEdge at(const TileEdge& t, int dx, int dy, std::uint8_t code) {
    return {step(t.x, dx), step(t.y, dy), t.level, code};
}

// Where the flood of one mark starts: the quarters next to the marked boundary inside
// the room.
std::pair<TileEdge, TileEdge> floodStarts(const TileEdge& t) {
    // A quarter lies against one side of its tile, so its starts are the two quarters beside it in
    // the same tile. A half lies against the diagonal, so its starts are in the tiles past its
    // outer sides: half 6 of tile (3, 3) starts at quarter 8 of (3, 4) and quarter 1 of (4, 3).
    switch (t.code) {
    case 1: return {at(t, 0, 0, 2), at(t, 0, 0, 8)};
    case 2: return {at(t, 0, 0, 4), at(t, 0, 0, 1)};
    case 4: return {at(t, 0, 0, 8), at(t, 0, 0, 2)};
    case 8: return {at(t, 0, 0, 1), at(t, 0, 0, 4)};
    case 6: return {at(t, 0, 1, 8), at(t, 1, 0, 1)};
    case 9: return {at(t, 0, -1, 2), at(t, -1, 0, 4)};
    case 12: return {at(t, 1, 0, 1), at(t, 0, -1, 2)};
    default: return {at(t, -1, 0, 4), at(t, 0, 1, 8)}; // 3 and anything else
    }
}

bool isQuarterBit(std::uint8_t code) { return code == 1 || code == 2 || code == 4 || code == 8; }

// The two halves cut by a diagonal that hold one quarter.
std::array<std::uint8_t, 2> halvesWith(std::uint8_t bit) {
    switch (bit) {
    case 1: return {3, 9};
    case 2: return {6, 3};
    case 4: return {12, 6};
    default: return {9, 12};
    }
}

} // namespace

TileEdge quarterNeighbour(const TileEdge& q, int number) {
    // For a quarter, neighbours 0 and 1 share its tile and 2 lies across the tile's side. For a
    // half, 0 and 1 lie in the neighbouring tiles and 2 is the other half, across the diagonal.
    static constexpr struct {
        int dx, dy;
        std::uint8_t code;
    } table[10][3] = {
        {{0, 0, 2}, {0, 0, 8}, {-1, 0, 4}},  // 1
        {{0, 0, 4}, {0, 0, 1}, {0, 1, 8}},   // 2
        {{0, 0, 8}, {0, 0, 2}, {1, 0, 1}},   // 4
        {{0, 0, 1}, {0, 0, 4}, {0, -1, 2}},  // 8
        {{-1, 0, 4}, {0, 1, 8}, {0, 0, 12}}, // 3
        {{0, 1, 8}, {1, 0, 1}, {0, 0, 9}},   // 6
        {{0, -1, 2}, {-1, 0, 4}, {0, 0, 6}}, // 9
        {{1, 0, 1}, {0, -1, 2}, {0, 0, 3}},  // 12
        {{-1, 0, 4}, {0, 1, 8}, {1, 0, 1}},  // any other
    };
    int row;
    switch (q.code) {
    case 1: row = 0; break;
    case 2: row = 1; break;
    case 4: row = 2; break;
    case 8: row = 3; break;
    case 3: row = 4; break;
    case 6: row = 5; break;
    case 9: row = 6; break;
    case 12: row = 7; break;
    default: row = 8; break;
    }
    const auto& n = table[row][number < 0 || number > 2 ? 0 : number];
    return at(q, n.dx, n.dy, n.code);
}

// Quarter i takes bytes 2i and 2i + 1 of its cell, low byte first, so bit 4, at index 2, is at
// bytes 4 and 5. Null stands for a place with no usable cell.
std::byte* RoomGrid::quarterBytes(const TileEdge& edge, int quarterIndex) const {
    if (!grid || grid->bytesPerCell != 8) return nullptr;
    const std::int64_t level = std::int64_t(edge.level) - lowestLevel;
    if (level < 0 || level > std::numeric_limits<int>::max()) return nullptr;
    const auto cell = grid->mutableCell(static_cast<int>(level), edge.x, edge.y);
    if (cell.size() != 8) return nullptr;
    return cell.data() + 2 * quarterIndex;
}

std::uint16_t RoomGrid::roomAt(const TileEdge& edge) const {
    for (int i = 0; i < 4; ++i) {
        if (!(edge.code & kQuarterBits[i])) continue;
        const std::byte* p = quarterBytes(edge, i);
        if (!p) return kNoRoom;
        return static_cast<std::uint16_t>(std::to_integer<unsigned>(p[0]) | (std::to_integer<unsigned>(p[1]) << 8));
    }
    return kNoRoom;
}

void RoomGrid::setQuarters(const TileEdge& edge, std::int32_t room) {
    const auto value = static_cast<std::uint16_t>(room);
    for (int i = 0; i < 4; ++i) {
        if (!(edge.code & kQuarterBits[i])) continue;
        if (std::byte* p = quarterBytes(edge, i)) {
            p[0] = std::byte(value & 0xFF);
            p[1] = std::byte(value >> 8);
        }
    }
}

void RoomGrid::markSide(const WallSegment& segment, std::int32_t room) {
    const TileEdge t = tileEdgeOf(segment);
    const auto mark = PendingMark{static_cast<std::int16_t>(room), false};
    if (isQuarterBit(t.code)) {
        // A quarter already inside a marked half is covered by that half's mark.
        bool inHalf = false;
        for (const std::uint8_t half : halvesWith(t.code)) {
            const auto it = pending.find({half, t.x, t.y, t.level});
            if (it != pending.end()) it->second.covered = inHalf = true;
        }
        if (!inHalf) pending.emplace(PendingKey{t.code, t.x, t.y, t.level}, mark);
        return;
    }
    // A half takes over the marks of its own quarters and notes that it did. Such a half also has
    // a marked wall along an outer side, and its flood starts lie past those sides, so
    // applyPending must not flood from it.
    bool removed = false;
    for (const std::uint8_t bit : kQuarterBits)
        if (t.code & bit) removed |= pending.erase({bit, t.x, t.y, t.level}) > 0;
    pending.emplace(PendingKey{t.code, t.x, t.y, t.level}, PendingMark{mark.room, removed});
}

void RoomGrid::applyPending() {
    if (pending.empty()) return;
    // The old number is the first one found under the marks, read before that mark is written, and
    // it serves for the whole batch. So the marks gathered between two calls must all lie in one
    // old room.
    std::uint16_t old = kNoRoom;
    for (const auto& [key, mark] : pending) {
        const TileEdge t{key.x, key.y, key.level, key.code};
        if (old == kNoRoom) old = roomAt(t);
        setQuarters(t, mark.room);
    }
    // This is a second pass because the flood enters only quarters that still hold the old number.
    // A mark not yet written would be a gap through which it could reach the far side of a wall.
    for (const auto& [key, mark] : pending) {
        const auto room = static_cast<std::uint16_t>(mark.room);
        if (mark.covered || room == old || old == kNoRoom) continue;
        const auto [first, second] = floodStarts({key.x, key.y, key.level, key.code});
        floodRoom(old, room, first);
        floodRoom(old, room, second);
    }
    pending.clear();
}

void RoomGrid::floodRoom(std::uint16_t oldRoom, std::uint16_t newRoom, const TileEdge& start) {
    if (oldRoom == newRoom) return; // nothing would stop the flood
    const std::int64_t loX = bounds.minX, hiX = std::int64_t(bounds.maxX) + 1;
    const std::int64_t loY = bounds.minY, hiY = std::int64_t(bounds.maxY) + 1;
    std::vector<TileEdge> stack{start};
    while (!stack.empty()) {
        const TileEdge q = stack.back();
        stack.pop_back();
        if (roomAt(q) != oldRoom) continue;
        setQuarters(q, newRoom);
        // When the old number is kNoRoom, a place outside the grid also reads as old but takes no
        // write. Stopping here keeps the flood from spreading out of it.
        if (roomAt(q) != newRoom) continue;
        for (int n = 0; n < 3; ++n) {
            const TileEdge next = quarterNeighbour(q, n);
            if (next.x >= loX && next.x <= hiX && next.y >= loY && next.y <= hiY) stack.push_back(next);
        }
    }
}

// ---- room tracking of the layer graph

bool LayerGraph::bothSidesOneFace(EdgeRef e) const {
    const EdgeRef back = sym(e);
    // A full ring passes an edge at most once in each direction, so this cap only ends a walk
    // whose links never lead back to the start.
    std::size_t steps = 2 * edges.size() + 4;
    for (EdgeRef at = rnext(e); at != e && steps-- > 0; at = rnext(at))
        if (at == back) return true;
    return false;
}

// Counts the crossings of a ray from the wall's right side with the face's boundary.
bool LayerGraph::faceOnRightIsOpen(EdgeRef e) const {
    const TileEdge t = tileEdgeOf(segmentOf(e));
    const std::uint8_t d = t.code;
    // An odd count means that the ray began inside a bounded face. When the ring gives codes 1, 2,
    // 4 and 8 of one tile, a ray from 1 meets only code 4, so the count is 1 and the face is
    // closed. The starting wall itself is not counted.
    int crossings = 0;
    std::size_t steps = 2 * edges.size() + 4;
    for (EdgeRef at = rnext(e); at != e && steps-- > 0; at = rnext(at)) {
        const TileEdge q = tileEdgeOf(segmentOf(at));
        const std::uint8_t c = q.code;
        const bool acrossX = (c & 5) != 0;  // a side or half that a ray along x meets
        const bool acrossY = (c & 10) != 0; // ... that a ray along y meets
        bool crosses = false;
        if (d == 1) crosses = acrossX && q.y == t.y && q.x >= t.x;
        else if (d == 4) crosses = acrossX && q.y == t.y && q.x <= t.x;
        else if (d == 2 || d == 9 || d == 12)
            crosses = acrossY && q.x == t.x && (q.y < t.y || (q.y == t.y && (d == 2 || (d & c))));
        else if (d == 3 || d == 6 || d == 8)
            crosses = acrossY && q.x == t.x && (q.y > t.y || (q.y == t.y && (d == 8 || (d & c))));
        if (crosses) ++crossings;
    }
    return crossings % 2 == 0;
}

void LayerGraph::renumberFaces(std::int32_t room, const RoomFunction& roomOf) {
    // Walls standing free inside the room are not on the walked boundary, so every wall is asked
    // about here, once for each side. Sides for which roomOf names another room stay as they are.
    for (const auto& e : edges) {
        const WallSegment forward = segmentOf({e.get(), 0});
        const WallSegment backward{forward.x1, forward.y1, forward.x0, forward.y0, forward.level};
        if (roomOf(forward) == room) e->rooms[0] = room;
        if (roomOf(backward) == room) e->rooms[1] = room;
    }
}

void LayerGraph::assignRooms(EdgeRef e, RoomGrid* roomGrid, const RoomFunction& roomOf) {
    if (!roomGrid) { // split or not, both sides are the lowest room
        const auto lowest = rooms.empty() ? std::nullopt : std::optional(rooms.front());
        e.edge->rooms[0] = e.edge->rooms[1] = lowest;
        return;
    }
    const bool split = !bothSidesOneFace(e);
    const std::uint16_t held = roomGrid->roomAt(tileEdgeOf(segmentOf(e)));
    const auto u = held == kNoRoom ? std::nullopt : findRoom(held);
    if (!split) {
        e.edge->rooms[0] = e.edge->rooms[1] = u;
        return;
    }
    // The smallest number not in use.
    std::size_t place = 0;
    while (place < rooms.size() && std::int64_t(rooms[place]) <= std::int64_t(place)) ++place;
    // The list must stay sorted, since mergeRooms searches it by halving: {0, 1, 3} stops at place
    // 2, gives number 2 and becomes {0, 1, 2, 3}.
    const auto n = static_cast<std::int32_t>(place);
    rooms.insert(rooms.begin() + static_cast<std::ptrdiff_t>(place), n);

    EdgeRef start = e;
    // The right side takes the new number unless it is the open part of room 0. Then the walk goes
    // round the other side, and the outside keeps 0.
    if (u && *u == 0 && faceOnRightIsOpen(e)) {
        e.edge->rooms[0] = u;
        start = sym(e);
    } else {
        e.edge->rooms[1] = u;
    }
    std::size_t steps = 2 * edges.size() + 4;
    EdgeRef at = start;
    do {
        rightRoom(at) = n;
        roomGrid->markSide(segmentOf(at), n);
        at = rnext(at);
    } while (at != start && steps-- > 0);
    roomGrid->applyPending();
    renumberFaces(n, roomOf);
}

void LayerGraph::mergeRooms(EdgeRef e, RoomGrid* roomGrid, const RoomFunction& roomOf) {
    if (!roomGrid || bothSidesOneFace(e)) return;
    auto gone = e.edge->rooms[0];
    auto kept = e.edge->rooms[1];
    if (!gone || !kept || *gone == *kept) return;
    EdgeRef start = e;
    if (*gone == 0) { // the outside always stays
        std::swap(gone, kept);
        start = sym(e);
    }
    std::size_t steps = 2 * edges.size() + 4;
    EdgeRef at = start;
    do {
        rightRoom(at) = kept;
        roomGrid->markSide(segmentOf(at), *kept);
        at = rnext(at);
    } while (at != start && steps-- > 0);
    roomGrid->applyPending();
    renumberFaces(*kept, roomOf);
    // Sides that still name the removed room are cleared, or they would seem to belong to a later
    // room that is given the same number.
    for (const auto& edge : edges)
        for (auto& side : edge->rooms)
            if (side == gone) side.reset();
    const auto it = std::lower_bound(rooms.begin(), rooms.end(), *gone);
    if (it != rooms.end() && *it == *gone) rooms.erase(it);
}

} // namespace ts2::content
