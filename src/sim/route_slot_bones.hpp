#pragma once
// Where a slot's named bone lies on its object, and the name hash of a slot's bone.

#include "sim/code_source.hpp"
#include "sim/route_hooks.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::sim {

class World;
struct SimObject;

// Pieces of a comma-separated list: spaces dropped, letters lowered; the last piece is
// always kept, so an empty text is one empty piece.
std::vector<std::string> splitCommaList(std::string_view text);
// The bone in the object's own model frame, through the World's bone look-up; a multi-tile
// part asks its lead's model and turns the answer into its own frame.
std::optional<ModelBone> slotPosition(const World& world, const SimObject& object, const std::string& bone);
// The CRC-32 of the first bone name of a container slot; 0 when the slot has no name.
std::uint32_t slotBoneHash(CodeSource& code, const CodeSource::Definition& definition, std::int32_t slot);
// The group whose text list 0x90 names the slots of a definition's objects.
std::uint32_t slotNameGroup(CodeSource& code, const CodeSource::Definition& definition);

} // namespace ts2::sim
