#pragma once
// The stored form of an inventory token, shared by every record that holds inventories.

#include "formats/binary_reader.hpp"
#include "formats/inventory.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ts2::xobj {

// Reads a token as the record of the given version stores it; fields the version lacks
// are 0. Throws the byte reader's errors.
InventoryToken readInventoryToken(BinaryReader& reader, std::uint32_t version);

// Appends every field, the form of versions 203 and later.
void writeInventoryToken(std::vector<std::byte>& out, const InventoryToken& token);

} // namespace ts2::xobj
