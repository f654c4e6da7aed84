/*
 * Decides which of a scene's instances are shown for a level view, and packs a wall's level and
 * flags into its record's bytes. shownInstances first finds the wall records that are cut in the
 * view, then tests the instances by kind, level and the walls they refer to. The two Scene methods
 * scan the instances for their top level.
 */
#include "scene/lot_levels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ts2::scene {

namespace {

bool isCut(const WallRecord& record, const LevelView& view) {
    const SceneWall wall = sceneWallOf(record);
    if (!wall.mayCutAway || wall.level != view.level || view.wallMode == kWallsUp) return false;
    if (view.wallMode == kWallsDown) return true;
    if (view.wallMode != kWallsCutaway) return false;
    const float dx = record.to[0] - record.from[0];
    const float dy = record.to[1] - record.from[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    // A wall without length has no side to test and would divide by zero; the negated comparison
    // catches NaN as well.
    if (!(length > 0.0f)) return false;
    // The part of the view direction that runs across the wall. A wall from (0,0) to (4,0) seen
    // along (0,1) gives -1, so backShown decides.
    const float s = (dy * view.viewX - dx * view.viewY) / length;
    // Seen nearly edge-on, a wall is cut only if both its sides are shown.
    if (std::fabs(s) < 0.25f) return wall.frontShown && wall.backShown;
    return s > 0.0f ? wall.frontShown : wall.backShown;
}

} // namespace

SceneWall sceneWallOf(const WallRecord& record) {
    const auto& b = record.wallBytes;
    SceneWall wall;
    // Low byte first, and signed: the bytes 0xFF 0xFF give level -1.
    wall.level = std::int16_t(std::uint16_t(b[0] | (b[1] << 8)));
    wall.frontShown = b[2] != 0;
    wall.backShown = b[3] != 0;
    wall.mayCutAway = b[4] != 0;
    wall.reachesRoof = b[5] != 0;
    return wall;
}

// The inverse of sceneWallOf for levels that fit 16 bits; others are clamped, so 40000 is stored
// as 32767.
void setSceneWall(WallRecord& record, const SceneWall& wall) {
    const auto level = std::uint16_t(std::int16_t(std::clamp(wall.level, -32768, 32767)));
    record.wallBytes = {std::uint8_t(level & 0xFF),
                        std::uint8_t(level >> 8),
                        std::uint8_t(wall.frontShown),
                        std::uint8_t(wall.backShown),
                        std::uint8_t(wall.mayCutAway),
                        std::uint8_t(wall.reachesRoof),
                        0};
}

std::vector<std::uint8_t> shownInstances(const Scene& scene, const LevelView& view) {
    std::vector<std::uint8_t> cut(scene.wallRecords.size());
    if (view.wallMode != kWallsUp)
        for (std::size_t i = 0; i < cut.size(); ++i) cut[i] = isCut(scene.wallRecords[i], view) ? 1 : 0;
    // A negative or out-of-range record index counts as a wall that is not cut.
    const auto recordCut = [&](std::int32_t index) {
        return index >= 0 && std::size_t(index) < cut.size() && cut[std::size_t(index)] != 0;
    };

    std::vector<std::uint8_t> shown(scene.instances.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Instance& inst = scene.instances[i];
        if (inst.hidden != 0) continue;
        bool show = false;
        if (inst.floorPart != 0) {
            // A floor part one level up can show as the ceiling of the viewed level, if it lies
            // above the cut height.
            const bool oneUp =
                inst.level == view.level + 1 && view.ceilings && inst.floorPartHeight > view.ceilingCutHeight;
            show = !((inst.floorPart != 1 && !view.ceilings) || (inst.level > view.level && !oneUp));
        } else {
            const bool low = inst.kind == instance_kind::plain || inst.level <= view.level;
            switch (inst.kind) {
            case instance_kind::object:
                // An object disappears as soon as one of its walls is cut.
                show = low && std::none_of(inst.wallRecords.begin(), inst.wallRecords.end(), recordCut);
                break;
            case instance_kind::roof: show = view.roofs && view.wallMode == kWallsUp && inst.level < view.level; break;
            case instance_kind::wallPiece:
            case instance_kind::wallHub: {
                // Exactly one version matches: the cut one when all its walls are cut, otherwise
                // the full one, also for a piece without records.
                const bool allCut = !inst.wallRecords.empty() &&
                                    std::all_of(inst.wallRecords.begin(), inst.wallRecords.end(), recordCut);
                show = low && allCut == inst.cutVersion;
                break;
            }
            case instance_kind::buildGrid: show = low && view.grid; break;
            case instance_kind::lowerGrid: show = view.grid && inst.level < view.level; break;
            case instance_kind::activeGrid: show = view.grid && inst.level == view.level; break;
            default: show = low; break;
            }
        }
        shown[i] = show ? 1 : 0;
    }
    return shown;
}

// Gives 1 for an empty scene, since top starts at 0.
std::int32_t Scene::nextLevel() const {
    std::int32_t top = 0;
    for (const auto& inst : instances) top = std::max(top, inst.level);
    return top + 1;
}

// Skips roofs, and wall pieces whose records all reach the roof. A piece counts if it has no
// records or if one is invalid or stops short of the roof.
std::int32_t Scene::highestShownLevel() const {
    std::int32_t top = 0;
    for (const auto& inst : instances) {
        if (inst.kind == instance_kind::roof) continue;
        if (inst.kind == instance_kind::wallPiece || inst.kind == instance_kind::wallHub) {
            bool counts = inst.wallRecords.empty();
            for (const std::int32_t index : inst.wallRecords) {
                if (index < 0) {
                    counts = true;
                    break;
                }
                if (std::size_t(index) >= wallRecords.size() ||
                    !sceneWallOf(wallRecords[std::size_t(index)]).reachesRoof) {
                    counts = true;
                    break;
                }
            }
            if (!counts) continue;
        }
        top = std::max(top, inst.level);
    }
    return top;
}

} // namespace ts2::scene
