// Prints a lot's shape: per level the rooms from the saved room grid and from the walls, the
// faces of the wall outline, and the one-tile placement refusal of each tile.
//
//   orvane-lot-shape <lot package> [lot edge 0..3]
//
// The lot edge is the lot byte of the neighborhood's description of the lot; without it no tile
// lies in the street's band.

#include "content/lot.hpp"
#include "content/lot_reader.hpp"
#include "platform/command_line.hpp"
#include "sim/rooms.hpp"
#include "sim/route/lot_axes.hpp"
#include "sim/route/outside_grid.hpp"
#include "sim/route/placement_grids.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace {

using namespace ts2;

// Reads one lot package and prints it as text maps and lists on standard output, changing nothing.
// The saved room grid and the wall graph each become a room map, and both go through the same
// printer so that the two can be compared by eye. The wall graph, joined with the wall layer, also
// feeds the outline that is walked face by face. Quarter coverage and placement refusals are
// computed from the lot itself. Each stage copes with a lot that lacks its data, so the stages
// don't depend on one another's output.
constexpr std::uint32_t kSavedRoomGrid = 9;

// Characters repeat after 62 rooms: 10 gives 'a', 36 gives 'A', 61 gives 'Z', and 62 gives '0'
// again. A negative room shows as '.', and must be caught first because a negative remainder would
// index before the array.
char roomChar(int room) {
    if (room < 0) return '.';
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return kDigits[room % 62];
}

// One character per tile: the room of its quarters, or '/' when they differ.
void printRooms(const char* title, const sim::RoomMap& rooms) {
    fmt::print("{}: {} x {} tiles, {} levels from {}, {} rooms\n", title, rooms.ySize, rooms.xSize, rooms.levelCount,
               rooms.baseLevel, rooms.rooms.size());
    // Levels run from the base level, which need not be 0, up to but not including base plus
    // count.
    for (int level = rooms.baseLevel; level < rooms.baseLevel + rooms.levelCount; ++level) {
        fmt::print("  level {}\n", level);
        for (int y = 0; y < rooms.ySize; ++y) {
            std::string row = "    ";
            for (int x = 0; x < rooms.xSize; ++x) {
                const int first = rooms.roomAt(level, y, x, 0);
                bool same = true;
                // Quarter 0 is the reference; one differing quarter among 1 to 3 is enough to make
                // the tile '/'.
                for (int q = 1; q < 4; ++q) same &= rooms.roomAt(level, y, x, q) == first;
                row.push_back(same ? roomChar(first) : '/');
            }
            fmt::print("{}\n", row);
        }
    }
    // The full ids are listed here because the map's characters are ambiguous from room 62 on.
    for (const auto& [id, room] : rooms.rooms)
        fmt::print("  room {}: level {}, {} quarters{}\n", id, room.level, room.quarterCount,
                   room.reachesLotEdge ? ", reaches the lot edge" : "");
}

// Joins the wall graph, which has the end points, with the wall layer, which has the kinds, by
// wall id. A wall is left out when either end node or its layer entry is missing, and a lot with
// no graph gives an empty list.
std::vector<sim::WallPiece> wallPieces(const content::Lot& lot) {
    std::vector<sim::WallPiece> pieces;
    if (!lot.wallGraph) return pieces;
    std::unordered_map<std::int32_t, std::uint32_t> kinds;
    // If a wall id occurs twice in the layer, the later entry's kind wins.
    for (const auto& entry : lot.wallLayer) kinds[entry.wallId] = static_cast<std::uint32_t>(entry.type);
    for (const auto& wall : lot.wallGraph->walls) {
        const auto* a = lot.wallGraph->node(static_cast<int>(wall.nodeA));
        const auto* b = lot.wallGraph->node(static_cast<int>(wall.nodeB));
        const auto kind = kinds.find(wall.id);
        if (!a || !b || kind == kinds.end()) continue;
        // Coordinates go in as y before x, the order the printed points use too.
        pieces.push_back({{static_cast<std::int32_t>(a->id), sim::nodeY(*a), sim::nodeX(*a), a->level},
                          {static_cast<std::int32_t>(b->id), sim::nodeY(*b), sim::nodeX(*b), b->level},
                          kind->second});
    }
    return pieces;
}

// Splits the outline's edges into closed loops: from each edge not yet seen it follows next()
// until it is back at the start. Marking edges on the way keeps a loop from being printed again
// from another of its edges.
void printFaces(const std::vector<sim::WallPiece>& pieces) {
    const auto outline = sim::buildWallOutline(pieces);
    fmt::print("wall outline: {} points, {} edges\n", outline.points.size(), outline.edges.size());
    std::set<std::size_t> seen;
    int face = 0;
    for (std::size_t e = 0; e < outline.edges.size(); ++e) {
        if (seen.contains(e)) continue;
        std::string text;
        std::size_t at = e;
        std::size_t steps = 0;
        do {
            seen.insert(at);
            const auto& p = outline.points[outline.edges[at].from];
            // Only the first 12 points are spelled out, while steps goes on counting: a 15-edge
            // face prints 12 points, then " ..." and a count of 15.
            if (steps < 12) text += fmt::format(" ({:g},{:g})", p.y, p.x);
            at = outline.next(at);
            ++steps;
        } while (at != e && steps <= outline.edges.size());
        fmt::print("  face {}: {} walls, level {}:{}{}\n", face++, steps, outline.points[outline.edges[e].from].level,
                   text, steps > 12 ? " ..." : "");
    }
}

// One character per tile: '#' all four quarters covered, '.' all open to the sky, '/' mixed.
void printOpenQuarters(const content::Lot& lot) {
    sim::RoomMap layerRooms;
    // Without a wall graph under key 6 the room map stays empty, and the grid is built from that.
    if (const auto layer = lot.wallGraphs.find(6); layer != lot.wallGraphs.end())
        layerRooms = sim::buildRoomMap(layer->second);
    const auto outside = sim::buildOutsideGrid(lot, layerRooms);
    fmt::print("open quarters ({} x {} tiles, {} levels; . open, # covered, / mixed):\n", outside.ySize, outside.xSize,
               outside.levelCount);
    for (int level = 0; level < outside.levelCount; ++level) {
        fmt::print("  level {}\n", level);
        for (int y = 0; y < outside.ySize; ++y) {
            std::string row = "    ";
            for (int x = 0; x < outside.xSize; ++x) {
                // Tiles are stored level by level, then row by row: with 20 rows of 30 tiles,
                // level 1, y 2, x 3 is at (20 + 2) * 30 + 3 = 663. The mask keeps the four quarter
                // bits, so 15 is all open, 0 all covered and a value such as 6 mixed.
                const auto bits =
                    outside.openBits[(static_cast<std::size_t>(level) * outside.ySize + y) * outside.xSize + x] & 15;
                row.push_back(bits == 15 ? '.' : bits == 0 ? '#' : '/');
            }
            fmt::print("{}\n", row);
        }
    }
}

// Asks for the refusal code at every tile within the bounds. An empty lot edge is passed on as it
// is, not replaced by edge 0.
void printRefusals(const content::Lot& lot, std::optional<std::uint8_t> lotEdge) {
    const auto grids = sim::PlacementGrids::fromLot(lot);
    if (!grids.hasBounds) {
        fmt::print("placement: the lot has no bounds\n");
        return;
    }
    sim::PlacementFlags flags;
    flags.od42 = 1; // an ordinary object that may stand on floors
    fmt::print("one-tile refusals (. none):\n");
    // The bounds hold the lowest i, j and level, then the highest, and both ends are inclusive.
    for (int level = grids.bounds[2]; level <= grids.bounds[5]; ++level) {
        fmt::print("  level {}\n", level);
        for (int i = grids.bounds[0]; i <= grids.bounds[3]; ++i) {
            std::string row = "   ";
            for (int j = grids.bounds[1]; j <= grids.bounds[4]; ++j) {
                // The query point is the tile's centre, so tile 3 is asked about at 3.5.
                const auto code = grids.tileRefusal(flags, static_cast<float>(i) + 0.5f, static_cast<float>(j) + 0.5f,
                                                    level, {}, lotEdge);
                row += code ? fmt::format("{:>4}", *code) : std::string("   .");
            }
            fmt::print("{}\n", row);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    ts2::platform::CommandLine command("orvane-lot-shape", "orvane-lot-shape LOT [EDGE]",
                                       "Prints a lot's rooms, wall outline faces and one-tile placement refusals.");
    std::string lotPath;
    // -1 means no edge was given, since 0 is a valid edge.
    int edge = -1;
    command.app().add_option("LOT", lotPath, "The lot package")->required();
    command.app()
        .add_option("EDGE", edge, "The lot's edge by the road, 0 to 3")
        ->check(ts2::platform::oneOf({"0", "1", "2", "3"}));
    if (const auto end = command.parse(argc, argv)) return *end;
    try {
        const auto lot = content::readLot(lotPath);
        // The saved grid takes its lowest level from the wall graph, so both room maps number
        // their levels alike; without a graph it starts at 0.
        const int baseLevel = lot.wallGraph ? lot.wallGraph->lowestLevel : 0;
        if (const auto grid = lot.levelGrids.find(kSavedRoomGrid); grid != lot.levelGrids.end())
            printRooms("rooms from the saved room grid", sim::RoomMap::fromSavedRooms(grid->second, baseLevel));
        else fmt::print("rooms from the saved room grid: none saved\n");
        if (lot.wallGraph) printRooms("rooms from the walls", sim::buildRoomMap(*lot.wallGraph));
        printFaces(wallPieces(lot));
        printOpenQuarters(lot);
        std::optional<std::uint8_t> lotEdge;
        // The option check admits only 0 to 3, so the value fits the byte.
        if (edge >= 0) lotEdge = static_cast<std::uint8_t>(edge);
        printRefusals(lot, lotEdge);
    } catch (const std::exception& e) {
        // Errors go to standard error, apart from any maps already printed, and the exit code
        // becomes 1.
        std::fprintf(stderr, "orvane-lot-shape: %s\n", e.what());
        return 1;
    }
    return 0;
}
