#pragma once
// Putting objects at a place, into and out of container slots, carrying slot contents and the
// other parts of a multi-tile group along, and the refusals of a place.

#include "formats/slot.hpp"
#include "sim/route/route_hooks.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace ts2::sim {

class World;
struct SimObject;

// Where an object is to be put; x and y in 16.16 fixed point tiles, -1.0 no place.
struct SnapTarget {
    std::int32_t x = -65536;
    std::int32_t y = -65536;
    std::int32_t level = 1;
    std::int16_t direction = 0;
    bool hasDirection = false;
    bool sameRoom = false;
    bool wallCheck = false;
};

// Where one other part of a multi-tile group goes.
struct SnapPlanEntry {
    std::int16_t id = 0;
    std::int32_t x = -65536;
    std::int32_t y = -65536;
    std::int32_t level = 1;
    std::int16_t direction = 0;
};

// Refusal codes of a place or slot.
namespace refusal {
inline constexpr std::int16_t offLotSameRoom = 1;
inline constexpr std::int16_t offLot = 2;
inline constexpr std::int16_t wallBetween = 3;
inline constexpr std::int16_t taken = 12;
inline constexpr std::int16_t noSuchSlot = 14;
inline constexpr std::int16_t tooBig = 15;
inline constexpr std::int16_t multiTile = 17;
inline constexpr std::int16_t slotKind = 37;
} // namespace refusal

// Why the object may not go into the container's slot; none when it may.
std::optional<std::int16_t> slotRefusal(World& world, const std::vector<slot::Entry>* slots, const SimObject& object,
                                        const SimObject& container, std::int16_t slot);
// The place an object at a slot of `object` takes; a bone slot needs its bone point.
std::optional<SnapTarget> slotTarget(const SimObject& object, const slot::Entry& entry,
                                     const std::optional<ModelBone>& bone);
// The slot sits at a bone of the object's model.
bool slotUsesBone(const slot::Entry& entry);

} // namespace ts2::sim
