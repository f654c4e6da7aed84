// The saved objects of N001's lot 1: the dining chair and the floor lamp where the lot's scene
// records show them, one object of a GUID no package defines, the object module and type table
// that list them, and the game's saved room grid of the one room.

#include "sample_install.hpp"

#include "formats/lot_grid.hpp"
#include "formats/object_module.hpp"
#include "formats/package_append.hpp"
#include "formats/xobj.hpp"
#include "formats/xobj_writer.hpp"

#include <vector>

namespace sample {

namespace {

constexpr std::uint32_t kLocal = 0xFFFFFFFF;
constexpr std::uint32_t kXobj = 0x584F424A;
constexpr std::uint32_t kSavedRooms = 9;
constexpr std::uint32_t kLotTiles = 20;
constexpr std::uint32_t kLevels = 2;

struct SavedObject {
    std::uint32_t id;
    std::uint16_t type;
    float x;
    float y;
};

ts2::xobj::ObjectRecord recordOf(const SavedObject& o) {
    ts2::xobj::ObjectRecord record;
    record.version = ts2::xobj::kWrittenVersion;
    record.reals1 = {o.x, o.y, 0, 0};
    record.number1 = 1; // the ground floor
    record.number2 = -1;
    record.attributes.assign(8, 0);
    record.objectData[0x0B] = static_cast<std::int16_t>(o.id);
    record.objectData[29] = 1;
    record.objectPart.emplace();
    record.objectPart->relationVersion = 2;
    return record;
}

ts2::lotrecords::GridBytes savedRooms() {
    ts2::lotrecords::GridBytes g;
    g.threeD = true;
    g.sizeX = kLotTiles;
    g.sizeY = kLotTiles;
    g.levelCount = kLevels;
    for (std::uint32_t level = 0; level < kLevels; ++level)
        for (std::uint32_t row = 0; row < kLotTiles; ++row)
            for (std::uint32_t column = 0; column < kLotTiles; ++column) {
                const bool inside = level == 0 && row >= 8 && row < 12 && column >= 8 && column < 12;
                for (int quarter = 0; quarter < 4; ++quarter) {
                    g.cells.push_back(std::byte{inside ? std::uint8_t{1} : std::uint8_t{0}});
                    g.cells.push_back(std::byte{0});
                }
            }
    return g;
}

} // namespace

void writeLotObjects(const SampleInstall& s) {
    const std::vector<SavedObject> objects{{1, 1, 9.5f, 9.5f}, {2, 2, 11.5f, 8.5f}, {3, 3, 4.5f, 4.5f}};
    ts2::objt::ObjectTypeTable types;
    types.version = ts2::objt::kWrittenVersion;
    const std::pair<std::uint32_t, const char*> guids[] = {
        {0x5A3C0001, "SampleDiningChair"}, {0x5A3C0002, "SampleFloorLamp"}, {0x5A3CFFFF, "SampleLostObject"}};
    std::uint16_t typeId = 1;
    for (const auto& [guid, name] : guids) {
        ts2::objt::ObjectTypeTable::Entry entry;
        entry.definitionId = guid;
        entry.typeId = typeId++;
        entry.name = name;
        types.entries.push_back(entry);
    }
    ts2::objm::ObjectModuleFull module;
    module.version = ts2::objm::kWrittenVersion;
    for (const auto& o : objects) module.objects.push_back({o.id, o.type});
    module.waitTable.assign(objects.size(), 0);

    std::vector<ts2::dbpf::PackageImage::Resource> resources;
    const auto put = [&](std::uint32_t type, std::uint32_t instance, std::vector<std::byte> bytes) {
        ts2::dbpf::PackageImage::Resource resource;
        resource.key = {type, kLocal, instance, 0};
        resource.uncompressedSize = static_cast<std::uint32_t>(bytes.size());
        resource.bytes = std::move(bytes);
        resources.push_back(std::move(resource));
    };
    put(ts2::objt::kResourceType, 1, ts2::objt::writeObjectTypes(types));
    put(ts2::objm::kResourceType, 1, ts2::objm::writeObjectModule(module));
    for (const auto& o : objects) put(kXobj, o.id, ts2::xobj::writeObjectRecord(recordOf(o), ts2::xobj::kObjectKind));
    put(ts2::lotrecords::kLevelGridType, kSavedRooms, ts2::lotrecords::writeGrid(savedRooms()));
    ts2::dbpf::appendToPackage(s.saveFolder / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package", resources);
}

} // namespace sample
