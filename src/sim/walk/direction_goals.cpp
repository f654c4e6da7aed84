// Direction goals: standing spots sampled in 45-degree wedges around an object, and the seats of
// other objects that face it from those directions, scored by distance, cost, walls and weights.

#include "sim/walk/slot_goals.hpp"
#include "sim/walk/snap.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace ts2::sim {

namespace {

// An eighth of a circle in radians, and the tangent of half of it, which gives a wedge's half
// width per unit of distance.
constexpr float kQuarter = 0.7853982f;
constexpr float kTan22 = 0.41421357f;

float tiles(std::int32_t fixed) { return static_cast<float>(fixed) / 65536.0f; }

// A fallback direction was not asked for by the slot; goals found in it have their score cut to a
// hundredth, so they matter mainly when nothing better exists.
struct GoalDirection {
    int direction = 0;
    bool fallback = false;
};

// One instance serves both passes, so the tested and found counts carry over from the first to the
// second. The sampling ends as soon as either limit is reached.
struct GoalSampling {
    float minDistance = 0, maxDistance = 0, bestDistance = 0, step = 0, falloff = 0;
    std::vector<GoalDirection> directions;
    int tested = 0, found = 0;
    int maxTested = 100, maxFound = 48;
    bool full() const { return tested >= maxTested || found >= maxFound; }
};

struct StandingSpot {
    float x = 0, y = 0, cost = 0;
    GoalDirection direction;
    float radial = 0, lateral = 0;
};

// Radial distance and lateral offset of a point in direction d from a centre.
std::pair<float, float> radialLateral(int d, float cx, float cy, float x, float y) {
    // Direction 0 points to negative y and direction 2 to positive x. For direction 2, a point
    // three tiles further along x has radial 3 and lateral 0.
    const float a = static_cast<float>(d) * kQuarter;
    const float dx = x - cx, dy = y - cy;
    return {std::sin(a) * dx - std::cos(a) * dy, std::cos(a) * dx + std::sin(a) * dy};
}

// The ring walk around (cx, cy): rings from the best distance outwards and inwards, lateral
// steps across each wedge, every direction per step; `visit` gets (x, y, radial, lateral, direction).
template <class Visit>
void ringWalk(GoalSampling& s, float cx, float cy, float step, float margin, const Visit& visit) {
    const auto rings = static_cast<int>(
        std::floor(std::max(s.maxDistance + margin - s.bestDistance, s.bestDistance - (s.minDistance - margin))));
    for (int i = 0; i <= rings; ++i) {
        for (const int g : {-1, 1}) {
            // Ring 0 lies at the best distance itself, where both signs would give the same ring,
            // so it is walked once.
            if (i == 0 && g == 1) break;
            if (s.full()) return;
            const float o = s.bestDistance + static_cast<float>(i * g) * step;
            // A ring outside the range is skipped without ending the walk, since the ring on the
            // other side may still be inside.
            if (!(s.minDistance - margin <= o && o <= s.maxDistance + margin)) continue;
            // Half the wedge's width at this distance. At distance 2 with no margin it is about
            // 0.83, so a step of 0.5 gives lateral steps -1, 0 and 1.
            const float h = o * kTan22 + margin;
            const auto first = static_cast<int>(std::ceil(-h / step));
            const auto last = static_cast<int>(std::floor(h / step));
            for (int j = first; j <= last; ++j) {
                const float v = static_cast<float>(j) * step;
                for (const auto& direction : s.directions) {
                    // Checked again before each visit because the visitor raises the counts.
                    if (s.full()) return;
                    const float a = static_cast<float>(direction.direction) * kQuarter;
                    // The inverse of radialLateral: o runs along the direction's axis and v across
                    // it.
                    const float x = addFixed(cx, std::cos(a) * v + std::sin(a) * o);
                    const float y = addFixed(cy, std::sin(a) * v - std::cos(a) * o);
                    visit(x, y, o, v, direction);
                }
            }
        }
    }
}

} // namespace

// Tells whether a point lies in the 45-degree wedge and distance range. The margin is taken off
// the sideways offset, so it widens the wedge by a fixed width and not by an angle. At radial 2
// without margin, an offset of 0.8 gives 43.6 degrees and passes, while 0.9 gives 48.5 and fails.
// A point at or behind the centre fails.
bool inWedge(int direction, float cx, float cy, float x, float y, float margin, float minDistance, float maxDistance) {
    const auto [r, lateral] = radialLateral(direction, cx, cy, x, y);
    const float s = std::fabs(lateral);
    if (!(r > 0 && r >= minDistance - margin - 0.001f && r <= maxDistance + margin + 0.001f)) return false;
    return 2 * std::atan2(std::max(s - margin, 0.0f), r) <= kQuarter;
}

// Checks the slot's values, collects the wanted directions, then runs a standing pass and a seat
// pass over shared limits, and finally thins the list if it is too long. Bad ranges, no directions
// or no positive weight give an empty list. Random draws are taken in goal order, so reordering
// the work changes which goal gets which draw.
std::vector<RouteGoal> slotDirectionGoals(const SimObject& object, const slot::Entry& entry, const SimObject& sim,
                                          const SpotTests& tests, std::int32_t* random, GoalFlags* flags) {
    std::vector<RouteGoal> goals;
    const float ox = tiles(object.x), oy = tiles(object.y);
    if (!std::isfinite(ox) || !std::isfinite(oy) || !tests.wallSides) return goals;
    // A slot with all three values zero counts as standing with weight 10. With int1 = 1 and int2
    // = 3 the weights are 10 for standing and 30 for sitting.
    const bool noValues = entry.int1 == 0 && entry.int2 == 0 && entry.int3 == 0;
    const float standWeight = noValues ? 10.0f : static_cast<float>(std::max(entry.int1, entry.int3)) * 10.0f;
    const float sitWeight = static_cast<float>(entry.int2) * 10.0f;
    const bool standing = standWeight > 0, seats = sitWeight > 0;
    if (!standing && !seats) return goals;

    GoalSampling s;
    s.minDistance = entry.float1;
    s.maxDistance = std::min(entry.float2, 32.0f);
    s.bestDistance = entry.float3;
    // The lower bound keeps the step above zero, since ringWalk divides by it.
    s.step = std::max(entry.float5, 0.0625f);
    s.falloff = entry.float4;
    // Written as a negated condition so that a distance that is not a number fails too.
    if (!(s.minDistance >= 0 && s.maxDistance >= 0 && s.minDistance <= s.maxDistance &&
          s.minDistance <= s.bestDistance && s.bestDistance <= s.maxDistance && std::isfinite(entry.float5) &&
          std::isfinite(entry.float4)))
        return goals;
    // Without flag 0x200 the direction bits are relative to the object: bit 1 on an object facing
    // 2 means direction 3.
    const int base = (entry.flags & 0x200) ? 0 : (object.objectData[od::direction] & 7);
    for (int k = 0; k < 8; ++k) {
        if (entry.flags & (1u << k)) s.directions.push_back({(base + k) % 8, false});
        else if (entry.flags & 0x100000) s.directions.push_back({(base + k) % 8, true});
    }
    if (s.directions.empty()) return goals;

    const int level = object.level - 1;
    const auto target = slotTarget(object, entry, std::nullopt);
    const float seatCx = target ? tiles(target->x) : ox, seatCy = target ? tiles(target->y) : oy;
    const bool bone = slotUsesBone(entry);
    const bool noOwnSpot = (entry.flags & 0x40000) != 0;

    const auto standingPass = [&](float cx, float cy) {
        // The wider fit needs both a slot without a bone and a distance range of more than a
        // quarter tile.
        const GoalFit fit = !bone && entry.float2 - entry.float1 > 0.25f ? GoalFit::margin : GoalFit::box;
        std::vector<StandingSpot> spots;
        // The Sim's present spot is tried ahead of the samples, so it gets its chance before the
        // limits run out. It must be on the lot and outside a container.
        if (!noOwnSpot && standWeight > 0 && sim.x >= 0 && sim.y >= 0 && sim.objectData[od::container] == 0) {
            const float simX = tiles(sim.x), simY = tiles(sim.y);
            for (const auto& d : s.directions) {
                if (!inWedge(d.direction, cx, cy, simX, simY, 0, s.minDistance, s.maxDistance)) continue;
                ++s.tested;
                if (const auto cost = goalTest(tests, level, cx, cy, simX, simY, object.id, -1, true, fit, nullptr)) {
                    const auto [r, v] = radialLateral(d.direction, cx, cy, simX, simY);
                    spots.push_back({simX, simY, *cost, d, r, v});
                    ++s.found;
                }
                // A spot on the border of two wedges would match both; stopping at the first match
                // tests it once, whether or not the test passed.
                break;
            }
        }
        ringWalk(s, cx, cy, s.step, 0, [&](float x, float y, float o, float v, const GoalDirection& d) {
            ++s.tested;
            if (const auto cost = goalTest(tests, level, cx, cy, x, y, object.id, -1, true, fit, nullptr)) {
                spots.push_back({x, y, *cost, d, o, v});
                ++s.found;
            }
        });
        // Directions walled off at the object's tile. With flag 0x80000 the mask is empty, so each
        // spot gets the wall bonus below.
        const std::uint8_t mask = (entry.flags & 0x80000)
                                      ? 0
                                      : wallDirections(*tests.wallSides, level, static_cast<int>(std::floor(ox)),
                                                       static_cast<int>(std::floor(oy)), 0);
        for (const auto& spot : spots) {
            const float distance = std::hypot(spot.radial, spot.lateral);
            // Starts from 100 and loses points for distance from the best ring and for cost. Best
            // distance 1, actual 1.5, falloff 1 and no cost give 100 - 0.5 * 16 = 92.
            float score = 100 - std::fabs(distance - s.bestDistance) * s.falloff * 16 - spot.cost;
            if (tests.leafCost) {
                const float c = tests.leafCost(level, spot.x, spot.y);
                // Leaf costs up to 1 are free: 1.5 takes off 5 points.
                if (std::isfinite(c) && c > 1) score -= (c - 1) * 10;
            }
            if (s.falloff != 0) score -= std::fabs(spot.lateral) * s.falloff * 0.001f;
            score += standWeight;
            // Shifts the score around zero: a draw of 0.75 adds 5, one of 0.25 takes off 5.
            if (entry.flags & 0x2000) score = static_cast<float>(score + (nextRandom(random) * 20 - 10));
            if ((mask & (1u << spot.direction.direction)) == 0) score += 25;
            // Compared in fixed point, the form the Sim's position is stored in, so the bonus goes
            // to the very spot it stands on.
            if (!noOwnSpot && static_cast<std::int32_t>(spot.x * 65536.0f) == sim.x &&
                static_cast<std::int32_t>(spot.y * 65536.0f) == sim.y)
                score += 20;
            // Comes after the bonuses so that they shrink too: 130 becomes 1.3.
            if (spot.direction.fallback) score *= 0.01f;
            RouteGoal goal;
            goal.x = spot.x;
            goal.y = spot.y;
            goal.score = score;
            goals.push_back(goal);
        }
    };

    // Finds seats around the centre that face it. Goals are first tested from the seat's own
    // object while walking the rings, then tested again from the slot's target, where failures are
    // dropped and the sitting weight is added.
    const auto seatPass = [&](float cx, float cy) {
        // Neighbouring steps and directions often land on the same tile, so the seats of a tile
        // are fetched once and kept for this pass.
        std::map<std::pair<int, int>, std::vector<Seat>> seatsByTile;
        std::set<std::pair<std::int16_t, int>> made;
        // Remembers a goal by its index. This holds because goals only grows until the second test
        // is done.
        struct Made {
            std::size_t index;
            int direction;
            std::int16_t seat;
        };
        std::vector<Made> added;
        const auto seatSlotGoals = [&](const SimObject& q, const slot::Entry& e,
                                       const std::vector<std::optional<ModelBone>>& bones, const GoalDirection& d) {
            for (std::size_t j = 0; j < bones.size(); ++j) {
                if (!bones[j]) continue;
                const auto t = slotTarget(q, e, bones[j]);
                if (!t) continue;
                const float tx = tiles(t->x), ty = tiles(t->y);
                if (!inWedge(d.direction, seatCx, seatCy, tx, ty, 1.0f, s.minDistance, s.maxDistance)) continue;
                ++s.tested;
                const auto cost =
                    goalTest(tests, level, tiles(q.x), tiles(q.y), tx, ty, q.id, q.id, true, GoalFit::box, nullptr);
                if (!cost) continue;
                float score = 100 - *cost;
                if (e.flags & 0x2000) score = static_cast<float>(score + (nextRandom(random) * 20 - 10));
                score += 25;
                if (!(e.flags & 0x40000) && sim.objectData[od::container] == q.id) score += 20;
                if (d.fallback) score *= 0.01f;
                ++s.found;
                RouteGoal goal;
                goal.x = tx;
                goal.y = ty;
                goal.score = score;
                // A nonzero tag marks a seat that outweighs standing; such goals are exempt from
                // the random thinning at the end.
                goal.tag = sitWeight > 0 && sitWeight > standWeight ? q.id : std::int16_t{0};
                goal.slot = static_cast<std::int16_t>(j);
                if (t->hasDirection) {
                    goal.facing = t->direction;
                    goal.hasFacing = 1;
                }
                added.push_back({goals.size(), d.direction, q.id});
                goals.push_back(goal);
            }
        };
        ringWalk(s, cx, cy, 1.0f, 1.0f, [&](float x, float y, float, float, const GoalDirection& d) {
            if (!tests.seatsAt) return;
            const std::pair tile{static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
            auto it = seatsByTile.find(tile);
            if (it == seatsByTile.end())
                it = seatsByTile.emplace(tile, tests.seatsAt(level, tile.first, tile.second)).first;
            for (const auto& seat : it->second) {
                if (!seat.object || !seat.flagA) continue;
                const auto& q = *seat.object;
                // The seat must look back along the direction: in direction 2 it has to face 6.
                // Seats in use or barred by their flags are passed over.
                if ((q.objectData[od::direction] & 7) != (d.direction + 4) % 8 || q.objectData[od::seatState] != 0 ||
                    q.objectData[od::seatTaken] > 0 || (q.objectData[od::moreDefinitionFlags] & 0x4))
                    continue;
                // A seat holding something other than this Sim is skipped, but the caller learns
                // through the flag that one was found.
                if (!q.slotContents.empty() && q.slotContents[0] != 0 && q.slotContents[0] != sim.id) {
                    if (flags) (*flags)[0] = 1;
                    continue;
                }
                const auto slot = std::find_if(seat.slots.begin(), seat.slots.end(), [](const auto& entryBones) {
                    return slotUsesBone(entryBones.first) && !(entryBones.first.flags & 0x200000) &&
                           entryBones.second.size() >= 2;
                });
                if (slot == seat.slots.end() || !seat.flagB) continue;
                // Entered only after the other checks, so one object yields goals at most once per
                // direction.
                if (!made.insert({q.id, d.direction}).second) continue;
                seatSlotGoals(q, slot->first, slot->second, d);
            }
        });
        // Covers goals from an earlier standing pass as well; they stay false and are kept.
        std::vector<bool> drop(goals.size(), false);
        for (const auto& m : added) {
            auto& goal = goals[m.index];
            const auto cost =
                goalTest(tests, level, seatCx, seatCy, goal.x, goal.y, m.seat, -1, false, GoalFit::box, nullptr);
            if (!cost) {
                drop[m.index] = true;
                continue;
            }
            goal.score += sitWeight - *cost;
            if (s.falloff > 0) {
                const auto [r, v] = radialLateral(m.direction, seatCx, seatCy, goal.x, goal.y);
                goal.score -=
                    std::fabs(std::hypot(r, v) - s.bestDistance) * s.falloff * 16 + std::fabs(v) * s.falloff * 0.01f;
            }
        }
        std::vector<RouteGoal> kept;
        for (std::size_t i = 0; i < goals.size(); ++i)
            if (!drop[i]) kept.push_back(goals[i]);
        goals = std::move(kept);
    };

    // The heavier kind goes first and so has first use of the limits; on equal weights seats win.
    const bool seatsFirst = seats && standWeight <= sitWeight;
    float cx = ox, cy = oy;
    for (int pass = 0; pass < 2; ++pass) {
        const bool seatTurn = seatsFirst ? pass == 0 : pass == 1;
        if (seatTurn ? !seats : !standing) continue;
        if (pass == 1) {
            // Extra room for the second pass, so that a first pass which used up its limits still
            // leaves it 16 tests and finds.
            if (standing && seats) {
                s.maxTested += 16;
                s.maxFound += 16;
            }
            // The second pass searches around the slot's target, not the object's origin, provided
            // the first pass tested or found something.
            if ((s.tested > 0 || !goals.empty()) && target) {
                cx = tiles(target->x);
                cy = tiles(target->y);
            }
        }
        if (seatTurn) seatPass(cx, cy);
        else standingPass(cx, cy);
    }

    if (goals.size() > static_cast<std::size_t>(s.maxFound)) {
        std::vector<bool> taken(goals.size(), false);
        std::vector<RouteGoal> kept;
        for (std::size_t i = 0; i < goals.size(); ++i)
            if (goals[i].tag != 0) {
                taken[i] = true;
                kept.push_back(goals[i]);
            }
        // Tagged goals are kept whatever their number. If they alone exceed the limit, draws is
        // negative and the loop below does not run.
        const auto draws = static_cast<std::int64_t>(s.maxFound) - static_cast<std::int64_t>(kept.size());
        for (std::int64_t k = 0; k < draws; ++k) {
            const auto r = static_cast<std::size_t>(std::floor(nextRandom(random) * static_cast<double>(goals.size())));
            // A draw that hits a taken goal moves on to the next free one. With none left up to
            // the end the draw is lost, so the result may be shorter than the limit.
            for (std::size_t i = r; i < goals.size(); ++i)
                if (!taken[i]) {
                    taken[i] = true;
                    kept.push_back(goals[i]);
                    break;
                }
        }
        goals = std::move(kept);
    }
    return goals;
}

} // namespace ts2::sim
