// The wall tool's modes and plans: how keys and the chosen piece pick a mode, how the cursor
// snaps to a corner and how a drag becomes unit wall segments.

#include "app/lot/wall_tool.hpp"

#include "content/build_catalog.hpp"
#include "formats/scenegraph_node.hpp"
#include "scene/assets.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace app {

namespace {

int signOf(int v) { return (v > 0) - (v < 0); }
// C++ keeps the sign of the dividend in `%`, so the 2 is added before the second remainder: -3
// gives -1, then 1. Corners at negative coordinates thus still compare as even or odd.
int parity(int v) { return ((v % 2) + 2) % 2; }

} // namespace

// Ctrl without Alt wins over Shift. Alt without Ctrl switches Shift off, so Alt+Shift leaves the
// mode of the chosen piece.
int WallTool::modeOfKeys(bool ctrl, bool alt, bool shift, int pieceMode) {
    if (ctrl && !alt) return Demolish;
    if (ctrl && alt) return shift ? RoomStamp : DiagonalRoom;
    if (!alt && shift) return Room;
    return pieceMode;
}

// The tool kinds are numbered differently from `Mode`: kind 1 is a room here, while `Mode` 1 is
// `Demolish`, so the value can't simply be cast.
int WallTool::modeOfPiece(std::optional<int> toolKind) {
    if (!toolKind) return Walls;
    switch (*toolKind) {
    case 1: return Room;
    case 2: return DiagonalRoom;
    case 3: return RoomStamp;
    default: return Walls;
    }
}

// Halves go up on both sides of zero: 2.5 snaps to 3 and -1.5 to -1.
WallTool::Corner WallTool::snapCorner(float px, float py, int level) {
    return {static_cast<int>(std::floor(px + 0.5f)), static_cast<int>(std::floor(py + 0.5f)), level};
}

// Walks one tile per step along the longer axis, so it ends at `b` only when the run is straight
// or at 45 degrees: from (0,0) to (3,1) it would end at (3,3). Callers must pass such pairs. Equal
// corners add nothing.
void WallTool::appendUnitSegments(std::vector<Segment>& out, const Corner& a, const Corner& b) {
    const int steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    const int sx = signOf(b.x - a.x), sy = signOf(b.y - a.y);
    Corner at = a;
    for (int i = 0; i < steps; ++i) {
        const Corner next{at.x + sx, at.y + sy, a.level};
        out.push_back({at, next});
        at = next;
    }
}

// The index wraps round, so the last corner is joined to the first and callers must not repeat the
// first one.
std::vector<WallTool::Segment> WallTool::outlineSegments(const std::vector<Corner>& corners) {
    std::vector<Segment> out;
    for (std::size_t i = 0; i < corners.size(); ++i)
        appendUnitSegments(out, corners[i], corners[(i + 1) % corners.size()]);
    return out;
}

WallTool::Plan WallTool::linePlan(const Corner& anchor, const std::array<float, 2>& point) {
    static constexpr std::array<std::array<int, 2>, 8> kDirections{
        {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}}};
    const float dx = point[0] - static_cast<float>(anchor.x);
    const float dy = point[1] - static_cast<float>(anchor.y);
    constexpr float kPi = 3.1415927f;
    // Eighths of a turn counted from the negative x axis, which is why the table starts at {-1,
    // 0}. An angle of +pi gives 8, which the next line wraps to 0. For an offset of (3.2, 2.1) the
    // result is 4.74, rounded to 5, the direction {1, 1}.
    int d = static_cast<int>(std::nearbyint((std::atan2(dy, dx) + kPi) * 4.0f / kPi));
    d = ((d % 8) + 8) % 8;
    // The longer rounded offset sets the length, so with (3.2, 2.1) the diagonal runs 3 tiles on
    // both axes and ends beyond the pointer in y.
    const int n =
        std::max(std::abs(static_cast<int>(std::nearbyint(dx))), std::abs(static_cast<int>(std::nearbyint(dy))));
    Plan plan;
    plan.end = {anchor.x + n * kDirections[d][0], anchor.y + n * kDirections[d][1], anchor.level};
    appendUnitSegments(plan.segments, anchor, plan.end);
    // Odd entries of the table are the diagonals. A drag that rounds to no length has a direction
    // too, but no segments, so it doesn't count.
    plan.diagonal = d % 2 == 1 && n > 0;
    return plan;
}

WallTool::Plan WallTool::roomPlan(const Corner& anchor, const std::array<float, 2>& point) {
    const int rx = static_cast<int>(std::nearbyint(point[0] - static_cast<float>(anchor.x)));
    const int ry = static_cast<int>(std::nearbyint(point[1] - static_cast<float>(anchor.y)));
    Plan plan;
    plan.end = {anchor.x + rx, anchor.y + ry, anchor.level};
    // A room without width or depth would outline the same walls there and back, so it becomes a
    // single run and keeps kind 0.
    if (rx != 0 && ry != 0) {
        plan.segments = outlineSegments(
            {anchor, {plan.end.x, anchor.y, anchor.level}, plan.end, {anchor.x, plan.end.y, anchor.level}});
        plan.kind = 1;
    } else {
        appendUnitSegments(plan.segments, anchor, plan.end);
    }
    return plan;
}

WallTool::Plan WallTool::diagonalRoomPlan(const Corner& anchor, const std::array<float, 2>& point) {
    const int fx = static_cast<int>(std::floor(point[0])), fy = static_cast<int>(std::floor(point[1]));
    const float ox = point[0] - static_cast<float>(fx), oy = point[1] - static_cast<float>(fy);
    // The tile's two diagonals cut it into four triangles, and the one holding the point picks the
    // nearest tile edge, whose two ends are the candidates for the far corner.
    std::array<std::array<int, 2>, 2> edge{};
    if (oy >= ox && ox + oy < 1) edge = {{{fx, fy}, {fx, fy + 1}}};
    else if (oy >= ox) edge = {{{fx, fy + 1}, {fx + 1, fy + 1}}};
    else if (ox + oy >= 1) edge = {{{fx + 1, fy}, {fx + 1, fy + 1}}};
    else edge = {{{fx, fy}, {fx + 1, fy}}};
    // The ends of a tile edge differ in the parity of x + y, so exactly one matches the anchor.
    // That match keeps the sums halved below even, and so the other two corners on whole tiles.
    const int wanted = parity(anchor.x + anchor.y);
    const auto& e = parity(edge[0][0] + edge[0][1]) == wanted ? edge[0] : edge[1];
    const Corner end{e[0], e[1], anchor.level};
    // With equal offsets the far corner lies on a diagonal through the anchor and the room would
    // have no width, so a line is planned instead.
    if (std::abs(end.x - anchor.x) == std::abs(end.y - anchor.y)) return linePlan(anchor, point);
    // The two side corners lie where the diagonals through the anchor and the far corner cross.
    // For anchor (0,0) and end (4,2) they are (3,3) and (1,-1), so each side runs at 45 degrees as
    // `appendUnitSegments` needs.
    const Corner r{(end.x + end.y + anchor.x - anchor.y) / 2, (anchor.y + end.y + end.x - anchor.x) / 2, anchor.level};
    const Corner s{(anchor.x + anchor.y + end.x - end.y) / 2, (anchor.x + anchor.y + end.y - end.x) / 2, anchor.level};
    Plan plan;
    plan.end = end;
    plan.segments = outlineSegments({anchor, r, end, s});
    plan.diagonal = true;
    plan.kind = 2;
    return plan;
}

// The turn picks the quadrant in which the stamp lies from the anchor; values other than 2, 4 and
// 6 use (-1, 1).
WallTool::Plan WallTool::roomStampPlan(const Corner& anchor, int size, int turn) {
    int ex = -1, ey = 1;
    if (turn == 2) ex = -1, ey = -1;
    else if (turn == 4) ex = 1, ey = -1;
    else if (turn == 6) ex = 1, ey = 1;
    // Twice the centre, so that half tiles stay whole numbers.
    const int cx2 = 2 * anchor.x + (size % 2 != 0 ? ex : 0);
    const int cy2 = 2 * anchor.y + (size % 2 != 0 ? ey : 0);
    // The doubled half-length of the straight sides, leaving `size / 3` tiles cut off each corner.
    // It has the parity of `size`, as the centre does, so the halving in `at` is exact. Size 3
    // gives 1: one straight tile and one diagonal tile by turns.
    const int o = size - 2 * (size / 3);
    const auto at = [&](int hx, int hy) { return Corner{(cx2 + hx) / 2, (cy2 + hy) / 2, anchor.level}; };
    Plan plan;
    plan.segments = outlineSegments({at(o, -size), at(size, -o), at(size, o), at(o, size), at(-o, size), at(-size, o),
                                     at(-size, -o), at(-o, -size)});
    const int reach = (size + 1) / 2;
    plan.end = {anchor.x + reach * ex, anchor.y + reach * ey, anchor.level};
    plan.kind = 3;
    return plan;
}

// Corner (3, 5) of level 1 becomes the point (5, 3) on level index 0.
ts2::content::WallSegment WallTool::segmentOf(const Segment& s) {
    return {static_cast<float>(s[0].y), static_cast<float>(s[0].x), static_cast<float>(s[1].y),
            static_cast<float>(s[1].x), s[0].level - 1};
}

WallTool::Plan WallTool::currentPlan(int forMode) const {
    if (!anchor) return {};
    switch (forMode) {
    case Room: return roomPlan(*anchor, cursor);
    case DiagonalRoom: return diagonalRoomPlan(*anchor, cursor);
    // The stamp is not worked out from the cursor but taken as stored; until one is set the plan
    // is empty.
    case RoomStamp: return stamp ? *stamp : Plan{};
    default: return linePlan(*anchor, cursor);
    }
}

// Changes only the size and turn; the stored `stamp` plan is not rebuilt here. Minus counts as
// used even when the size already stands at its minimum of 3.
bool WallTool::key(int code) {
    constexpr int kComma = 28, kPeriod = 29, kMinus = 30, kEquals = 31;
    switch (code) {
    case kMinus: stampSize = std::max(3, stampSize - 1); return true;
    case kEquals: ++stampSize; return true;
    case kComma:
        if (mode != RoomStamp) return false;
        stampTurn = (stampTurn + 2) % 8;
        return true;
    case kPeriod:
        if (mode != RoomStamp) return false;
        // Adding 6 modulo 8 is a step of 2 back without going negative: 0 becomes 6. Both keys
        // keep the turn even, as `roomStampPlan` expects.
        stampTurn = (stampTurn + 6) % 8;
        return true;
    default: return false;
    }
}

// Only the tool's own lists are emptied: no wall or post is taken out of a store or put back, and
// the committed steps stay.
void WallTool::forgetPreviews() {
    placedWalls.clear();
    addedPosts.clear();
    changedPosts.clear();
    previewIds.reset();
    removedWalls.clear();
    soldObjects.clear();
    demolishAddedPosts.clear();
    demolishRemovedPosts.clear();
    demolishChangedPosts.clear();
}

WallPieceRule wallPieceRule(const ts2::scene::Assets& assets, const ts2::content::BuildCatalog& catalog,
                            std::uint32_t id) {
    return wallPieceRule(assets.catalogEntry(id), catalog, id);
}

// The first match decides: a fence entry, then a fence arch, then the wall styles. The braced
// results fill the rule by position, so they depend on the field order of `WallKind`.
WallPieceRule wallPieceRule(const ts2::scene::FenceEntry* entry, const ts2::content::BuildCatalog& catalog,
                            std::uint32_t id) {
    WallPieceRule rule;
    if (entry) {
        if (entry->isHalfWall) return {3, true, false, true, true, true};
        return {1, !entry->isGreenhouse, false, entry->bearsLoad, true, !entry->mayWalkOver};
    }
    if (catalog.fenceArchIds.count(id) != 0) return {2, false, false, true, true, true};
    rule.kind = id == 300 ? 4 : id == 301 ? 5 : 0;
    // A style sets only the flags, never the kind; an id without a style keeps the default flags.
    if (const auto style = catalog.wallStyles.find(id); style != catalog.wallStyles.end()) {
        rule.mayPlaceDiagonal = style->second.mayPlaceDiagonally;
        rule.submersible = style->second.submersible;
        rule.requiresFlatBottom = style->second.requiresFlatBottom;
        rule.requiresSupportUnderneath = style->second.requiresSupportUnderneath;
        rule.blocksLocomotion = style->second.blocksLocomotion;
    }
    return rule;
}

// Walks the resource nodes depth first from the model and remembers the answer, also a negative
// one after a failed read, until `clear` is called.
bool PostTest::operator()(const std::string& model, const Read& read) {
    if (const auto known = known_.find(model); known != known_.end()) return known->second;
    // Each name is expanded at the smallest depth it was reached at; reaching it again no
    // shallower adds nothing, so resources that name each other end the walk.
    std::map<std::string, int> expanded;
    std::vector<std::pair<std::string, int>> stack{{model, 0}};
    bool found = false;
    while (!stack.empty() && !found) {
        // The pair is moved into a local copy, so the name outlives the `pop_back`.
        auto [name, depth] = std::move(stack.back());
        stack.pop_back();
        if (depth >= 9) continue;
        // A name met again at a smaller depth is read again, since nodes below it that the depth
        // limit cut off may now be within reach.
        if (const auto seen = expanded.find(name); seen != expanded.end() && seen->second <= depth) continue;
        expanded[name] = depth;
        ++reads;
        const auto node = read(name + "_cres");
        if (!node) continue;
        for (const auto& n : node->nodes) {
            std::string lower = n.name;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (lower == "post_trans") {
                found = true;
                break;
            }
            if (n.kind == ts2::scenegraph::NodeKind::innerResourceNode && !n.name.empty()) {
                std::string next = n.name;
                // The suffix is taken off because the read adds it again; otherwise the name would
                // end in "_cres_cres".
                if (next.size() >= 5 && next.compare(next.size() - 5, 5, "_cres") == 0) next.resize(next.size() - 5);
                stack.emplace_back(std::move(next), depth + 1);
            }
        }
    }
    known_[model] = found;
    return found;
}

} // namespace app
