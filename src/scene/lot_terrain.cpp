// The lot's ground: its corner heights sampled four times per tile edge, pushed under sloped
// floors, cut by the corner cuts and holes, painted, lit by pond caustics, with the build
// modes' ground grid; and the refresh of its vertices after a height edit.

#include "scene/corner_cuts.hpp"
#include "scene/lot_scene.hpp"
#include "scene/water_look.hpp"

#include "diagnostics/log.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene {

namespace {

// Turns the lot's corner heights into a finer sample grid, lowers it where a covered tile is
// warped, and builds from it the terrain mesh with its paint and caustics parts, plus the build
// modes' grid. drawTerrain does this once and leaves a LotGround record in the scene.
// refreshLotGround later repeats the sampling from that record and overwrites heights and normals
// in place, so both must sample, lower and order their vertices alike. Vertices come in one order
// throughout: the samples with x as the outer index, then those that corner clipping adds.
constexpr unsigned kSubdivisions = 4;
// Key in the lot's level grids of the grid that marks where ground is left out; drawTerrain tests
// it at the centre of each quarter-tile sub-cell.
constexpr std::uint32_t kQuarterGridKey = 21;
// Paint layer c keeps its weights in the tile grid with key base + c, so layer 2 is looked up
// under 23742.
constexpr std::uint32_t kPaintArrayBase = 23740;
// Lots span at most 256 tiles; a larger height grid is damaged and would cost gigabytes.
constexpr std::uint32_t kMaxCorners = 257;

// A view over the height samples, which it doesn't own, so the vector must outlive it. Sample (i,
// j) lies at i * sy + j. Indices outside the grid are clamped to its border, which needs sx and sy
// of at least 1.
struct Samples {
    unsigned sx = 0, sy = 0, n = kSubdivisions;
    const std::vector<float>* heights = nullptr;
    float at(int i, int j) const {
        i = std::clamp(i, 0, int(sx) - 1);
        j = std::clamp(j, 0, int(sy) - 1);
        return (*heights)[std::size_t(i) * sy + std::size_t(j)];
    }
    // Central difference over the two neighbours on each axis, which lie 2/n tiles apart. With n =
    // 4 the step is 0.5, so a rise of 0.5 along x is a slope of 1 and gives (-1, 0, 1) before
    // normalising, about (-0.71, 0, 0.71).
    std::array<float, 3> normal(int i, int j) const {
        const float dx = at(i + 1, j) - at(i - 1, j);
        const float dy = at(i, j + 1) - at(i, j - 1);
        const float step = 2.0f / float(n);
        std::array<float, 3> v{-dx / step, -dy / step, 1.0f};
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return {v[0] / l, v[1] / l, v[2] / l};
    }
};

// The negated test also catches a NaN length, so a vector without a usable direction becomes
// straight up instead of being divided by zero.
std::array<float, 3> normalised(std::array<float, 3> v) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(l > 0.0f)) return {0, 0, 1};
    return {v[0] / l, v[1] / l, v[2] / l};
}

// fx blends along the first index and fy along the second; 0 gives the v00 side and 1 the far
// side.
template <class T>
T bilinear(T v00, T v10, T v01, T v11, float fx, float fy) {
    return (1.0f - fy) * ((1.0f - fx) * v00 + fx * v10) + fy * ((1.0f - fx) * v01 + fx * v11);
}

// Height and normal of a clip vertex from its sub-cell's four samples.
std::pair<float, std::array<float, 3>> clipSample(const Samples& s, const ClipVertex& v) {
    const float h =
        bilinear(s.at(v.i, v.j), s.at(v.i + 1, v.j), s.at(v.i, v.j + 1), s.at(v.i + 1, v.j + 1), v.fx, v.fy);
    // Blending unit normals shortens them, so the result is normalised again. Drawing and
    // refreshing both come through here, which keeps clipped vertices consistent with the samples
    // around them.
    const auto n00 = s.normal(v.i, v.j), n10 = s.normal(v.i + 1, v.j), n01 = s.normal(v.i, v.j + 1),
               n11 = s.normal(v.i + 1, v.j + 1);
    std::array<float, 3> n{};
    for (int k = 0; k < 3; ++k) n[std::size_t(k)] = bilinear(n00[k], n10[k], n01[k], n11[k], v.fx, v.fy);
    return {h, normalised(n)};
}

// Gives the floor grid only when a cell holds 8 bytes, that is four 16-bit values, one per
// triangular quarter of the tile; otherwise null. The pointer refers into the lot and is good only
// as long as that grid stays in place.
const lotrecords::LevelGrid* coveringGrid(const content::Lot& lot) {
    const auto it = lot.levelGrids.find(kFloorGridKey);
    return it != lot.levelGrids.end() && it->second.bytesPerCell == 8 ? &it->second : nullptr;
}

bool anyCovering(const lotrecords::LevelGrid& coverings, int level, int x, int y) {
    if (!coverings.contains(level, x, y)) return false;
    for (std::size_t q = 0; q < 4; ++q)
        if (coverings.u16At(level, x, y, q) != 0) return true;
    return false;
}

} // namespace

// Treats the tile as four triangles that meet at its centre, and interpolates the height in those
// that have a covering and contain the point. Returns nothing when there is no usable covering
// grid, the tile lies outside it, or no covered quarter contains the point. px and py are in tiles
// on the lot, not relative to the tile.
std::optional<float> floorHeightAt(const content::Lot& lot, const Heights& heights, int level, int tx, int ty, float px,
                                   float py) {
    const auto* coverings = coveringGrid(lot);
    if (coverings == nullptr || !coverings->contains(level, tx, ty)) return std::nullopt;
    // The corners run round the tile, so quarter q spans the edge from corner q to corner q + 1:
    // quarter 0 lies at low x, 1 at high y, 2 at high x and 3 at low y.
    const int cx[4] = {tx, tx, tx + 1, tx + 1};
    const int cy[4] = {ty, ty + 1, ty + 1, ty};
    float sum = 0.0f;
    int exactCount = 0;
    for (int k = 0; k < 4; ++k) {
        bool exact = false;
        const float h = heights.at(level, cx[k], cy[k], exact);
        if (exact) {
            sum += h;
            ++exactCount;
        }
    }
    // The centre is the mean of those corners that have an exact height. With corners 0, 0, 0 and
    // 4, all exact, it is 1; with none exact it falls back to the level's nominal height.
    const float centreHeight = exactCount > 0 ? sum / float(exactCount) : float(level) * kStoreyHeight;
    const float ox = float(tx) + 0.5f, oy = float(ty) + 0.5f;
    std::optional<float> lowest;
    for (int q = 0; q < 4; ++q) {
        if (coverings->u16At(level, tx, ty, std::size_t(q)) == 0) continue;
        const int r = (q + 1) % 4;
        const float ax = float(cx[q]), ay = float(cy[q]), bx = float(cx[r]), by = float(cy[r]);
        const float d = (by - oy) * (ax - ox) + (ox - bx) * (ay - oy);
        if (std::fabs(d) < 1e-12f) continue;
        // Barycentric weights of the two corners and the centre, which sum to 1. For the point
        // (0.25, 0.5) in tile (0, 0), quarter 0 gives 0.25, 0.25 and 0.5.
        const float wa = ((by - oy) * (px - ox) + (ox - bx) * (py - oy)) / d;
        const float wb = ((oy - ay) * (px - ox) + (ax - ox) * (py - oy)) / d;
        const float wc = 1.0f - wa - wb;
        // The small tolerance keeps points on a shared edge from slipping between two quarters
        // through rounding. Such a point can match several quarters, and then the lowest height
        // wins.
        if (wa < -1e-4f || wb < -1e-4f || wc < -1e-4f) continue;
        const float h = wa * heights.nearest(level, ax, ay) + wb * heights.nearest(level, bx, by) + wc * centreHeight;
        if (!lowest || h < *lowest) lowest = h;
    }
    return lowest;
}

// Lowers samples in place so that the ground doesn't poke through coverings on warped tiles. It
// first brings the samples down to the floor, then the sub-cell centres. Both passes only ever
// lower, so work done for one tile isn't undone by a neighbour that shares its edge samples.
void lowerGroundUnderFloors(const content::Lot& lot, const Heights& heights, int level, unsigned n, unsigned sx,
                            unsigned sy, std::vector<float>& samples) {
    const auto* coverings = coveringGrid(lot);
    // A zero n would divide by zero below, and a zero sx or sy would wrap round in the unsigned
    // subtraction. The size check keeps the indexing inside the vector.
    if (coverings == nullptr || n == 0 || sx == 0 || sy == 0 || samples.size() != std::size_t(sx) * sy) return;
    const auto at = [&](unsigned i, unsigned j) -> float& { return samples[std::size_t(i) * sy + j]; };
    for (unsigned tx = 0; tx < (sx - 1) / n; ++tx) {
        for (unsigned ty = 0; ty < (sy - 1) / n; ++ty) {
            if (!anyCovering(*coverings, level, int(tx), int(ty))) continue;
            const auto h = [&](unsigned x, unsigned y) { return heights.nearest(level, float(x), float(y)); };
            // The sum is zero when the four corners lie in one plane, and then the floor's
            // triangles do too, so the tile is skipped. Corners 0, 0, 1, 1 on a plain slope cancel
            // out; a single corner raised by 1 leaves 1 and the tile is handled.
            if (std::fabs(h(tx, ty) + h(tx + 1, ty + 1) - h(tx + 1, ty) - h(tx, ty + 1)) <= 1e-4f) continue;
            // The bounds include the far edge, since samples on the tile's border also belong to
            // its surface.
            for (unsigned i = n * tx; i <= n * tx + n; ++i)
                for (unsigned j = n * ty; j <= n * ty + n; ++j) {
                    const auto f =
                        floorHeightAt(lot, heights, level, int(tx), int(ty), float(i) / float(n), float(j) / float(n));
                    if (f && *f < at(i, j)) at(i, j) = *f;
                }
            for (unsigned i = n * tx; i < n * tx + n; ++i)
                for (unsigned j = n * ty; j < n * ty + n; ++j) {
                    const auto f = floorHeightAt(lot, heights, level, int(tx), int(ty), (float(i) + 0.5f) / float(n),
                                                 (float(j) + 0.5f) / float(n));
                    if (!f) continue;
                    // A sub-cell is drawn as two triangles split along the diagonal from (i, j) to
                    // (i + 1, j + 1), so the ground at its centre is the mean of those two
                    // samples. Lowering both by the excess lowers the centre by the same amount:
                    // ends 0.5 and 0.3 over a floor at 0.3 give 0.1, and become 0.4 and 0.2.
                    const float over = (at(i, j) + at(i + 1, j + 1)) / 2.0f - *f;
                    if (over > 0.0f) {
                        at(i, j) -= over;
                        at(i + 1, j + 1) -= over;
                    }
                }
        }
    }
}

// Recomputes the ground after a height edit and writes heights and normals into the meshes that
// the record lists, leaving x, y, texture coordinates and triangles as they were. Returns the
// indices of the meshes written, even if their values came out the same. `changed`, when given,
// receives runs of differing vertices as (first, count); an early return leaves it as it was
// passed.
std::vector<std::int32_t> refreshLotGround(Scene& scene, const content::Lot& lot,
                                           std::vector<std::pair<std::int32_t, std::int32_t>>* changed) {
    if (!scene.ground) return {};
    const LotGround& ground = *scene.ground;
    const Heights heights = Heights::fromLot(lot);
    const unsigned n = unsigned(std::max(ground.subdivisions, 1));
    // Subdivision, level and water level come from the record instead of being worked out again,
    // so the new samples line up with the vertices already in the meshes.
    auto samples = heights.subdivided(ground.level, n, ground.waterLevel);
    const unsigned sx = unsigned(std::max(ground.samplesX, 0)), sy = unsigned(std::max(ground.samplesY, 0));
    lowerGroundUnderFloors(lot, heights, ground.level, n, sx, sy, samples);
    if (samples.size() != std::size_t(sx) * sy || samples.empty()) return {};
    const Samples s{sx, sy, n, &samples};
    const std::size_t count = samples.size() + ground.clipVertices.size();
    std::vector<float> z(count);
    std::vector<std::array<float, 3>> normals(count);
    for (unsigned i = 0; i < sx; ++i)
        for (unsigned j = 0; j < sy; ++j) {
            const std::size_t k = std::size_t(i) * sy + j;
            z[k] = samples[k];
            normals[k] = s.normal(int(i), int(j));
        }
    for (std::size_t c = 0; c < ground.clipVertices.size(); ++c) {
        const auto [h, normal] = clipSample(s, ground.clipVertices[c]);
        // Clip vertices follow the samples in the order in which drawTerrain recorded them, so
        // entry c belongs to vertex samples.size() + c.
        z[samples.size() + c] = h;
        normals[samples.size() + c] = normal;
    }
    // Only parts with exactly the expected vertex count are compared or written; any other layout
    // would put heights on the wrong vertices or run past the arrays.
    const auto fits = [&](const MeshPart& part) {
        return part.positions.size() == count * 3 && part.normals.size() == count * 3;
    };
    // The comparison must come before the loop that writes, or old and new values would be equal.
    // One fitting part is enough, because the ground parts are all built from the same vertices.
    if (changed != nullptr) {
        changed->clear();
        bool compared = false;
        for (const std::int32_t m : ground.meshes) {
            if (compared || m < 0 || std::size_t(m) >= scene.meshes.size()) continue;
            for (const auto& part : scene.meshes[std::size_t(m)].parts) {
                if (!fits(part)) continue;
                for (std::size_t v = 0; v < count; ++v) {
                    const bool differs = part.positions[3 * v + 2] != z[v] || part.normals[3 * v] != normals[v][0] ||
                                         part.normals[3 * v + 1] != normals[v][1] ||
                                         part.normals[3 * v + 2] != normals[v][2];
                    if (!differs) continue;
                    // Extends the last run when this vertex follows directly on it: differing
                    // vertices 5, 6, 7 and 9 become (5, 3) and (9, 1).
                    if (!changed->empty() && changed->back().first + changed->back().second == std::int32_t(v))
                        ++changed->back().second;
                    else changed->emplace_back(std::int32_t(v), 1);
                }
                compared = true;
                break;
            }
        }
    }
    std::vector<std::int32_t> result;
    for (const std::int32_t m : ground.meshes) {
        if (m < 0 || std::size_t(m) >= scene.meshes.size()) continue;
        bool touched = false;
        for (auto& part : scene.meshes[std::size_t(m)].parts) {
            if (!fits(part)) continue;
            for (std::size_t v = 0; v < count; ++v) {
                part.positions[3 * v + 2] = z[v];
                std::copy(normals[v].begin(), normals[v].end(), part.normals.begin() + std::ptrdiff_t(3 * v));
            }
            touched = true;
        }
        if (touched) result.push_back(m);
    }
    // The scene's own copy of the samples follows the edit, but only if it was filled with the
    // same dimensions; drawTerrain fills it just for lots with a water level.
    if (scene.drawnGround.width == sx && scene.drawnGround.height == sy) scene.drawnGround.heights = samples;
    return result;
}

namespace lotscene {

// Builds one vertex array and lets the base, the paints, the caustics and the build grid all use
// it with index lists of their own. That shared layout is what allows refreshLotGround to update
// them together. Returns without ground when the height grid is missing, has no whole tile, is too
// large, or yields an unexpected number of samples.
void LotSceneBuilder::drawTerrain() {
    const auto* grid = heights.grid();
    if (grid == nullptr || grid->sizeX <= 1 || grid->sizeY <= 1) return;
    if (grid->sizeX > kMaxCorners || grid->sizeY > kMaxCorners) {
        log::warnOnce("lot: a height grid larger than any lot is left without ground", __FILE__, __LINE__);
        return;
    }
    auto& scene = builder.scene;
    const int groundIndex = lot.groundLevelIndex();
    // Falls back to level 0 when the height grid doesn't hold the lot's ground level.
    const int level = grid->contains(groundIndex, 0, 0) ? groundIndex : 0;
    const std::optional<float> waterLevel = builder.lotGroundLevel();
    auto samples = heights.subdivided(level, kSubdivisions, waterLevel);
    const unsigned W = grid->sizeX, H = grid->sizeY;
    // Four steps per tile plus the closing sample: 4 * (W - 1) + 1 = 4W - 3. Three corners, or two
    // tiles, give 9 samples. This and the literal 4 and 0.25 below are tied to kSubdivisions and
    // must change with it.
    const unsigned SX = kSubdivisions * W - 3, SY = kSubdivisions * H - 3;
    lowerGroundUnderFloors(lot, heights, level, kSubdivisions, SX, SY, samples);
    if (samples.size() != std::size_t(SX) * SY) return;
    floorLightMaps();
    scene.lotSize = {float(W - 1), float(H - 1)};
    const Samples s{SX, SY, kSubdivisions, &samples};

    // Base part: one vertex per sample, then the vertices that clipping adds.
    MeshPart base;
    base.positions.reserve(samples.size() * 3);
    // The first texture coordinates repeat every 20 tiles, while the second run from 0 to 1 across
    // the whole lot. W and H are above 1 here, so the divisions hold.
    const auto addVertex = [&](float x, float y, float h, const std::array<float, 3>& normal) {
        base.positions.insert(base.positions.end(), {x, y, h});
        base.normals.insert(base.normals.end(), normal.begin(), normal.end());
        base.uvs.insert(base.uvs.end(), {x / 20.0f, y / 20.0f});
        base.uvs2.insert(base.uvs2.end(), {x / float(W - 1), y / float(H - 1)});
    };
    for (unsigned i = 0; i < SX; ++i)
        for (unsigned j = 0; j < SY; ++j)
            addVertex(0.25f * float(i), 0.25f * float(j), samples[std::size_t(i) * SY + j], s.normal(int(i), int(j)));

    auto record = std::make_shared<LotGround>();
    record->subdivisions = int(kSubdivisions);
    record->samplesX = int(SX);
    record->samplesY = int(SY);
    record->level = level;
    record->waterLevel = waterLevel;

    // Replacement triangles for sub-cells that a corner cut touches, keyed by sample index. An
    // entry replaces the plain square even when it is empty, which is how a sub-cell that is cut
    // away entirely disappears.
    std::map<std::pair<unsigned, unsigned>, std::vector<std::uint32_t>> clipped;
    for (const auto& [tile, cuts] : cutsByTile(lot.curvedPoolWalls)) {
        // A negative tile would turn into a huge index in the unsigned conversion below.
        if (tile.first < 0 || tile.second < 0) continue;
        for (unsigned a = 0; a < 4; ++a)
            for (unsigned b = 0; b < 4; ++b) {
                const unsigned i = 4 * unsigned(tile.first) + a, j = 4 * unsigned(tile.second) + b;
                if (i + 1 >= SX || j + 1 >= SY) continue;
                const float x0 = 0.25f * float(i), y0 = 0.25f * float(j);
                const CutPolygon square{{x0, y0}, {x0 + 0.25f, y0}, {x0 + 0.25f, y0 + 0.25f}, {x0, y0 + 0.25f}};
                auto& triangles = clipped[{i, j}];
                for (const auto& piece : cutCorners(square, cuts)) {
                    const auto first = std::uint32_t(base.vertexCount());
                    for (const auto& p : piece) {
                        // Stores the vertex as a sub-cell plus fractions, so its height can be
                        // worked out again after an edit. The clamp stops rounding in the cutter
                        // from reaching beyond the sub-cell's samples.
                        ClipVertex v{int(i), int(j), std::clamp((p[0] - x0) / 0.25f, 0.0f, 1.0f),
                                     std::clamp((p[1] - y0) / 0.25f, 0.0f, 1.0f)};
                        const auto [h, normal] = clipSample(s, v);
                        // The record and the vertex array must grow in step, as the refresh and
                        // the per-vertex values below match them by position.
                        record->clipVertices.push_back(v);
                        addVertex(p[0], p[1], h, normal);
                    }
                    // Splits the piece into a fan from its first vertex, which suits convex
                    // pieces: five corners give three triangles, and fewer than three give none.
                    for (std::uint32_t k = 1; k + 1 < piece.size(); ++k)
                        triangles.insert(triangles.end(), {first, first + k, first + k + 1});
                }
            }
    }

    const lotrecords::LevelGrid* holes = nullptr;
    if (const auto it = lot.levelGrids.find(kQuarterGridKey); it != lot.levelGrids.end()) holes = &it->second;
    // The one source of triangles for the base, paint and caustics parts, so holes and cuts agree
    // between the layers. A hole is tested at the sub-cell's centre (i = 5 gives x = 1.375) and
    // takes precedence over clipped triangles.
    const auto subCellTriangles = [&](unsigned i, unsigned j, std::vector<std::uint32_t>& out) {
        if (holes != nullptr && noFloorAt(*holes, level, (float(i) + 0.5f) / 4.0f, (float(j) + 0.5f) / 4.0f)) return;
        if (const auto it = clipped.find({i, j}); it != clipped.end()) {
            out.insert(out.end(), it->second.begin(), it->second.end());
            return;
        }
        // Without a cut, the square is split along the diagonal from (i, j) to (i + 1, j + 1).
        // lowerGroundUnderFloors relies on this split when it takes a centre height from those two
        // samples.
        const auto d = std::uint32_t(SY * i + j);
        out.insert(out.end(), {d, d + SY, d + SY + 1, d, d + SY + 1, d + 1});
    };
    for (unsigned i = 0; i + 1 < SX; ++i)
        for (unsigned j = 0; j + 1 < SY; ++j) subCellTriangles(i, j, base.indices);

    // Material: the lot's base texture, or a plain ground colour.
    int material = -1;
    if (lot.texturePaints && !lot.texturePaints->baseTexture.empty())
        material = builder.terrainMaterial(lot.texturePaints->baseTexture, 5, 0.9f, false);
    // The plain colour also steps in when a material was made but has no texture. The sign test
    // has to come first, since a negative index can't be looked up.
    if (material < 0 || scene.materials[std::size_t(material)].texture < 0) {
        material = builder.colorMaterial("terrain", {0.32f, 0.45f, 0.25f}, true);
        if (material >= 0) scene.materials[std::size_t(material)].terrainLayer = true;
    }
    Mesh terrain;
    terrain.name = "terrain";
    base.material = material;
    // Copied rather than moved, because the layers and the build grid still read the base vertices
    // below.
    terrain.parts.push_back(base);

    // Paint layers over the base part's vertices.
    const std::size_t vertexCount = base.vertexCount();
    // Each layer carries the full vertex arrays even if it draws few sub-cells. Indices from
    // subCellTriangles then stay valid, and the part passes the size check in refreshLotGround.
    const auto withVertices = [&](MeshPart part) {
        part.positions = base.positions;
        part.normals = base.normals;
        part.uvs = base.uvs;
        part.uvs2 = base.uvs2;
        return part;
    };
    // Extends values given per sample to the clip vertices by the same interpolation as their
    // heights, so the output has one value per vertex in vertex order.
    const auto mixed = [&](const std::vector<float>& perSample, std::vector<float>& out) {
        out.assign(perSample.begin(), perSample.end());
        for (const auto& v : record->clipVertices) {
            const auto at = [&](int i, int j) { return perSample[std::size_t(i) * SY + std::size_t(j)]; };
            out.push_back(bilinear(at(v.i, v.j), at(v.i + 1, v.j), at(v.i, v.j + 1), at(v.i + 1, v.j + 1), v.fx, v.fy));
        }
    };
    if (lot.texturePaints) {
        const auto& paints = lot.texturePaints->paints;
        for (std::size_t c = 0; c < paints.size(); ++c) {
            const auto it = lot.tileGrids.find(kPaintArrayBase + std::uint32_t(c));
            // Weights must be one byte per height sample; a layer with other dimensions is skipped
            // and the remaining layers still go ahead.
            if (it == lot.tileGrids.end() || it->second.width != SX || it->second.height != SY ||
                it->second.bytesPerCell != 1)
                continue;
            const auto& weights = it->second;
            const auto byteAt = [&](unsigned i, unsigned j) {
                // With smooth skirts the outermost row and column take the weight of their inner
                // neighbour. This affects only the drawn alpha; the choice of sub-cells below
                // reads the stored weights.
                if (builder.smoothLotSkirts) {
                    if (i == SX - 1 && i > 0) --i;
                    if (j == SY - 1 && j > 0) --j;
                }
                return weights.byteAt(int(i), int(j));
            };
            MeshPart part;
            for (unsigned i = 0; i + 1 < SX; ++i)
                for (unsigned j = 0; j + 1 < SY; ++j) {
                    const auto top =
                        std::max({weights.byteAt(int(i), int(j)), weights.byteAt(int(i + 1), int(j)),
                                  weights.byteAt(int(i), int(j + 1)), weights.byteAt(int(i + 1), int(j + 1))});
                    // A sub-cell is kept when its strongest corner exceeds 10 of 255: corners 0,
                    // 0, 0, 10 are dropped, and 0, 0, 0, 11 are kept.
                    if (top > 10) subCellTriangles(i, j, part.indices);
                }
            if (part.indices.empty()) continue;
            const int paintMaterial = builder.terrainMaterial(paints[c], 5, 0.9f, true);
            if (paintMaterial < 0) continue;
            std::vector<float> alphas(std::size_t(SX) * SY);
            for (unsigned i = 0; i < SX; ++i)
                for (unsigned j = 0; j < SY; ++j) alphas[std::size_t(i) * SY + j] = float(byteAt(i, j)) / 255.0f;
            part = withVertices(std::move(part));
            mixed(alphas, part.alphas);
            part.material = paintMaterial;
            terrain.parts.push_back(std::move(part));
            ++report.terrainPaints;
        }
    }

    // Pond caustics under the water surface.
    const auto water = lot.tileGrids.find(kWaterSurfaceArray);
    if (!builder.poolStylePonds && water != lot.tileGrids.end()) {
        // Water depth per sample in units of 0.75, with -1 where there is no water. The ground is
        // taken 0.01 lower, so water level with it still counts as slightly deep. Water at 1.0
        // over ground at 0.26 gives 0.75 / 0.75 = 1.
        std::vector<float> depth(std::size_t(SX) * SY, -1.0f);
        for (unsigned i = 0; i < SX; ++i)
            for (unsigned j = 0; j < SY; ++j)
                if (const auto w = terrainValueAt(water->second, 0.25f * float(i), 0.25f * float(j)))
                    depth[std::size_t(i) * SY + j] = (*w - (samples[std::size_t(i) * SY + j] - 0.01f)) / 0.75f;
        MeshPart part;
        for (unsigned i = 0; i + 1 < SX; ++i)
            for (unsigned j = 0; j + 1 < SY; ++j) {
                const auto d = [&](unsigned a, unsigned b) { return depth[std::size_t(a) * SY + b]; };
                // One corner under water is enough, so the sub-cells along the shore are included
                // and the depth fades across them.
                if (std::max({d(i, j), d(i + 1, j), d(i, j + 1), d(i + 1, j + 1)}) > 0.0f)
                    subCellTriangles(i, j, part.indices);
            }
        const int caustics = part.indices.empty() ? -1 : builder.causticsMaterial("pond caustics");
        if (caustics >= 0) {
            part = withVertices(std::move(part));
            mixed(depth, part.flaggedValues);
            // One value per vertex is what the caustics pass reads; the second slot stays 0.
            std::vector<float> pairs(vertexCount * 2, 0.0f);
            for (std::size_t v = 0; v < vertexCount && v < part.flaggedValues.size(); ++v)
                pairs[2 * v] = part.flaggedValues[v];
            part.flaggedValues = std::move(pairs);
            part.material = caustics;
            terrain.parts.push_back(std::move(part));
        }
    }

    scene.meshes.push_back(std::move(terrain));
    const auto terrainMesh = std::int32_t(scene.meshes.size() - 1);
    record->meshes.push_back(terrainMesh);
    // Keeps a copy of the samples as drawn, after lowering, for lots with a water level;
    // refreshLotGround keeps it current.
    if (waterLevel) {
        scene.drawnGround.samplesPerTile = kSubdivisions;
        scene.drawnGround.width = SX;
        scene.drawnGround.height = SY;
        scene.drawnGround.heights = samples;
        scene.drawnGround.waterLevel = *waterLevel;
    }
    Instance& inst = scene.instances.emplace_back();
    inst.mesh = terrainMesh;
    inst.name = "terrain";
    inst.kind = instance_kind::plain;
    inst.level = 0;
    const auto& block = scene.lotLightMaps;
    // The light texture is chosen by the level the ground was sampled from, although the instance
    // itself is placed on level 0. Without a texture for that level the light fields keep their
    // defaults.
    if (block && level >= 0 && std::size_t(level) < block->levelTextures.size()) {
        inst.lightTexture = block->levelTextures[std::size_t(level)];
        inst.lightScale = 1.8f;
        inst.levelLit = true;
    }

    const int gridMaterial = builder.groundGridMaterial();
    if (gridMaterial >= 0) {
        MeshPart part;
        part.positions = base.positions;
        part.normals = base.normals;
        part.indices = base.indices;
        part.uvs.reserve(vertexCount * 2);
        // Texture coordinates are the positions in tiles, so one texture repeat covers exactly one
        // tile.
        for (std::size_t v = 0; v < vertexCount; ++v)
            part.uvs.insert(part.uvs.end(), {base.positions[3 * v], base.positions[3 * v + 1]});
        std::map<int, MeshPart> parts;
        parts.emplace(gridMaterial, std::move(part));
        const int mesh = builder.addMesh("ground grid", std::move(parts));
        if (mesh >= 0) {
            // Recording this mesh too makes the build grid follow height edits together with the
            // terrain.
            record->meshes.push_back(mesh);
            builder.addInstance(mesh, "ground grid", Transform{}, instance_kind::buildGrid, 0);
        }
    }
    // Handed over last, once the clip vertices and mesh indices are complete; refreshLotGround
    // does nothing while the scene has no record.
    scene.ground = std::move(record);
}

} // namespace lotscene

} // namespace ts2::scene
