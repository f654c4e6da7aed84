#pragma once
// Where an object's slots are: offsets or model bones, turned into the object's frame, and
// which way a Sim standing at a slot faces.

#include "formats/slot.hpp"
#include "sim/route/route_hooks.hpp"
#include "sim/vm/code_source.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::sim {

// The slot-name text list of an object's code group.
inline constexpr std::uint16_t kSlotNameList = 0x90;

// Splits a slot name into its bone names: commas separate, spaces are dropped, letters are
// lower-cased; the last piece is always kept (so "" gives one empty name).
std::vector<std::string> splitCommaList(std::string_view text);

// A named bone of an object's model in the object's own frame; a part of a multi-tile object
// asks its lead's model and turns the answer into its own frame.
std::optional<ModelBone> slotPosition(const World& world, const SimObject& object, const std::string& bone);

// The bones a bone slot names (text list 0x90 of the group), one entry per name; empty for other
// slots.
std::vector<std::optional<ModelBone>> slotBoneTargets(const World& world, CodeSource& code, const SimObject& object,
                                                      const slot::Entry& entry, std::uint32_t group);

// A spot in 16.16 fixed-point tiles with a height in tiles.
struct SlotSpot {
    std::int32_t x = 0;
    std::int32_t y = 0;
    float height = 0;
};

// Adds the slot offsets along a chain of containers (at most 8 rounds), starting at container
// `container`'s slot `slot`.
SlotSpot slotChainSpot(const World& world, CodeSource& code, SlotSpot start, std::int16_t container, std::int32_t slot);
// Where the slot the object sits in is.
SlotSpot containerSlotPosition(const World& world, CodeSource& code, const SimObject& object);
// Where one of the object's own slots is.
SlotSpot slotPositionOf(const World& world, CodeSource& code, const SimObject& object, std::int32_t slot);
// A copy of the object standing where the slot that holds it is.
SimObject objectAtSlot(const World& world, CodeSource& code, const SimObject& object);

// Which way a Sim at (x, y) (16.16) faces for the slot: towards or away from the object, or a
// fixed turn against the object's facing; none for an unknown slot facing.
std::optional<int> slotFacing(const SimObject& object, const slot::Entry& entry, std::int32_t x, std::int32_t y);

// A slot that only places, with no direction bits and no bones.
bool slotIsPositionOnly(const slot::Entry& entry);

// The name hash (CRC-32) of the first bone named by container slot `slot` of a definition; 0 when
// it names none.
std::uint32_t slotBoneHash(CodeSource& code, const CodeSource::Definition& definition, std::int32_t slot);

} // namespace ts2::sim
