#pragma once
// The lot's object list and type table at save: which new object types enter the table before
// any record is written, the object module rebuilt from the live world after the records, and
// the check that refuses a module naming an object without a readable record.

#include "formats/object_module.hpp"
#include "formats/package_writer.hpp"
#include "sim/save/lot_save_state.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/world.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace ts2::sim::lot_save_detail {

// The live object that the listed (id, type id) pair names, or null.
const SimObject* listedObject(const World& world, const objt::ObjectTypeTable& table, std::uint32_t id,
                              std::uint32_t typeId);

objt::ObjectTypeTable::Entry newTypeEntry(CodeSource& code, const CodeSource::Definition& definition,
                                          std::uint16_t typeId);

// Appends to owners.newTypeEntries an entry for each live object type the package's type table
// lacks; a person type only for a Sim whose new character file was written, named after that file.
void addNewObjectTypes(const dbpf::PackageImage& image, const World& world, CodeSource& code,
                       const std::function<std::string(std::int16_t neighborId)>& characterFileName,
                       TypeOwners& owners);

// Per group key, member id -> text: what a module of the older layout lists as its groups.
using NamedGroups = std::map<std::uint32_t, std::map<std::int16_t, std::string>>;

// The module to write: live listed objects kept, written new objects added, the wait table renewed.
objm::ObjectModuleFull newObjectMap(const objm::ObjectModuleFull& loaded, const objt::ObjectTypeTable& table,
                                    const World& world, const std::unordered_set<std::uint32_t>* writtenObjects,
                                    const NamedGroups& namedGroups = {});

// Throws when the module would list an object without a type, without a record, or with a record
// that does not read.
void checkObjectMap(const dbpf::PackageImage& image, const objm::ObjectModuleFull& module,
                    const objt::ObjectTypeTable& table,
                    const std::unordered_map<std::uint32_t, std::uint32_t>& listedObjects, bool versionDiffers);

} // namespace ts2::sim::lot_save_detail
