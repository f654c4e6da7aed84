#pragma once
// A small neighborhood for the neighborhood view's tests: the records of its package (terrain,
// objects, saved view, lot descriptions) laid out as their readers read them, written with the
// project's own writers where it has them, and lot packages with imposters.

#include "imposter_fixture.hpp"

#include "formats/byte_append.hpp"
#include "formats/lot_description.hpp"
#include "formats/neighborhood_terrain.hpp"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace hoodtest {

using namespace impostertest;

inline void appendCounted(Bytes& out, std::string_view text) {
    ts2::appendU32(out, static_cast<std::uint32_t>(text.size()));
    ts2::appendBytes(out, text);
}

inline void appendGridHead(Bytes& out, std::uint32_t width, std::uint32_t height) {
    ts2::appendU32(out, 0x6B943B43);
    ts2::appendU32(out, 1);
    appendCounted(out, "c2DArray");
    ts2::appendU32(out, width);
    ts2::appendU32(out, height);
}

// The terrain record: its extent in cells, sea level, type name and a height grid.
inline Bytes terrainRecord(std::uint32_t width, std::uint32_t height, const std::vector<float>& heights,
                           std::uint32_t sizeX, std::uint32_t sizeY, float seaLevel,
                           const std::string& type = "Temperate") {
    Bytes out;
    ts2::appendU32(out, ts2::nhoodterrain::kType);
    for (std::uint32_t w : {4u, sizeX, sizeY, std::bit_cast<std::uint32_t>(seaLevel)}) ts2::appendU32(out, w);
    appendCounted(out, type);
    appendGridHead(out, width, height);
    for (float h : heights) ts2::appendF32(out, h);
    appendGridHead(out, width, height);
    out.resize(out.size() + std::size_t(width) * height, std::byte{0});
    return out;
}

inline void appendItem(Bytes& out, const ts2::nhoodobjects::PlacedItem& item, bool decoration) {
    ts2::appendU8(out, 2);
    ts2::appendF32(out, item.x);
    ts2::appendF32(out, item.y);
    ts2::appendF32(out, item.z);
    for (auto w : item.look) ts2::appendU32(out, w);
    ts2::appendU8(out, 8);
    if (decoration) {
        ts2::appendU32(out, item.objectId);
        ts2::appendF32(out, item.angle);
    } else {
        ts2::appendF32(out, item.angle);
        ts2::appendU32(out, item.objectId);
    }
}

inline void appendRoad(Bytes& out, const ts2::nhoodobjects::RoadPiece& road) {
    ts2::appendU8(out, 0);
    for (auto w : road.head) ts2::appendU32(out, w);
    for (auto f : road.place) ts2::appendF32(out, f);
    ts2::appendU8(out, 0);
    for (auto f : road.corners) ts2::appendF32(out, f);
    ts2::appendU32(out, road.roadType);
    out.resize(out.size() + 10, std::byte{0});
}

// The objects record at plant version 8, road version 1, bridge version 3, decoration version 8.
inline Bytes objectsRecord(const ts2::nhoodobjects::NeighborhoodObjects& o) {
    Bytes out;
    ts2::appendU32(out, o.head);
    ts2::appendU16(out, 8);
    ts2::appendU32(out, static_cast<std::uint32_t>(o.plants.size()));
    for (const auto& p : o.plants) appendItem(out, p, false);
    ts2::appendU16(out, 1);
    ts2::appendU32(out, static_cast<std::uint32_t>(o.roads.size()));
    for (const auto& r : o.roads) appendRoad(out, r);
    ts2::appendU16(out, 3);
    ts2::appendU32(out, static_cast<std::uint32_t>(o.bridges.size()));
    for (const auto& b : o.bridges) {
        appendRoad(out, b.road);
        ts2::appendU8(out, 0);
        out.resize(out.size() + 8, std::byte{0});
        ts2::appendU16(out, b.model);
        ts2::appendU16(out, 0);
        for (auto f : b.rotation) ts2::appendF32(out, f);
        out.resize(out.size() + 12, std::byte{0});
    }
    ts2::appendU16(out, 8);
    ts2::appendU32(out, static_cast<std::uint32_t>(o.decorations.size()));
    for (const auto& d : o.decorations) appendItem(out, d, true);
    return out;
}

// The saved view of the neighborhood: one camera entry, 115 bytes.
inline Bytes cameraRecord(float distance, float yaw, std::array<float, 3> target) {
    Bytes out(115, std::byte{0});
    const auto put = [&](std::size_t at, float v) { std::memcpy(out.data() + at, &v, 4); };
    put(72, distance);
    put(81, yaw);
    for (std::size_t i = 0; i < 3; ++i) put(89 + 4 * i, target[i]);
    return out;
}

// A lot description at (x, y) cells of width x depth cells, turned from `rotation` to `orientation`.
inline ts2::lotdesc::ExactLotDescription lotRecord(std::uint32_t id, std::uint32_t x, std::uint32_t y,
                                                   std::uint32_t width, std::uint32_t depth, std::uint8_t rotation = 0,
                                                   std::uint8_t orientation = 0, float elevation = 0) {
    ts2::lotdesc::ExactLotDescription d;
    d.body.width = width;
    d.body.depth = depth;
    d.body.creationOrientation = rotation;
    d.body.name = "Lot " + std::to_string(id);
    d.x = x;
    d.y = y;
    d.elevation = std::bit_cast<std::uint32_t>(elevation);
    d.lotNumber = id;
    d.orientation = orientation;
    return d;
}

// The unit count and the two apartment money values of a description's late fields.
inline void setApartment(ts2::lotdesc::ExactLotDescription& d, std::uint8_t units, std::uint32_t first,
                         std::uint32_t second) {
    d.body.lateFields[8] = std::byte{units};
    std::memcpy(d.body.lateFields.data() + 9, &first, 4);
    std::memcpy(d.body.lateFields.data() + 13, &second, 4);
}

inline std::vector<float> flatHeights(std::uint32_t width, std::uint32_t height, float h) {
    return std::vector<float>(std::size_t(width) * height, h);
}

// A lot package whose imposter is one wall square of `side` tiles at height `top` and a ground.
inline void writeImposterLot(const std::filesystem::path& path, const std::string& stem, float side, float top,
                             std::array<std::uint8_t, 4> colour = {255, 0, 255, 255}) {
    ts2::dbpf::PackageImage image;
    putImposter(image, stem + "!",
                {square("walls", "ImposterWallMaterial", side, top, {{"page", "0"}}),
                 square("ground", "ImposterTerrainMaterial", side, 0)},
                {{"walls_0", colour}, {"terrain", colour}});
    writeImage(path, image);
}

} // namespace hoodtest
