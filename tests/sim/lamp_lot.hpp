#pragma once
// A saved lot with one lamp, written by the lot's own record writers.

#include "formats/lot_info.hpp"
#include "formats/object_module.hpp"
#include "formats/package_writer.hpp"
#include "formats/xobj_writer.hpp"
#include "small_install.hpp"

#include <cstring>

namespace ts2::test {

// A lot with one lamp, at the object-module and lot info versions given; with `secondInfo` a
// second lot info record of version 216 follows the first.
inline std::vector<std::byte> lampLot(std::uint32_t moduleVersion = 216, std::uint32_t infoVersion = 216,
                                      bool secondInfo = false) {
    simi::ExactLotInfo info;
    for (std::size_t e = 0; e < 6; ++e) info.tail[20 + e * 44] = std::byte{2};
    objt::ObjectTypeTable table;
    table.version = 85;
    table.entries.resize(1);
    table.entries[0].definitionId = kLampGuid;
    table.entries[0].typeId = 1;
    table.entries[0].name = "lamp";
    objm::ObjectModuleFull module;
    module.version = 216;
    module.objects = {{1, 1}};
    module.waitTable = {0x1FFFF};
    // A version older games wrote is written in its own layout, the lamp's record too; any other
    // is only put in the module's version field.
    const bool older = moduleVersion >= 148 && moduleVersion < 216 && !(moduleVersion >= 191 && moduleVersion <= 196);
    auto moduleBytes = older ? objm::writeObjectModule(module, moduleVersion) : objm::writeObjectModule(module);
    std::memcpy(moduleBytes.data() + 68, &moduleVersion, 4);
    xobj::ObjectRecord lamp;
    lamp.version = older ? moduleVersion : 216;
    lamp.reals1 = {3.5f, 4.5f, 0, 0};
    lamp.number1 = 1;
    lamp.objectPart = xobj::ObjectPart{};
    lamp.objectPart->relationVersion = 3;
    dbpf::PackageImage image;
    auto infoBytes = simi::writeLotInfo(info);
    std::memcpy(infoBytes.data() + 68, &infoVersion, 4);
    image.put({simi::kType, 0xFFFFFFFF, 1, 0}, infoBytes);
    if (secondInfo) image.put({simi::kType, 0xFFFFFFFF, 2, 0}, simi::writeLotInfo(info));
    image.put({objt::kResourceType, 0xFFFFFFFF, 1, 0}, objt::writeObjectTypes(table));
    image.put({objm::kResourceType, 0xFFFFFFFF, 1, 0}, moduleBytes);
    image.put({0x584F424A, 0xFFFFFFFF, 1, 0}, older ? xobj::writeOlderObjectRecord(lamp, xobj::kObjectKind)
                                                    : xobj::writeObjectRecord(lamp, xobj::kObjectKind));
    image.put({0x12345678, 0xFFFFFFFF, 9, 0}, std::vector<std::byte>(64, std::byte{5}));
    return image.toBytes();
}

} // namespace ts2::test
