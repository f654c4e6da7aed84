// Lot 1 of N001: a 20 × 20 lot with one closed room of 4 × 4 tiles and a second room, two tiles
// wide, round its corner at (12, 12), both under one roof, a short fence along the street, two
// pieces of furniture (and on lot 1 a chair out in the yard), the lot's simulator state, its copy of the lot
// description and the view the camera was left in. The same house without the second room stands on N001's lot 2 and on
// the lots the install ships, each under its own street address.

#include "sample_install.hpp"

#include "formats/cobject.hpp"
#include "formats/lot_camera.hpp"
#include "formats/lot_description.hpp"
#include "formats/lot_grid.hpp"
#include "formats/lot_info.hpp"
#include "formats/lot_layers.hpp"
#include "formats/record_writer.hpp"
#include "formats/wall_graph.hpp"
#include "sim/sim_clock.hpp"

#include <bit>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace sample {

std::vector<std::byte> roofsBytes(const std::vector<ts2::lotrecords::Roof>& roofs) {
    std::vector<std::byte> out(64, std::byte{0});
    ts2::appendU32(out, ts2::lotrecords::kRoofsType);
    ts2::appendU32(out, 3);
    ts2::checkListLength(roofs.size());
    ts2::appendU32(out, static_cast<std::uint32_t>(roofs.size()));
    for (const auto& r : roofs) {
        ts2::appendU32(out, r.id);
        ts2::appendF32(out, r.x1);
        ts2::appendF32(out, r.y1);
        ts2::appendI32(out, r.level);
        ts2::appendF32(out, r.x2);
        ts2::appendF32(out, r.y2);
        ts2::appendU32(out, r.value6);
        ts2::appendU32(out, r.kind);
        ts2::appendU32(out, r.pattern);
        ts2::appendF32(out, r.slope);
        ts2::appendU32(out, r.style);
    }
    return out;
}

ts2::lotrecords::GridBytes levelGrid(std::uint32_t side, std::size_t bytesPerCell,
                                     const std::function<void(std::vector<std::byte>&, int, int, int)>& cell) {
    ts2::lotrecords::GridBytes g;
    g.threeD = true;
    g.sizeX = side;
    g.sizeY = side;
    g.levelCount = 2;
    g.cells.reserve(std::size_t(side) * side * 2 * bytesPerCell);
    // Cells run y fastest, then x, then the level.
    for (std::uint32_t level = 0; level < 2; ++level)
        for (std::uint32_t x = 0; x < side; ++x)
            for (std::uint32_t y = 0; y < side; ++y) {
                const std::size_t before = g.cells.size();
                cell(g.cells, int(level), int(x), int(y));
                if (g.cells.size() - before != bytesPerCell) throw std::runtime_error("sample lot: uneven grid cell");
            }
    return g;
}

std::vector<std::byte> floorNamesOf(const ts2::lotrecords::GridBytes& floors,
                                    const std::map<std::uint16_t, std::string>& names) {
    if (floors.cells.size() % 2 != 0) throw std::runtime_error("sample lot: uneven floor grid");
    ts2::lotrecords::StringMap table;
    for (std::size_t at = 0; at + 1 < floors.cells.size(); at += 2) {
        const auto id = static_cast<std::uint16_t>(std::to_integer<unsigned>(floors.cells[at]) |
                                                   std::to_integer<unsigned>(floors.cells[at + 1]) << 8);
        if (id == 0) continue;
        const auto name = names.find(id);
        if (name == names.end()) throw std::runtime_error("sample lot: a floor covering without a name");
        auto& entry = table[id];
        entry.name = name->second;
        ++entry.useCount;
    }
    return ts2::lotrecords::writeStringMap(table);
}

ts2::lotrecords::GridBytes tileGrid(std::uint32_t side, const std::function<std::uint8_t(int, int)>& cell) {
    ts2::lotrecords::GridBytes g;
    g.threeD = false;
    g.sizeX = side;
    g.sizeY = side;
    g.levelCount = 1;
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) g.cells.push_back(std::byte(cell(int(x), int(y))));
    return g;
}

namespace {

constexpr std::uint32_t kLocal = 0xFFFFFFFF;
constexpr std::uint32_t kLotTiles = 20;
constexpr std::uint32_t kLevels = 2; // the ground floor and the one above it
constexpr std::uint32_t kWallType = 0x0000012C;

std::vector<std::byte> lotTexturePaintsBytes(const std::string& base, const std::vector<std::string>& paints) {
    // No class name: the type id, three words, the base texture and the paints.
    std::vector<std::byte> out(64, std::byte{0});
    ts2::appendU32(out, ts2::lotrecords::kLotTexturePaintsType);
    for (std::uint32_t w : {1u, 0u, 0u}) ts2::appendU32(out, w);
    ts2::appendVarLength(out, base.size());
    ts2::appendBytes(out, base);
    if (paints.size() > 256) throw std::runtime_error("sample lot: too many paints");
    ts2::appendU32(out, static_cast<std::uint32_t>(paints.size()));
    for (const auto& p : paints) {
        ts2::appendVarLength(out, p.size());
        ts2::appendBytes(out, p);
    }
    return out;
}

bool insideRoom(int x, int y) { return x >= 8 && x < 12 && y >= 8 && y < 12; }
// Lot 1's second room: an L two tiles wide round the first room's corner at (12, 12), the same
// whichever of the grids' coordinates is taken for the row, as the first room is.
bool insideSecondRoom(int x, int y) {
    return (x >= 12 && x < 14 && y >= 8 && y < 14) || (x >= 8 && x < 12 && y >= 12 && y < 14);
}

// Four walls around the tiles 8..11 × 8..11 of the ground floor, room 1 inside; with the second
// room, four more round it, room 2, which shares the first room's walls on (12, 8)..(12, 12)..(8, 12).
ts2::lotrecords::WallGraph roomWalls(bool secondRoom) {
    ts2::lotrecords::WallGraph g;
    g.lowestLevel = 0;
    g.tilesX = kLotTiles;
    g.tilesY = kLotTiles;
    g.levelCount = kLevels;
    g.nodes = {{1, 8, 8, 0}, {2, 12, 8, 0}, {3, 12, 12, 0}, {4, 8, 12, 0}};
    g.values = {0, 1};
    // A node's first coordinate is the row: going round this way the yard lies on each
    // wall's left (side A, room 0) and the room on its right (side B), as the game writes them.
    g.walls = {{1, 1, 0, 2, 1}, {2, 2, 0, 3, 1}, {3, 3, 0, 4, 1}, {4, 4, 0, 1, 1}};
    g.lastWords = {5, 5};
    if (secondRoom) {
        // The shared walls have room 2 on their left; the new ones go round it the same way.
        g.nodes.push_back({5, 14, 8, 0});
        g.nodes.push_back({6, 14, 14, 0});
        g.nodes.push_back({7, 8, 14, 0});
        g.values.push_back(2);
        g.walls[1].valueA = 2;
        g.walls[2].valueA = 2;
        g.walls.push_back({5, 2, 0, 5, 2});
        g.walls.push_back({6, 5, 0, 6, 2});
        g.walls.push_back({7, 6, 0, 7, 2});
        g.walls.push_back({8, 7, 0, 4, 2});
        g.lastWords = {8, 9};
    }
    return g;
}

ts2::cobject::Record furniture(const std::string& name, float x, float y, float turn) {
    ts2::cobject::Record r;
    r.kind = 0;
    r.object.name = name;
    r.object.textGroups = {{"materials", 1, {{"body", name + "_wood"}}}};
    const float half = turn / 2;
    // The saved position is in world units: the object stands on the ground floor's height.
    r.object.placement = {std::bit_cast<std::uint32_t>(x),
                          std::bit_cast<std::uint32_t>(y),
                          std::bit_cast<std::uint32_t>(kSampleLotGround),
                          std::bit_cast<std::uint32_t>(0.0f),
                          std::bit_cast<std::uint32_t>(0.0f),
                          std::bit_cast<std::uint32_t>(std::sin(half)),
                          std::bit_cast<std::uint32_t>(std::cos(half))};
    return r;
}

// The lamp was saved playing its "obj" clip 1.5 s in: an animated object whose clip the
// simulation takes up again where it was.
ts2::cobject::Record glowingLamp(ts2::cobject::Record r) {
    r.kind = 1;
    r.animatable.placement = r.object.placement;
    r.animatable.savedPlacement = r.object.placement;
    ts2::cobject::Animation clip;
    clip.kind = 1;
    clip.request.flags = 0x20000000;
    clip.request.name = "a-lamp-glow";
    clip.request.secondName = "obj";
    clip.request.value1 = 3;
    clip.request.value2 = 1;
    clip.request.value4 = std::bit_cast<std::uint32_t>(1.0f); // the speed
    clip.instance.value1 = 1;                                 // in use
    clip.instance.start = 8500;
    clip.instance.end = 10000; // the clock at the save
    clip.instance.value4 = 2;  // the channel
    clip.instance.value5 = std::bit_cast<std::uint32_t>(1.0f);
    clip.instance.value7 = 0xFFFFFFFF; // it loops
    clip.resourceName = "a-lamp-glow_anim";
    clip.tail = 1;
    r.animatable.animations = {clip};
    return r;
}

ts2::simi::ExactLotInfo lotInfo() {
    ts2::simi::ExactLotInfo info;
    // The hour, minute, day and the other global values the simulation keeps.
    info.values[0] = 8;
    info.values[1] = 30;
    info.values[2] = 1;
    info.values[5] = 1;
    info.values[21] = 1;
    info.values[57] = 1;
    info.randomSeed = 0x2F6A91C3;
    // The value summary, then six entries of kind 2.
    info.tail[4] = std::byte{0x10};
    info.tail[5] = std::byte{0x27}; // valueWordA 10000
    for (std::size_t e = 0; e < 6; ++e) info.tail[20 + e * 44] = std::byte{2};
    return info;
}

// Lot 1's globals also hold its household's funds, as the game saves them with the family record.
ts2::simi::ExactLotInfo householdLotInfo() {
    auto info = lotInfo();
    info.values[ts2::sim::global::fundsLow] = static_cast<std::int16_t>(kSampleHouseholdFunds % 10000);
    info.values[ts2::sim::global::fundsHigh] = static_cast<std::int16_t>(kSampleHouseholdFunds / 10000);
    return info;
}

std::vector<std::byte> lotDescriptionCopy(std::string_view street) {
    ts2::lotdesc::LotDescriptionBody body;
    body.width = kLotTiles;
    body.depth = kLotTiles;
    body.name = std::string(street);
    body.description = "A small starter house with one room.";
    std::vector<std::byte> out(64, std::byte{0});
    ts2::lotdesc::writeDescriptionBody(out, body, ts2::lotdesc::TextForm::shortLength);
    return out;
}

} // namespace

namespace {

ts2::dbpf::PackageImage houseLot(std::string_view street, bool secondRoom) {
    using namespace ts2::lotrecords;
    ts2::dbpf::PackageImage image;
    const auto inside = [secondRoom](int x, int y) {
        return insideRoom(x, y) || (secondRoom && insideSecondRoom(x, y));
    };

    // The floor covering of each tile quarter: the floor pattern map's id, 0 for none. As the
    // game does for a closed room, the floor above it is covered too: the room's ceiling, under
    // the roof.
    const auto floors = levelGrid(kLotTiles, 8, [&inside](std::vector<std::byte>& out, int, int x, int y) {
        for (int quarter = 0; quarter < 4; ++quarter) ts2::appendU16(out, inside(x, y) ? 1 : 0);
    });
    image.put({kLevelGridType, kLocal, 0, 0}, writeGrid(floors));
    // Ground heights at the tile corners, one float each; flat at the lot's ground on the ground floor,
    // 3 units higher on the floor above.
    image.put({kLevelGridType, kLocal, 1, 0},
              writeGrid(levelGrid(kLotTiles + 1, 4, [](std::vector<std::byte>& out, int level, int, int) {
                  ts2::appendF32(out, kSampleLotGround + 3.0f * level);
              })));
    // Floor permission of each tile quarter, 0 for a hole (no ground, floor or ceiling drawn):
    // the sample has none, so a floor may go on any level where something carries it.
    image.put({kLevelGridType, kLocal, 21, 0},
              writeGrid(levelGrid(kLotTiles, 4, [](std::vector<std::byte>& out, int, int, int) {
                  for (int quarter = 0; quarter < 4; ++quarter) out.push_back(std::byte{1});
              })));
    // Lot 1 keeps a platform grid, empty, as a lot the game saved keeps one.
    if (secondRoom) image.put({kLevelGridType, kLocal, 20, 0}, writeGrid(emptyPlatformGrid(kLotTiles)));
    // And the quarter flags a floor is laid with (a nibble a quarter), none set, which the floor
    // tools write with every covering.
    if (secondRoom)
        image.put({kLevelGridType, kLocal, 32, 0},
                  writeGrid(levelGrid(kLotTiles, 2, [](std::vector<std::byte>& out, int, int, int) {
                      out.insert(out.end(), 2, std::byte{0});
                  })));
    // Terrain paint weights, one per ground sample (four to a tile edge, 4 × corners − 3 in a
    // row): paint 0 along the street edge, three tiles deep.
    image.put({kTileGridType, kLocal, 15222, 0}, writeGrid(tileGrid(kLotTiles + 1, [](int, int) { return 0; })));
    image.put({kTileGridType, kLocal, 23740, 0},
              writeGrid(tileGrid(4 * (kLotTiles + 1) - 3, [](int, int y) { return std::uint8_t(y < 12 ? 255 : 0); })));
    image.put({kLotTexturePaintsType, kLocal, 1, 0}, lotTexturePaintsBytes("lttx-grass", {"lttx-gravel"}));

    const auto graph = roomWalls(secondRoom);
    const auto walls = writeWallGraph(graph);
    for (std::uint32_t instance : {5u, 7u, 6u, 24u}) image.put({kWallGraphType, kLocal, instance, 0}, walls);
    std::vector<WallLayerEntry> wallLayer;
    for (const auto& wall : graph.walls) wallLayer.push_back({wall.id, kWallType, 1, 2});
    image.put({kWallLayerType, kLocal, 4, 0}, writeWallLayer(wallLayer));

    image.put({kStringMapType, kLocal, 13, 0}, writeStringMap({{1, {"sample_plaster", 4}}, {2, {"sample_brick", 4}}}));
    image.put({kStringMapType, kLocal, 14, 0}, floorNamesOf(floors, {{1, "sample_oak"}}));

    std::vector<FencePost> posts;
    for (int x = 4; x <= 16; x += 4) posts.push_back({0, float(x), 1.0f, 0x00000101});
    image.put({kFencePostLayerType, kLocal, 1, 0}, writeFencePostLayer(posts));

    Roof roof;
    roof.id = 1;
    roof.x1 = 7.5f;
    roof.y1 = 7.5f;
    roof.level = 1;
    // Over the one room, or over both, whose outline is the square of tiles 8..13.
    roof.x2 = roof.y2 = secondRoom ? 14.5f : 12.5f;
    roof.kind = 2; // a gable
    roof.pattern = 0x00000201;
    roof.slope = 0.5f;
    image.put({kRoofsType, kLocal, 1, 0}, roofsBytes({roof}));

    image.put({ts2::simi::kType, kLocal, 1, 0}, ts2::simi::writeLotInfo(secondRoom ? householdLotInfo() : lotInfo()));
    image.put({ts2::lotdesc::kPackageCopyType, kLocal, 1, 0}, lotDescriptionCopy(street));

    image.put({ts2::cobject::kObjectClassId, kLocal, 0x0001, 0},
              ts2::cobject::writeRecord(furniture("SampleDiningChair", 9.5f, 9.5f, 0)));
    image.put({ts2::cobject::kObjectClassId, kLocal, 0x0002, 0},
              ts2::cobject::writeRecord(glowingLamp(furniture("SampleFloorLamp", 11.5f, 8.5f, 1.5707964f))));
    // Lot 1's second dining chair, out in the yard behind the house.
    if (secondRoom)
        image.put({ts2::cobject::kObjectClassId, kLocal, 0x000A, 0},
                  ts2::cobject::writeRecord(furniture("SampleDiningChair", 18.5f, 18.5f, 0)));

    LotCameraRecord camera;
    CameraEntry view;
    view.zoomIndex = 2;
    view.distance = 30;
    view.rotationIndex = 1;
    view.yaw = 0.7853982f;
    view.factor = 1;
    view.target = {10, 10, kSampleLotGround};
    view.level = 1;    // the storey above the ground, where the game shows the roof
    view.viewMode = 3; // walls up with roofs
    camera.entries[0] = view;
    image.put({kLotCameraType, kLocal, nameHash16("Live"), 0}, writeLotCameraView(camera));

    return image;
}

} // namespace

ts2::dbpf::PackageImage oneRoomLot(std::string_view street) { return houseLot(street, false); }

void writeLot(const SampleInstall& s) {
    writePackage(s.saveFolder / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package",
                 houseLot("12 Sample Street", true));
}

} // namespace sample
