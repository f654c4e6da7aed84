#pragma once
// The data words, thread and flags an object takes from its definition when it is made,
// started or re-initialised.

#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_types.hpp"

#include <cstdint>
#include <optional>

namespace ts2::sim {

struct SimObject;
class World;

// At least 11 words and word 10 not 0.
bool isMultiTile(const ObjectType& type);
// (Re)initialises object data, temps, the eight saved words and the thread.
void initFromDefinition(SimObject& object, const CodeSource::Definition& definition, CodeSource& code);
// Flags the definition gives after the object's init tree ran.
void takeDefinitionFlags(SimObject& object, const CodeSource::Definition& definition);
// Empties the thread and starts the definition's main tree (function 1).
void resetThread(SimObject& object, const CodeSource::Definition& definition, CodeSource& code);
// A frame at node 0 of a tree of the definition's code, or nothing without the tree.
std::optional<Frame> mainTreeFrame(CodeSource& code, const CodeSource::Definition& definition, std::uint16_t treeId,
                                   std::int16_t me);
// Re-initialises an object where it stands: put back where it may stand, queue, animations
// and in-progress records dropped, the thread restarted. `randomState` drives the search
// for a new spot when the old one is no longer allowed (the simulation's random state;
// null: a state of its own).
void resetObject(World& world, SimObject& object, const CodeSource::Definition& definition, CodeSource& code,
                 std::uint32_t* randomState = nullptr);
// Puts an object that is being reset back where it may stand: in its slot again, where it
// stands when that is still allowed, else at a free spot near it.
void replaceAfterReset(World& world, SimObject& object, std::uint32_t& randomState);

} // namespace ts2::sim
