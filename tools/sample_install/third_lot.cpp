// N001's lot 3: a 16 × 16 lot whose house of rows 2..8 and columns 2..8 is parted into two rooms
// by a wall with one diagonal piece (the tile it crosses belongs half to each room). The west
// room carries an upper floor, the east room is under a roof; a fence pens a corner of the yard, a
// patch of the yard holds platform values 3, 4 and 5, the back row slopes and the first
// corner stands under water. An end table in the west room holds the potted fern in its first
// slot; a door in the parting wall joins the two rooms. The lot knows its box and the neighborhood its description,
// whose lot byte names the lot's street edge.

#include "sample_install.hpp"

#include "content/lot_reader.hpp"
#include "formats/cobject.hpp"
#include "formats/lot_description.hpp"
#include "formats/lot_layers.hpp"
#include "formats/object_data.hpp"
#include "formats/object_module.hpp"
#include "formats/package_append.hpp"
#include "formats/record_writer.hpp"
#include "formats/wall_graph.hpp"
#include "formats/xobj.hpp"
#include "formats/xobj_writer.hpp"

#include <bit>
#include <string_view>
#include <vector>

namespace sample {

namespace {

constexpr std::uint32_t kLocal = 0xFFFFFFFF;
constexpr std::uint32_t kTiles = 16;
constexpr std::uint32_t kLotNumber = 3;
constexpr std::int32_t kWallType = 0x12C;
constexpr std::int32_t kFenceType = 0x101;
constexpr std::uint8_t kStreetEdge = 1; // the lot byte: the street runs along the lot's first rows
constexpr float kGround = kSampleLotGround;
constexpr float kFlood = kGround + 20.0f; // the water surface over the lot's first corner
constexpr float kDry = kGround - 100.0f;  // the surface elsewhere, far under the ground

bool inHouse(int row, int column) { return row >= 2 && row < 8 && column >= 2 && column < 8; }
// The west room's tiles that the upper floor covers whole (west of the parting wall).
bool underUpperFloor(int row, int column) { return row >= 2 && row < 8 && column >= 2 && column < 5; }

// Nodes are (row, column); with each wall walked from A to B its left side holds valueA's room.
// Outer walls keep the yard (room 0) on the left; the parting wall runs (2,5) (5,5) (6,6) (8,6)
// with the west room (1) on its left and the east room (2) on its right. A fence pens the yard's
// corner of rows 9..11 and columns 1..4.
ts2::lotrecords::WallGraph walls() {
    ts2::lotrecords::WallGraph g;
    g.lowestLevel = 0;
    g.tilesX = kTiles;
    g.tilesY = kTiles;
    g.levelCount = 2;
    g.nodes = {{1, 2, 2, 0}, {2, 8, 2, 0}, {3, 8, 6, 0}, {4, 8, 8, 0},   {5, 2, 8, 0},   {6, 2, 5, 0},
               {7, 5, 5, 0}, {8, 6, 6, 0}, {9, 9, 1, 0}, {10, 11, 1, 0}, {11, 11, 4, 0}, {12, 9, 4, 0}};
    g.values = {0, 1, 2};
    g.walls = {{1, 1, 0, 2, 1},    {2, 2, 0, 3, 1},    {3, 3, 0, 4, 2},  {4, 4, 0, 5, 2}, {5, 5, 0, 6, 2},
               {6, 6, 0, 1, 1},    {7, 6, 1, 7, 2},    {8, 7, 1, 8, 2},  {9, 8, 1, 3, 2}, {10, 9, 0, 10, 0},
               {11, 10, 0, 11, 0}, {12, 11, 0, 12, 0}, {13, 12, 0, 9, 0}};
    g.lastWords = {13, 14};
    return g;
}

// The end table (object 1) in the west room with the potted fern (object 2) in its first slot.
constexpr std::uint32_t kEndTableGuid = 0x5A3C0004;
constexpr std::uint32_t kFernGuid = 0x5A3C0003;
constexpr std::uint32_t kXobj = 0x584F424A;

// The door (object 3) stands in the east room's first column beside the parting wall's straight
// run, its far side a tile west in the west room, as lot 1's door stands beside its wall.
constexpr std::int16_t kDoorId = 3;
constexpr float kDoorX = 5.5f;
constexpr float kDoorY = 3.5f;
constexpr std::int16_t kBoardId = 4;

ts2::xobj::ObjectRecord savedObject(std::int16_t id, float x, float y, std::int16_t room = 1) {
    ts2::xobj::ObjectRecord record;
    record.version = ts2::xobj::kWrittenVersion;
    record.reals1 = {x, y, 0, 0};
    record.number1 = 1; // the ground floor
    record.number2 = -1;
    record.attributes.assign(8, 0);
    record.objectData[0x0B] = id;
    record.objectData[ts2::xobj::od::room] = room;
    record.objectData[ts2::xobj::od::slotKinds] = 1;    // fits slot kind 1: may stand on a tile by itself
    record.objectData[ts2::xobj::od::surfaceFlags] = 1; // may stand on floors
    record.objectPart.emplace();
    record.objectPart->relationVersion = 2;
    return record;
}

void putObjects(ts2::dbpf::PackageImage& image) {
    ts2::objt::ObjectTypeTable types;
    types.version = ts2::objt::kWrittenVersion;
    ts2::objt::ObjectTypeTable::Entry table;
    table.definitionId = kEndTableGuid;
    table.typeId = 1;
    table.name = "SampleEndTable";
    ts2::objt::ObjectTypeTable::Entry fern;
    fern.definitionId = kFernGuid;
    fern.typeId = 2;
    fern.name = "SamplePottedFern";
    ts2::objt::ObjectTypeTable::Entry door;
    door.definitionId = kSampleDoorGuid;
    door.typeId = 3;
    door.name = "SampleDoor";
    ts2::objt::ObjectTypeTable::Entry board;
    board.definitionId = kSampleMessageBoardGuid;
    board.typeId = 4;
    board.name = "SampleMessageBoard";
    types.entries = {table, fern, door, board};
    ts2::objm::ObjectModuleFull module;
    module.version = ts2::objm::kWrittenVersion;
    module.objects = {{1, 1}, {2, 2}, {kDoorId, 3}, {kBoardId, 4}};
    module.waitTable.assign(4, 0);
    image.put({ts2::objt::kResourceType, kLocal, 1, 0}, ts2::objt::writeObjectTypes(types));
    image.put({ts2::objm::kResourceType, kLocal, 1, 0}, ts2::objm::writeObjectModule(module));

    auto endTable = savedObject(1, 3.5f, 3.5f);
    endTable.objectPart->slots.marker = -1; // the saved slot list holds the contents
    endTable.objectPart->slots.values = {2, 0};
    auto potted = savedObject(2, 3.5f, 3.5f);
    potted.objectData[ts2::xobj::od::container] = 1;     // held by the end table
    potted.objectData[ts2::xobj::od::containerSlot] = 0; // in its first slot
    image.put({kXobj, kLocal, 1, 0}, ts2::xobj::writeObjectRecord(endTable, ts2::xobj::kObjectKind));
    image.put({kXobj, kLocal, 2, 0}, ts2::xobj::writeObjectRecord(potted, ts2::xobj::kObjectKind));
    image.put({kXobj, kLocal, kDoorId, 0},
              ts2::xobj::writeObjectRecord(savedObject(kDoorId, kDoorX, kDoorY, 2), ts2::xobj::kObjectKind));
    // The message board, its thread at the start of its main tree.
    auto messageBoard = savedObject(kBoardId, 2.5f, 7.5f);
    ts2::xobj::StackFrame frame;
    frame.treeId = kSampleMessageBoardMainTree;
    frame.params = {1000};
    frame.ownerTypeId = 4;
    messageBoard.objectPart->frames = {frame};
    image.put({kXobj, kLocal, static_cast<std::uint32_t>(kBoardId), 0},
              ts2::xobj::writeObjectRecord(messageBoard, ts2::xobj::kObjectKind));

    // The door's scene record, standing on the ground.
    ts2::cobject::Record scene;
    scene.kind = 0;
    scene.object.name = "SampleDoor";
    scene.object.textGroups = {{"materials", 1, {{"leaf", "sampledoor_wood"}}}};
    scene.object.placement = {std::bit_cast<std::uint32_t>(kDoorX),  std::bit_cast<std::uint32_t>(kDoorY),
                              std::bit_cast<std::uint32_t>(kGround), std::bit_cast<std::uint32_t>(0.0f),
                              std::bit_cast<std::uint32_t>(0.0f),    std::bit_cast<std::uint32_t>(0.0f),
                              std::bit_cast<std::uint32_t>(1.0f)};
    image.put({ts2::cobject::kObjectClassId, kLocal, static_cast<std::uint32_t>(kDoorId), 0},
              ts2::cobject::writeRecord(scene));
}

ts2::lotdesc::LotDescriptionBody body() {
    ts2::lotdesc::LotDescriptionBody b;
    b.width = kTiles;
    b.depth = kTiles;
    b.lotType = kStreetEdge;
    b.name = "16 Sample Street";
    b.description = "Two rooms, an upper floor over one and a roof over the other.";
    return b;
}

} // namespace

void writeThirdLot(const SampleInstall& s) {
    using namespace ts2::lotrecords;
    ts2::dbpf::PackageImage image;
    // Floor pattern of each quarter: the house on the ground, the upper floor over the west room;
    // the pattern map names the covering of the grid's id.
    const auto floors = levelGrid(kTiles, 8, [](std::vector<std::byte>& out, int level, int row, int column) {
        const bool floored = level == 0 ? inHouse(row, column) : underUpperFloor(row, column);
        for (int quarter = 0; quarter < 4; ++quarter) ts2::appendU16(out, floored ? 1 : 0);
    });
    image.put({kLevelGridType, kLocal, 0, 0}, writeGrid(floors));
    image.put({kStringMapType, kLocal, 14, 0}, floorNamesOf(floors, {{1, "sample_oak"}}));
    // Corner heights: flat, but the back corner row drops a little, so the last row of tiles slopes.
    image.put({kLevelGridType, kLocal, 1, 0},
              writeGrid(levelGrid(kTiles + 1, 4, [](std::vector<std::byte>& out, int level, int row, int) {
                  const float drop = level == 0 && row == int(kTiles) ? 0.5f : 0.0f;
                  ts2::appendF32(out, kGround + 3.0f * float(level) - drop);
              })));
    // Platform regions, one value a quarter: 4, 3 and 5 on three yard tiles of the ground.
    image.put({kLevelGridType, kLocal, 20, 0},
              writeGrid(levelGrid(kTiles, 16, [](std::vector<std::byte>& out, int level, int row, int column) {
                  std::uint32_t value = 0;
                  if (level == 0 && row == 9) value = column == 8 ? 4 : column == 9 ? 3 : column == 10 ? 5 : 0;
                  for (int quarter = 0; quarter < 4; ++quarter) ts2::appendU32(out, value);
              })));
    // Floor support: the whole ground, and the upper floor where the walls below carry it.
    image.put({kLevelGridType, kLocal, 21, 0},
              writeGrid(levelGrid(kTiles, 4, [](std::vector<std::byte>& out, int level, int row, int column) {
                  const bool carried = level == 0 || underUpperFloor(row, column);
                  for (int quarter = 0; quarter < 4; ++quarter)
                      out.push_back(std::byte{carried ? std::uint8_t{1} : std::uint8_t{0}});
              })));
    // The water surface at the ground corners: above the ground at the lot's first corner.
    GridBytes surface;
    surface.sizeX = surface.sizeY = kTiles + 1;
    for (std::uint32_t i = 0; i < surface.sizeX * surface.sizeY; ++i)
        ts2::appendF32(surface.cells, i == 0 ? kFlood : kDry);
    image.put({kTileGridType, kLocal, 15222, 0}, writeGrid(surface));

    const auto graph = writeWallGraph(walls());
    for (std::uint32_t instance : {5u, 7u, 6u, 24u}) image.put({kWallGraphType, kLocal, instance, 0}, graph);
    std::vector<WallLayerEntry> layer;
    for (std::int32_t id = 1; id <= 9; ++id) layer.push_back({id, kWallType, 1, 2});
    for (std::int32_t id = 10; id <= 13; ++id) layer.push_back({id, kFenceType, 0xFFFF, 0xFFFF});
    image.put({kWallLayerType, kLocal, 4, 0}, writeWallLayer(layer));
    // Posts hold up the upper floor's free corners.
    image.put({kFencePostLayerType, kLocal, 1, 0},
              writeFencePostLayer({{1, 2.0f, 2.0f, 0x101}, {1, 8.0f, 2.0f, 0x101}, {0, 9.0f, 1.0f, 0x101}}));

    Roof roof;
    roof.id = 1;
    roof.x1 = 1.5f;
    roof.y1 = 4.5f;
    roof.level = 1;
    roof.x2 = 8.5f;
    roof.y2 = 8.5f;
    roof.kind = 2; // a gable
    roof.pattern = 0x00000201;
    roof.slope = 0.5f;
    image.put({kRoofsType, kLocal, 1, 0}, roofsBytes({roof}));

    putObjects(image);
    image.put({ts2::content::kWorldBoundsType, kLocal, 1, 0},
              worldBoundsRecord({0, 0, 0, std::int32_t{kTiles} - 1, std::int32_t{kTiles} - 1, 1}));
    std::vector<std::byte> copy(64, std::byte{0});
    ts2::lotdesc::writeDescriptionBody(copy, body(), ts2::lotdesc::TextForm::shortLength);
    image.put({ts2::lotdesc::kPackageCopyType, kLocal, 1, 0}, copy);
    const auto lots = s.saveFolder / "Neighborhoods" / "N001" / "Lots";
    writePackage(lots / "N001_Lot3.package", image);

    ts2::lotdesc::ExactLotDescription description;
    description.body = body();
    // In the neighborhood the lot takes two cells a side beside lot 1; its elevation lifts its
    // own ground to the street's.
    description.body.width = description.body.depth = 2;
    description.x = 30;
    description.y = 34;
    description.elevation = std::bit_cast<std::uint32_t>(kSampleStreetHeight - kGround);
    description.lotNumber = kLotNumber;
    description.orientation = kStreetEdge;
    const auto resource =
        resourceOf({ts2::lotdesc::kType, kLocal, kLotNumber, 0}, ts2::lotdesc::writeLotDescription(description));
    ts2::dbpf::appendToPackage(s.saveFolder / "Neighborhoods" / "N001" / "N001_Neighborhood.package",
                               std::span(&resource, 1));
}

} // namespace sample
