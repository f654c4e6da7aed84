#pragma once
// Small lot shapes for the geometry tests: wall graphs by (y, x) corners, and a look into the
// log's recent lines.

#include "diagnostics/log.hpp"
#include "formats/wall_graph.hpp"
#include "sim/world.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::test {

struct WallSpec {
    float y0, x0, y1, x1;
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t level = 0;
};

// A wall graph of `rows` by `columns` tiles with one pair of fresh nodes per wall.
inline lotrecords::WallGraph wallGraphOf(int rows, int columns, const std::vector<WallSpec>& walls) {
    lotrecords::WallGraph graph;
    graph.tilesX = rows;
    graph.tilesY = columns;
    graph.levelCount = 1;
    std::uint32_t id = 1;
    std::int32_t wallId = 1;
    for (const auto& w : walls) {
        graph.nodes.push_back({id, w.y0, w.x0, w.level});
        graph.nodes.push_back({id + 1, w.y1, w.x1, w.level});
        graph.walls.push_back({wallId++, id, w.left, id + 1, w.right});
        id += 2;
    }
    if (graph.nodes.empty()) graph.nodes.push_back({1, 0, 0, 0});
    return graph;
}

// The four walls of the square from (y0, x0) to (y1, x1), walked so that `inside` lies left.
inline std::vector<WallSpec> squareWalls(float y0, float x0, float y1, float x1, int inside, int outside,
                                         int level = 0) {
    return {{y0, x0, y0, x1, inside, outside, level},
            {y0, x1, y1, x1, inside, outside, level},
            {y1, x1, y1, x0, inside, outside, level},
            {y1, x0, y0, x0, inside, outside, level}};
}

// A definition of 64 words of the given type (word 9; 2 a person).
inline sim::ObjectType typeOfKind(std::uint16_t kind) {
    sim::ObjectType type;
    type.words.assign(64, 0);
    type.words[9] = kind;
    return type;
}

inline bool logMentions(std::string_view text) {
    std::string buffer(log::kRecentLinesBufferSize, '\0');
    const auto length = log::copyRecentLines(buffer.data(), buffer.size());
    return std::string_view(buffer.data(), length).find(text) != std::string_view::npos;
}

} // namespace ts2::test
