/*
 * Converts a wall graph record between bytes and a WallGraph, trims basements from it and gives
 * walls comparable keys. readWallGraph and writeWallGraph walk the same field order, so a change
 * to one layout needs the same change in the other. Walls name their end points by node id, not by
 * position, and wallKey resolves those ids through an index built once by indexWallNodes. That
 * index points into the graph's node vector, so build it after dropBasementLevels, not before.
 */
#include "formats/wall_graph.hpp"

#include "formats/binary_reader.hpp"
#include "formats/lot_grid.hpp"
#include "formats/record_writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

namespace ts2::lotrecords {

namespace {

std::int32_t readI32(BinaryReader& r) { return static_cast<std::int32_t>(r.readU32()); }

float readF32(BinaryReader& r) {
    const std::uint32_t bits = r.readU32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A signed 32-bit count checked against the bytes left, shown signed when refused.
std::size_t readSignedCount(BinaryReader& r, std::uint64_t itemSize) {
    const auto count = static_cast<std::int32_t>(r.readU32());
    return static_cast<std::size_t>(r.checkCount(count, itemSize));
}

} // namespace

WallGraph readWallGraph(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    // These 64 bytes are passed over and not kept in the graph.
    r.skip(64);
    WallGraph g;
    g.typeId = r.readU32();
    g.version = r.readU32();
    const std::uint8_t nameLength = r.readU8();
    g.className = r.readBytes(nameLength);
    if (g.className != "cWallGraph") throw std::runtime_error("cWallGraph: unexpected class name");
    for (auto& w : g.firstWords) w = readI32(r);
    g.lowestLevel = readI32(r);
    g.tilesX = readI32(r);
    g.tilesY = readI32(r);
    g.levelCount = readI32(r);
    for (auto& w : g.lastWords) w = readI32(r);

    // A node takes 16 bytes: id, x, y and level at four bytes each. The count is checked before
    // the resize, so a damaged count is refused before it can size the vector.
    g.nodes.resize(readSignedCount(r, 16));
    for (auto& n : g.nodes) {
        n.id = r.readU32();
        n.x = readF32(r);
        n.y = readF32(r);
        n.level = readI32(r);
    }
    g.values.resize(readSignedCount(r, 4));
    for (auto& v : g.values) v = readI32(r);
    g.walls.resize(readSignedCount(r, 20));
    for (auto& w : g.walls) {
        w.id = readI32(r);
        w.nodeA = r.readU32();
        w.valueA = readI32(r);
        w.nodeB = r.readU32();
        w.valueB = readI32(r);
    }
    // The three lists must use up the record exactly; a leftover byte means the layout was misread
    // or is a different one.
    if (r.remaining() != 0) throw std::runtime_error("cWallGraph: data left after the walls");
    return g;
}

std::vector<std::byte> writeWallGraph(const WallGraph& g) {
    std::vector<std::byte> out;
    // Apart from the lists, the reader consumes 64 + 4 + 4 + 1 + 10 header bytes, 32 bytes of
    // words and 12 bytes of counts, 127 in all, which 128 covers.
    out.reserve(128 + g.nodes.size() * 16 + g.values.size() * 4 + g.walls.size() * 20);
    // Type, version 3 and name are fixed here; typeId, version and className of the graph are not
    // consulted.
    writeClassHeader(out, kWallGraphType, 3, "cWallGraph");
    for (auto w : g.firstWords) appendI32(out, w);
    appendI32(out, g.lowestLevel);
    appendI32(out, g.tilesX);
    appendI32(out, g.tilesY);
    appendI32(out, g.levelCount);
    for (auto w : g.lastWords) appendI32(out, w);
    checkListLength(g.nodes.size());
    appendU32(out, static_cast<std::uint32_t>(g.nodes.size()));
    for (const auto& n : g.nodes) {
        appendU32(out, n.id);
        appendF32(out, n.x);
        appendF32(out, n.y);
        appendI32(out, n.level);
    }
    checkListLength(g.values.size());
    appendU32(out, static_cast<std::uint32_t>(g.values.size()));
    for (auto v : g.values) appendI32(out, v);
    checkListLength(g.walls.size());
    appendU32(out, static_cast<std::uint32_t>(g.walls.size()));
    for (const auto& w : g.walls) {
        appendI32(out, w.id);
        appendU32(out, w.nodeA);
        appendI32(out, w.valueA);
        appendU32(out, w.nodeB);
        appendI32(out, w.valueB);
    }
    return out;
}

const WallGraph::Node* WallGraph::node(int id) const {
    for (const auto& n : nodes)
        if (n.id == static_cast<std::uint32_t>(id)) return &n;
    return nullptr;
}

// Nodes go first, because the surviving ids decide which walls stay. The room values and lastWords
// are left as they were.
void WallGraph::dropBasementLevels() {
    std::erase_if(nodes, [](const Node& n) { return n.level < 0; });
    std::unordered_set<std::uint32_t> ids;
    ids.reserve(nodes.size());
    for (const auto& n : nodes) ids.insert(n.id);
    std::erase_if(walls, [&](const Wall& w) { return !ids.count(w.nodeA) || !ids.count(w.nodeB); });
    // With levelCount 5 and lowestLevel -2 this leaves 3 levels. The min keeps a positive
    // lowestLevel from adding levels, and the 64-bit sum cannot overflow.
    const std::int64_t levels = std::int64_t(levelCount) + std::min<std::int64_t>(lowestLevel, 0);
    levelCount = static_cast<std::int32_t>(std::max<std::int64_t>(levels, 0));
    lowestLevel = 0;
}

WallNodeIndex indexWallNodes(const WallGraph& graph) {
    WallNodeIndex index;
    index.reserve(graph.nodes.size());
    for (const auto& n : graph.nodes) index.emplace(n.id, &n); // the first of a shared id stays
    return index;
}

const WallGraph::Node* findWallNode(const WallNodeIndex& index, int id) {
    const auto it = index.find(static_cast<std::uint32_t>(id));
    return it == index.end() ? nullptr : it->second;
}

std::optional<WallKey> wallKey(const WallGraph::Wall& wall, const WallNodeIndex& index) {
    const auto* a = findWallNode(index, static_cast<int>(wall.nodeA));
    const auto* b = findWallNode(index, static_cast<int>(wall.nodeB));
    if (!a || !b) return std::nullopt;
    std::int32_t doubled[4];
    const float coords[4] = {a->x, a->y, b->x, b->y};
    for (int i = 0; i < 4; ++i) {
        const double v = coords[i];
        // The bound keeps the doubled value within 2000000, which fits 32 bits; NaN and infinity
        // have no usable rounding.
        if (!std::isfinite(v) || std::fabs(v) > 1000000.0) return std::nullopt;
        // Doubling keeps half tiles apart: 2.5 becomes 5, while 2.25 doubles to 4.5 and also
        // becomes 5.
        doubled[i] = static_cast<std::int32_t>(std::lround(2.0 * v)); // halves away from zero
    }
    std::pair<std::int32_t, std::int32_t> pa{doubled[0], doubled[1]}, pb{doubled[2], doubled[3]};
    // Pairs compare by x, then y. A wall from (1, 2) to (3, 0) gives (2, 4) and (6, 0), which
    // swap, so both directions yield 6, 0, 2, 4.
    if (pa < pb) std::swap(pa, pb);
    return WallKey{pa.first, pa.second, pb.first, pb.second, a->level};
}

} // namespace ts2::lotrecords
