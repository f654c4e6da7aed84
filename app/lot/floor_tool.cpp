// The floor tool's preview, purchase and replay over the lot, with the shown lot's services
// reached through its site.

#include "app/lot/floor_tool.hpp"

#include "content/lot.hpp"
#include "content/lot_heights.hpp"
#include "content/wall_manager.hpp"
#include "scene/lot_walls.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace app {

namespace {

constexpr int kFillCode = 88; // the build message that says a fill needs a room or a floor
constexpr std::uint32_t kFloorGrid = 0, kHeightGrid = 1;
// The least height between two levels for a floor to go over objects that are not passOver.
constexpr float kStorey = 3.0f;

// A refund or free edit passes whatever the balance, and a site without funds can afford anything.
bool affordable(const FloorSite& site, std::int64_t amount) {
    return amount <= 0 || !site.funds || *site.funds >= amount;
}

bool changesTerrain(const ts2::content::TerrainChanges& changes) {
    return !changes.heights.empty() || !changes.water.empty();
}

bool sameQuarter(const ts2::content::QuarterCovering& piece, const FloorQuarter& q) {
    return piece.level == q.level && piece.i == q.i && piece.j == q.j && piece.quarter == q.quarter;
}

void call(const std::function<void()>& f) {
    if (f) f();
}

// The corner heights the step's list C names, as the lot's height grid holds them now.
std::vector<ts2::content::HeightCell> heightsNow(const ts2::content::Lot& lot,
                                                 const std::vector<ts2::content::HeightCell>& cells) {
    // Starts from a copy, so without a grid of four-byte cells the heights passed in are returned
    // as they were.
    std::vector<ts2::content::HeightCell> now = cells;
    const auto grid = lot.levelGrids.find(kHeightGrid);
    if (grid == lot.levelGrids.end() || grid->second.bytesPerCell != 4) return now;
    for (auto& h : now) {
        const auto cell = grid->second.cell(h.level, h.i, h.j);
        if (cell.size() >= 4) std::memcpy(&h.height, cell.data(), 4);
    }
    return now;
}

} // namespace

std::optional<FloorQuarter> floorQuarterOfPoint(const std::array<float, 2>& plane, int level) {
    constexpr float kFarthest = 1 << 20;
    // Written as a negated comparison so that NaN fails too. The bound of 1,048,576 keeps the
    // conversion to tile indices within an int.
    for (const float v : plane)
        if (!(std::abs(v) < kFarthest)) return std::nullopt;
    // The plane point is (x, y), while a tile's first index runs along y, hence the swap.
    return floorQuarterAt(plane[1], plane[0], level);
}

// Moves only the tile indices; level and quarter stay. With 64 tiles, i = 70 becomes 63. An empty
// grid must leave early, as its upper limit would be -1.
FloorQuarter withinFloors(const ts2::content::Lot& lot, FloorQuarter q) {
    const auto grid = lot.levelGrids.find(kFloorGrid);
    if (grid == lot.levelGrids.end() || grid->second.sizeX == 0 || grid->second.sizeY == 0) return q;
    q.i = std::clamp(q.i, 0, static_cast<std::int32_t>(grid->second.sizeX) - 1);
    q.j = std::clamp(q.j, 0, static_cast<std::int32_t>(grid->second.sizeY) - 1);
    return q;
}

FloorPieces asQuarters(std::vector<FloorPiece> pieces) {
    FloorPieces out;
    out.reserve(pieces.size());
    for (FloorPiece& p : pieces)
        out.push_back(
            {p.quarter.level, p.quarter.i, p.quarter.j, p.quarter.quarter, std::move(p.covering), p.flag ? 1 : 0});
    return out;
}

// A fill shows its area in tiles, taken from the quarters in the preview: 8 give "2" and 10 give
// "2.5". A drag counts both end tiles, so i from 3 to 7 is 5. The difference is taken in 64 bits
// so that it cannot overflow.
std::string floorSizeText(const FloorTool& tool, const FloorQuarter& corner, const FloorQuarter& hover, bool shift) {
    if (tool.quarterMode) return "1 x 1";
    if (shift) {
        const std::size_t n = tool.preview.size();
        return n % 4 == 0 ? fmt::format("{}", n / 4) : fmt::format("{:g}", static_cast<double>(n) * 0.25);
    }
    return fmt::format("{} x {}", std::abs(std::int64_t{hover.i} - corner.i) + 1,
                       std::abs(std::int64_t{hover.j} - corner.j) + 1);
}

bool hadFloor(const FloorTool& tool, const ts2::content::Lot& lot, const FloorQuarter& q) {
    // While a preview is shown, the lot holds the previewed covering, so the list of replaced
    // coverings has to be asked first.
    const auto found = std::find_if(tool.replaced.begin(), tool.replaced.end(),
                                    [&](const ts2::content::QuarterCovering& p) { return sameQuarter(p, q); });
    if (found != tool.replaced.end()) return !found->covering.empty();
    return !ts2::content::floorCoveringAt(lot, q.level, q.i, q.j, q.quarter).empty();
}

// Returns 1 when x and y grow together along the wall, 2 when one falls, and 0 without a diagonal.
// From (3, 5) to (4, 6) is 1; from (3, 6) to (4, 5) is 2. Swapping the ends changes nothing, as
// both signs flip.
int diagonalWallAt(const ts2::scene::LotWalls* walls, int level, int i, int j) {
    if (!walls) return 0;
    for (const ts2::scene::LotWall& w : walls->records) {
        if (w.level != level) continue;
        const float dx = w.x1 - w.x0, dy = w.y1 - w.y0;
        // Only walls crossing exactly one tile are considered, so the smaller coordinates name
        // that tile.
        if (std::abs(dx) != 1.0f || std::abs(dy) != 1.0f) continue;
        if (std::min(w.x0, w.x1) != static_cast<float>(i) || std::min(w.y0, w.y1) != static_cast<float>(j)) continue;
        return dx * dy > 0 ? 1 : 2;
    }
    return 0;
}

// Answers are remembered per tile in the tool until commitFloorEdit or cancelFloorTool clears
// them. If objects move in between, the kept answers have to be dropped as well.
bool floorBlocked(FloorTool& tool, FloorSite& site, int level, int i, int j) {
    const std::array<std::int32_t, 3> key{level, i, j};
    if (const auto known = tool.blocked.find(key); known != tool.blocked.end()) return known->second;
    bool blocked = false;
    if (site.lot && site.objectsAt) {
        const int g = site.lot->groundLevelIndex();
        // The site counts levels from the ground, so the ground index is subtracted. An object
        // with the low bit of word106 set does not block.
        for (const auto& o : site.objectsAt(i, j, level - g))
            if ((o.word106 & 1) == 0) blocked = true;
        if (!blocked && level > 0) {
            // A floor over objects one level down needs a storey's room above them; posts fit under any.
            const ts2::content::Heights heights = ts2::content::Heights::fromLot(*site.lot);
            bool low = false;
            for (const int di : {0, 1})
                for (const int dj : {0, 1}) {
                    const auto x = static_cast<float>(i + di), y = static_cast<float>(j + dj);
                    // One low corner is enough: a floor at 5.5 over one at 3.0 leaves 2.5, under a
                    // storey.
                    if (heights.nearest(level, x, y) - heights.nearest(level - 1, x, y) < kStorey) low = true;
                }
            if (low)
                for (const auto& o : site.objectsAt(i, j, level - 1 - g))
                    if (!o.passOver) blocked = true;
        }
    }
    tool.blocked.emplace(key, blocked);
    return blocked;
}

// Finds where the ray meets a level that need not be flat. Each pass treats the surface near the
// guessed tile as a plane, intersects the ray with it and guesses again from the tile it hit. The
// exact point is returned once the tile repeats; a guess that has not settled after four passes
// gives none.
std::optional<std::array<float, 2>>
levelPlaneHit(const std::function<std::array<float, 3>(float, float)>& worldPoint,
              const std::function<std::array<float, 2>(const std::array<float, 3>&)>& toLotPlane,
              const std::array<float, 3>& eye, const std::array<float, 3>& ray, std::array<float, 2> guess) {
    const auto minus = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return std::array<float, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    };
    const auto dot = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
    };
    for (int pass = 0; pass < 4; ++pass) {
        const auto p0 = worldPoint(guess[0], guess[1]);
        const auto u = minus(worldPoint(guess[0] + 1, guess[1]), p0);
        const auto v = minus(worldPoint(guess[0], guess[1] + 1), p0);
        // The normal of the two one-tile edges. It needs no unit length, because its scale cancels
        // out in t.
        const std::array<float, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double along = dot(n, ray);
        // Refuses a ray running along the plane, and NaN as well.
        if (!(std::abs(along) > 0.000001)) return std::nullopt;
        const double t = dot(n, minus(p0, eye)) / along;
        if (!(t > 0) || !std::isfinite(t)) return std::nullopt;
        const std::array<float, 3> at{static_cast<float>(eye[0] + t * ray[0]), static_cast<float>(eye[1] + t * ray[1]),
                                      static_cast<float>(eye[2] + t * ray[2])};
        const auto plane = toLotPlane(at);
        if (!std::isfinite(plane[0]) || !std::isfinite(plane[1])) return std::nullopt;
        // Guesses are tile centres: (4.2, 7.9) gives (4.5, 7.5). Both sides come from the same
        // rounding, so exact comparison works.
        const std::array<float, 2> next{std::floor(plane[0]) + 0.5f, std::floor(plane[1]) + 0.5f};
        if (next == guess) return plane;
        guess = next;
    }
    return std::nullopt;
}

// Keeps the rule the other functions build on: while a preview is shown the lot really holds its
// coverings, and tool.replaced holds what they displaced.
void setFloorPreview(FloorTool& tool, FloorSite& site, FloorPieces pieces) {
    if (!site.lot || (pieces.empty() && tool.replaced.empty())) {
        tool.preview = std::move(pieces);
        return;
    }
    // The old preview has to come off first, or its coverings would be recorded as the lot's own.
    ts2::content::putFloorCoverings(*site.lot, tool.replaced);
    tool.replaced = ts2::content::setFloorCoverings(*site.lot, pieces);
    tool.preview = std::move(pieces);
    // Levels add up over successive previews, so a level the preview has just left is redrawn too.
    for (const auto& p : tool.preview) tool.previewLevels.insert(p.level);
    if (site.redrawFloors) site.redrawFloors(tool.previewLevels);
}

// Plans from hover, drag start and keys, puts the result into the lot and shows the price. The old
// preview is taken out before planning, so plan, cost and fill test all read the lot's own
// coverings.
void updateFloorPreview(FloorTool& tool, FloorSite& site, const FloorKeys& keys, const std::string& covering) {
    if (!tool.hover || !site.lot) return;
    ts2::content::Lot& lot = *site.lot;
    const FloorQuarter hover = *tool.hover;
    // Moving off the quarter where the press began turns the single-quarter click into a drag.
    if (tool.quarterMode && tool.dragStart && !(*tool.dragStart == hover)) tool.quarterMode = false;
    const FloorQuarter corner = tool.dragStart.value_or(hover);
    const FloorQuarter start = withinFloors(lot, corner), end = withinFloors(lot, hover);
    const std::string name = keys.ctrl ? std::string{} : covering;
    // Replanning is skipped while this text stays the same, so any new input that affects the plan
    // must be added to it.
    std::string key =
        fmt::format("{} {} {} {} {} {} {} {} {} {} {} {}", corner.level, corner.i, corner.j, corner.quarter, hover.i,
                    hover.j, hover.quarter, keys.ctrl, keys.shift, tool.quarterMode, name, site.money);
    if (key != tool.stateKey) {
        tool.stateKey = std::move(key);
        // Noted before the list is cleared: it tells whether the lot held a preview, which decides
        // the branch below.
        const bool wasEmpty = tool.replaced.empty();
        ts2::content::putFloorCoverings(lot, tool.replaced);
        tool.replaced.clear();
        const int g = lot.groundLevelIndex();
        const auto diagonal = [&site](int level, int i, int j) {
            return site.diagonal ? site.diagonal(level, i, j) : 0;
        };
        // Above the ground a tile needs support, and a site without that function counts as giving
        // none. At ground level and below, only blocking objects matter.
        const auto carried = [&tool, &site, g](int level, int i, int j) {
            if (level > g && !(site.supported && site.supported(level, i, j))) return false;
            return !floorBlocked(tool, site, level, i, j);
        };
        const auto mode = static_cast<std::uint16_t>((tool.quarterMode ? 1 : 0) | (keys.shift ? 0x100 : 0));
        // Platform coverings are applied before pricing, because they can drop pieces from the
        // plan.
        auto plan = applyPlatformCoverings(lot, planFloorPieces(lot, start, end, name, mode, diagonal, carried),
                                           site.platformCoverings);
        tool.dragPrice = floorPiecesCost(lot, plan, name.empty(), site.price);

        if (keys.shift && !tool.quarterMode && !canFillFrom(lot, corner)) {
            if (site.showTip) site.showTip(kFillCode, corner);
            tool.tipShown = true;
        } else if (tool.tipShown) {
            call(site.clearTip);
            tool.tipShown = false;
        }

        FloorPieces quarters = asQuarters(std::move(plan));
        // The scene already shows this plan, so it is put back into the lot without a redraw.
        if (quarters == tool.preview && !wasEmpty) {
            tool.replaced = ts2::content::setFloorCoverings(lot, quarters);
        } else if (quarters.empty() && !wasEmpty) {
            tool.preview.clear();
            if (site.redrawFloors) site.redrawFloors(tool.previewLevels);
            tool.previewLevels.clear();
        } else {
            setFloorPreview(tool, site, std::move(quarters));
        }
    }
    // Cut toward zero, 12.75 to 12 and -3.5 to -3. The release converts the same way, so the price
    // shown is the price charged. This runs even when the plan is unchanged.
    const int price = static_cast<int>(tool.dragPrice);
    if (site.showPrice) site.showPrice(price, !affordable(site, price), floorSizeText(tool, start, end, keys.shift));
}

// Clearing the key makes the next update plan afresh, although the hover has not moved.
void floorButtonDown(FloorTool& tool) {
    tool.dragStart = tool.hover;
    tool.stateKey.clear();
}

// Turns the preview into a recorded step. The lot already holds the new coverings at this point,
// so only ground heights are still to be changed before the commit.
void releaseFloorDrag(FloorTool& tool, FloorSite& site, const FloorKeys& keys) {
    if (!tool.dragStart) return;
    const FloorQuarter corner = *tool.dragStart;
    tool.dragStart.reset();
    tool.stateKey.clear();
    const auto price = static_cast<std::int64_t>(static_cast<int>(tool.dragPrice));
    if (tool.preview.empty() || !site.lot) return;
    ts2::content::Lot& lot = *site.lot;
    if (!affordable(site, price)) {
        // An empty preview puts the old coverings back and redraws them, so the refused purchase
        // leaves nothing behind.
        setFloorPreview(tool, site, {});
        tool.replaced.clear();
        if (site.play) site.play("ui_error");
        return;
    }
    const int g = lot.groundLevelIndex();
    ts2::content::TerrainChanges changes;
    const bool paints = std::any_of(tool.preview.begin(), tool.preview.end(),
                                    [](const ts2::content::QuarterCovering& p) { return !p.covering.empty(); });
    // Lifts, fills and drags on other levels do not level the ground.
    if (!keys.ctrl && paints && (!keys.shift || tool.quarterMode) && corner.level == g && tool.hover && site.walls &&
        site.catalog) {
        // Painting the ground levels the drag's rectangle at the drag start's corner, with the
        // preview taken off so that the ground rules see the lot as it was.
        ts2::content::TerrainEdit edit(lot, site.walls(), *site.catalog, site.objectsAt, changes, site.edge);
        ts2::content::setFloorCoverings(lot, tool.replaced);
        const FloorQuarter near = withinFloors(lot, corner);
        // A single quarter levels just the tile it lies in.
        const FloorQuarter far = withinFloors(lot, tool.quarterMode ? corner : *tool.hover);
        // The terrain edit uses world coordinates, so grid indices are shifted by the lot's lower
        // bounds.
        const int ox = lot.worldBounds ? lot.worldBounds->minX : 0, oy = lot.worldBounds ? lot.worldBounds->minY : 0;
        const float h = edit.heightAt({near.i + ox, near.j + oy, 0});
        // The end is one past the last tile because heights belong to corners: tiles 2 to 4 have
        // corners 2 to 5.
        edit.levelRect({std::min(near.i, far.i) + ox, std::min(near.j, far.j) + oy, 0},
                       std::max(near.i, far.i) + 1 + ox, std::max(near.j, far.j) + 1 + oy, h);
        tool.replaced = ts2::content::setFloorCoverings(lot, tool.preview);
    }
    FloorStep step;
    // This has to run before the next line, which reads the same cells again to get their heights
    // after levelling.
    if (!keys.ctrl) step.heightsBefore = ts2::content::levelUnderFloors(lot, tool.preview, g);
    step.heightsAfter = heightsNow(lot, step.heightsBefore);
    step.before = tool.replaced;
    step.after = tool.preview;
    step.terrain = std::move(changes);
    tool.steps.push_back(std::move(step));
    commitFloorEdit(tool, site, price, "ui_build_flooring_plop");
}

// Expects the step to be in tool.steps already and the lot to hold its result. Without funds the
// charge is 0, so no money moves.
void commitFloorEdit(FloorTool& tool, FloorSite& site, std::int64_t price, const char* sound) {
    if (tool.steps.empty()) return;
    const std::int64_t charge = site.funds ? price : 0;
    if (site.recordStep) site.recordStep(static_cast<unsigned>(tool.steps.size() - 1), charge);
    if (site.funds && site.setFunds) site.setFunds(*site.funds - charge);
    // Forgetting the replaced coverings without restoring them is what makes the edit permanent;
    // otherwise the next preview would undo it.
    tool.preview.clear();
    tool.replaced.clear();
    tool.previewLevels.clear();
    // The new floors may change what is supported or blocked, so both kept answers go.
    call(site.dropHandSupport);
    tool.blocked.clear();
    if (sound && site.play) site.play(sound);
    if (charge != 0) {
        if (site.showCost) site.showCost(charge);
        // A negative charge is a refund and gets the selling sound.
        if (site.play) site.play(charge > 0 ? "ui_object_buy" : "ui_object_sell");
    }
    const FloorStep& step = tool.steps.back();
    if (changesTerrain(step.terrain)) call(site.redrawTerrain);
    if (!step.heightsBefore.empty() || changesTerrain(step.terrain)) call(site.finishFloorEdit);
    else call(site.handLotToSimulation);
}

// Undoes or redoes one step. The steps stay in the list, so indices handed to recordStep remain
// usable.
void applyFloorStep(FloorTool& tool, FloorSite& site, unsigned index, bool redo) {
    if (!site.lot || index >= tool.steps.size()) return;
    // The preview must come off first; otherwise a later cancel would write its replaced coverings
    // over the step's result.
    cancelFloorTool(tool, site);
    FloorStep& step = tool.steps[index];
    ts2::content::setFloorCoverings(*site.lot, redo ? step.after : step.before);
    ts2::content::restoreHeightCells(*site.lot, redo ? step.heightsAfter : step.heightsBefore);
    if (changesTerrain(step.terrain)) {
        // The same call serves undo and redo.
        step.terrain.applyTo(*site.lot);
        call(site.redrawTerrain);
    }
    call(site.finishFloorEdit);
}

void cancelFloorTool(FloorTool& tool, FloorSite& site) {
    // Restores the lot and redraws before the lists are cleared, since tool.replaced is the only
    // record of the old coverings.
    setFloorPreview(tool, site, {});
    tool.preview.clear();
    tool.replaced.clear();
    tool.stateKey.clear();
    tool.dragStart.reset();
    tool.hover.reset();
    call(site.dropSupports);
    tool.blocked.clear();
    call(site.hidePrice);
    if (tool.tipShown) call(site.clearTip);
    tool.tipShown = false;
}

} // namespace app
