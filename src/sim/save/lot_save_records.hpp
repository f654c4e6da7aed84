#pragma once
// The object records of a lot at save: a stored record read and brought to the written
// version, the live object's values written over it, and its behaviour stack in saved form.

#include "formats/package_writer.hpp"
#include "formats/xobj.hpp"
#include "sim/save/lot_save_state.hpp"
#include "sim/world.hpp"

#include <optional>
#include <vector>

namespace ts2::sim::lot_save_detail {

// The stored record at version 216; throws "XOBJ: no upgrade from this version" or the reader's error.
xobj::ObjectRecord readSavedRecord(const dbpf::PackageImage::Resource& resource, std::uint32_t objectVersion, int kind);

// The object's stack in saved form, or empty when a frame's code owner has no type id.
std::optional<std::vector<xobj::StackFrame>> savedStackFrames(const xobj::ObjectRecord& record, const SimObject& object,
                                                              const TypeOwners& owners);

// The reference-id state of one save: the last reference id handed out and the greatest
// interaction number, shared by every Sim written.
struct ReferenceIds {
    std::uint16_t lastId = 0;
    std::uint32_t greatestNumber = 0;

    // After 0xFFFF comes 1.
    std::int16_t nextId();
    // After 2147483647 comes 1.
    std::uint32_t nextNumber();
};

// A saved interaction that stands for nothing, under the reference id.
xobj::ObjectRef blankInteraction(std::int16_t referenceId);

// The base record with every value the live object owns written over it; a Sim's interactions
// take their new ids from `ids` (a pair of zeros without it).
xobj::ObjectRecord mergeObjectState(const xobj::ObjectRecord& base, const SimObject& object, const TypeOwners& owners,
                                    ReferenceIds* ids = nullptr);

} // namespace ts2::sim::lot_save_detail
