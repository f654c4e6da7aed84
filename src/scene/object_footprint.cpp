/*
 * Works out where an object stands from its record, whether the lot's stored height still applies
 * to that place, and which other object leads it when it is one tile of a larger object.
 */
#include "scene/object_footprint.hpp"

#include "content/lot.hpp"
#include "formats/object_data.hpp"
#include "scene/assets.hpp"

#include <cmath>

namespace ts2::scene {

std::array<float, 2> footprintCentre(float x, float y, std::int16_t facing, std::int16_t placementFlags) {
    if (!(placementFlags & 4)) return {x, y};
    // Facing counts eighths of a turn, taken negative: facing 2 gives minus a quarter turn, so (3,
    // 5) becomes (3, 4.5).
    const float angle = -float(facing) * 3.1415927f / 4.0f;
    return {x + 0.5f * std::cos(angle), y + 0.5f * std::sin(angle)};
}

std::array<float, 2> scenePointOf(const content::LotObject& object) {
    return scenePointOf(object.record.reals1[0], object.record.reals1[1]);
}

std::optional<float> storedObjectHeight(const content::Lot& lot, const content::LotObject& object) {
    const auto stored = lot.objectPositions.find(object.id);
    if (stored == lot.objectPositions.end()) return std::nullopt;
    const auto [x, y] = scenePointOf(object);
    // A height stored for another place is refused. The negated comparisons also refuse
    // coordinates that aren't numbers.
    if (!(std::fabs(stored->second[0] - x) <= 0.01f) || !(std::fabs(stored->second[1] - y) <= 0.01f))
        return std::nullopt;
    return stored->second[2];
}

std::optional<std::uint32_t> Assets::multiTileLeadOf(const content::LotObject& object) {
    if (!object.typeEntry) return std::nullopt;
    const std::int16_t lead = object.record.objectData.at(xobj::od::lead);
    // An object naming itself or no positive id has no other lead.
    if (lead <= 0 || std::uint32_t(lead) == object.id) return std::nullopt;
    const auto* definition = objectDefinition(object.typeEntry->definitionId);
    if (!definition || definition->words.size() < 11 || definition->words[10] == 0) return std::nullopt;
    if (definition->words.size() >= 12 && definition->words[11] == 0xFFFF) return std::nullopt;
    return std::uint32_t(lead);
}

} // namespace ts2::scene
