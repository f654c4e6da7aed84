// N001's lot 2 as the lot scene sees it: the room's walls laid one tile to a piece (as the game
// lays walls, so that the door's wall masks find their piece), lot 1's door on the same spot of
// the west wall cutting both of its sides, a pond in a hollow of the yard's street corner, a
// pool with a corner cut in the level below the ground and a Sim in the yard.

#include "sample_install.hpp"

#include "content/lot_reader.hpp"
#include "formats/cobject.hpp"
#include "formats/lot_grid.hpp"
#include "formats/lot_layers.hpp"
#include "formats/object_data.hpp"
#include "formats/object_module.hpp"
#include "formats/package.hpp"
#include "formats/record_writer.hpp"
#include "formats/wall_graph.hpp"
#include "formats/word_groups.hpp"
#include "formats/xobj.hpp"
#include "formats/xobj_writer.hpp"

#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

namespace sample {

namespace {

constexpr std::uint32_t kLocal = 0xFFFFFFFF;
constexpr std::uint32_t kXobj = 0x584F424A;
constexpr std::uint32_t kTiles = 20;
constexpr std::int32_t kWallType = 0x12C;
constexpr std::int32_t kPoolWallType = 29;
constexpr float kGround = kSampleLotGround;
// The pond: the yard corners 3..5 both ways sink into a hollow a unit deep under water standing
// 0.4 under the ground over the corners 2..6; the dry corners keep the surface far under the ground.
constexpr int kPondLow = 2, kPondHigh = 6;
constexpr float kHollow = kGround - 1.0f;
constexpr float kPondWater = kGround - 0.4f;
constexpr float kDry = kGround - 300.0f;

// A Sim in the yard between the room and the pool: lot 1's husband, his character file found by
// his GUID as on lot 1.
constexpr std::uint32_t kPers = 0x50455253;
constexpr std::uint32_t kSimGuid = 0x8D1E0001;
constexpr std::uint16_t kSimId = 7;
constexpr float kSimX = 13.5f, kSimY = 12.5f;

bool inHollow(int x, int y) { return x > kPondLow && x < kPondHigh && y > kPondLow && y < kPondHigh; }
bool inRoom(int x, int y) { return x >= 8 && x < 12 && y >= 8 && y < 12; }
// The pool: tiles 14..17 by 8..11 sunk into the level below the ground, its bottom a storey (3
// units) down so that its water stands just under the ground. Its first corner (14, 8) is rounded:
// the cut stands one tile in from it, facing into the pool, so that its disc of radius 2 lies
// within the pool and takes no ground outside it.
bool inPool(int x, int y) { return x >= 14 && x < 18 && y >= 8 && y < 12; }
constexpr float kPoolBottom = kGround - 3.0f;
constexpr std::uint32_t kCutX = 15, kCutY = 9, kCutDirection = 4;

// A grid of the three levels of lot 2 (the pool's level below the ground, the ground and the floor
// above), `side` cells square; cells run y fastest, then x, then the level.
ts2::lotrecords::GridBytes threeLevels(std::uint32_t side,
                                       const std::function<void(std::vector<std::byte>&, int, int, int)>& cell) {
    ts2::lotrecords::GridBytes g;
    g.threeD = true;
    g.sizeX = g.sizeY = side;
    g.levelCount = 3;
    for (int level = 0; level < 3; ++level)
        for (std::uint32_t x = 0; x < side; ++x)
            for (std::uint32_t y = 0; y < side; ++y) cell(g.cells, level, int(x), int(y));
    return g;
}

// The floor covering of each tile quarter: the pool's bottom below, the room's floor on the ground
// and, as the game covers a closed room's floor above, the room's ceiling under the roof.
ts2::lotrecords::GridBytes floorCoverings() {
    return threeLevels(kTiles, [](std::vector<std::byte>& out, int level, int x, int y) {
        const bool covered = level == 0 ? inPool(x, y) : inRoom(x, y);
        for (int quarter = 0; quarter < 4; ++quarter) ts2::appendU16(out, covered ? 1 : 0);
    });
}

// Floor support: none over the pool, the whole ground elsewhere, the room's floor above.
std::vector<std::byte> floorSupport() {
    return ts2::lotrecords::writeGrid(threeLevels(kTiles, [](std::vector<std::byte>& out, int level, int x, int y) {
        const bool carried = level == 0 ? inPool(x, y) : level == 1 ? !inPool(x, y) : inRoom(x, y);
        for (int quarter = 0; quarter < 4; ++quarter)
            out.push_back(std::byte{carried ? std::uint8_t{1} : std::uint8_t{0}});
    }));
}

std::vector<std::byte> cornerCut() {
    std::vector<std::byte> out(64, std::byte{0});
    ts2::appendU32(out, ts2::lotrecords::kFourWordGroups);
    ts2::appendU32(out, 1);
    ts2::appendU32(out, 1); // one group: a number, the corner and the way the cut faces
    for (const std::uint32_t w : {1u, kCutX, kCutY, kCutDirection}) ts2::appendU32(out, w);
    return out;
}

// The room of tiles 8..11 both ways, walled one tile to a piece, going round as lot 1's walls do:
// the yard (room 0) on each piece's left, the room (1) on its right.
ts2::lotrecords::WallGraph tileWalls() {
    ts2::lotrecords::WallGraph g;
    g.lowestLevel = -1; // the pool's level
    g.tilesX = kTiles;
    g.tilesY = kTiles;
    g.levelCount = 3;
    g.values = {0, 1};
    std::vector<std::pair<int, int>> round;
    for (int r = 8; r < 12; ++r) round.emplace_back(r, 8);
    for (int c = 8; c < 12; ++c) round.emplace_back(12, c);
    for (int r = 12; r > 8; --r) round.emplace_back(r, 12);
    for (int c = 12; c > 8; --c) round.emplace_back(8, c);
    for (std::size_t i = 0; i < round.size(); ++i)
        g.nodes.push_back({std::uint32_t(i + 1), float(round[i].first), float(round[i].second), 0});
    for (std::size_t i = 0; i < round.size(); ++i)
        g.walls.push_back({std::int32_t(i + 1), std::uint32_t(i + 1), 0, std::uint32_t((i + 1) % round.size() + 1), 1});
    // The pool's sides on the level below, the yard outside on each side's left and the pool on its right.
    const std::uint32_t first = std::uint32_t(round.size());
    const std::pair<int, int> pool[] = {{14, 8}, {18, 8}, {18, 12}, {14, 12}};
    for (std::uint32_t i = 0; i < 4; ++i)
        g.nodes.push_back({first + i + 1, float(pool[i].first), float(pool[i].second), -1});
    for (std::uint32_t i = 0; i < 4; ++i)
        g.walls.push_back({std::int32_t(first + i + 1), first + i + 1, 0, first + (i + 1) % 4 + 1, 1});
    g.lastWords = {std::int32_t(first + 5), std::int32_t(first + 5)};
    return g;
}

std::vector<std::byte> cornerHeights() {
    return ts2::lotrecords::writeGrid(threeLevels(kTiles + 1, [](std::vector<std::byte>& out, int level, int x, int y) {
        const float h = level == 0                     ? kPoolBottom
                        : level == 1 && inHollow(x, y) ? kHollow
                                                       : kGround + 3.0f * float(level - 1);
        ts2::appendF32(out, h);
    }));
}

std::vector<std::byte> waterSurface() {
    ts2::lotrecords::GridBytes surface;
    surface.sizeX = surface.sizeY = kTiles + 1;
    // Cell (x, y) is number y × width + x.
    for (std::uint32_t y = 0; y <= kTiles; ++y)
        for (std::uint32_t x = 0; x <= kTiles; ++x) {
            const bool wet = int(x) >= kPondLow && int(x) <= kPondHigh && int(y) >= kPondLow && int(y) <= kPondHigh;
            ts2::appendF32(surface.cells, wet ? kPondWater : kDry);
        }
    return ts2::lotrecords::writeGrid(surface);
}

// The Sim's saved object: an adult the player may play, on the ground floor.
std::vector<std::byte> simRecord() {
    ts2::xobj::ObjectRecord record;
    record.version = ts2::xobj::kWrittenVersion;
    record.reals1 = {kSimX, kSimY, 0, 0};
    record.number1 = 1; // the ground floor
    record.number2 = -1;
    record.attributes.assign(8, 0);
    record.objectData[0x0B] = static_cast<std::int16_t>(kSimId);
    record.objectPart.emplace();
    record.objectPart->relationVersion = 2;
    record.personPart.emplace();
    auto& person = *record.personPart;
    person.partVersion = 2;
    person.personData.assign(ts2::xobj::personDataCount(ts2::xobj::kWrittenVersion), 0);
    person.personData[ts2::xobj::person::age] = 30;            // an adult
    person.personData[ts2::xobj::person::selectableFlags] = 1; // playable
    // He takes the sample outfit by default, a dress that his own files don't hold.
    person.personData[ts2::xobj::person::outfitSourceLow] = static_cast<std::int16_t>(kSampleOutfitGuid & 0xFFFF);
    person.personData[ts2::xobj::person::outfitSourceHigh] = static_cast<std::int16_t>(kSampleOutfitGuid >> 16);
    return ts2::xobj::writeObjectRecord(record, ts2::xobj::kPersonKind);
}

} // namespace

void writeSecondLotScene(const SampleInstall& s) {
    using namespace ts2::lotrecords;
    const auto lots = s.saveFolder / "Neighborhoods" / "N001" / "Lots";
    // The door's saved object and scene record come from lot 1, where they stand on the same spot.
    std::vector<std::byte> doorObject, doorScene;
    {
        const auto bytes = fileBytesOf(lots / "N001_Lot1.package");
        ts2::dbpf::Package lot1{std::span<const std::byte>(bytes)};
        for (const auto& entry : lot1.entries) {
            if (entry.key.instance != kSampleDoorId) continue;
            if (entry.key.type == kXobj) doorObject = lot1.read(entry);
            if (entry.key.type == ts2::cobject::kObjectClassId) doorScene = lot1.read(entry);
        }
    }
    if (doorObject.empty() || doorScene.empty()) throw std::runtime_error("sample lot: lot 1 has no door to copy");

    const auto path = lots / "N001_Lot2.package";
    const auto bytes = fileBytesOf(path);
    ts2::dbpf::Package package{std::span<const std::byte>(bytes)};
    ts2::dbpf::PackageImage image;
    const auto graph = writeWallGraph(tileWalls());
    for (const auto& entry : package.entries) {
        if (entry.key.type == ts2::dbpf::kCompressionDirectoryType) continue;
        auto data = package.read(entry);
        if (entry.key.type == kWallGraphType) {
            data = graph;
        } else if (entry.key.type == kWallLayerType) {
            std::vector<WallLayerEntry> layer;
            for (const auto& wall : tileWalls().walls)
                layer.push_back({wall.id, wall.id > 16 ? kPoolWallType : kWallType, 1, 2});
            data = writeWallLayer(layer);
        } else if (entry.key.type == kLevelGridType && entry.key.instance == 0) {
            data = writeGrid(floorCoverings());
        } else if (entry.key.type == kStringMapType && entry.key.instance == 14) {
            // The pond lot's oak lies round the pool and in the room above: its use count follows.
            data = floorNamesOf(floorCoverings(), {{1, "sample_oak"}});
        } else if (entry.key.type == kLevelGridType && entry.key.instance == 1) {
            data = cornerHeights();
        } else if (entry.key.type == kLevelGridType && entry.key.instance == 21) {
            data = floorSupport();
        } else if (entry.key.type == kTileGridType && entry.key.instance == 15222) {
            data = waterSurface();
        }
        image.put(entry.key, std::move(data));
    }
    // The box of its grids: 20 tiles square, from the pool's level under the ground to the floor above.
    image.setResource({ts2::content::kWorldBoundsType, 0xFFFFFFFF, 1, 0},
                      worldBoundsRecord({0, 0, -1, std::int32_t{kTiles} - 1, std::int32_t{kTiles} - 1, 1}));

    ts2::objt::ObjectTypeTable types;
    types.version = ts2::objt::kWrittenVersion;
    ts2::objt::ObjectTypeTable::Entry door;
    door.definitionId = kSampleDoorGuid;
    door.typeId = 6; // the door's type number in its saved object, as on lot 1
    door.name = "SampleDoor";
    types.entries.push_back(door);
    ts2::objt::ObjectTypeTable::Entry sim;
    sim.definitionId = kSimGuid;
    sim.typeId = kSimId;
    sim.name = "SampleHusband";
    sim.kind = 2; // a Sim
    types.entries.push_back(sim);
    ts2::objm::ObjectModuleFull module;
    module.version = ts2::objm::kWrittenVersion;
    module.objects.push_back({kSampleDoorId, 6});
    module.objects.push_back({kSimId, kSimId});
    module.waitTable.assign(module.objects.size(), 0);
    image.put({ts2::objt::kResourceType, kLocal, 1, 0}, ts2::objt::writeObjectTypes(types));
    image.put({ts2::objm::kResourceType, kLocal, 1, 0}, ts2::objm::writeObjectModule(module));
    image.put({kWordGroupsType, kLocal, 1, 0}, cornerCut());
    image.put({kXobj, kLocal, kSampleDoorId, 0}, std::move(doorObject));
    image.put({ts2::cobject::kObjectClassId, kLocal, kSampleDoorId, 0}, std::move(doorScene));
    image.put({kPers, kLocal, kSimId, 0}, simRecord());
    writePackage(path, image);
}

} // namespace sample
