/*
 * Works out, for the lamps of a lit portal, the stretch of wall their light passes through and the
 * rooms on both sides of it. makePortalRecords drops a lamp that fails a test of position, level
 * or wall, and finds its level by stepping up and then down over levelHeight. The side the lamp
 * faces then decides the segment's direction, its normal and which room the light leaves.
 * Knowledge of the lot comes through the callbacks in PortalInputs.
 */
#include "scene/portal_records.hpp"

#include "diagnostics/log.hpp"

#include <cmath>

namespace ts2::scene::portalrecords {

using lamplights::Vec3;

LightSource noDiffusion() { return LightSource{}; }

// The unit normal to the right of the direction from first to second end, with y up: (0, 0) to (1,
// 0) gives (0, -1). Reversing the edge flips it, and a zero length gives (0, 0).
std::array<float, 2> edgeNormal(const Edge& edge) {
    const float nx = edge.y1 - edge.y0, ny = -(edge.x1 - edge.x0);
    const double length = std::sqrt(double(nx) * nx + double(ny) * ny);
    if (!(length > 0)) return {0, 0};
    return {float(nx / length), float(ny / length)};
}

// Gives 0 without a height function, and outside the lot for levels that are not stored;
// makePortalRecords drops a lamp when its climb meets a height of 0 or less. With highest level 2
// at height 6, level 4 gives 12.
float levelHeight(const PortalInputs& inputs, float x, float y, std::int32_t level) {
    if (!inputs.heightAt) return 0;
    if (level >= inputs.lowestLevel && level <= inputs.highestLevel) return inputs.heightAt(level, x, y);
    if (!inputs.insideLot || !inputs.insideLot(x, y)) return 0;
    // Levels past the stored ones stand a storey apart, as far as a lamp may climb.
    if (level > inputs.highestLevel) {
        // Widened before subtracting, since the difference of two 32-bit levels can overflow.
        const std::int64_t steps = std::min<std::int64_t>(std::int64_t(level) - inputs.highestLevel, kLevelStepLimit);
        return inputs.heightAt(inputs.highestLevel, x, y) + 3.0f * float(steps);
    }
    const std::int64_t steps = std::min<std::int64_t>(std::int64_t(inputs.lowestLevel) - level, kLevelStepLimit);
    return inputs.heightAt(inputs.lowestLevel, x, y) - 3.0f * float(steps);
}

namespace {

Edge reversed(const Edge& e) { return {e.x1, e.y1, e.level, e.x0, e.y0}; }

} // namespace

std::vector<PortalRecord> makePortalRecords(const lotlightobjects::LitPortal& portal, const PortalInputs& inputs,
                                            float spillOffset) {
    std::vector<PortalRecord> records;
    const Edge& edge = portal.edge;
    if (!inputs.roomBeside) return records;
    // When roomLightsOn is set, both rooms must pass it or the portal gives no records; without it
    // the test is skipped.
    if (inputs.roomLightsOn &&
        (!inputs.roomLightsOn(inputs.roomBeside(edge)) || !inputs.roomLightsOn(inputs.roomBeside(reversed(edge)))))
        return records;

    const auto u = edgeNormal(edge);
    const auto w = edgeNormal(reversed(edge));
    const float mx = (edge.x0 + edge.x1) / 2, my = (edge.y0 + edge.y1) / 2;
    const float dx = edge.x1 - edge.x0, dy = edge.y1 - edge.y0;

    for (const auto& lamp : portal.lamps) {
        const Vec3 facing = lamplights::rotate(lamp.rotation, {0, 0, -1});
        const Vec3& p = lamp.position;
        if (!inputs.insideLot || !inputs.insideLot(p[0], p[1])) continue;
        if (levelHeight(inputs, p[0], p[1], inputs.lowestLevel) > p[2]) continue;

        const double d2 = double(dx) * dx + double(dy) * dy;
        if (!(d2 >= 0.000001)) continue;
        const double t = ((double(p[0]) - edge.x0) * dx + (double(p[1]) - edge.y0) * dy) / d2;
        // Also rejects NaN, and keeps k small enough for a float to hold it exactly.
        if (!(std::fabs(t) < 4000000.0)) continue;
        float sx = edge.x0, sy = edge.y0, cx = mx, cy = my;
        if (!(t >= 0 && t < 1)) {
            // A lamp beside the portal lights the stretch of wall it stands by.
            const float k = float(std::floor(t));
            // Shifts by whole portal widths: for a portal from x 0 to 1 and a lamp at x 2.3, k is
            // 2, so the stretch starts at 2 with its centre at 2.5.
            sx = edge.x0 + k * dx;
            sy = edge.y0 + k * dy;
            cx = mx + k * dx;
            cy = my + k * dy;
        }
        if (p[2] < 0) continue;

        // Climbs from the floor above the portal to the first floor not below the lamp, then steps
        // back one level. With floors at 0, 3 and 6, a portal on level 0 and a lamp at 4, top
        // becomes 6 and the lamp's level 1.
        std::int64_t level = std::int64_t(edge.level) + 1;
        bool skip = false;
        int rises = 0;
        float height = levelHeight(inputs, sx, sy, std::int32_t(level));
        while (height < p[2]) {
            if (height <= 0) {
                skip = true;
                break;
            }
            if (rises == kLevelStepLimit) {
                log::warnOnce("portal light: a light more than 64 levels above its portal is skipped", __FILE__,
                              __LINE__);
                skip = true;
                break;
            }
            ++rises;
            ++level;
            height = levelHeight(inputs, sx, sy, std::int32_t(level));
        }
        if (skip || height <= 0) continue;
        const float top = height;
        --level;
        int falls = 0;
        while (levelHeight(inputs, sx, sy, std::int32_t(level)) > p[2]) {
            if (falls == kLevelStepLimit) {
                log::warnOnce("portal light: a light more than 64 levels below its portal is skipped", __FILE__,
                              __LINE__);
                skip = true;
                break;
            }
            ++falls;
            --level;
        }
        if (skip) continue;

        const std::int32_t lampLevel = std::int32_t(level);
        const Edge a{sx, sy, lampLevel, sx + dx, sy + dy};
        const Edge b = reversed(a);
        // The stretch may lie beside the portal or on another level, so it must be a wall in its
        // own right.
        if (!inputs.isWall || !inputs.isWall(a)) continue;

        // Positive when the lamp faces along u and negative when it faces along w; the window's
        // normal follows that side. A lamp facing along the wall or straight up or down gives 0
        // and no record.
        const float s = facing[0] * u[0] + facing[1] * u[1];
        PortalRecord record;
        if (s > 0) {
            record.window.segment = {b.x0, b.y0, b.x1, b.y1};
            record.window.normal = u;
            record.fromRoom = inputs.roomBeside(b);
            record.window.toRoom = inputs.roomBeside(a);
        } else if (s < 0) {
            record.window.segment = {a.x0, a.y0, a.x1, a.y1};
            record.window.normal = w;
            record.fromRoom = inputs.roomBeside(a);
            record.window.toRoom = inputs.roomBeside(b);
        } else {
            continue;
        }
        record.window.level = float(lampLevel);
        record.window.door = portal.door;
        // A lamp that was not found leaves the window's default intensity, colour and falloff.
        if (lamp.found) {
            record.window.intensity = lamp.intensity;
            record.window.color = lamp.color;
            record.window.falloff = lamp.falloff;
        }
        if (auto source = lamplights::makeLightSource(lamp.diffusion, lamp.position, lamp.rotation, inputs))
            record.window.diffusion = *source;
        record.window.share = 1.0f;
        const float floor = levelHeight(inputs, sx, sy, lampLevel);
        // The centre of the stretch, pushed by spillOffset towards the side the lamp faces,
        // halfway between floor and top: 3 and 6 give 4.5.
        record.spillPoint = {cx + spillOffset * record.window.normal[0], cy + spillOffset * record.window.normal[1],
                             (floor + top) / 2};
        record.lampPosition = lamp.position;
        record.lampDirection = lamplights::rotate(lamp.rotation, {0, 0, 1});
        record.spot = lamp.spot;
        record.coneAngle = lamp.coneAngle;
        record.conePenumbra = lamp.conePenumbra;
        records.push_back(record);
    }
    return records;
}

} // namespace ts2::scene::portalrecords
