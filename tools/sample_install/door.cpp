// The sample door of lot 1's room: an object of type 8 whose function table names its passage
// tree (entry 15), with two bone slots "Door_n" and "Door_s" on either side of the wall, and its
// model carrying those bones and the "footprint" of the tile it stands on. Also the fence post
// model of the lots' fence, and lot 1's strip of road floor.

#include "sample_install.hpp"

#include "models.hpp"

#include "formats/behavior.hpp"
#include "formats/byte_append.hpp"
#include "formats/cobject.hpp"
#include "formats/lot_grid.hpp"
#include "formats/lot_layers.hpp"
#include "formats/object_definition.hpp"
#include "formats/package.hpp"
#include "formats/package_append.hpp"
#include "formats/property_set.hpp"
#include "formats/record_writer.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sample {

namespace {

namespace sg = ts2::scenegraph;

constexpr std::uint32_t kObjectDefinition = 0x4F424A44;
constexpr std::uint32_t kSlotType = 0x534C4F54;
constexpr std::uint32_t kTextListType = 0x53545223;
constexpr std::uint32_t kCatalogText = 0x43545353;
constexpr std::uint32_t kBehavior = 0x42484156;
constexpr std::uint32_t kConstantTable = 0x42434F4E;
constexpr std::uint32_t kFunctionTable = 0x4F424A66;
constexpr std::uint32_t kFenceSetType = 0x2CB230B8;
constexpr std::uint32_t kDefinitionInstance = 0x41A7;
constexpr std::uint16_t kSlotNames = 0x90;
constexpr std::uint16_t kPassTree = 0x1000;
constexpr std::uint32_t kLocal = 0xFFFFFFFF;
constexpr std::uint32_t kLotFence = 0x00000101; // the fence lot 1's and lot 3's posts name
constexpr const char* kDoorModel = "sampledoor";
constexpr const char* kDoorLight = "sampledoor_light";
constexpr const char* kPostModel = "samplefencepost";

// A version-71 slot list of routing slots (kind 3) at the named bones of the model: the Sim
// stands on the bone, facing along it.
std::vector<std::byte> boneSlotBytes(std::uint32_t count) {
    std::vector<std::byte> out(64, std::byte{0});
    const std::string name = "SampleDoor - slots";
    std::memcpy(out.data(), name.data(), name.size());
    ts2::appendU32(out, kSlotType);
    ts2::appendU32(out, 71);
    ts2::appendU32(out, 0);
    ts2::appendU32(out, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ts2::appendU16(out, 3);
        for (int k = 0; k < 3; ++k) ts2::appendF32(out, 0.0f);
        for (int k = 0; k < 3; ++k) ts2::appendU32(out, 0); // stand, sit, stand again
        ts2::appendU32(out, 0x1000);                        // faces a way
        ts2::appendU32(out, i);                             // its name in text list 0x90
        for (const float f : {0.0f, 0.0f, 0.0f}) ts2::appendF32(out, f);
        ts2::appendU32(out, 0);
        ts2::appendU32(out, 0x20000); // at a bone
        ts2::appendF32(out, 0.1875f);
        ts2::appendU32(out, 0);
        ts2::appendU32(out, static_cast<std::uint32_t>(-2));
        ts2::appendF32(out, 1.0f);
        ts2::appendU32(out, 0xFFFFFFFF);
        ts2::appendU32(out, 0xFFFFFFFF);
    }
    return out;
}

// The "footprint" data list: variant "a", the tile (0,0) fully covered (16 rows of 16 bits).
sg::RecordValue wholeTileFootprint() {
    sg::RecordValue tile;
    tile.kind = 9;
    tile.name = "(0,0)";
    tile.bytes.assign(32, std::byte{0xFF});
    sg::RecordValue variant;
    variant.kind = 7;
    variant.name = "a";
    variant.children = {tile};
    sg::RecordValue root;
    root.kind = 7;
    root.name = "footprint";
    root.children = {variant};
    return root;
}

} // namespace

void writeSampleDoor(const SampleInstall& s) {
    // The door's definition, code and slots in the base game's objects package.
    const std::uint32_t group = ts2::dbpf::instanceOfName("SampleDoor");
    auto definition = sampleDefinition("SampleDoor", kSampleDoorGuid, 8); // a door
    definition.words[18] = 150;                                           // price
    definition.words[20] = kDefinitionInstance;
    // Sold in the build catalog among the doors: build type 8 (doors and windows), sub-type 1 (doors).
    definition.words[69] = 8;
    definition.words[74] = 1;
    // Its placement defaults (words 3 to 6, taken when word 12 is set): it stands on floors and on
    // the ground (surface bits 0 and 1), on a tile by itself (slot kind 1).
    // It stands in a wall: the wall along the tile's side at its model's -y (placement bit 0x4),
    // the side where its doorway opens the wall too.
    definition.words[12] = 1;
    definition.words[4] = 0x3;
    definition.words[5] = 0x4;
    definition.words[6] = 0x1;
    ts2::str::TextList catalog;
    catalog.name = "catalog";
    catalog.format = ts2::str::kFormatLanguages;
    catalog.entries.push_back({1, "Sample Door", {}});
    catalog.entries.push_back({1, "A plain wooden door.", {}});
    ts2::str::TextList names;
    names.name = "slot names";
    names.format = ts2::str::kFormatLanguages;
    names.entries.push_back({1, "Door_n", {}});
    names.entries.push_back({1, "Door_s", {}});
    // Init and the passage tree (a door has no main thread): one comparison of an attribute with the door's constant.
    ts2::bhav::Behavior pass;
    pass.name = "Door - Pass";
    pass.format = 0x8009;
    pass.treeVersion = 0x8005;
    pass.instructions = {instruction(2, ts2::bhav::kReturnTrue, ts2::bhav::kReturnFalse, {0, 0, 1, 0, 0, 1, 0, 26})};
    std::vector<ts2::objf::FunctionEntry> functions(16);
    functions[0] = {0, kPassTree};
    functions[15] = {kPassTree, kPassTree};
    const std::vector<ts2::dbpf::PackageImage::Resource> resources{
        resourceOf({kBehavior, group, kPassTree, 0}, behaviorBytes(pass)),
        resourceOf({kConstantTable, group, 0x1000, 0}, constantTableBytes({"Tuning", false, {1, 1}})),
        resourceOf({kFunctionTable, group, kDefinitionInstance, 0}, functionTableBytes("functions", functions)),
        resourceOf({kObjectDefinition, group, kDefinitionInstance, 0}, objectDefinitionBytes(definition)),
        resourceOf({kSlotType, group, kDefinitionInstance, 0}, boneSlotBytes(2)),
        resourceOf({kTextListType, group, kSlotNames, 0}, ts2::str::writeTextList(names)),
        resourceOf({kCatalogText, group, 0x85, 0}, ts2::str::writeTextList(catalog)),
    };
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", resources);

    // Its model: a slab along the wall's line, the bones a tile apart on either side of it.
    // Standing at a tile's centre beside the wall, the wall runs half a tile along its -y side.
    // Its light, the daylight or lamplight that comes through the doorway, hangs at the door's
    // middle and shines along the model's +y, through its wall into the room it stands in; the lot
    // lighting takes the wall segment nearest to it for the opening.
    ts2::scenegraph::Light light;
    light.lightClass = "cPointLight";
    light.tag = kDoorLight;
    light.intensity = 1.0f;
    light.color = {1.0f, 0.97f, 0.9f};
    light.falloffRate = 1.0f;
    ts2::dbpf::PackageImage models;
    putBonedModel(models, kDoorModel, {{"Door_n", {0, -1.0f, 0}}, {"Door_s", {0, 0, 0}}}, wholeTileFootprint(),
                  {{"leaf", "sampledoor_wood"}},
                  boxesGeometry(kDoorModel, {{"leaf", {{{-0.45f, -0.56f, 0}, {0.45f, -0.44f, 2.1f}}}}}),
                  {{light, {0, 0, 1.0f}, kShineAlongPlusY}});
    putMaterial(models, "sampledoor_wood", {140, 96, 56, 255});
    // The fence's post: a square pillar a fifth of a tile wide.
    putPlainModel(models, kPostModel, {{"post", "samplefencepost_paint"}},
                  boxesGeometry(kPostModel, {{"post", {{{-0.1f, -0.1f, 0}, {0.1f, 0.1f, 1.0f}}}}}));
    putMaterial(models, "samplefencepost_paint", {240, 240, 236, 255});
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "SampleDoor.package", models);

    // The fence the lots' posts name, with its post model; not sold in the catalog.
    namespace ps = ts2::propertyset;
    ts2::dbpf::PackageImage fences;
    ps::PropertySet fence;
    fence.entries = {numberEntry(ps::kAnyUint32, "guid", kLotFence), textEntry("post", kPostModel),
                     numberEntry(ps::kAnyUint32, "showincatalog", 0)};
    fences.put({kFenceSetType, 0x7F0000A0, 4, 0}, ps::writeBinary(fence));
    writePackage(s.install / "TSData" / "Res" / "Catalog" / "Patterns" / "samplefenceposts.package", fences);
}

void writeLotDoorAndRoad(const SampleInstall& s) {
    // Lot 1 again: the scene records of the doors and the window beside the others, and a square of
    // road floor in the yard (pattern 2, "road_sample") in its floor grid and floor names.
    using namespace ts2::lotrecords;
    const auto path = s.saveFolder / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package";
    const auto bytes = fileBytesOf(path);
    ts2::dbpf::Package package{std::span<const std::byte>(bytes)};
    ts2::dbpf::PackageImage image;
    std::optional<GridBytes> floors;
    for (const auto& entry : package.entries) {
        if (entry.key.type == ts2::dbpf::kCompressionDirectoryType) continue;
        auto data = package.read(entry);
        if (entry.key.type == kLevelGridType && entry.key.instance == 0) {
            auto read = readGrid(data);
            if (!read) throw std::runtime_error("sample lot: lot 1's floor grid does not read");
            auto grid = std::move(*read);
            // Cells run y fastest, then x, then the level; two bytes to each of four quarters.
            for (std::uint32_t x = kRoadFirst; x < kRoadFirst + 2; ++x)
                for (std::uint32_t y = kRoadFirst; y < kRoadFirst + 2; ++y)
                    for (std::size_t quarter = 0; quarter < 4; ++quarter) {
                        const std::size_t at = ((std::size_t(x) * grid.sizeY + y) * 4 + quarter) * 2;
                        if (at + 1 >= grid.cells.size()) throw std::runtime_error("sample lot: floor grid too small");
                        grid.cells[at] = std::byte{2};
                        grid.cells[at + 1] = std::byte{0};
                    }
            data = writeGrid(grid);
            floors = std::move(grid);
        }
        image.put(entry.key, std::move(data));
    }
    if (!floors) throw std::runtime_error("sample lot: lot 1 has no floor grid");
    // The names' use counts follow the quarters, the road's among them.
    image.setResource({kStringMapType, kLocal, 14, 0}, floorNamesOf(*floors, {{1, "sample_oak"}, {2, "road_sample"}}));
    // As the door's record always did, the records keep no turn: the saved objects' facings turn them.
    // Doors and windows are animated objects (kind 1), their saved placement the one they stand in;
    // an object of the kind bought later takes its counters from the lot's first such record.
    const auto sceneRecord = [](const char* name, const char* group, const char* material, float x, float y) {
        ts2::cobject::Record r;
        r.kind = 1;
        r.object.name = name;
        r.object.textGroups = {{"materials", 1, {{group, material}}}};
        r.object.placement = {std::bit_cast<std::uint32_t>(x),
                              std::bit_cast<std::uint32_t>(y),
                              std::bit_cast<std::uint32_t>(kSampleLotGround),
                              std::bit_cast<std::uint32_t>(0.0f),
                              std::bit_cast<std::uint32_t>(0.0f),
                              std::bit_cast<std::uint32_t>(0.0f),
                              std::bit_cast<std::uint32_t>(1.0f)};
        r.animatable.placement = r.object.placement;
        r.animatable.savedPlacement = r.object.placement;
        return ts2::cobject::writeRecord(r);
    };
    image.put({ts2::cobject::kObjectClassId, kLocal, kSampleDoorId, 0},
              sceneRecord("SampleDoor", "leaf", "sampledoor_wood", kSampleDoorX, kSampleDoorY));
    image.put({ts2::cobject::kObjectClassId, kLocal, kSampleInnerDoorId, 0},
              sceneRecord("SampleDoor", "leaf", "sampledoor_wood", kSampleInnerDoorX, kSampleInnerDoorY));
    image.put({ts2::cobject::kObjectClassId, kLocal, kSampleWindowId, 0},
              sceneRecord("SampleWindow", "frame", "samplewindow_frame", kSampleWindowX, kSampleWindowY));
    writePackage(path, image);
}

} // namespace sample
