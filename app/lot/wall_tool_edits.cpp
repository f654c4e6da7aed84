// The wall tool's live previews: a plan's walls really stand in the lot's wall store while it is
// shown (terrain flattened under them, fence posts set), a demolition really takes walls out and
// sells what hangs on them; on release a preview becomes a paid step that undo and redo apply in
// either direction.

#include "app/lot/lot_life.hpp"
#include "app/lot/wall_tool.hpp"

#include "content/build_catalog.hpp"
#include "content/lot.hpp"
#include "formats/object_data.hpp"
#include "scene/assets.hpp"
#include "sim/floor_support.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/sim_clock.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace app {

namespace {

using ts2::content::WallSegment;
using ts2::lotrecords::FencePost;

// Word numbers are not positions in objectData, so each one goes through objectDataIndex first.
// The result is signed 16 bit, and callers that need the bits as flags cast it back.
std::int16_t dataOf(const ts2::sim::SimObject& o, int word) {
    return o.objectData[static_cast<std::size_t>(ts2::xobj::objectDataIndex(word))];
}

// Keeps the order of the input. The previews compare the result as a whole list and walk it
// segment by segment to find straight runs and corner points.
std::vector<WallSegment> segmentsOf(const std::vector<WallTool::Segment>& segments) {
    std::vector<WallSegment> out;
    out.reserve(segments.size());
    for (const auto& s : segments) out.push_back(WallTool::segmentOf(s));
    return out;
}

// Finds the post by corner and level alone, so it also removes a post whose fence type has changed
// since the record was made. The changed-post code below depends on that.
void removePostAt(ts2::content::WallManager& walls, const FencePost& post) {
    walls.removeFencePost(post.x, post.y, post.level);
}

// A piece with a catalog entry (fence, half wall, greenhouse) or a fence arch sets posts.
bool fenceLike(const WallSite& site, std::uint32_t id) {
    return site.fenceEntry(id) != nullptr || site.catalog->fenceArchIds.count(id) != 0;
}

// The refusal text needs a running lot life, while the error sound plays without one.
void tellRefusal(WallSite& site, int code, float x, float y, int level) {
    if (site.life && site.refuse) site.refuse(code, x, y, level);
    if (site.play) site.play("ui_error");
}

} // namespace

// Amounts of zero or below, such as refunds, pass at once, and so does a lot with no life. With
// neither a household nor a selected sim, nobody's funds are looked at and the answer is yes.
// Funds equal to the amount are enough.
bool canAfford(const LotLife* life, std::int64_t amount) {
    if (amount <= 0 || !life) return true;
    const auto& simulation = life->simulation();
    if (!simulation.world.householdFamily() && life->selectedSim() == 0) return true;
    return ts2::sim::familyFunds(simulation.vm.globals) >= amount;
}

// Removes the shown plan from the wall store and empties its records: posts first, then walls,
// each from last to first, and the ids at the end, when the walls that used newer ones are gone.
// Terrain is not touched here; showPlannedWalls puts that back itself.
void takeBackPlannedWalls(WallTool& tool, ts2::content::WallManager& walls) {
    // The reverse order matters when one post changed twice. With A to B and then B to C on
    // record, going backwards restores B and then A; going forwards would end at B.
    for (auto it = tool.changedPosts.rbegin(); it != tool.changedPosts.rend(); ++it) {
        removePostAt(walls, it->before);
        walls.addFencePost(it->before);
    }
    for (auto it = tool.addedPosts.rbegin(); it != tool.addedPosts.rend(); ++it) removePostAt(walls, *it);
    tool.changedPosts.clear();
    tool.addedPosts.clear();
    for (auto it = tool.placedWalls.rbegin(); it != tool.placedWalls.rend(); ++it) walls.remove(it->segment);
    tool.placedWalls.clear();
    if (tool.previewIds) walls.restoreIds(*tool.previewIds);
    tool.previewIds.reset();
}

// Each new plan takes the old preview out completely and builds again from the bare lot, so no
// state is carried from one plan to the next. An empty plan therefore serves as cancel: the old
// preview goes and nothing replaces it.
void showPlannedWalls(WallTool& tool, WallSite& site, const WallTool::Plan& plan) {
    const std::vector<WallSegment> list = segmentsOf(plan.segments);
    // Only the segments are compared, so a caller that wants the same segments built again has to
    // clear lastSegments first, as placeWalls does.
    if (list == tool.lastSegments) return;
    if (!site.lot || !site.walls || !site.canDraw) return;
    // Remembered only after the checks above, so a plan that could not be drawn yet is tried again
    // on the next call.
    tool.lastSegments = list;
    ts2::content::WallManager& walls = *site.walls;
    takeBackPlannedWalls(tool, walls);
    // Must be read before the record is emptied below: if the old preview moved ground, the
    // terrain needs redrawing even when the new plan moves none.
    const bool hadTerrain = !tool.terrainChanges.heights.empty() || !tool.terrainChanges.water.empty();
    tool.terrainChanges.applyTo(*site.lot);
    tool.terrainChanges = {};
    tool.planValid = true;

    const std::uint32_t id = site.piece.value_or(1);
    std::string covering;
    // Half walls get the fixed covering "blank", other pieces the default pattern of their wall
    // style. A piece with no style in the catalog keeps an empty covering.
    if (const auto* entry = site.fenceEntry(id); entry && entry->isHalfWall) covering = "blank";
    else if (const auto style = site.catalog->wallStyles.find(id); style != site.catalog->wallStyles.end())
        covering = style->second.defaultPattern;

    ts2::content::BuildRefusals reasons;
    if (!list.empty() && tool.anchor) {
        // The edit is given terrainChanges, emptied above, to note the ground it moves. Later that
        // record is what takes the preview back or goes into the undo step.
        ts2::content::TerrainEdit edit(*site.lot, walls, *site.catalog, site.objectsAt, tool.terrainChanges, site.edge);
        edit.quarterSupported = site.quarterSupported;
        const WallTool::Corner& a = *tool.anchor;
        // The whole plan is levelled to the height at the anchor. Terrain corners name y before x
        // and count levels one lower, so an anchor at x 3, y 7, level 1 is read as {7, 3, 0}.
        const float h = edit.heightAt({a.y, a.x, a.level - 1});
        const bool posts = fenceLike(site, id);
        const WallPieceRule rule = wallPieceRule(site.fenceEntry(id), *site.catalog, id);
        std::size_t runStart = 0;
        // Taken before the first wall is added, because takeBackPlannedWalls and a later undo
        // return the ids to this state.
        tool.previewIds = walls.ids();
        for (std::size_t i = 0; i < list.size() && tool.planValid; ++i) {
            const WallSegment& s = list[i];
            ts2::content::BuildRefusals found;
            bool ok = edit.levelSegmentForWall(s, h, static_cast<int>(id), &found);
            // canPlaceWall stands left of the && so that it runs even when levelling failed, and
            // its refusals are collected as well. Pieces whose rule has kind 2 skip this check.
            if (rule.kind != 2) ok = edit.canPlaceWall(s, rule, &found) && ok;
            // Code 65 as first refusal does not end the plan; the loop goes on with the next
            // segment. Any other first refusal makes the whole plan invalid and is the one told to
            // the player.
            if (!found.empty() && found.front().code != 65) {
                reasons = found;
                tool.planValid = false;
                break;
            }
            // A segment that already has a wall is passed over and not recorded. It is thus
            // neither charged for nor removed when the preview is taken back.
            if (ok && !walls.hasWall(s) && walls.add(id, covering, covering, s))
                tool.placedWalls.push_back({s, id, covering, covering, walls.placesOf(s)});
            const bool last = i + 1 == list.size();
            // A run goes on while the next segment starts where this one ends and has the same
            // direction and length. From (0,0)-(1,0), the segment (1,0)-(2,0) continues the run,
            // but (2,0)-(2,1) after that starts a new one.
            const bool continues = !last && list[i + 1].x0 == s.x1 && list[i + 1].y0 == s.y1 &&
                                   list[i + 1].x1 - list[i + 1].x0 == s.x1 - s.x0 &&
                                   list[i + 1].y1 - list[i + 1].y0 == s.y1 - s.y0;
            if (!continues) {
                if (posts) {
                    const WallSegment& first = list[runStart];
                    // Allows a post only at an end of a wall that this preview really added within
                    // the current run, so stretches that were skipped get no posts of their own.
                    const auto mayStand = [&](float px, float py) {
                        for (const auto& placed : tool.placedWalls)
                            for (std::size_t k = runStart; k <= i; ++k)
                                if (placed.segment == list[k] &&
                                    ((placed.segment.x0 == px && placed.segment.y0 == py) ||
                                     (placed.segment.x1 == px && placed.segment.y1 == py)))
                                    return true;
                        return false;
                    };
                    // Posts are set once for a finished run, from its first start to its last end,
                    // with the number of segments in it: a run over indexes 4 to 6 passes 3.
                    const auto placed = walls.placeFencePosts(id, first.x0, first.y0, s.x1, s.y1, s.level,
                                                              static_cast<std::int32_t>(i - runStart + 1), mayStand);
                    tool.addedPosts.insert(tool.addedPosts.end(), placed.added.begin(), placed.added.end());
                    // The store reports a changed post as it was before. Its new state is read
                    // back here, because redo needs both.
                    for (const FencePost& before : placed.changed)
                        tool.changedPosts.push_back(
                            {before, walls.fencePostAt(before.x, before.y, before.level).value_or(before)});
                }
                runStart = i + 1;
            }
        }
        // Plans of kind 1 and 2 also level the area between anchor and end, after all their walls
        // stand. A failure here only clears planValid; placeWalls then takes the walls back
        // instead of charging for them.
        if (tool.planValid && (plan.kind == 1 || plan.kind == 2)) {
            const ts2::content::TerrainCorner from{a.y, a.x, a.level - 1};
            const ts2::content::TerrainCorner to{plan.end.y, plan.end.x, plan.end.level - 1};
            tool.planValid = plan.kind == 1 ? edit.levelRectForWall(from, to, h, static_cast<int>(id), &reasons)
                                            : edit.levelDiagonalForWall(from, to, h, static_cast<int>(id), &reasons);
        } else if (!tool.planValid) {
            // The walls placed before the refusal go out at once. Ground already moved stays in
            // terrainChanges and is put back when the next plan is shown.
            takeBackPlannedWalls(tool, walls);
        }
    }
    if (!reasons.empty()) {
        const auto& r = reasons.front();
        // Only the first reason is told. Its coordinates are in terrain order, so x and y are
        // swapped back and the level is raised by one.
        tellRefusal(site, static_cast<int>(r.code), r.y, r.x, r.level + 1);
    }
    if (site.writeBackWalls) site.writeBackWalls();
    const bool hasTerrain = !tool.terrainChanges.heights.empty() || !tool.terrainChanges.water.empty();
    if ((hadTerrain || hasTerrain) && site.redrawTerrain) site.redrawTerrain();
}

// Called on release. It turns the standing preview into one paid step, or takes it back if the
// plan is invalid, too dear or no longer anchored. The walls already stand by then, so paying
// mostly means moving the preview's records into tool.steps.
void placeWalls(WallTool& tool, WallSite& site) {
    if (!tool.anchor || !site.life) {
        showPlannedWalls(tool, site, {});
        showDemolishPlan(tool, site, {});
        return;
    }
    if (tool.shownMode == WallTool::Demolish) {
        if (demolishWalls(tool, site) && site.finishWallEdit) site.finishWallEdit();
        return;
    }
    const std::int64_t unit = site.piece ? site.piecePrice : 0;
    // Counts walls really added, not segments drawn: ten segments over three existing walls cost
    // seven units.
    const std::int64_t total = static_cast<std::int64_t>(tool.placedWalls.size()) * unit;
    if (!tool.planValid) {
        showPlannedWalls(tool, site, {});
        return;
    }
    if (site.canAfford && !site.canAfford(total)) {
        if (site.refuse) site.refuse(22, tool.cursor[0], tool.cursor[1], tool.anchor->level);
        showPlannedWalls(tool, site, {});
        return;
    }
    // Pieces without posts are built once more from the current plan. Clearing lastSegments is
    // what gets past the check for equal segments; fences and fence arches keep the preview as it
    // stands.
    if (!site.piece || !fenceLike(site, *site.piece)) {
        tool.lastSegments.clear();
        showPlannedWalls(tool, site, tool.currentPlan(tool.shownMode));
    }
    // Nothing was added, because the stretch already had walls or the rebuild was refused, so no
    // step is made and nothing is charged.
    if (tool.placedWalls.empty()) return;
    const bool free = site.buildIsFree && site.buildIsFree();
    // Counted again, since the rebuild above may have placed a different number of walls.
    const std::int64_t cost = free ? 0 : static_cast<std::int64_t>(tool.placedWalls.size()) * unit;
    // Read before the push, so it is the index of the new step, the number applyWallStep expects
    // later.
    const auto n = static_cast<unsigned>(tool.steps.size());
    WallTool::Step step;
    step.idsBefore = tool.previewIds.value_or(site.walls->ids());
    step.idsAfter = site.walls->ids();
    // Without this reset the next preview would roll the ids back to before the walls just paid
    // for.
    tool.previewIds.reset();
    step.walls = std::move(tool.placedWalls);
    step.terrain = std::move(tool.terrainChanges);
    step.addedPosts = std::move(tool.addedPosts);
    step.changedPosts = std::move(tool.changedPosts);
    tool.steps.push_back(std::move(step));
    // A moved-from container may hold anything valid, so the records are cleared explicitly.
    // Anything left in them would let the next takeBackPlannedWalls pull out paid walls.
    tool.placedWalls.clear();
    tool.addedPosts.clear();
    tool.changedPosts.clear();
    tool.terrainChanges = {};
    tool.lastSegments.clear();
    if (site.charge) site.charge(cost);
    if (site.recordWallStep) site.recordWallStep(n, cost);
    if (site.redrawAllFloors) site.redrawAllFloors();
    if (site.handLotToSimulation) site.handLotToSimulation();
    if (cost > 0) {
        if (site.showCost) site.showCost(cost);
        if (site.play) site.play("ui_object_buy");
    }
    if (site.finishWallEdit) site.finishWallEdit();
}

// Returns the refusal codes sorted and without repeats, and appends what hangs on the wall to
// objects, which is not cleared first. Objects may be listed even when codes come back, so the
// caller has to look at the codes before selling.
std::vector<int> objectsOnWall(LotLife* life, const WallSegment& segment, std::vector<int>& objects) {
    std::set<int> codes;
    if (!life) return {};
    const int a = static_cast<int>(std::floor(std::min(segment.x0, segment.x1)));
    const int b = static_cast<int>(std::floor(std::min(segment.y0, segment.y1)));
    std::vector<std::array<int, 2>> tiles;
    // A straight wall borders two tiles, a diagonal lies inside one. A wall at x 5 from y 2 to y 3
    // gives the tiles {4, 2} and {5, 2}.
    if (segment.x0 == segment.x1) tiles = {{a - 1, b}, {a, b}};
    else if (segment.y0 == segment.y1) tiles = {{a, b - 1}, {a, b}};
    else tiles = {{a, b}};
    const WallSegment truncated{std::trunc(segment.x0), std::trunc(segment.y0), std::trunc(segment.x1),
                                std::trunc(segment.y1), segment.level};
    namespace dw = ts2::xobj::dataWord;
    for (const auto& [id, owned] : life->simulation().world.objects) {
        const ts2::sim::SimObject* o = owned.get();
        // Objects count levels one higher than wall segments. Removed objects and those with no
        // place on the lot are passed over.
        if (!o || o->removed || o->x == ts2::sim::kNoPlace || o->level - 1 != segment.level) continue;
        // Positions have 16 fraction bits, so the shift leaves the tile: 360448, which is 5.5
        // tiles, gives 5.
        const int tx = o->x >> 16, ty = o->y >> 16;
        // Objects' tiles are kept in the segment's point order: second position coordinate first.
        if (std::find(tiles.begin(), tiles.end(), std::array<int, 2>{ty, tx}) == tiles.end()) continue;
        if (o->isPerson()) {
            // A person blocks the wall with code 75 only with no look flags set and outside any
            // container. People are never added to the list of things to sell.
            if (dataOf(*o, dw::lookFlags) == 0 && dataOf(*o, dw::container) <= 0) codes.insert(75);
            continue;
        }
        ts2::content::TerrainObject t;
        t.word77 = static_cast<std::uint16_t>(dataOf(*o, dw::placementFlags));
        t.x = static_cast<float>(o->y) / 65536.0f;
        t.y = static_cast<float>(o->x) / 65536.0f;
        // The facing is mirrored to match the swapped axes, and the mask wraps negative results: 0
        // becomes 2, 2 becomes 0, and 3 gives -1, which wraps to 7.
        t.facing = (2 - dataOf(*o, dw::facing)) & 7;
        if (!ts2::content::onObjectSide(t, truncated)) continue;
        if (dataOf(*o, dw::lookFlags) == 0 && dataOf(*o, dw::frameUses) > 0) codes.insert(27);
        // The lead object's id is listed, so one number can come up more than once;
        // showDemolishPlan drops the repeats.
        objects.push_back(life->leadObjectId(id));
    }
    return {codes.begin(), codes.end()};
}

// Sells the object right away and returns what it was worth, or nothing if the sale fails. The
// value has to be read before the sale; it is summed in tool.refund and paid out by demolishWalls
// on release.
std::optional<std::int32_t> wallObjectRefund(LotLife* life, std::int16_t id) {
    if (!life) return std::nullopt;
    std::int32_t value = 0;
    if (const auto v = life->objectValue(id)) value = v->value;
    // If either bit of 0xC00 is set in type word 40, the object still goes but brings nothing. The
    // size check comes first because short types have no such word.
    if (const auto* o = life->simulation().world.object(id);
        o && o->type.words.size() > 40 && (o->type.word(40) & 0xC00) != 0)
        value = 0;
    if (!life->sellObject(id, 0)) return std::nullopt;
    return value;
}

// Works like showPlannedWalls with the signs reversed: the last demolition is put back in full,
// then the new list is taken out. An empty list restores everything and stops there.
void showDemolishPlan(WallTool& tool, WallSite& site, const std::vector<WallTool::Segment>& segments) {
    const std::vector<WallSegment> list = segmentsOf(segments);
    if (list == tool.lastDemolishSegments) return;
    if (!site.lot || !site.walls || !site.canDraw) return;
    tool.lastDemolishSegments = list;
    ts2::content::WallManager& walls = *site.walls;
    for (auto it = tool.demolishChangedPosts.rbegin(); it != tool.demolishChangedPosts.rend(); ++it) {
        removePostAt(walls, it->before);
        walls.addFencePost(it->before);
    }
    for (auto it = tool.demolishRemovedPosts.rbegin(); it != tool.demolishRemovedPosts.rend(); ++it)
        walls.addFencePost(*it);
    for (auto it = tool.demolishAddedPosts.rbegin(); it != tool.demolishAddedPosts.rend(); ++it)
        removePostAt(walls, *it);
    tool.demolishAddedPosts.clear();
    tool.demolishRemovedPosts.clear();
    tool.demolishChangedPosts.clear();
    // Passing the saved places, last wall first, returns each wall to the spot in the store it had
    // before.
    for (auto it = tool.removedWalls.rbegin(); it != tool.removedWalls.rend(); ++it)
        walls.add(it->type, it->pattern, it->pattern2, it->segment, &it->places);
    if (site.life)
        for (auto it = tool.soldObjects.rbegin(); it != tool.soldObjects.rend(); ++it)
            site.life->bringBackObject(it->first, 0);
    tool.removedWalls.clear();
    tool.soldObjects.clear();
    tool.refund = 0;
    tool.demolishValid = true;

    std::set<int> codes;
    for (const WallSegment& s : list) {
        const auto kept = walls.patternsAt(s);
        if (!kept) {
            // No wall here. The code is noted but never told to the player, so dragging over gaps
            // is harmless.
            codes.insert(66);
            continue;
        }
        // Walls whose style lacks the partition bit stay standing without a message. A type with
        // no style entry is not held back by this test.
        if (const auto style = site.catalog->wallStyles.find(static_cast<std::uint32_t>(kept->type));
            style != site.catalog->wallStyles.end() && (style->second.deleteTool & ts2::content::kDeletePartition) == 0)
            continue;
        std::vector<int> objects;
        const std::vector<int> found = objectsOnWall(site.life, s, objects);
        codes.insert(found.begin(), found.end());
        if (!found.empty()) {
            // The smallest code is taken over all segments so far, not just this one. With 27 and
            // 66 collected the demolition becomes invalid and stops; with 66 and 75 this wall is
            // merely kept and the loop goes on.
            const int smallest = *codes.begin();
            if (smallest != 65 && smallest != 66) {
                tool.demolishValid = false;
                break;
            }
            continue;
        }
        // The places must be asked for while the wall still stands; putting it back needs them.
        ts2::content::WallManager::Places places = walls.placesOf(s);
        if (!walls.remove(s)) continue;
        tool.removedWalls.push_back(
            {s, static_cast<std::uint32_t>(kept->type), kept->frontName, kept->backName, std::move(places)});
        const float price =
            site.catalogPrice ? static_cast<float>(site.catalogPrice(static_cast<std::uint32_t>(kept->type))) : 0.0f;
        // Each wall pays back 80 percent, cut to whole units before adding: a price of 7 gives 5,
        // so three such walls give 15, not 16.
        tool.refund += static_cast<std::int32_t>(0.8f * price);
        for (const int object : objects) {
            // An object met on two segments of the same plan is sold and refunded once.
            if (!site.life || std::any_of(tool.soldObjects.begin(), tool.soldObjects.end(),
                                          [&](const auto& sold) { return sold.first == object; }))
                continue;
            if (const auto value = wallObjectRefund(site.life, static_cast<std::int16_t>(object))) {
                tool.soldObjects.emplace_back(object, *value);
                tool.refund += *value;
            }
        }
    }
    // Posts are settled after all walls are out, since whether a corner needs one depends on every
    // wall meeting there. The corners are the first start and then each end, so three segments
    // give four points.
    if (tool.demolishValid && !list.empty()) {
        std::vector<std::array<float, 2>> points{{list.front().x0, list.front().y0}};
        for (const WallSegment& s : list) points.push_back({s.x1, s.y1});
        const std::int32_t level = list.front().level;
        for (const auto& [x, y] : points) {
            const auto post = walls.fencePostAt(x, y, level);
            const bool wanted = walls.postNeededAt(x, y, level);
            if (post && !wanted) {
                // An unneeded post goes only if its type is a catalog fence or a fence arch.
                if ((site.fenceEntry(post->fenceId) || site.catalog->fenceArchIds.count(post->fenceId)) &&
                    walls.removeFencePost(x, y, level))
                    tool.demolishRemovedPosts.push_back(*post);
            } else if (!post && wanted) {
                if (const auto type = walls.postFenceAt(x, y, level)) {
                    const FencePost added{level, x, y, *type};
                    if (walls.addFencePost(added)) tool.demolishAddedPosts.push_back(added);
                }
            } else if (post) {
                // The post stays but may look different with fewer walls around it. It is recorded
                // only if the refresh reports a change, with both states for undo and redo.
                if (walls.refreshFencePost(x, y, level))
                    tool.demolishChangedPosts.push_back({*post, walls.fencePostAt(x, y, level).value_or(*post)});
            }
        }
    }
    // The set is sorted, so the player hears the smallest code other than 65 and 66, and just that
    // one.
    if (site.life)
        for (const int code : codes)
            if (code != 65 && code != 66) {
                tellRefusal(site, code, tool.cursor[0], tool.cursor[1], tool.anchor ? tool.anchor->level : 1);
                break;
            }
    if (site.writeBackWalls) site.writeBackWalls();
}

// The walls are already out and the objects sold, so this only turns the preview's records into a
// step and pays the refund. It returns true only when a step was made, which is what placeWalls
// needs to finish the edit.
bool demolishWalls(WallTool& tool, WallSite& site) {
    if (tool.removedWalls.empty()) return false;
    if (!tool.demolishValid) {
        showDemolishPlan(tool, site, {});
        return false;
    }
    const auto n = static_cast<unsigned>(tool.steps.size());
    WallTool::Step step;
    // A demolition keeps a single snapshot of the ids and uses it in both directions.
    step.idsBefore = step.idsAfter = site.walls->ids();
    step.walls = std::move(tool.removedWalls);
    step.removed = true;
    step.sold = std::move(tool.soldObjects);
    step.addedPosts = std::move(tool.demolishAddedPosts);
    step.removedPosts = std::move(tool.demolishRemovedPosts);
    step.changedPosts = std::move(tool.demolishChangedPosts);
    tool.steps.push_back(std::move(step));
    tool.removedWalls.clear();
    tool.soldObjects.clear();
    tool.demolishAddedPosts.clear();
    tool.demolishRemovedPosts.clear();
    tool.demolishChangedPosts.clear();
    tool.lastDemolishSegments.clear();
    const std::int64_t a = tool.refund;
    tool.refund = 0;
    // A refund is a negative charge: 15 back is charged and recorded as -15.
    if (site.charge) site.charge(-a);
    if (site.recordWallStep) site.recordWallStep(n, -a);
    if (site.redrawAllFloors) site.redrawAllFloors();
    if (site.handLotToSimulation) site.handLotToSimulation();
    if (a > 0) {
        if (site.showCost) site.showCost(-a);
        if (site.play) site.play("ui_object_sell");
    }
    return true;
}

// Expects the lot as the opposite call left it, so steps must be undone last to first and redone
// first to last. An index past the end is ignored.
void applyWallStep(WallTool& tool, WallSite& site, unsigned index, bool redo) {
    if (index >= tool.steps.size() || !site.walls || !site.lot) return;
    WallTool::Step& step = tool.steps[index];
    ts2::content::WallManager& walls = *site.walls;
    // The same call serves undo and redo, so applyTo has to leave the step holding the values for
    // the way back.
    step.terrain.applyTo(*site.lot);
    if (site.life)
        for (const auto& [id, value] : step.sold) {
            if (redo) site.life->sellObject(id, 0);
            else site.life->bringBackObject(id, 0);
        }
    // Undo walks the walls back from the last, redo replays them in the order they were first
    // handled, so every wall comes back at its places and the rooms are numbered as they were.
    const auto apply = [&](const WallTool::PlacedWall& wall) {
        // Redoing a demolition and undoing a building both remove; the other two cases add the
        // wall at its saved places.
        if (redo == step.removed) walls.remove(wall.segment);
        else walls.add(wall.type, wall.pattern, wall.pattern2, wall.segment, &wall.places);
    };
    if (redo) std::for_each(step.walls.begin(), step.walls.end(), apply);
    else std::for_each(step.walls.rbegin(), step.walls.rend(), apply);
    walls.restoreIds(redo ? step.idsAfter : step.idsBefore);
    // Undo restores changed posts before the added and removed ones, last change first; redo
    // handles them after those, in recorded order. Each direction thus mirrors the other.
    if (!redo)
        for (auto it = step.changedPosts.rbegin(); it != step.changedPosts.rend(); ++it) {
            removePostAt(walls, it->before);
            walls.addFencePost(it->before);
        }
    for (const FencePost& p : step.addedPosts) {
        if (redo) walls.addFencePost(p);
        else removePostAt(walls, p);
    }
    for (const FencePost& p : step.removedPosts) {
        if (redo) removePostAt(walls, p);
        else walls.addFencePost(p);
    }
    if (redo)
        for (const auto& change : step.changedPosts) {
            removePostAt(walls, change.before);
            walls.addFencePost(change.after);
        }
    if (site.writeBackWalls) site.writeBackWalls();
    if ((!step.terrain.heights.empty() || !step.terrain.water.empty()) && site.redrawTerrain) site.redrawTerrain();
    if (site.redrawAllFloors) site.redrawAllFloors();
    if (site.handLotToSimulation) site.handLotToSimulation();
}

} // namespace app
