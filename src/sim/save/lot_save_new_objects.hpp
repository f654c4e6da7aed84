#pragma once
// Records of objects new since the lot loaded: the base record each starts from (its own stored
// record, another of its type, an empty one, or for a Sim another person's), cleared of every
// per-object value before the live object is merged in, and their routing and scene records.

#include "formats/object_module.hpp"
#include "formats/xobj.hpp"
#include "sim/save/lot_save.hpp"

#include <optional>
#include <vector>

namespace ts2::sim::lot_save_detail {

void writeNewObjectRecords(LotWriter& writer);
std::optional<xobj::ObjectRecord> baseRecordFor(LotWriter& writer, const SimObject& object,
                                                const objt::ObjectTypeTable::Entry& entry,
                                                const dbpf::PackageImage::Resource* own, int kind);
xobj::ObjectRecord emptyObjectRecord(const objt::ObjectTypeTable::Entry& entry, const ObjectType& definition);
std::optional<xobj::ObjectRecord> personTemplateRecord(const LotWriter& writer, const SimObject& sim,
                                                       const objt::ObjectTypeTable::Entry& entry);
xobj::ObjectRecord clearedTemplate(xobj::ObjectRecord record);
// The 26 bytes a part of a multi-tile object carries about its lead; none without the lead.
std::optional<std::vector<std::byte>> multiTilePartBytes(const World& world, const SimObject& part);

} // namespace ts2::sim::lot_save_detail
