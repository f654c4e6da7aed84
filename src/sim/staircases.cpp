/*
 * Rebuilds staircases from loose stair pieces in three stages: it sorts the unattached pieces by
 * GUID, chains the steps into runs through their attributes, and gives each landing or placeholder
 * to the run with the nearest step. Only then does it write to the World, so the numbers and links
 * it sets can't affect the matching. Steps that end up in no run, and other pieces out of reach,
 * are left alone.
 */
#include "sim/staircases.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace ts2::sim {

namespace {

// Three quarters of a tile and a little, squared, in 16.16 units: the farthest a landing stands
// from its staircase's nearest step.
constexpr std::int64_t kReach = 3 * kFixedOne / 4 + kFixedOne / 64;
// Compared with squared distances, so no root is taken; the reach is 49152 + 1024 = 50176 units.
constexpr std::int64_t kReachSquared = kReach * kReach;

// A missing attribute reads as 0, not -1, so a step without attributes can't start a run.
std::int16_t attribute(const SimObject& o, std::size_t index) {
    return index < o.attributes.size() ? o.attributes[index] : 0;
}

bool placed(const SimObject& o) { return o.x != kNoPlace && o.y != kNoPlace; }

// Widened to 64 bits before subtracting, since the square of a single tile in 16.16 units no
// longer fits 32 bits.
std::int64_t planeDistanceSquared(const SimObject& a, const SimObject& b) {
    const std::int64_t dx = std::int64_t(a.x) - b.x, dy = std::int64_t(a.y) - b.y;
    return dx * dx + dy * dy;
}

// The piece and the other parts of its multi-tile group.
std::vector<SimObject*> partsOf(World& world, SimObject& piece) {
    std::vector<SimObject*> parts{&piece};
    const std::int16_t lead = piece.data(od::lead);
    if (!piece.isMultiTile() || lead <= 0) return parts;
    for (const std::int16_t id : world.groupPartsOf(piece, lead))
        if (SimObject* part = world.object(id)) parts.push_back(part);
    return parts;
}

} // namespace

StairPieceKinds stairPieceKinds(const std::map<std::int32_t, content::ModularStair>& stairs) {
    StairPieceKinds kinds;
    for (const auto& [id, stair] : stairs) {
        for (const std::uint32_t guid : {stair.step, stair.topstep, stair.bottomstep})
            if (guid != 0) kinds.steps.insert(guid);
        for (const std::uint32_t guid : {stair.landing, stair.placeholder})
            if (guid != 0) kinds.others.insert(guid);
    }
    return kinds;
}

std::size_t restoreStaircases(World& world, const StairPieceKinds& kinds) {
    // The pieces that belong to no staircase yet, in id order.
    std::map<std::int16_t, SimObject*> steps;
    std::vector<SimObject*> others;
    for (const auto& [id, owned] : world.objects) {
        SimObject* o = owned.get();
        if (id < 1 || !o || o->removed || o->staircase >= 0) continue;
        if (kinds.steps.contains(o->guid())) steps.emplace(id, o);
        else if (kinds.others.contains(o->guid())) others.push_back(o);
    }
    const auto stepOf = [&steps](std::int16_t id) -> SimObject* {
        const auto it = steps.find(id);
        return it == steps.end() ? nullptr : it->second;
    };

    // Each run of linked steps from a first step, every step in one run at most.
    std::vector<std::vector<SimObject*>> runs;
    std::set<std::int16_t> taken;
    for (const auto& [id, step] : steps) {
        // A step whose attribute 0 names another step is reached only from that step, and a ring
        // of steps has no start, so it forms no run.
        if (attribute(*step, 0) != -1 || taken.contains(id)) continue;
        std::vector<SimObject*> run{step};
        taken.insert(id);
        for (SimObject* at = step;;) {
            SimObject* next = stepOf(attribute(*at, 1));
            // The link must hold both ways. If 4 names 7 as next but 7 names 5 as previous, the
            // run ends at 4; the taken test also stops a loop.
            if (!next || taken.contains(next->id) || attribute(*next, 0) != at->id) break;
            run.push_back(next);
            taken.insert(next->id);
            at = next;
        }
        runs.push_back(std::move(run));
    }
    if (runs.empty()) return 0;

    // The landings and placeholders by the run of their nearest step.
    std::vector<std::vector<SimObject*>> beside(runs.size());
    for (SimObject* piece : others) {
        if (!placed(*piece)) continue;
        std::optional<std::size_t> best;
        // One more than the limit, so a piece exactly at the reach still passes the strict
        // comparison below, which also keeps the earlier run on a tie.
        std::int64_t nearest = kReachSquared + 1;
        for (std::size_t r = 0; r < runs.size(); ++r)
            for (const SimObject* step : runs[r]) {
                if (!placed(*step) || step->level > piece->level) continue;
                const std::int64_t d = planeDistanceSquared(*piece, *step);
                if (d < nearest) {
                    nearest = d;
                    best = r;
                }
            }
        if (best) beside[*best].push_back(piece);
    }

    for (std::size_t r = 0; r < runs.size(); ++r) {
        // With 0, 1 and 3 in the map, the next run gets 2; storing the entry at the end of each
        // pass keeps the following run from picking it again.
        std::int32_t number = 0;
        while (world.staircases.contains(number)) ++number;
        std::vector<std::int16_t> ids;
        const auto& run = runs[r];
        for (std::size_t i = 0; i < run.size(); ++i) {
            const auto previous = static_cast<std::int16_t>(i == 0 ? -1 : run[i - 1]->id);
            const auto next = static_cast<std::int16_t>(i + 1 == run.size() ? -1 : run[i + 1]->id);
            for (SimObject* part : partsOf(world, *run[i])) {
                part->previousPiece = previous;
                part->nextPiece = next;
                part->staircase = number;
            }
            ids.push_back(run[i]->id);
        }
        for (SimObject* piece : beside[r]) {
            for (SimObject* part : partsOf(world, *piece)) part->staircase = number;
            ids.push_back(piece->id);
        }
        world.staircases[number] = std::move(ids);
    }
    return runs.size();
}

} // namespace ts2::sim
