// Wall edits on a small lot whose wall graphs start from the input: arbitrary nodes,
// walls and room numbers, then a sequence of adds, removes, stage sides, paints and
// fence posts. Every operation must stay inside the lot's data.
#include "content/build_catalog.hpp"
#include "content/lot.hpp"
#include "content/wall_manager.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace {

using namespace ts2;

// Hands out the input byte by byte. Past the end byte() gives 0 and at stays put, so an operation
// cut short is filled up with zeros.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    bool done() const { return at >= size; }
    // The byte 0xFF makes the next four bytes the bits of a float, so NaN, infinities and huge
    // values occur. Other bytes give whole numbers from -1 to 10: 13 becomes 13 % 12 - 1 = 0.
    float coordinate() {
        const std::uint8_t b = byte();
        if (b == 0xFF) {
            float f;
            std::uint32_t bits = std::uint32_t(byte()) | std::uint32_t(byte()) << 8 | std::uint32_t(byte()) << 16 |
                                 std::uint32_t(byte()) << 24;
            std::memcpy(&f, &bits, 4);
            return f;
        }
        return float(b % 12) - 1.0f; // mostly on the lot, sometimes just off it
    }
};

// Makes at most 11 nodes, 11 walls and 3 values. The numbers taken modulo 16 may repeat or match
// no node, so the graph need not be consistent.
lotrecords::WallGraph graphFrom(Input& in) {
    lotrecords::WallGraph g;
    g.typeId = lotrecords::kWallGraphType;
    g.className = "cWallGraph";
    // The signed remainder keeps its sign, giving -2 to 2: byte 0xFF is -1 and stays -1.
    g.lowestLevel = static_cast<std::int8_t>(in.byte()) % 3;
    g.lastWords = {static_cast<std::int32_t>(in.byte()), static_cast<std::int32_t>(in.byte())};
    const int nodes = in.byte() % 12, walls = in.byte() % 12, values = in.byte() % 4;
    for (int i = 0; i < nodes; ++i) g.nodes.push_back({in.byte() % 16u, in.coordinate(), in.coordinate(), 0});
    for (int i = 0; i < values; ++i) g.values.push_back(static_cast<std::int8_t>(in.byte()));
    for (int i = 0; i < walls; ++i)
        g.walls.push_back({static_cast<std::int32_t>(in.byte()), in.byte() % 16u, static_cast<std::int8_t>(in.byte()),
                           in.byte() % 16u, static_cast<std::int8_t>(in.byte())});
    return g;
}

// A zeroed grid of one level; the 81 in the cell size is 9 by 9 and must follow sizeX and sizeY.
lotrecords::LevelGrid grid(std::size_t bytesPerCell) {
    lotrecords::LevelGrid g;
    g.sizeX = g.sizeY = 9;
    g.levelCount = 1;
    g.bytesPerCell = bytesPerCell;
    g.cells.assign(81 * bytesPerCell, std::byte{0});
    return g;
}

// Knows the ids 100 to 102 only. Other types, such as 200 or 7, get no fence.
std::optional<content::WallManager::Fence> fence(std::uint32_t id) {
    if (id == 100) return content::WallManager::Fence{false, 2, 1.0f, false, false};
    if (id == 101) return content::WallManager::Fence{true, 1, 2.0f, false, false};
    if (id == 102) return content::WallManager::Fence{false, 0, 1.0f, false, true};
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    content::Lot lot;
    lot.worldBounds = content::WorldBounds{0, 0, 0, 7, 7, 0};
    const std::uint8_t present = in.byte(), shared = in.byte();
    for (std::size_t i = 0; i < content::kWallLayerIds.size(); ++i) {
        // Layers eight apart share a bit of present, and the layer at index 7 is always made.
        if (!(present & (1u << (i % 8))) && i != 7) continue;
        // Bit 0 of shared decides for all the layers: graphs from the input, or empty ones.
        lot.wallGraphs[content::kWallLayerIds[i]] = (shared & 1) ? graphFrom(in) : lotrecords::WallGraph{};
    }
    for (const std::uint32_t id : {9u, 10u, 11u}) lot.levelGrids[id] = grid(8);
    lot.levelGrids[20] = grid(16);
    content::BuildCatalog catalog;
    catalog.wallStyles[1] = {};
    content::WallStyle roof;
    roof.deleteTool = content::kDeleteRoof;
    catalog.wallStyles[2] = roof;
    catalog.fenceArchIds.insert(200);

    content::WallManager walls(lot.wallGraphs, lot.levelGrids, lot.wallLayerAsRead, lot.wallPatternMap, lot.worldBounds,
                               catalog);
    // These members are set before the first edit; the pointers lead into lot, which is declared
    // earlier and so outlives the manager.
    walls.fenceLookup = fence;
    walls.fencePosts = &lot.fencePosts;
    walls.stageEntries = &lot.stageWallLayer;
    walls.archEntries = &lot.archWallLayer;
    walls.stagePatterns = &lot.stagePatternMap;

    static const std::uint32_t types[] = {1, 2, 100, 101, 102, 200, 301, 7};
    static const char* names[] = {"", "a", "b"};
    // Each pass takes at least one byte, so the loop ends.
    while (!in.done()) {
        const std::uint8_t op = in.byte();
        // Braces evaluate left to right, so the bytes are taken in field order. The level is -1, 0
        // or 1.
        const content::WallSegment s{in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(),
                                     static_cast<std::int8_t>(in.byte()) % 2};
        const std::uint32_t type = types[in.byte() % 8];
        switch (op % 9) {
        case 0:
        // With op 10 this is case 1, and the names are names[1], "a", and names[(10 / 3) % 3] =
        // names[0], the empty one.
        case 1: walls.add(type, names[op % 3], names[(op / 3) % 3], s); break;
        case 2: walls.remove(s); break;
        case 3: walls.addStageSide(s, names[op % 3], "b"); break;
        case 4: walls.removeStageSide(s); break;
        case 5: walls.paintWall(s, names[op % 3]); break;
        case 6:
            // The predicate turns down x = 3 exactly, so both of its answers can occur.
            walls.placeFencePosts(type, s.x0, s.y0, s.x1, s.y1, s.level, in.byte() % 9,
                                  [](float x, float) { return x != 3.0f; });
            break;
        case 7: walls.removeFencePost(s.x0, s.y0, s.level); break;
        default:
            walls.wallsAround(s.x0, s.y0, s.level);
            walls.postNeededAt(s.x0, s.y0, s.level);
            walls.patternOfSide(s);
            break;
        }
    }
    walls.writeBack();
    lot.syncFromElements();
    return 0;
}
