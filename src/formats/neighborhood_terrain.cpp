/*
 * Reads two neighborhood records: the terrain with its two grids, and the objects placed outside
 * the lots. The terrain is a header, a grid of floats and a grid of bytes, both grids starting
 * with the same kind of header. The objects are four counted lists in fixed order: plants, roads,
 * bridges and decorations. Since items carry no length, each skip has to match the layout exactly
 * or everything after it is read from the wrong place.
 */
#include "formats/neighborhood_terrain.hpp"

#include "formats/binary_reader.hpp"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace ts2 {

namespace {

constexpr std::uint32_t kGridClassId = 0x6B943B43; // "c2DArray"

float readFloat(BinaryReader& r) { return std::bit_cast<float>(r.readU32()); }

// The grid's class id, a word, a skipped text and its two sizes; gives the cell count.
std::uint64_t readGridHeader(BinaryReader& r, std::uint32_t& width, std::uint32_t& height) {
    if (r.readU32() != kGridClassId) throw std::runtime_error("neighborhood terrain: expected a c2DArray");
    r.readU32();
    r.skip(r.readU32());
    width = r.readU32();
    height = r.readU32();
    // Widened before multiplying: 65536 by 65536 would be 0 in 32 bits and pass the size checks.
    return std::uint64_t(width) * height;
}

} // namespace

namespace nhoodterrain {

NeighborhoodTerrain readNeighborhoodTerrain(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    if (r.readU32() != kType) throw std::runtime_error("neighborhood terrain: wrong type id");
    NeighborhoodTerrain t;
    for (auto& w : t.head) w = r.readU32();
    const std::uint32_t nameLength = r.readU32();
    if (nameLength > r.remaining()) throw std::runtime_error("neighborhood terrain: bad type name");
    t.typeName = r.readBytes(nameLength);

    const std::uint64_t cells = readGridHeader(r, t.width, t.height);
    // Dividing the bytes left, rather than multiplying the cells by 4, keeps a huge cell count
    // from overflowing.
    if (r.remaining() / 4 < cells) throw std::runtime_error("neighborhood terrain: array too large");
    t.heights.resize(static_cast<std::size_t>(cells));
    for (float& h : t.heights) {
        h = readFloat(r);
        if (!std::isfinite(h)) h = 0;
    }

    // These sizes are not kept or compared with the first grid's, so cellBytes can have a length
    // other than width * height.
    std::uint32_t secondWidth = 0, secondHeight = 0;
    const std::uint64_t secondCells = readGridHeader(r, secondWidth, secondHeight);
    if (r.remaining() < secondCells) throw std::runtime_error("neighborhood terrain: array too large");
    const auto view = r.view(secondCells);
    t.cellBytes.assign(view.begin(), view.end());
    return t;
}

} // namespace nhoodterrain

namespace nhoodobjects {

namespace {

// elementSize is the smallest size an item can have in that list version. The check bounds the
// reserve that follows; a longer item can still run out of bytes later.
std::uint32_t readCount(BinaryReader& r, std::uint64_t elementSize, const char* what) {
    const std::uint32_t n = r.readU32();
    if (n > r.remaining() / elementSize)
        throw std::runtime_error(std::string("neighborhood objects: bad ") + what + " count");
    return n;
}

void readPlace(BinaryReader& r, PlacedItem& item) {
    item.x = readFloat(r);
    item.y = readFloat(r);
    item.z = readFloat(r);
}

// Old places use a smaller horizontal unit: x of 100 becomes 125, and z stays.
void scaleOld(PlacedItem& item) {
    item.x *= 1.25f;
    item.y *= 1.25f;
}

// The newer item form: a byte that says whether the look counts, the place, the look,
// and the item's own version, which it returns.
std::uint8_t readLookedPlace(BinaryReader& r, PlacedItem& item) {
    const std::uint8_t lookCounts = r.readU8();
    readPlace(r, item);
    for (auto& w : item.look) w = r.readU32();
    // The four words are always present and have to be read, even when they are then cleared.
    if (lookCounts < 2) item.look = {};
    return r.readU8();
}

// The list version picks the form; in the newer form the item's own version, e, decides what
// follows. An item of version 5 in a version 6 list is 30 bytes and 16 skipped ones, with no angle
// or object id.
PlacedItem readPlant(BinaryReader& r, std::uint16_t version) {
    PlacedItem item;
    if (version < 6) {
        readPlace(r, item);
        if (version < 3) scaleOld(item);
        if (version == 4 || version == 5) r.skip(16);
        return item;
    }
    const std::uint8_t e = readLookedPlace(r, item);
    if (e >= 7) item.angle = readFloat(r);
    if (e >= 8) {
        item.objectId = r.readU32();
    } else {
        if (e < 3) scaleOld(item);
        if (e == 4 || e == 5) r.skip(16);
    }
    return item;
}

PlacedItem readDecoration(BinaryReader& r, std::uint16_t version) {
    PlacedItem item;
    if (version < 7) {
        readPlace(r, item);
        item.angle = readFloat(r);
        if (version < 3) scaleOld(item);
        if (version >= 4) r.skip(16);
        return item;
    }
    const std::uint8_t e = readLookedPlace(r, item);
    if (e >= 8) {
        // The id comes before the angle here, while a plant has its angle first.
        item.objectId = r.readU32();
        item.angle = readFloat(r);
        return item;
    }
    item.angle = readFloat(r);
    if (e < 3) scaleOld(item);
    if (e >= 4 && e <= 6) r.skip(16);
    // Below item version 7 the look is dropped even if its leading byte said it counts.
    if (e < 7) item.look = {};
    return item;
}

// Takes 124 bytes: 1 + 12 + 16 + 1 + 80 + 4 + 10. The road count check and both bridge sizes rest
// on this sum.
RoadPiece readRoad(BinaryReader& r) {
    RoadPiece p;
    r.skip(1);
    for (auto& w : p.head) w = r.readU32();
    for (auto& f : p.place) f = readFloat(r);
    r.skip(1);
    for (auto& f : p.corners) f = readFloat(r);
    p.roadType = r.readU32();
    r.skip(10);
    return p;
}

} // namespace

NeighborhoodObjects readNeighborhoodObjects(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    NeighborhoodObjects o;
    o.head = r.readU32();

    const std::uint16_t plantVersion = r.readU16();
    // The old form is at least a place of 12 bytes; the newer one is 1 + 12 + 16 + 1 = 30.
    const std::uint32_t plants = readCount(r, plantVersion < 6 ? 12 : 30, "plant");
    o.plants.reserve(plants);
    for (std::uint32_t i = 0; i < plants; ++i) o.plants.push_back(readPlant(r, plantVersion));

    r.readU16(); // the road version changes nothing
    const std::uint32_t roads = readCount(r, 124, "road");
    o.roads.reserve(roads);
    for (std::uint32_t i = 0; i < roads; ++i) o.roads.push_back(readRoad(r));

    const std::uint16_t bridgeVersion = r.readU16();
    // A road of 124 bytes, then 8 + 2 + 2 + 16 + 12 make 164; version 3 puts one more byte after
    // the road.
    const std::uint32_t bridges = readCount(r, bridgeVersion < 3 ? 164 : 165, "bridge");
    o.bridges.reserve(bridges);
    for (std::uint32_t i = 0; i < bridges; ++i) {
        BridgePiece b;
        b.road = readRoad(r);
        if (bridgeVersion >= 3) r.skip(1);
        r.skip(8);
        b.model = r.readU16();
        r.skip(2);
        for (auto& f : b.rotation) f = readFloat(r);
        r.skip(12);
        o.bridges.push_back(b);
    }

    const std::uint16_t decorationVersion = r.readU16();
    // The old form is a place and an angle, 16 bytes; the newer one is the 30 bytes of
    // readLookedPlace and an angle.
    const std::uint32_t decorations = readCount(r, decorationVersion < 7 ? 16 : 34, "decoration");
    o.decorations.reserve(decorations);
    for (std::uint32_t i = 0; i < decorations; ++i) o.decorations.push_back(readDecoration(r, decorationVersion));
    return o;
}

} // namespace nhoodobjects

} // namespace ts2
