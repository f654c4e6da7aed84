#pragma once
// Where a slot's named bone lies on its object, and the name hash of a slot's bone.

#include "sim/vm/code_source.hpp"
#include "sim/walk/slot_positions.hpp"

#include <cstdint>

namespace ts2::sim {

// The group whose text list 0x90 names the slots of a definition's objects.
std::uint32_t slotNameGroup(CodeSource& code, const CodeSource::Definition& definition);

} // namespace ts2::sim
