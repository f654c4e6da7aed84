// The point of the lot's floors or ground under the cursor: the nearest floor instance the ray
// hits, or the lot's own ground found by marching the ray over its height grid.

#include "app/lot/buy_hand.hpp"

#include "content/lot.hpp"
#include "scene/lot_heights.hpp"
#include "scene/lot_scene.hpp"
#include "scene/picking.hpp"
#include "scene/scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace app {

namespace {

using ts2::scene::Instance;
namespace kind = ts2::scene::instance_kind;

// Id of the level grid whose quarters terrainHit hands to noFloorAt.
constexpr std::uint32_t kFloorQuarterGrid = 21;
// Bounds the march on huge grids: at a quarter tile per step, a million steps reach 250,000 tiles.
constexpr double kMaxMarchSteps = 1'000'000;

// With a lot given, the name "terrain" alone does not qualify an instance, because floorPoint then
// gets the ground from terrainHit. Without one, the terrain mesh is the only ground there is to
// pick.
bool countsAsFloor(const Instance& instance, bool withLot) {
    if (instance.excluded != 0) return false;
    if (!withLot && instance.name == "terrain") return true;
    // Pool water shares the floor kind but is passed over, so the ray can reach what lies beneath
    // it.
    if (instance.kind == kind::floor) return instance.name != "pool water";
    return instance.kind == kind::lowerGrid || instance.kind == kind::activeGrid;
}

} // namespace

// Returns the ray parameter t of the ground hit. The ray is moved into the terrain's local frame,
// clipped to the grid, walked in quarter-tile steps until it is no longer above the ground, and
// then refined by halving. The local direction is not normalised, so t means the same along the
// caller's ray and can be compared with a picked distance.
std::optional<float> BuyHand::terrainHit(const ts2::scene::Scene& scene, const ts2::content::Lot& lot,
                                         const std::array<float, 3>& origin, const std::array<float, 3>& direction,
                                         bool anyGround) {
    // The entered lot's own ground, not a neighbour's or an imposter's.
    const auto terrain = std::find_if(scene.instances.begin(), scene.instances.end(), [](const Instance& i) {
        return i.name == "terrain" && i.excluded == 0 && i.outsideLot == 0 && !i.lotIndex;
    });
    if (terrain == scene.instances.end()) return std::nullopt;
    const ts2::scene::Heights heights = ts2::scene::Heights::fromLot(lot);
    const auto* grid = heights.grid();
    // One tile needs two height samples each way, so a smaller grid has no surface to hit.
    if (!grid || grid->sizeX < 2 || grid->sizeY < 2) return std::nullopt;
    const int g = lot.groundLevelIndex();
    const auto quarters = lot.levelGrids.find(kFloorQuarterGrid);
    const ts2::lotrecords::LevelGrid* floors = quarters != lot.levelGrids.end() ? &quarters->second : nullptr;
    // With anyGround set, or without the layer, no quarter counts as empty and ground is accepted
    // everywhere.
    const auto emptyQuarter = [&](float x, float y) {
        return !anyGround && floors && ts2::scene::noFloorAt(*floors, g, x, y);
    };

    const ts2::scene::Transform toLocal = terrain->placement.inverse();
    std::array<float, 3> o = origin, d = direction;
    toLocal.apply(o, true);
    toLocal.apply(d, false);

    // Starting at 0 drops everything behind the origin. Each axis then narrows the range to where
    // the ray is over the grid; 65 samples give an extent of 64 tiles.
    double tmin = 0, tmax = std::numeric_limits<float>::max();
    const std::array<double, 2> extent{double(grid->sizeX) - 1, double(grid->sizeY) - 1};
    for (int axis = 0; axis < 2; ++axis) {
        // A ray parallel to this axis would divide by almost zero. It is over the grid for its
        // whole length or not at all.
        if (std::abs(d[axis]) < 1e-9) {
            if (!(o[axis] >= 0) || o[axis] > extent[axis]) return std::nullopt;
            continue;
        }
        // From -2 with direction 0.5 and extent 10, the ray enters at t = 4 and leaves at t = 24.
        const double t1 = (0 - double(o[axis])) / d[axis], t2 = (extent[axis] - double(o[axis])) / d[axis];
        tmin = std::max(tmin, std::min(t1, t2));
        tmax = std::min(tmax, std::max(t1, t2));
    }
    if (!(tmin <= tmax)) return std::nullopt;

    const auto at = [&](double t) {
        return std::array<float, 3>{float(o[0] + t * d[0]), float(o[1] + t * d[1]), float(o[2] + t * d[2])};
    };
    // How far the ray lies above the ground at t.
    const auto above = [&](double t) {
        const auto p = at(t);
        return double(p[2]) - double(heights.interpolated(g, p[0], p[1]));
    };
    const double horizontal = std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1]);
    // A near-vertical ray would make the step enormous, so its single crossing is solved directly:
    // from height 10 going down 1 per t over ground at 2, t is 8.
    if (horizontal <= 1e-6) {
        if (std::abs(d[2]) < 1e-9) return std::nullopt;
        const double t = (double(heights.interpolated(g, o[0], o[1])) - o[2]) / d[2];
        if (t < 0 || emptyQuarter(o[0], o[1])) return std::nullopt;
        return float(t);
    }
    // The t that covers a quarter tile horizontally; a horizontal speed of 0.5 gives a step of
    // 0.5.
    const double step = 0.25 / horizontal;
    if (above(tmin) <= 0) {
        const auto p = at(tmin);
        if (!emptyQuarter(p[0], p[1])) return float(tmin);
    }
    const double n = std::min(std::ceil((tmax - tmin) / step), kMaxMarchSteps);
    double previous = tmin;
    // The extra round with ti held at tmax makes sure the far border is sampled despite rounding.
    for (double i = 1; i <= n + 1; ++i) {
        const double ti = std::min(tmin + i * step, tmax);
        if (above(ti) <= 0) {
            double low = previous, high = ti;
            // Sixteen halvings cut a quarter-tile step to about 0.000004 tile. High only moves to
            // points at or below the ground, so it is the end to return.
            for (int halving = 0; halving < 16; ++halving) {
                const double middle = 0.5 * (low + high);
                (above(middle) > 0 ? low : high) = middle;
            }
            const auto p = at(high);
            // An empty quarter does not end the search; the march goes on to the next sample.
            if (!emptyQuarter(p[0], p[1])) return float(high);
        }
        previous = ti;
    }
    return std::nullopt;
}

std::optional<BuyHand::FloorPoint> BuyHand::floorPoint(const ts2::scene::Scene& scene,
                                                       std::span<const std::uint8_t> shown,
                                                       const ts2::scene::Picker& picker,
                                                       const std::array<float, 3>& origin,
                                                       const std::array<float, 3>& direction, int lowestLevel,
                                                       const ts2::content::Lot* lot, bool anyGround) {
    const bool withLot = lot != nullptr;
    const auto hit = picker.pickFiltered(scene, shown, origin, direction,
                                         [withLot](const Instance& i) { return countsAsFloor(i, withLot); });
    const auto ground = lot ? terrainHit(scene, *lot, origin, direction, anyGround) : std::nullopt;
    float t = 0;
    bool onGround = false;
    // The nearer of the two wins, and a tie goes to the picked instance, so a floor lying exactly
    // on the ground is reported as the floor.
    if (hit && !(ground && *ground < hit->distance)) {
        t = hit->distance;
    } else if (ground) {
        t = *ground;
        onGround = true;
    } else {
        return std::nullopt;
    }
    FloorPoint point;
    point.x = t * direction[0] + origin[0];
    point.y = t * direction[1] + origin[1];
    point.z = t * direction[2] + origin[2];
    const Instance* picked = onGround ? nullptr : &scene.instances.at(hit->instance);
    // Levels are counted from 1 at lowestLevel: an instance on level 2 with lowest level -1 gives
    // 4. Ground gives 1 either way.
    point.level = !picked || picked->name == "terrain" ? 1 : picked->level - lowestLevel + 1;
    return point;
}

} // namespace app
