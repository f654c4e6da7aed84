// The fence post operations of the wall editor: posts stand at tile corners, kept in
// the order of level, then x, then y; points are compared exactly.

#include "content/wall_manager.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>

namespace ts2::content {

namespace {

// Runs longer than this fit on no lot.
constexpr std::int32_t kMaxRunSegments = 1 << 16;

// The strict order that the binary search in addFencePost depends on: level 0 at (5, 1) comes
// before level 0 at (5, 2), and both come before level 1 at (0, 0).
bool before(const lotrecords::FencePost& post, std::int32_t level, float x, float y) {
    if (post.level != level) return post.level < level;
    if (post.x != x) return post.x < x;
    return post.y < y;
}

bool standsAt(const lotrecords::FencePost& post, float x, float y, std::int32_t level) {
    return post.level == level && post.x == x && post.y == y;
}

} // namespace

bool WallManager::addFencePost(const lotrecords::FencePost& post) {
    if (!fencePosts || !usableCoordinate(post.x) || !usableCoordinate(post.y)) return false;
    // The 0 is only a placeholder for the searched value; the comparison ignores it and uses the
    // new post.
    const auto it = std::lower_bound(fencePosts->begin(), fencePosts->end(), 0,
                                     [&](const auto& p, int) { return before(p, post.level, post.x, post.y); });
    // The search stops at the first post not ordered before the new one, so in a sorted list a
    // post at the same point can only be here.
    if (it != fencePosts->end() && standsAt(*it, post.x, post.y, post.level)) return false;
    fencePosts->insert(it, post);
    return true;
}

// Takes out every post at the point and keeps the order of the rest; false means none stood there.
bool WallManager::removeFencePost(float x, float y, std::int32_t level) {
    if (!fencePosts) return false;
    return std::erase_if(*fencePosts, [&](const auto& p) { return standsAt(p, x, y, level); }) > 0;
}

std::optional<lotrecords::FencePost> WallManager::fencePostAt(float x, float y, std::int32_t level) const {
    if (!fencePosts) return std::nullopt;
    for (const auto& p : *fencePosts)
        if (standsAt(p, x, y, level)) return p;
    return std::nullopt;
}

// Finds the type whose post shows at a point. An arch wins over all fences; otherwise the fence
// with the tallest post does, and on a tie the first one met: heights 0.5, 1 and 1 give the second
// wall's type.
std::optional<std::uint32_t> WallManager::postFenceAt(float x, float y, std::int32_t level) const {
    if (!fencePosts) return std::nullopt;
    const auto arches = archesAt(x, y, level);
    if (!arches.empty()) return static_cast<std::uint32_t>(wallType(arches.front()));
    if (!fenceLookup) return std::nullopt;
    std::optional<std::uint32_t> best;
    // Below zero, so that a fence with a post height of 0 can still be chosen.
    float bestHeight = -1;
    for (const auto& wall : wallsAround(x, y, level)) {
        const auto type = static_cast<std::uint32_t>(wall.type);
        const auto fence = fenceLookup(type);
        if (fence && fence->postHeight > bestHeight) {
            best = type;
            bestHeight = fence->postHeight;
        }
    }
    return best;
}

// Gives the post as it was before the change, or nothing when it stays as it is. Only the fence id
// is rewritten, so the list's order holds.
std::optional<lotrecords::FencePost> WallManager::refreshFencePost(float x, float y, std::int32_t level) {
    const auto first = fencePostAt(x, y, level);
    if (!first || !fenceLookup || !fenceLookup(first->fenceId)) return std::nullopt;
    const auto shown = postFenceAt(x, y, level);
    if (!shown || *shown == first->fenceId) return std::nullopt;
    for (auto& p : *fencePosts)
        if (standsAt(p, x, y, level)) p.fenceId = *shown;
    return first;
}

bool WallManager::postNeededAt(float x, float y, std::int32_t level) const {
    if (!fencePosts) return false;
    std::vector<WallSegment> fences;
    std::set<std::uint32_t> spacedTypes;
    if (fenceLookup) {
        for (const auto& wall : wallsAround(x, y, level)) {
            const auto fence = fenceLookup(static_cast<std::uint32_t>(wall.type));
            if (!fence) continue;
            fences.push_back(wall.segment);
            if (fence->postTileSpacing > 0) spacedTypes.insert(static_cast<std::uint32_t>(wall.type));
        }
    }
    // A lone fence ends here, three or more meet, or two different types with post spacing adjoin.
    if (fences.size() == 1 || fences.size() > 2 || spacedTypes.size() > 1) return true;
    if (fences.size() == 2) {
        const WallSegment& a = fences[0];
        const WallSegment& b = fences[1];
        // Zero when both x1, y1 ends lie on one line through the point. Around (2, 2), ends (1, 2)
        // and (3, 2) give 0, while (1, 2) and (2, 3) give -1.
        const float cross = (b.y1 - y) * (a.x1 - x) - (a.y1 - y) * (b.x1 - x);
        // Bits of non-negative floats rise with their value, so 31 or less admits only zero and
        // the 31 smallest steps above it.
        if (std::bit_cast<std::uint32_t>(std::fabs(cross)) > 31) return true; // a corner, not one line
    }
    if (!archesAt(x, y, level).empty()) return true;
    // Reached with no fences or two in line: a standing post is kept only if one of them has a
    // post spacing.
    if (fencePostAt(x, y, level)) return !spacedTypes.empty();
    return false;
}

WallManager::PlacedPosts WallManager::placeFencePosts(std::uint32_t type, float x0, float y0, float x1, float y1,
                                                      std::int32_t level, std::int32_t count,
                                                      const std::function<bool(float, float)>& mayStand) {
    PlacedPosts placed;
    const bool isArch = catalog->fenceArchIds.count(type) > 0;
    const auto fence = fenceLookup ? fenceLookup(type) : std::nullopt;
    // A count of 0 would divide by zero below, and past this line a type that is no arch is sure
    // to have its fence.
    if ((!isArch && !fence) || !fencePosts || count <= 0 || count > kMaxRunSegments || !mayStand) return placed;
    const std::int32_t spacing = isArch ? 1 : fence->postTileSpacing;
    const float stepX = (x1 - x0) / static_cast<float>(count);
    const float stepY = (y1 - y0) / static_cast<float>(count);
    float x = x0, y = y0;
    // Visits count + 1 points, both ends included: (0, 0) to (4, 0) with a count of 4 gives five.
    for (std::int32_t i = 0; i <= count; ++i, x += stepX, y += stepY) {
        if (!mayStand(x, y)) continue;
        const bool inner = i != 0 && i != count;
        // With 6 segments and a spacing of 3, inner point 3 gets a post, and 1, 2, 4 and 5 only
        // when postNeededAt asks for one. A spacing below 1 is tested first, which keeps the
        // remainder from dividing by zero.
        if (inner && !postNeededAt(x, y, level) && (spacing < 1 || i % spacing != 0)) continue;
        const lotrecords::FencePost post{level, x, y, type};
        if (addFencePost(post)) {
            placed.added.push_back(post);
            continue;
        }
        // Keeps the post's earlier state, while "added" holds the new posts.
        if (const auto before = refreshFencePost(x, y, level)) placed.changed.push_back(*before);
    }
    return placed;
}

} // namespace ts2::content
