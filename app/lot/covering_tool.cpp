// The wall covering tool's rules: sides, prices, the run of a room's sides, take-backs, purchases
// and their replay.

#include "app/lot/covering_tool.hpp"

#include "content/build_scripts.hpp"
#include "content/lot.hpp"
#include "content/wall_manager.hpp"
#include "scene/assets.hpp"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <unordered_map>

namespace app {

namespace {

constexpr std::uint32_t kStageSide = 300, kStageSideEntry = 301;

// Null for an unknown type as well as for a special kind of wall. The pointer leads into the
// catalog and lasts only as long as that entry.
const ts2::content::WallStyle* ordinaryWall(const ts2::content::BuildCatalog& catalog, std::uint32_t type) {
    const auto style = catalog.wallStyles.find(type);
    if (style == catalog.wallStyles.end() || style->second.specialKind != ts2::content::kOrdinaryWall) return nullptr;
    return &style->second;
}

// The two sides of a wall give different keys because their end points are swapped. No face gives
// an empty key, so leaving the walls also counts as a change in frame.
std::string sideKey(const std::optional<ts2::sim::WallPiece>& face) {
    if (!face) return {};
    const auto s = sideSegment(*face);
    return fmt::format("{} {} {} {} {}", s.x0, s.y0, s.x1, s.y1, s.level);
}

} // namespace

bool sameCovering(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

ts2::content::WallSegment sideSegment(const ts2::sim::WallPiece& side) {
    // The axes are swapped here: a side from (3, 7) to (5, 7) becomes the segment 7, 3, 7, 5.
    // Pattern lookups and painting both go through this form, so they agree.
    return {side.a.y, side.a.x, side.b.y, side.b.x, side.a.level};
}

// The order of the nodes tells which side is meant: a to b is one side, b to a the other.
ts2::sim::WallPiece wallPieceOf(const ts2::lotrecords::WallGraph::Node& a, const ts2::lotrecords::WallGraph::Node& b,
                                std::uint32_t type) {
    return {{static_cast<std::int32_t>(a.id), a.x, a.y, a.level},
            {static_cast<std::int32_t>(b.id), b.x, b.y, b.level},
            type};
}

bool takesCovering(const CoveringWalls& walls, std::uint32_t type) {
    // Half-wall fences are accepted before the wall styles are asked, so they need no ordinary
    // style of their own.
    if (walls.fence)
        if (const auto* fence = walls.fence(type); fence && fence->isHalfWall) return true;
    const auto* style = ordinaryWall(walls.catalog, type);
    return style && style->mayChangeSurface;
}

std::string defaultCovering(const ts2::content::BuildCatalog& catalog, std::uint32_t type) {
    const auto style = catalog.wallStyles.find(type);
    if (style != catalog.wallStyles.end() && !style->second.defaultPattern.empty()) return style->second.defaultPattern;
    return "blank";
}

std::optional<ts2::sim::WallPiece> sideOfHit(const ts2::lotrecords::WallGraph::Node& a,
                                             const ts2::lotrecords::WallGraph::Node& b, std::uint32_t type, float p0,
                                             float p1, float halfThickness) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::hypot(dx, dy);
    if (!(length > 0) || !std::isfinite(p0) || !std::isfinite(p1)) return std::nullopt;
    // Divided by the length, this is the distance of the hit from the wall's centre line, and its
    // sign tells the side. For a (0, 0), b (4, 0) and a hit at p0 -0.1, p1 2, c is -0.4 and the
    // distance 0.1, which picks a to b. Hits nearer than 0.8 of the half thickness belong to
    // neither side.
    const float c = (p0 - a.y) * dx - (p1 - a.x) * dy;
    if (!(std::fabs(c) / length >= 0.8f * halfThickness)) return std::nullopt;
    return c < 0 ? wallPieceOf(a, b, type) : wallPieceOf(b, a, type);
}

ts2::sim::WallOutline coveringOutline(const ts2::content::Lot& lot, const ts2::content::BuildCatalog& catalog) {
    std::vector<ts2::sim::WallPiece> pieces;
    if (lot.wallGraph) {
        std::unordered_map<std::int32_t, const ts2::lotrecords::WallGraph::Wall*> walls;
        for (const auto& wall : lot.wallGraph->walls) walls.emplace(wall.id, &wall);
        for (const auto& entry : lot.wallLayer) {
            const auto type = static_cast<std::uint32_t>(entry.type);
            // Stage sides and fences are left out of the outline, so a room's run is not led along
            // them.
            if (type == kStageSide || type == kStageSideEntry || catalog.fenceArchIds.contains(type)) continue;
            const auto wall = walls.find(entry.wallId);
            if (wall == walls.end()) continue;
            const auto* a = lot.wallGraph->node(static_cast<int>(wall->second->nodeA));
            const auto* b = lot.wallGraph->node(static_cast<int>(wall->second->nodeB));
            if (a && b) pieces.push_back(wallPieceOf(*a, *b, type));
        }
    }
    return ts2::sim::buildWallOutline(pieces);
}

bool CoveringTool::paint(CoveringWalls& walls, const ts2::sim::WallPiece& side, const std::string& covering) {
    if (!takesCovering(walls, side.kind)) return false;
    const auto segment = sideSegment(side);
    const auto present = walls.walls.patternOfSide(segment);
    // Sides without a pattern and sides that already show the covering are left alone and cost
    // nothing.
    if (!present || present->empty() || sameCovering(*present, covering)) return false;
    const auto priceOf = [&](std::string_view name) -> std::int64_t {
        return walls.price ? walls.price(name).value_or(0) : 0;
    };
    std::int64_t refund = 0;
    auto found = std::find_if(pending.begin(), pending.end(), [&](const auto& c) { return c.segment == segment; });
    if (found != pending.end()) {
        // The entry keeps its first "before", so taking back restores what was there before the
        // drag, not a covering painted during it.
        found->after = covering;
    } else {
        pending.push_back({segment, *present, covering});
        // Worked out only on a side's first change, when the present covering is not one from this
        // drag. A covering priced 10 gives 8.
        refund = static_cast<std::int64_t>(static_cast<double>(priceOf(*present)) * 0.8);
    }
    const auto* style = ordinaryWall(walls.catalog, side.kind);
    const bool backToDefault = style && !style->defaultPattern.empty() && sameCovering(covering, style->defaultPattern);
    // The refund counts only when an ordinary wall goes back to its default pattern. With a refund
    // of 8 and a default priced 0, the cost falls by 8.
    pendingCost += priceOf(covering) - (backToDefault ? refund : 0);
    walls.walls.paintWall(segment, covering);
    return true;
}

// Repaints the old coverings but leaves the pending list and its cost, which the callers clear.
bool CoveringTool::takeBack(ts2::content::WallManager& walls) {
    if (pending.empty()) return false;
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) walls.paintWall(it->segment, it->before);
    return true;
}

bool CoveringTool::frame(CoveringWalls& walls, const ts2::content::Lot& lot,
                         const std::optional<ts2::sim::WallPiece>& face, bool ctrl, bool shift,
                         const std::string& chosen) {
    if (!outline) outline = coveringOutline(lot, walls.catalog);
    const std::string modifier = fmt::format("{} {} {}", ctrl, shift, chosen);
    const std::string drag = fmt::format("{}|{}|{}", sideKey(face), modifier, buttonDown);
    lastFace = face;
    // Nothing is painted again while the side, the modifiers, the chosen covering and the button
    // stay the same.
    if (drag == dragKey) return false;
    const bool modifierChanged = modifier != modifierKey;
    dragKey = drag;
    modifierKey = modifier;
    bool changed = false;
    // With the button up, the last preview is removed before a new one is painted. With it held,
    // sides add up until a modifier or the choice changes. Pressing the button alone keeps the
    // preview, which becomes the first side of the drag.
    if (!buttonDown || modifierChanged) {
        changed = takeBack(walls.walls);
        pending.clear();
        pendingCost = 0;
    }
    if (!face) return changed;
    const std::string covering = ctrl ? defaultCovering(walls.catalog, face->kind) : chosen;
    // Paint stands before the "or", so it runs even if something has changed already.
    if (!shift) return paint(walls, *face, covering) || changed;
    const auto run = outline->faceLoop(*face);
    // Copied before any painting, since the loops below may change this very side.
    const std::string first = walls.walls.patternOfSide(sideSegment(*face)).value_or("");
    const auto sameAsFirst = [&](const ts2::sim::WallPiece& piece) {
        return sameCovering(walls.walls.patternOfSide(sideSegment(piece)).value_or(""), first);
    };
    std::size_t stop = 0;
    for (; stop < run.size() && sameAsFirst(run[stop]); ++stop) changed = paint(walls, run[stop], covering) || changed;
    // The run is followed back from its end too, up to the first different side. With 6 sides of
    // which 2 and 4 differ, the first loop paints 0 and 1, this one paints 5, and 3 is left alone.
    if (stop < run.size())
        for (std::size_t k = run.size() - 1; k > stop && sameAsFirst(run[k]); --k)
            changed = paint(walls, run[k], covering) || changed;
    return changed;
}

std::optional<CoveringTool::Purchase> CoveringTool::release(ts2::content::WallManager& walls,
                                                            std::optional<std::int64_t> funds) {
    if (pending.empty()) return std::nullopt;
    // Without funds given, the purchase goes through at a price of 0. A cost of 120 passes with
    // funds of 120; with 100 the walls are painted back.
    if (pendingCost <= 0 || !funds || *funds >= pendingCost) {
        // The step is the index the changes are about to get in history, so it has to be read
        // before the push. It is the number replay expects.
        Purchase bought{static_cast<unsigned>(history.size()), funds ? pendingCost : 0};
        history.push_back(std::move(pending));
        pending.clear();
        pendingCost = 0;
        return bought;
    }
    takeBack(walls);
    pending.clear();
    pendingCost = 0;
    return std::nullopt;
}

bool CoveringTool::replay(ts2::content::WallManager& walls, unsigned step, bool redo) const {
    if (step >= history.size()) return false;
    const auto& changes = history[step];
    if (redo)
        for (const auto& change : changes) walls.paintWall(change.segment, change.after);
    else
        for (auto it = changes.rbegin(); it != changes.rend(); ++it) walls.paintWall(it->segment, it->before);
    return true;
}

// Forgets the pending changes without repainting a wall. The history stays, so earlier step
// numbers remain valid, and the next frame builds the outline anew from the lot.
void CoveringTool::clearDrag() {
    pending.clear();
    pendingCost = 0;
    dragKey.clear();
    modifierKey.clear();
    lastFace.reset();
    buttonDown = false;
    outline.reset();
}

} // namespace app
