#pragma once
// A saved lot's objects come back to life: one World object per saved object entry, its saved
// data, thread stack and person state restored, placed, and the lot-wide records (object
// order, groups, container links, data tables, relationships) carried into the World. One bad
// object never ends the load: it becomes a refusal with its id.

#include "content/lot.hpp"
#include "sim/vm/code_source.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ts2::sim {

class World;
struct SimObject;

struct ObjectRefusal {
    std::int32_t id = 0;
    std::string reason;
    friend bool operator==(const ObjectRefusal&, const ObjectRefusal&) = default;
};

struct LoadedObjects {
    std::uint64_t made = 0;
    std::uint64_t withStacks = 0;
    std::vector<std::int16_t> retyped;
    std::uint64_t tablesWithoutObject = 0;
    std::uint64_t heldBack = 0;
    std::vector<ObjectRefusal> refusals;
};

// The checks a saved type entry carries against the definition it names.
using TypeEntryDiffers = std::function<bool(const CodeSource::Definition&, const objt::ObjectTypeTable::Entry&)>;

LoadedObjects loadSavedObjects(const content::Lot& lot, CodeSource& code, World& world,
                               const TypeEntryDiffers& typeEntryDiffers = {});

// The lot's platform-region grid (key 20) as the World asks it, in lot-grid order; empty
// without such a grid.
std::function<std::optional<std::int32_t>(int level, int i, int j, int quarter)>
platformRegions(const content::Lot& lot);

// Restoring one saved object (the load calls them in this order).
std::vector<std::string> restoreSavedData(SimObject& object, const xobj::ObjectRecord& record, CodeSource& code,
                                          const CodeSource::Definition& definition);
std::optional<std::string> restoreStack(const content::Lot& lot, const content::LotObject& saved, SimObject& object,
                                        CodeSource& code);
void restorePersonState(const xobj::PersonState& state, SimObject& sim);
void restoreInteractions(const xobj::PersonState& state, SimObject& sim, World& world);
std::optional<QueuedInteraction> savedInteraction(const xobj::ObjectRef& block, World& world);
Owned<QueuedInteraction> restoreQueuedInteraction(const xobj::ObjectRef& block, SimObject& sim, World& world);
// The animations the object's scene record kept playing: overlays, a Sim's clip to resume,
// and an object's main (and fading second) animation.
void restoreOverlays(const content::Lot& lot, std::uint32_t id, SimObject& object, CodeSource& code, double worldTime);
void restoreSimAnimation(const content::Lot& lot, std::uint32_t id, SimObject& object);
void restoreMainAnimation(const content::Lot& lot, std::uint32_t id, SimObject& object, World& world);

} // namespace ts2::sim
