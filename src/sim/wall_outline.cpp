/*
 * Builds a graph of wall pieces and walks around its faces. buildWallOutline merges piece ends
 * into points and stores each wall as two opposite directed edges; next() steps from one edge to
 * the following one of the same face. nearestEdge picks the wall closest to a position, directed
 * so that the position lies on the side of the face that next() follows. roomFieldFromWalls joins
 * these to tell whether more than half of the edges around a room have one of the given kinds.
 */
#include "diagnostics/log.hpp"
#include "sim/rooms.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ts2::sim {

namespace {

constexpr std::size_t kMostPieces = 65536;
constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// Points are compared on a grid of 1/256 tile, so small float differences do not split a corner:
// 3.001 and 3.0 both give 768. The level is part of the key, which keeps floors apart.
std::tuple<std::int64_t, std::int64_t, std::int32_t> quantised(float y, float x, int level) {
    return {static_cast<std::int64_t>(std::round(static_cast<double>(y) * 256)),
            static_cast<std::int64_t>(std::round(static_cast<double>(x) * 256)), level};
}

// The first end to reach a grid place sets the coordinates; later ends that round to the same key
// share its index.
std::size_t outlinePoint(WallOutline& outline, float y, float x, int level) {
    const auto key = quantised(y, x, level);
    const auto found = outline.pointIndex.find(key);
    if (found != outline.pointIndex.end()) return found->second;
    outline.points.push_back({y, x, level, {}});
    outline.pointIndex.emplace(key, outline.points.size() - 1);
    return outline.points.size() - 1;
}

float edgeAngle(const WallOutline& outline, std::size_t from, std::size_t to) {
    const auto& a = outline.points[from];
    const auto& b = outline.points[to];
    // The angle is 0 towards +y and a quarter turn towards +x, within -pi to pi. next() depends on
    // this sense of rotation.
    return std::atan2(b.x - a.x, b.y - a.y);
}

} // namespace

bool wallPieceEndValid(const WallNodePoint& end) {
    return std::isfinite(end.y) && std::isfinite(end.x) && std::fabs(end.y) <= 512 && std::fabs(end.x) <= 512 &&
           end.level >= -16 && end.level <= 16;
}

WallOutline buildWallOutline(const std::vector<WallPiece>& pieces) {
    WallOutline outline;
    std::size_t count = pieces.size();
    if (count > kMostPieces) {
        log::warnOnce("rooms: more than 65536 wall pieces, the rest are left out of the wall outline", "src/sim/rooms",
                      __LINE__);
        count = kMostPieces;
    }
    for (std::size_t k = 0; k < count; ++k) {
        const auto& piece = pieces[k];
        if (!wallPieceEndValid(piece.a) || !wallPieceEndValid(piece.b) || piece.a.level != piece.b.level) continue;
        const std::size_t i = outlinePoint(outline, piece.a.y, piece.a.x, piece.a.level);
        const std::size_t j = outlinePoint(outline, piece.b.y, piece.b.x, piece.b.level);
        // Skips walls whose ends merged into one point, and repeats in either direction, since
        // both directions are stored. The kind of the first piece wins.
        if (i == j || outline.edgeFrom(i, j)) continue;
        // Edges are added in pairs, so e is even and e ^ 1 is the opposite direction of the same
        // wall. next() relies on this pairing, so edges must not be added singly, removed or
        // reordered.
        const std::size_t e = outline.edges.size();
        outline.edges.push_back({i, j, piece.kind, edgeAngle(outline, i, j)});
        outline.edges.push_back({j, i, piece.kind, edgeAngle(outline, j, i)});
        outline.points[i].edges.push_back(e);
        outline.points[j].edges.push_back(e + 1);
    }
    for (auto& point : outline.points)
        std::stable_sort(point.edges.begin(), point.edges.end(),
                         [&](std::size_t l, std::size_t r) { return outline.edges[l].angle < outline.edges[r].angle; });
    return outline;
}

std::optional<std::size_t> WallOutline::pointAt(float y, float x, int level) const {
    // The size limit keeps the value times 256 within 64 bits, since converting a larger float to
    // an integer is undefined.
    if (!std::isfinite(y) || !std::isfinite(x) || std::fabs(y) > 1e15f || std::fabs(x) > 1e15f) return std::nullopt;
    const auto found = pointIndex.find(quantised(y, x, level));
    if (found == pointIndex.end()) return std::nullopt;
    return found->second;
}

std::optional<std::size_t> WallOutline::edgeFrom(std::size_t a, std::size_t b) const {
    if (a >= points.size()) return std::nullopt;
    for (const auto e : points[a].edges)
        if (edges[e].to == b) return e;
    return std::nullopt;
}

// At the far point, takes the edge with the smallest rising angle from the way back. Arriving
// towards +y, the way back is at pi; the edge towards -x differs by pi/2, straight on by pi and
// towards +x by 3pi/2, so -x is taken. At a dead end the twin is returned and the walk comes back
// along the other side.
std::size_t WallOutline::next(std::size_t e) const {
    const std::size_t twin = e ^ 1;
    const auto& p = points[edges[e].to];
    const float base = edges[twin].angle;
    std::size_t best = twin;
    float bestDifference = kTwoPi;
    for (const auto d : p.edges) {
        if (d == twin) continue;
        float difference = edges[d].angle - base;
        // Brings the difference above 0. An edge at the same angle as the twin ends at a full turn
        // and is not chosen, as the comparison below is strict.
        while (!(difference > 0)) {
            difference += kTwoPi;
            if (!std::isfinite(difference)) break;
        }
        if (difference < bestDifference) {
            bestDifference = difference;
            best = d;
        }
    }
    return best;
}

// Returns the pieces around the face beside the wall from a to b; swapping the ends gives the face
// on its other side. A wall that juts into the face appears twice, once in each direction. The
// result is empty when the piece is not in the outline.
std::vector<WallPiece> WallOutline::faceLoop(const WallPiece& piece) const {
    std::vector<WallPiece> loop;
    const auto a = pointAt(piece.a.y, piece.a.x, piece.a.level);
    const auto b = pointAt(piece.b.y, piece.b.x, piece.b.level);
    if (!a || !b) return loop;
    const auto first = edgeFrom(*a, *b);
    if (!first) return loop;
    std::size_t e = *first;
    do {
        const auto& edge = edges[e];
        const auto& from = points[edge.from];
        const auto& to = points[edge.to];
        loop.push_back({{0, from.y, from.x, from.level}, {0, to.y, to.x, to.level}, edge.kind});
        // The size test ends the walk even if it never returns to its first edge.
        e = next(e);
    } while (e != *first && loop.size() <= edges.size());
    return loop;
}

std::optional<std::pair<std::size_t, std::size_t>> WallOutline::nearestEdge(const RoomMap& rooms, float y, float x,
                                                                            int level) const {
    // Written as a negated range so that NaN is refused too.
    if (!(y >= 0 && y <= static_cast<float>(rooms.ySize) && x >= 0 && x <= static_cast<float>(rooms.xSize)))
        return std::nullopt;
    // Corner offsets y, x, y, x: the four sides of the tile, then its two diagonals.
    static constexpr int kCorners[6][4] = {{1, 0, 0, 0}, {0, 0, 0, 1}, {0, 1, 1, 1},
                                           {1, 1, 1, 0}, {0, 1, 1, 0}, {1, 1, 0, 0}};
    const float tileY = std::floor(y);
    const float tileX = std::floor(x);
    // Looks on the floor below when a floor has no candidate wall here. A level above the top
    // floor gives nothing at once.
    for (int lev = level; lev >= rooms.baseLevel; --lev) {
        if (lev >= rooms.baseLevel + rooms.levelCount) return std::nullopt;
        std::vector<std::pair<std::size_t, std::size_t>> candidates;
        for (const auto& c : kCorners) {
            const auto first = pointAt(tileY + static_cast<float>(c[0]), tileX + static_cast<float>(c[1]), lev);
            const auto second = pointAt(tileY + static_cast<float>(c[2]), tileX + static_cast<float>(c[3]), lev);
            if (first && second && edgeFrom(*first, *second)) candidates.emplace_back(*first, *second);
        }
        // Adds every wall at the nearest whole-number corner, which brings in walls outside this
        // tile and walls longer than one tile.
        if (const auto centre = pointAt(std::floor(y + 0.5f), std::floor(x + 0.5f), lev))
            for (const auto e : points[*centre].edges) candidates.emplace_back(*centre, edges[e].to);
        if (candidates.empty()) continue;
        float best = std::numeric_limits<float>::max();
        std::pair<std::size_t, std::size_t> winner = candidates.front();
        for (const auto& [ai, bi] : candidates) {
            const auto& A = points[ai];
            const auto& B = points[bi];
            const float abY = B.y - A.y;
            const float abX = B.x - A.x;
            float distance = 0;
            // Squared distance to the segment: to A when the position lies before it, to B when
            // beyond it, else to the line between. The length is never zero, because the ends of
            // an edge are two different points.
            if ((A.y - y) * abY + (A.x - x) * abX > 0) {
                distance = (A.y - y) * (A.y - y) + (A.x - x) * (A.x - x);
            } else if ((B.y - y) * abY + (B.x - x) * abX < 0) {
                distance = (B.y - y) * (B.y - y) + (B.x - x) * (B.x - x);
            } else {
                const float c = (A.y - y) * abX - (A.x - x) * abY;
                distance = c * c / (abY * abY + abX * abX);
            }
            if (distance < best) {
                best = distance;
                winner = {ai, bi};
            }
        }
        const auto& A = points[winner.first];
        const auto& B = points[winner.second];
        // The sign tells the side of the wall. For A = (0, 0), B = (1, 0) in y, x and the position
        // (0.5, 0.3), v is -0.3 and the pair is swapped.
        const float v = (B.y - y) * (A.x - x) - (B.x - x) * (A.y - y);
        if (v < 0) return std::pair{winner.second, winner.first};
        return winner;
    }
    return std::nullopt;
}

bool roomFieldFromWalls(const WallOutline& outline, const RoomMap& rooms, int room,
                        const std::set<std::uint32_t>& kinds) {
    // The first tile that holds the room in any quarter decides the answer; later tiles are not
    // looked at.
    for (int level = rooms.baseLevel; level < rooms.baseLevel + rooms.levelCount; ++level) {
        for (int y = 0; y < rooms.ySize; ++y) {
            for (int x = 0; x < rooms.xSize; ++x) {
                bool holds[4];
                bool any = false;
                for (int q = 0; q < 4; ++q) any |= holds[q] = rooms.roomAt(level, y, x, q) == room;
                if (!any) continue;
                float py = static_cast<float>(y) + 0.5f;
                float px = static_cast<float>(x) + 0.5f;
                // Moves from the tile centre towards the quarters that belong to the room, so that
                // the wall is sought from inside it. With only quarter 1 held in tile (2, 5) the
                // position is (2.83, 5.5); with all four held the shifts cancel.
                if (holds[1]) py += 1.0f / 3;
                if (holds[3]) py -= 1.0f / 3;
                if (holds[2]) px += 1.0f / 3;
                if (holds[0]) px -= 1.0f / 3;
                const auto nearest = outline.nearestEdge(rooms, py, px, level);
                if (!nearest) return false;
                const auto first = outline.edgeFrom(nearest->first, nearest->second);
                if (!first) return false;
                std::size_t walked = 0;
                std::size_t green = 0;
                std::size_t e = *first;
                do {
                    ++walked;
                    if (kinds.contains(outline.edges[e].kind)) ++green;
                    e = outline.next(e);
                } while (e != *first && walked <= outline.edges.size());
                // Exactly half is not enough: 4 edges need 3 matches, and so do 5.
                return green > walked / 2;
            }
        }
    }
    return false;
}

} // namespace ts2::sim
