// Triangles of a grid roof: the textured top, the underside and the edge strips along the border.

#include "content/roof_math.hpp"
#include "scene/builder.hpp"
#include "scene/lot_scene_roofs.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ts2::scene {

bool roofFloatsAlmostEqual(float a, float b);

namespace {

constexpr float kT = 0.1f;

// One of the four triangles a cell can be split into. Types 0 and 1 meet along the diagonal from
// (0, 0) to (1, 1), types 2 and 3 along the one from (0, 1) to (1, 0). edgePair holds the indexes
// of that diagonal's two ends in corners.
struct TriangleType {
    std::array<std::array<int, 2>, 3> corners; // (row offset, column offset)
    std::array<int, 2> edgePair;
    // What each corner adds to the atlas code: 1 moves to the cell's high u, 10 to its high v and
    // 11 to both.
    std::array<std::array<int, 3>, 4> offsets; // by offset class
    bool flatUsesCell;
    // Codes in the reversed corner order that drawCell uses for the underside. For type 0, corner
    // (1, 0) takes 0, (1, 1) takes 9 and (0, 0) takes 90, so the texture spans one cell.
    std::array<int, 3> underside;
};

constexpr TriangleType kTypes[4] = {
    {{{{0, 0}, {1, 1}, {1, 0}}}, {0, 1}, {{{11, 0, 10}, {0, 11, 1}, {10, 1, 0}, {1, 10, 11}}}, false, {0, 9, 90}},
    {{{{0, 0}, {0, 1}, {1, 1}}}, {0, 2}, {{{11, 1, 0}, {0, 10, 11}, {10, 11, 1}, {1, 0, 10}}}, false, {9, 99, 90}},
    {{{{0, 0}, {0, 1}, {1, 0}}}, {1, 2}, {{{11, 1, 10}, {0, 10, 1}, {10, 11, 0}, {1, 0, 11}}}, true, {0, 99, 90}},
    {{{{0, 1}, {1, 1}, {1, 0}}}, {0, 2}, {{{1, 0, 10}, {10, 11, 1}, {11, 1, 0}, {0, 10, 11}}}, true, {0, 9, 99}},
};

using Vec3 = std::array<float, 3>;

// Minus the gradient of the plane through three (column, row, sample) points.
std::array<float, 2> downhill(const std::array<std::array<float, 3>, 3>& p) {
    const float ax = p[1][0] - p[0][0], ay = p[1][1] - p[0][1], az = p[1][2] - p[0][2];
    const float bx = p[2][0] - p[0][0], by = p[2][1] - p[0][1], bz = p[2][2] - p[0][2];
    const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    // A triangle without area when seen from above has no gradient and counts as level.
    if (nz == 0) return {0, 0};
    return {nx / nz, ny / nz};
}

// A surface rising by 1 per column has the downhill vector (-1, 0) and so class 0. The column
// component wins when both pass the threshold, and -1 means level.
int downhillClass(std::array<float, 2> d) {
    if (d[0] < -kT) return 0;
    if (d[0] > kT) return 1;
    if (d[1] < -kT) return 2;
    if (d[1] > kT) return 3;
    return -1;
}

// Returns one bit: 1 or 2 for falling toward higher or lower columns, 4 or 8 for higher or lower
// rows. Peak and hip codes are built from the same bits, so an AND tells whether they include this
// direction. The order of tests differs from downhillClass: (1, -1) gives 8 here but class 1
// there.
int directionCode(std::array<float, 2> d) {
    if (d[0] < -kT) return 2;
    if (d[1] < -kT) return 8;
    if (d[0] > kT) return 1;
    if (d[1] > kT) return 4;
    return 0;
}

Vec3 faceNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    const float ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
    const float bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
    Vec3 n{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len > 0) n = {n[0] / len, n[1] / len, n[2] / len};
    return n;
}

// Gives each triangle three vertices of its own with one face normal, so edges stay hard. A
// negative material leaves the slot undrawn.
void addTriangle(RoofParts& parts, int material, const Vec3 (&p)[3], const int (&codes)[3]) {
    if (material < 0) return;
    MeshPart& part = partOfMaterial(parts, material);
    const Vec3 n = faceNormal(p[0], p[1], p[2]);
    for (int k = 0; k < 3; ++k) {
        const auto uv = roofAtlasUv(codes[k]);
        // Must come before the position is added, while the number of stored positions still
        // equals the new vertex's index.
        part.indices.push_back(static_cast<std::uint32_t>(part.positions.size() / 3));
        for (int c = 0; c < 3; ++c) part.positions.push_back(p[k][static_cast<std::size_t>(c)]);
        for (int c = 0; c < 3; ++c) part.normals.push_back(n[static_cast<std::size_t>(c)]);
        part.uvs.push_back(uv[0]);
        part.uvs.push_back(uv[1]);
    }
}

// Two strips from layer 0 to 1 (upper, slot 3) and 1 to 2 (lower, slot 2) along one border segment.
template <class Point>
void drawStrip(RoofParts& parts, const RoofMaterials& m, const Point& point, int ar, int ac, int br, int bc,
               bool flipped) {
    for (int k = 0; k < 2; ++k) {
        const int material = k == 0 ? m[3] : m[2];
        const Vec3 a0 = point(ar, ac, k), a1 = point(ar, ac, k + 1), b0 = point(br, bc, k), b1 = point(br, bc, k + 1);
        // Both forms cut the quad along a0 to b1; flipping reverses the turn of the corners and
        // with it the side the face normal points to.
        if (flipped) {
            addTriangle(parts, material, {a0, a1, b1}, {0, 1, 9});
            addTriangle(parts, material, {a0, b1, b0}, {0, 9, 8});
        } else {
            addTriangle(parts, material, {a0, b0, b1}, {0, 1, 9});
            addTriangle(parts, material, {a0, b1, a1}, {0, 9, 8});
        }
    }
}

// State of one triangle between building and drawing. The defaults stand for a hidden one: not
// kept and without shared corners. The actual slope comes from the grid's samples, the plain one
// from linearSamples where the grid has them.
struct Built {
    bool kept = false;
    int type = 0;
    std::array<float, 2> actual{0, 0}, plain{0, 0};
    std::array<int, 3> flags{0, 0, 0};
    int shared = 0;
};

// Draws the kept triangles of one cell once both are built.
template <class Point>
void drawCell(RoofParts& parts, const RoofMaterials& m, const Point& point, int r, int c, const Built (&cell)[2]) {
    for (int t = 0; t < 2; ++t) {
        const Built& b = cell[t];
        if (!b.kept) continue;
        const TriangleType& type = kTypes[b.type];
        AtlasInput in;
        in.type = b.type;
        in.dx = b.plain[0];
        in.dy = b.plain[1];
        in.direction = downhillClass(b.actual);
        in.flags = b.flags;
        in.shared = b.shared;
        in.otherShared = cell[1 - t].shared;
        in.edge = (b.flags[static_cast<std::size_t>(type.edgePair[0])] & kSharedCorner) &&
                  (b.flags[static_cast<std::size_t>(type.edgePair[1])] & kSharedCorner);
        const AtlasCell atlas = roofAtlasCell(in);
        const int offsetClass = downhillClass(b.plain);
        int codes[3];
        for (int k = 0; k < 3; ++k) {
            if (offsetClass < 0) {
                codes[k] = type.flatUsesCell ? atlas.code : 60;
                continue;
            }
            int offset = type.offsets[static_cast<std::size_t>(offsetClass)][static_cast<std::size_t>(k)];
            // Mirroring swaps low and high u and leaves v alone: on cell 44 the offsets 11, 0, 10
            // give 54, 45, 55 instead of 55, 44, 54. The highest cell, 86, plus 11 makes 97, still
            // within roofAtlasUv's range.
            if (atlas.mirrored) offset = offset == 0 ? 1 : offset == 1 ? 0 : offset == 10 ? 11 : 10;
            codes[k] = atlas.code + offset;
        }
        Vec3 top[3], under[3];
        for (int k = 0; k < 3; ++k) {
            const int rr = r + type.corners[static_cast<std::size_t>(k)][0];
            const int cc = c + type.corners[static_cast<std::size_t>(k)][1];
            top[k] = point(rr, cc, 0);
            // The reversed corner order turns the underside's normal the other way, and layer 2 is
            // where the edge strips end.
            under[2 - k] = point(rr, cc, 2);
        }
        addTriangle(parts, m[0], top, codes);
        const int underCodes[3] = {type.underside[0], type.underside[1], type.underside[2]};
        addTriangle(parts, m[1], under, underCodes);
    }
}

// Border segments in drawing order: (row, column) of A and B and the flip.
template <class F>
void forBorderSegments(int rows, int columns, int cap, bool capped, const F& f) {
    for (int row = 1; row < rows; ++row) {
        f(row - 1, 0, row, 0, false);
        f(row - 1, columns - 1, row, columns - 1, true);
    }
    for (int column = 1; column < columns; ++column) {
        f(0, column - 1, 0, column, true);
        f(rows - 1, column - 1, rows - 1, column, false);
    }
    // A capped grid has a second border, cap steps in, around the level middle that isn't drawn.
    // Its flips are the opposite of the outer border's, so the strips face the other way. With 7
    // rows and cap 2, i takes 2 and 3 and covers rows 2 to 4.
    if (!capped) return;
    const int k = cap;
    for (int i = k; i <= rows - 2 - k; ++i) {
        f(i, columns - 1 - k, i + 1, columns - 1 - k, false);
        f(i, k, i + 1, k, true);
    }
    for (int j = k; j <= columns - 2 - k; ++j) {
        f(rows - 1 - k, j, rows - 1 - k, j + 1, true);
        f(k, j, k, j + 1, false);
    }
}

// Starts a cell's triangle of the given type: both downhill vectors from the samples at its corners.
template <class Actual, class Plain>
Built startTriangle(int type, int r, int c, const Actual& actualAt, const Plain& plainAt) {
    Built b;
    b.type = type;
    std::array<std::array<float, 3>, 3> actual, plain;
    for (std::size_t k = 0; k < 3; ++k) {
        const int rr = r + kTypes[type].corners[k][0], cc = c + kTypes[type].corners[k][1];
        actual[k] = {static_cast<float>(cc), static_cast<float>(rr), actualAt(rr, cc)};
        plain[k] = {static_cast<float>(cc), static_cast<float>(rr), plainAt(rr, cc)};
    }
    b.actual = downhill(actual);
    b.plain = downhill(plain);
    return b;
}

// Makes room for the corners a grid will add, so the parts grow once.
void reserveGrid(RoofParts& parts, const RoofMaterials& m, int rows, int columns) {
    // Rows and columns must be at least 2, which both callers test first; a negative difference
    // would turn into a huge unsigned count.
    const std::size_t cells = static_cast<std::size_t>(rows - 1) * static_cast<std::size_t>(columns - 1);
    const std::size_t segments = 2 * static_cast<std::size_t>(rows - 1 + columns - 1);
    const auto reserve = [&](int material, std::size_t corners) {
        if (material < 0) return;
        MeshPart& part = partOfMaterial(parts, material);
        const std::size_t v = part.vertexCount() + corners;
        part.positions.reserve(v * 3);
        part.normals.reserve(v * 3);
        part.uvs.reserve(v * 2);
        part.indices.reserve(part.indices.size() + corners);
    };
    // Two triangles of three corners for each cell, and the same for each border segment in either
    // strip. A grid of 5 rows and 9 columns has 32 cells and 24 segments, so 192 and 144 corners.
    reserve(m[0], cells * 6);
    reserve(m[1], cells * 6);
    reserve(m[2], segments * 6);
    reserve(m[3], segments * 6);
}

} // namespace

// Marks samples on the diagonals that run in from the grid's corners; a is the column and b the
// row. The two bits of a code are the directions of the slopes that meet there. In a 5 by 5 grid
// (0, 0) gives 10, (4, 0) gives 9, (0, 4) gives 6 and (4, 4) gives 5; a sample off the diagonals
// gives 0.
int hipCode(int a, int b, int C, int R) {
    const int m = std::min(R / 2, C / 2);
    if (a > m) return b <= m ? (C - a == b + 1 ? 9 : 0) : (C - a == R - b ? 5 : 0);
    return b > m ? (R - b == a + 1 ? 6 : 0) : (a == b ? 10 : 0);
}

// Splits at the cap instead of the middle, so the hips with codes 10, 9 and 6 end at the cap's
// edge.
int cappedHipCode(int a, int b, int C, int R, int cap) {
    const int m = cap;
    if (a > m) return b <= m ? (C - a == b + 1 ? 9 : 0) : (C - a == R - b && C - a - 1 < 8 ? 5 : 0);
    return b > m ? (R - b == a + 1 ? 6 : 0) : (a == b ? 10 : 0);
}

// Nonzero on samples at the grid's top height, with bits for the directions in which the roof
// falls away from them. A grid whose top is 0 has no peak.
int roofPeakCode(const RoofGrid& g, int row, int column) {
    const float s = g.sample(row, column);
    if (!(s > 0 && s == g.topSample)) return 0;
    switch (g.rule) {
    case 3: return g.columns < g.rows ? 3 : 12;
    case 4:
        // The 16 matches no direction bit but keeps the code nonzero inside the cap, and each edge
        // of the cap adds the bit that points outward. The sample at column and row cap gives 16 +
        // 2 + 8 = 26.
        return 16 + (column == g.cap ? 2 : 0) + (column == g.columns - g.cap - 1 ? 1 : 0) + (row == g.cap ? 8 : 0) +
               (row == g.rows - 1 - g.cap ? 4 : 0);
    default: return g.longerY ? 12 : 3;
    }
}

int roofHipCode(const RoofGrid& g, int row, int column) {
    switch (g.rule) {
    case 1: return hipCode(column, row, g.columns, g.rows);
    // The grid is read as half of one about twice as long, so the hips of the other half fall
    // outside it. With direction 2 and 3 rows, row 0 counts as row 2 of 5.
    case 2:
        if (g.direction == 2 || g.direction == 3)
            return hipCode(column, g.direction == 2 ? g.rows + row - 1 : row, g.columns, 2 * g.rows - 1);
        return hipCode(g.direction == 1 ? column : g.columns + column - 1, row, 2 * g.columns - 1, g.rows);
    case 4: return cappedHipCode(column, row, g.columns, g.rows, g.cap);
    default: return 0;
    }
}

// Draws one axis-aligned grid without the parts that other grids cover or draw instead. Both
// triangles of a cell are built before either is drawn, because the atlas cell of one depends on
// the shared corners of the other.
void drawRoofGrid(RoofParts& parts, const RoofGrid& grid, const std::vector<const RoofGrid*>& others,
                  const RoofMaterials& materials) {
    if (grid.columns < 2 || grid.rows < 2) return;
    reserveGrid(parts, materials, grid.rows, grid.columns);
    std::vector<const RoofGrid*> list;
    list.reserve(others.size() + 1);
    for (const RoofGrid* g : others)
        if (g != nullptr && g != &grid) list.push_back(g);
    // The grid itself must be in the list, once: dropSharedTriangle asks whether another grid is
    // hidden, and this one may be what hides it.
    list.push_back(&grid);
    const std::vector<float>& plainSamples = grid.linearSamples.empty() ? grid.samples : grid.linearSamples;
    const auto plainAt = [&](int r, int c) { return plainSamples[static_cast<std::size_t>(r) * grid.columns + c]; };
    const auto actualAt = [&](int r, int c) { return grid.sample(r, c); };
    const auto worldX = [&](int c) { return grid.originX + 0.5f * static_cast<float>(c); };
    const auto worldY = [&](int r) { return grid.originY + 0.5f * static_cast<float>(r); };
    const auto point = [&](int r, int c, int layer) { return Vec3{worldX(c), worldY(r), grid.height(r, c, layer)}; };
    // Ties the choice of diagonal to the world position in half units, so overlapping grids split
    // a common cell the same way. Origin (1, 0.5) at column 0 gives 2 + 1 + 0 = 3, and origin
    // (0.5, 0.5) at column 1, the same spot, gives 1 + 1 + 1 = 3.
    const long originParity = std::lround(2.0f * grid.originX) + std::lround(2.0f * grid.originY);

    // Flags and shared lists of one corner.
    const auto cornerData = [&](int r, int c, int& flags, std::vector<SharedEntry>& shared) {
        const int peak = roofPeakCode(grid, r, c), hip = roofHipCode(grid, r, c);
        flags = (hip != 0 ? kHipCorner : 0) | (peak != 0 ? kPeakCorner : 0);
        const float x = worldX(c), y = worldY(r), h = grid.height(r, c, 0);
        for (const RoofGrid* g : list) {
            if (g == &grid) continue;
            const float u = 2.0f * (x - g->originX), v = 2.0f * (y - g->originY);
            const float ru = std::round(u), rv = std::round(v);
            // A corner is shared where the other grid has a sample at the same spot and height,
            // within small tolerances. The range test has to come before that sample is read.
            if (!(std::fabs(u - ru) <= 0.001f && std::fabs(v - rv) <= 0.001f)) continue;
            if (ru < 0 || rv < 0 || ru > static_cast<float>(g->columns - 1) || rv > static_cast<float>(g->rows - 1))
                continue;
            const int gc = static_cast<int>(ru), gr = static_cast<int>(rv);
            if (!(std::fabs(g->height(gr, gc, 0) - h) <= 1e-4f)) continue;
            flags |= kSharedCorner;
            shared.push_back({g, roofPeakCode(*g, gr, gc), roofHipCode(*g, gr, gc)});
        }
    };

    for (int r = 0; r + 1 < grid.rows; ++r)
        for (int c = 0; c + 1 < grid.columns; ++c) {
            const int parity = static_cast<int>((originParity + r + c) & 1);
            Built cell[2];
            for (int t = 0; t < 2; ++t) {
                Built& b = cell[t];
                b = startTriangle(parity * 2 + t, r, c, actualAt, plainAt);
                const TriangleType& type = kTypes[b.type];
                float cx = 0, cy = 0;
                for (const auto& [dr, dc] : type.corners) {
                    cx += worldX(c + dc);
                    cy += worldY(r + dr);
                }
                cx /= 3;
                cy /= 3;
                // The centroid decides for the whole triangle. A hidden one keeps the defaults, so
                // its partner sees no shared corners on it.
                if (roofHiddenAt(grid, cx, cy, grid.level, list)) continue;
                SharedCorners data;
                for (int k = 0; k < 3; ++k) {
                    const int rr = r + type.corners[static_cast<std::size_t>(k)][0];
                    const int cc = c + type.corners[static_cast<std::size_t>(k)][1];
                    cornerData(rr, cc, data.flags[static_cast<std::size_t>(k)],
                               data.lists[static_cast<std::size_t>(k)]);
                }
                const bool anyShared = (data.flags[0] | data.flags[1] | data.flags[2]) & kSharedCorner;
                // This call can change the shared flags, so they are copied and counted after it.
                // A dropped triangle still passes its count on to its partner.
                const bool drop = anyShared && dropSharedTriangle(data, grid, directionCode(b.plain), {cx, cy}, list);
                b.flags = data.flags;
                b.shared = 0;
                for (const int f : b.flags) b.shared += (f & kSharedCorner) ? 1 : 0;
                b.kept = !drop;
                // Leaves the level middle of a capped grid open; the inner border strips run
                // around it.
                if (grid.rule == 4 && std::fabs(b.actual[0]) <= kT && std::fabs(b.actual[1]) <= kT) b.kept = false;
            }
            drawCell(parts, materials, point, r, c, cell);
        }

    forBorderSegments(grid.rows, grid.columns, grid.cap, grid.rule == 4,
                      [&](int ar, int ac, int br, int bc, bool flip) {
                          const float mx = (worldX(ac) + worldX(bc)) / 2, my = (worldY(ar) + worldY(br)) / 2;
                          if (roofHiddenAt(grid, mx, my, grid.level, list)) return;
                          drawStrip(parts, materials, point, ar, ac, br, bc, flip);
                      });
}

// Draws a grid turned by 45 degrees. Other roofs play no part: each triangle is kept and no corner
// is flagged as shared, so the atlas rules fall to their cells for unshared corners.
void drawDiagonalRoofGrid(RoofParts& parts, const DiagonalRoofGrid& grid, const RoofMaterials& materials) {
    if (grid.columns < 2 || grid.rows < 2) return;
    reserveGrid(parts, materials, grid.rows, grid.columns);
    const std::vector<float>& plainSamples = grid.linearSamples.empty() ? grid.samples : grid.linearSamples;
    const auto plainAt = [&](int r, int c) { return plainSamples[static_cast<std::size_t>(r) * grid.columns + c]; };
    // Here sample and height take the column first, the other way round from RoofGrid.
    const auto actualAt = [&](int r, int c) { return grid.sample(c, r); };
    const auto point = [&](int r, int c, int layer) {
        // A column step moves 0.25 along both axes, a row step -0.25 in x and 0.25 in y, so the
        // two stand at right angles.
        return Vec3{grid.south.x + 0.25f * static_cast<float>(c - r), grid.south.y + 0.25f * static_cast<float>(c + r),
                    grid.height(c, r, layer)};
    };
    const int plainKind = grid.kind == 19 ? 12 : grid.kind == 20 ? 10 : grid.kind == 21 ? 13 : grid.kind;
    const float lift = content::roofmath::roofLift(grid.slope);
    int g = 0;
    float k = 0.70710677f;
    // Finds the height that a peak sample must reach: g steps up the slope, plus the same offsets
    // that cornerFlags adds. For kind 14 with 9 columns and 5 rows, g is 2 and k is doubled, which
    // equals a sample of 4.
    if (plainKind == 13) g = std::min(grid.columns, grid.rows) - 1;
    else if (plainKind == 14) {
        g = std::min(std::min(grid.columns, grid.rows) - 1, std::min(grid.columns / 2, grid.rows / 2));
        k = 1.4142135f;
    } else g = (grid.alongColumns ? grid.rows : grid.columns) / 2;
    const float expectedTop = grid.slope * static_cast<float>(g) * k - 0.42f + lift + grid.base;
    const auto cornerFlags = [&](int r, int c) {
        int peak = 0;
        const float h = grid.base - 0.42f + 0.70710677f * grid.slope * grid.sample(c, r) + lift;
        // The two heights are rounded along different paths, so an exact comparison could miss a
        // peak.
        if (h > 0 && roofFloatsAlmostEqual(h, expectedTop))
            peak = plainKind == 13 ? (grid.columns < grid.rows ? 3 : 12) : (grid.alongColumns ? 12 : 3);
        int hip = 0;
        if (plainKind == 12) hip = hipCode(c, r, grid.columns, grid.rows);
        else if (plainKind == 14) {
            // Half of a doubled grid, as for rule 2 in roofHipCode, with the shorter side doubled.
            if (grid.columns < grid.rows)
                hip = hipCode(c + (grid.towardNorthEast ? 0 : grid.columns - 1), r, 2 * grid.columns - 1, grid.rows);
            else hip = hipCode(c, r + (grid.towardNorthWest ? 0 : grid.rows - 1), grid.columns, 2 * grid.rows - 1);
        }
        return (hip != 0 ? kHipCorner : 0) | (peak != 0 ? kPeakCorner : 0);
    };
    for (int r = 0; r + 1 < grid.rows; ++r)
        for (int c = 0; c + 1 < grid.columns; ++c) {
            const int parity = (r + c) & 1;
            Built cell[2];
            for (int t = 0; t < 2; ++t) {
                Built& b = cell[t];
                b = startTriangle(parity * 2 + t, r, c, actualAt, plainAt);
                for (std::size_t q = 0; q < 3; ++q)
                    b.flags[q] = cornerFlags(r + kTypes[b.type].corners[q][0], c + kTypes[b.type].corners[q][1]);
                b.kept = true;
            }
            drawCell(parts, materials, point, r, c, cell);
        }
    forBorderSegments(grid.rows, grid.columns, 0, false, [&](int ar, int ac, int br, int bc, bool flip) {
        drawStrip(parts, materials, point, ar, ac, br, bc, flip);
    });
}

} // namespace ts2::scene
