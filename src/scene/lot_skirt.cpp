// The lot skirt: the neighborhood's ground around an entered lot with its edge fading out, sand
// near the water line, the sea over the cells under the water level and the roads that cross the
// band. Heights next to the lot follow the lot's own ground when its edges are smoothed.
#include "scene/lot_skirt.hpp"

#include "content/lot_reader.hpp"
#include "diagnostics/log.hpp"
#include "scene/lot_scene.hpp"
#include "scene/water_look.hpp"
#include "scene/water_outlines.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ts2::scene {

namespace {

// A cell that touches a smoothed lot edge is cut into 40 x 40 quads. With four vertices for each
// quad that is 6400 vertices a cell in the ground mesh, so raising this number is costly.
constexpr int kFineCells = 40;
// No lot spans more than 256 tiles; a larger height grid comes from a damaged lot.
constexpr std::uint32_t kMostCorners = 257;

int roundToInt(float v) { return std::isfinite(v) && std::fabs(v) < 1e9f ? int(std::lround(v)) : 0; }

std::array<float, 3> applied(const Transform& t, float x, float y, float z) {
    std::array<float, 3> p{x, y, z};
    t.apply(p, true);
    return p;
}

std::array<float, 3> normalised(std::array<float, 3> n, std::array<float, 3> fallback) {
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0.0f) || !std::isfinite(length)) return fallback;
    return {n[0] / length, n[1] / length, n[2] / length};
}

// Alphas are left to the caller. A part has either one for each vertex or none at all, since
// mixing the two would shift later weights to the wrong vertices.
void appendVertex(MeshPart& part, const std::array<float, 3>& p, const std::array<float, 3>& n, float u, float v) {
    part.positions.insert(part.positions.end(), p.begin(), p.end());
    part.normals.insert(part.normals.end(), n.begin(), n.end());
    part.uvs.insert(part.uvs.end(), {u, v});
}

// The four vertices from t on must run around the quad. The cut goes from the first to the third,
// which is the same diagonal that cellHeight uses.
void quadTriangles(MeshPart& part, std::uint32_t t) {
    part.indices.insert(part.indices.end(), {t, t + 1, t + 2, t, t + 2, t + 3});
}

// Lowers a mesh by 0.01. The roads are placed without it and so lie just above the ground, and
// addSkirtBlend adds 0.01 to its own heights to make up for it.
Transform raised() { return Transform::fromPositionYaw(0, 0, -0.01f, 0); }

// The skirt's ground shared by all its parts: the area, the lot's cells and its heights.
struct SkirtGround {
    const PaintedTerrain& terrain;
    const LotFootprint& footprint;
    SkirtArea area;
    float cell = 1;
    // The lot's cells are the half-open range from lx0 to lx1 and from ly0 to ly1. Read as corner
    // numbers, both ends belong to the lot's border.
    int lx0 = 0, ly0 = 0, lx1 = 0, ly1 = 0;
    Transform toLot;
    const Heights* heights = nullptr;
    int level = 0;
    bool hasLotHeights = false;
    // Set only together with hasLotHeights, and the constructor leaves them on only when fine has
    // its full size. The lookups into fine depend on that.
    bool blendEdges = false;
    std::vector<float> fine; // the lot heights four samples a tile
    int fineX = 0, fineY = 0;

    SkirtGround(bool smoothing, const PaintedTerrain& t, const LotFootprint& f, SkirtArea a, const Heights* h,
                int lotLevel)
        : terrain(t), footprint(f), area(a), cell(t.cellSize), toLot(f.placement.inverse()), heights(h),
          level(lotLevel) {
        lx0 = roundToInt(f.bounds[0] / cell);
        ly0 = roundToInt(f.bounds[1] / cell);
        lx1 = roundToInt(f.bounds[2] / cell);
        ly1 = roundToInt(f.bounds[3] / cell);
        const auto* grid = h ? h->grid() : nullptr;
        if (grid != nullptr && (grid->sizeX > kMostCorners || grid->sizeY > kMostCorners)) {
            log::warnOnce("lot skirt: a height grid larger than any lot is left out", __FILE__, __LINE__);
            grid = nullptr;
        }
        hasLotHeights = grid != nullptr;
        blendEdges = hasLotHeights && smoothing;
        if (!hasLotHeights) return;
        std::optional<float> water;
        // The water level is turned into a height of the lot, because the fine samples are in the
        // lot's own coordinates.
        if (smoothing) water = applied(toLot, 0, 0, t.waterLevel)[2];
        fine = h->subdivided(level, 4, water);
        // A row of n corners has n - 1 tiles of four steps each, which makes 4n - 3 samples: 11
        // corners give 41.
        fineX = int(4 * grid->sizeX - 3);
        fineY = int(4 * grid->sizeY - 3);
        if (fine.size() != std::size_t(fineX) * std::size_t(fineY)) hasLotHeights = blendEdges = false;
    }

    int width() const { return int(terrain.width); }
    int height() const { return int(terrain.height); }
    float vertexHeight(int x, int y) const {
        x = std::clamp(x, 0, width() - 1);
        y = std::clamp(y, 0, height() - 1);
        return terrain.heights[std::size_t(y) * terrain.width + std::size_t(x)];
    }
    bool inLot(int cx, int cy) const { return cx >= lx0 && cx < lx1 && cy >= ly0 && cy < ly1; }

    // Corners on the lot's border take the lot's height, moved back into the world, and all others
    // the terrain's. Ground, sand and roads read their corners here, so they meet the lot at one
    // height.
    float cornerHeight(int x, int y) const {
        const bool onBorder =
            x >= lx0 && x <= lx1 && y >= ly0 && y <= ly1 && (x == lx0 || x == lx1 || y == ly0 || y == ly1);
        if (hasLotHeights && onBorder) {
            const auto p = applied(toLot, float(x) * cell, float(y) * cell, 0);
            return applied(footprint.placement, p[0], p[1], heights->nearest(level, p[0], p[1]))[2];
        }
        return vertexHeight(x, y);
    }
    // Interpolates on the two triangles that are drawn and not bilinearly, so the height matches
    // the mesh between corners. With h00 = 0, h10 = 4, h01 = 0, h11 = 8 and fx = 0.75, fy = 0.25
    // it gives 0 + 3 + 1 = 4.
    float cellHeight(int cx, int cy, float x, float y) const {
        const float fx = std::clamp(x / cell - float(cx), 0.0f, 1.0f),
                    fy = std::clamp(y / cell - float(cy), 0.0f, 1.0f);
        const float h00 = cornerHeight(cx, cy), h10 = cornerHeight(cx + 1, cy);
        const float h01 = cornerHeight(cx, cy + 1), h11 = cornerHeight(cx + 1, cy + 1);
        return fx >= fy ? h00 + (h10 - h00) * fx + (h11 - h10) * fy : h00 + (h01 - h00) * fy + (h11 - h01) * fx;
    }
    // The world point is taken into the lot, looked up in fine, and the height moved back. A lot x
    // of 2.5625 gives sx = 10.25, so samples 10 and 11 with tx = 0.25. Points outside the lot read
    // its edge samples.
    float lotHeightAt(float x, float y) const {
        const auto p = applied(toLot, x, y, 0);
        const float sx = std::clamp(p[0] * 4.0f, 0.0f, float(fineX - 1)),
                    sy = std::clamp(p[1] * 4.0f, 0.0f, float(fineY - 1));
        const int ix = std::min(int(sx), fineX - 2 < 0 ? 0 : fineX - 2),
                  iy = std::min(int(sy), fineY - 2 < 0 ? 0 : fineY - 2);
        const float tx = sx - float(ix), ty = sy - float(iy);
        const auto at = [&](int i, int j) {
            // fine runs along y first, as x * fineY + y, while the terrain's heights run along x
            // first.
            return fine[std::size_t(std::min(i, fineX - 1)) * std::size_t(fineY) + std::size_t(std::min(j, fineY - 1))];
        };
        const float h = (at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx) * (1 - ty) +
                        (at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx) * ty;
        return applied(footprint.placement, p[0], p[1], h)[2];
    }
    // Which lot edge a cell touches from outside: 0 none, 1 right, 2 left, 3 top, 4 bottom.
    int lotEdge(int cx, int cy) const {
        // Cells that meet the lot only at a corner pass neither range test and return 0.
        if (ly0 <= cy && cy < ly1) {
            if (cx == lx1) return 1;
            if (cx + 1 == lx0) return 2;
        }
        if (lx0 <= cx && cx < lx1) {
            if (cy == ly1) return 3;
            if (cy + 1 == ly0) return 4;
        }
        return 0;
    }
    bool fineCell(int cx, int cy) const { return blendEdges && lotEdge(cx, cy) != 0; }
    // On the lot's edge the result equals the lot's fine height, and the correction shrinks to
    // nothing one cell away, where the cell joins the plain terrain. With a cell of 10, a
    // difference of 2 and a distance of 2.5 it adds 2 * 0.75 = 1.5.
    float edgeBlendedHeight(int cx, int cy, float x, float y) const {
        const float h = cellHeight(cx, cy, x, y);
        if (!blendEdges) return h;
        float ex = x, ey = y, distance = 0;
        switch (lotEdge(cx, cy)) {
        case 1: ex = float(lx1) * cell, distance = x - ex; break;
        case 2: ex = float(lx0) * cell, distance = ex - x; break;
        case 3: ey = float(ly1) * cell, distance = y - ey; break;
        case 4: ey = float(ly0) * cell, distance = ey - y; break;
        default: return h;
        }
        return h + (lotHeightAt(ex, ey) - cellHeight(cx, cy, ex, ey)) * std::max(0.0f, 1.0f - distance / cell);
    }
    // Inside the footprint the lot's own heights answer, outside it the blended terrain. The cell
    // is held to width - 2 so that cx + 1 is still a corner. That needs a terrain of at least 2 by
    // 2 corners, which addLotSkirt and setLotSeaDepth check before they build a SkirtGround.
    float heightAt(float x, float y) const {
        const auto& b = footprint.bounds;
        if (hasLotHeights && x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3]) return lotHeightAt(x, y);
        const float fx = std::isfinite(x) ? std::floor(x / cell) : 0.0f,
                    fy = std::isfinite(y) ? std::floor(y / cell) : 0.0f;
        const int cx = int(std::clamp(fx, 0.0f, float(width() - 2))),
                  cy = int(std::clamp(fy, 0.0f, float(height() - 2)));
        return edgeBlendedHeight(cx, cy, x, y);
    }
    // The border of the area is invisible and the ring of corners one step in is half visible, so
    // the skirt runs out over two cells.
    float fade(int x, int y) const {
        if (x == area.x0 || x == area.x1 || y == area.y0 || y == area.y1) return 0.0f;
        if (x == area.x0 + 1 || x == area.x1 - 1 || y == area.y0 + 1 || y == area.y1 - 1) return 0.5f;
        return 1.0f;
    }
    std::array<float, 3> vertexNormal(int x, int y) const {
        const std::size_t i = (std::size_t(y) * terrain.width + std::size_t(x)) * 3;
        if (i + 2 >= terrain.normals.size()) return {0, 0, 1};
        const std::array<float, 3> n{terrain.normals[i], terrain.normals[i + 1], terrain.normals[i + 2]};
        return n[0] == 0 && n[1] == 0 && n[2] == 0 ? std::array<float, 3>{0, 0, 1} : n;
    }
    // Cuts cell (cx, cy) into n × n quads, each with four vertices of its own; `vertex` appends
    // the corner at cell fraction (u, v) to the part it is given. Every grid point is worked out
    // once and copied to the quads that share it.
    template <class Vertex>
    void emitCell(MeshPart& part, int cx, int cy, const Vertex& vertex) const {
        const int n = fineCell(cx, cy) ? kFineCells : 1;
        MeshPart grid;
        // vertex has to append exactly one vertex for each call, and the calls run row by row,
        // because copy finds a point at j * (n + 1) + i. A fine cell works out 41 * 41 = 1681
        // points.
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) vertex(grid, float(i) / float(n), float(j) / float(n));
        const bool weighted = !grid.alphas.empty();
        const auto copy = [&](int i, int j) {
            const std::size_t k = std::size_t(j) * std::size_t(n + 1) + std::size_t(i);
            part.positions.insert(part.positions.end(), grid.positions.begin() + std::ptrdiff_t(3 * k),
                                  grid.positions.begin() + std::ptrdiff_t(3 * k + 3));
            part.normals.insert(part.normals.end(), grid.normals.begin() + std::ptrdiff_t(3 * k),
                                grid.normals.begin() + std::ptrdiff_t(3 * k + 3));
            part.uvs.insert(part.uvs.end(), grid.uvs.begin() + std::ptrdiff_t(2 * k),
                            grid.uvs.begin() + std::ptrdiff_t(2 * k + 2));
            if (weighted) part.alphas.push_back(grid.alphas[k]);
        };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const auto t = std::uint32_t(part.positions.size() / 3);
                copy(i, j);
                copy(i + 1, j);
                copy(i + 1, j + 1);
                copy(i, j + 1);
                quadTriangles(part, t);
            }
    }
};

// The mesh is added even when no instance comes back; the settings are then skipped. Each instance
// made here is marked as outside the lot.
void addPartsMesh(SceneBuilder& builder, std::map<int, MeshPart> parts, const std::string& meshName,
                  const std::string& instanceName, std::uint8_t kind, const Transform& placement,
                  const std::function<void(Instance&)>& settings) {
    const int mesh = builder.addMesh(meshName, std::move(parts));
    if (Instance* instance = builder.addInstance(mesh, instanceName, placement, kind, 0)) {
        instance->outsideLot = 1;
        if (settings) settings(*instance);
    }
}

// Returns the solid ground material, or a negative number when the texture gave none.
// addSkirtBlend builds its own materials from it.
int addSkirtGround(SceneBuilder& builder, const SkirtGround& g) {
    int opaque = builder.textureMaterial(g.footprint.groundTexture, 1.0f, false);
    int fading = -1;
    if (opaque >= 0) {
        // The layers are stacked by these numbers: the ground at -48, the sand at -47 and -45, the
        // blend from -44 up.
        builder.scene.materials[std::size_t(opaque)].drawOrder = -48;
        // A copy and not a reference, because push_back may move the whole material list.
        Material copy = builder.scene.materials[std::size_t(opaque)];
        copy.name += " (fading)";
        copy.blendMode = 2;
        builder.scene.materials.push_back(std::move(copy));
        fading = int(builder.scene.materials.size() - 1);
    }
    std::map<int, MeshPart> parts;
    for (int cy = g.area.y0; cy < g.area.y1; ++cy)
        for (int cx = g.area.x0; cx < g.area.x1; ++cx) {
            if (g.inLot(cx, cy)) continue;
            const float f00 = g.fade(cx, cy), f10 = g.fade(cx + 1, cy), f01 = g.fade(cx, cy + 1),
                        f11 = g.fade(cx + 1, cy + 1);
            // Cells with a corner in the fading rim go to the fading part and the rest to the
            // solid one, which therefore carries no alphas.
            const bool faded = f00 < 1 || f10 < 1 || f01 < 1 || f11 < 1;
            // Without a ground material every cell goes into one part, with no weights.
            const bool weighted = faded && fading >= 0;
            MeshPart& part = parts[weighted ? fading : opaque];
            const auto n00 = g.vertexNormal(cx, cy), n10 = g.vertexNormal(cx + 1, cy);
            const auto n01 = g.vertexNormal(cx, cy + 1), n11 = g.vertexNormal(cx + 1, cy + 1);
            const bool fine = g.fineCell(cx, cy);
            g.emitCell(part, cx, cy, [&](MeshPart& out, float u, float v) {
                const float x = (float(cx) + u) * g.cell, y = (float(cy) + v) * g.cell;
                const float h = g.edgeBlendedHeight(cx, cy, x, y);
                std::array<float, 3> normal;
                if (fine) {
                    // heightAt is used and not the cell's own height, so the samples can reach
                    // over the edge into the lot or the next cell and the shading does not break
                    // there. The samples lie 0.5 apart, hence the factor 2: a rise of 0.25 gives a
                    // slope of 0.5.
                    const auto slope = normalised({-(g.heightAt(x + 0.25f, y) - g.heightAt(x - 0.25f, y)) * 2.0f,
                                                   -(g.heightAt(x, y + 0.25f) - g.heightAt(x, y - 0.25f)) * 2.0f, 1.0f},
                                                  {0, 0, 1});
                    // Under water the normal turns upright: half a unit down it is half slope and
                    // half up, and from one unit down it points straight up.
                    float a = g.terrain.waterLevel - h;
                    a = std::isfinite(a) ? std::clamp(a, 0.0f, 1.0f) : 0.0f;
                    normal = normalised({(1 - a) * slope[0], (1 - a) * slope[1], (1 - a) * slope[2] + a}, {0, 0, 1});
                } else {
                    for (std::size_t k = 0; k < 3; ++k)
                        normal[k] = ((1 - u) * n00[k] + u * n10[k]) * (1 - v) + ((1 - u) * n01[k] + u * n11[k]) * v;
                }
                appendVertex(out, {x, y, h}, normal, float(cx) + u, float(cy) + v);
                if (weighted) out.alphas.push_back(((1 - u) * f00 + u * f10) * (1 - v) + ((1 - u) * f01 + u * f11) * v);
            });
        }
    addPartsMesh(builder, std::move(parts), "lot skirt", "lot skirt", instance_kind::lotSkirt, raised(), nullptr);
    return opaque;
}

// Lays two sand layers over the ground, each on the same points as the ground mesh so that the
// surfaces coincide. The vertex weights decide how much of the sand shows.
void addSkirtSand(SceneBuilder& builder, const SkirtGround& g) {
    const float water = g.terrain.waterLevel;
    // Looks at the 5 x 5 corners around (x, y). Corners outside the terrain count as height 0, so
    // the terrain's border is near water whenever the water level is 0 or above.
    const auto nearWater = [&](int x, int y) {
        for (int j = y - 2; j <= y + 2; ++j)
            for (int i = x - 2; i <= x + 2; ++i) {
                const bool inside = i >= 0 && j >= 0 && i < g.width() && j < g.height();
                if ((inside ? g.cornerHeight(i, j) : 0.0f) <= water) return true;
            }
        return false;
    };
    struct Layer {
        const char* texture;
        int order;
        std::uint32_t tint;
        bool deep;
    };
    for (const Layer layer : {Layer{"lot-sand-02", -47, 1, false}, Layer{"terrain-deepwatersand", -45, 2, true}}) {
        const int material = builder.blendedTextureMaterial(layer.texture, layer.order);
        if (material < 0) continue;
        // t is the share of sand that is missing. The first layer is full below the water and gone
        // 2 above it, so 0.5 above the water leaves 0.75. The deep layer is full from 20 below the
        // water and gone at 5 below: at 12.5 below, d is 7.5 and half remains. Where no water is
        // near, the ramp is left out and the sand stops at once. fade thins both layers towards
        // the skirt's rim.
        const auto weight = [&](int x, int y) {
            const float h = g.cornerHeight(x, y);
            float t = 1.0f;
            if (!layer.deep) {
                const float d = h - water;
                t = d < 0 ? 0.0f : (d < 2 && nearWater(x, y) ? d * 0.5f : 1.0f);
            } else {
                const float d = h - water + 20.0f;
                t = d < 0 ? 0.0f : (d < 15 && nearWater(x, y) ? d / 15.0f : 1.0f);
            }
            return (1.0f - t) * g.fade(x, y);
        };
        std::map<int, MeshPart> parts;
        for (int cy = g.area.y0; cy < g.area.y1; ++cy)
            for (int cx = g.area.x0; cx < g.area.x1; ++cx) {
                if (g.inLot(cx, cy)) continue;
                const float w00 = weight(cx, cy), w10 = weight(cx + 1, cy), w01 = weight(cx, cy + 1),
                            w11 = weight(cx + 1, cy + 1);
                if (!(w00 > 0 || w10 > 0 || w01 > 0 || w11 > 0)) continue;
                MeshPart& part = parts[material];
                g.emitCell(part, cx, cy, [&](MeshPart& out, float u, float v) {
                    const float x = (float(cx) + u) * g.cell, y = (float(cy) + v) * g.cell;
                    appendVertex(out, {x, y, g.edgeBlendedHeight(cx, cy, x, y)}, {0, 0, 1}, float(cx) + u,
                                 float(cy) + v);
                    out.alphas.push_back(((1 - u) * w00 + u * w10) * (1 - v) + ((1 - u) * w01 + u * w11) * v);
                });
            }
        addPartsMesh(builder, std::move(parts), layer.texture, "lot skirt sand", instance_kind::plain, raised(),
                     [&](Instance& instance) { instance.hasTint = layer.tint; });
    }
}

// Returns the cells that were given sea, which addSeaCaustics then lights. The positions are in
// the lot's coordinates and the instance carries the placement. vertexHeight answers for terrain
// corners, height for points between them.
std::vector<std::pair<int, int>> addSkirtSea(SceneBuilder& builder, const SkirtGround& g,
                                             const content::WorldBounds* bounds, const PlaneHeight& vertexHeight,
                                             const PlaneHeight& height) {
    std::vector<std::pair<int, int>> cells;
    const auto& f = g.footprint;
    const bool edgeSea = bounds != nullptr && f.edge.has_value();
    const bool realistic = builder.poolStyleSea;
    const std::array<float, 3> colour{0.4f, 0.6f, 0.9f};
    const int material =
        realistic || edgeSea
            ? builder.waterMaterial("lotSkirtSea", "poolShape-body-bump", "neighborhood-sky2-envcube", colour, 0.4f, 6,
                                    realistic ? "causticsTiled" : "")
            : builder.environmentMaterial("lotSkirtSeaNoReflection", "neighborhood-sky2-envcube", colour, 0.4f, 1);
    if (material < 0) return cells;
    const float water = g.terrain.waterLevel;
    const PointConversion toLot = [&](float* p) {
        const auto q = applied(g.toLot, p[0], p[1], p[2]);
        std::copy(q.begin(), q.end(), p);
    };
    std::map<int, MeshPart> parts;
    MeshPart& part = parts[material];
    std::array<float, 3> low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::max()};
    std::array<float, 3> high{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                              std::numeric_limits<float>::lowest()};
    for (int y = g.area.y0; y < g.area.y1; ++y)
        for (int x = g.area.x0; x < g.area.x1; ++x) {
            const std::array<std::pair<int, int>, 4> corners{{{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}}};
            bool sea = false;
            // One corner under the water level is enough, so the surface runs into the rising
            // ground instead of ending before it.
            for (const auto& [cx, cy] : corners) sea = sea || water > g.vertexHeight(cx, cy);
            // A cell that is dry by its heights still counts when all four corners lie in the band
            // along the lot's edge. sea is set to true first, so one corner outside the band
            // clears it.
            if (!sea && edgeSea) {
                sea = true;
                for (const auto& [cx, cy] : corners) {
                    const auto p = applied(g.toLot, float(cx) * g.cell, float(cy) * g.cell, 0);
                    sea = sea && bounds->inEdgeBand(f.edge, p[0], p[1], 7);
                }
            }
            if (!sea) continue;
            cells.emplace_back(x, y);
            if (realistic) {
                // Cells with less than 2 of water at some corner are cut 8 x 8, so that their
                // depth values follow the shore more closely. Deeper cells stay one quad.
                bool shallow = false;
                for (const auto& [cx, cy] : corners)
                    shallow = shallow || water - vertexHeight(float(cx) * g.cell, float(cy) * g.cell) < 2.0f;
                addWaterGrid(part, g.terrain, x, y, height, toLot, 1.5f, shallow ? 8 : 1);
                for (const auto& [cx, cy] : corners)
                    for (const float z : {vertexHeight(float(cx) * g.cell, float(cy) * g.cell), water}) {
                        const auto p = applied(g.toLot, float(cx) * g.cell, float(cy) * g.cell, z);
                        for (std::size_t k = 0; k < 3; ++k)
                            low[k] = std::min(low[k], p[k]), high[k] = std::max(high[k], p[k]);
                    }
            } else {
                const auto t = std::uint32_t(part.positions.size() / 3);
                for (const auto& [cx, cy] : corners) {
                    // The depth is passed as a texture coordinate, the same for u and v: 10 of
                    // water gives 0.4, and from 15 on it stays at 0.6.
                    const float s =
                        std::clamp(water - vertexHeight(float(cx) * g.cell, float(cy) * g.cell), 0.0f, 15.0f) * 0.04f;
                    appendVertex(part, applied(g.toLot, float(cx) * g.cell, float(cy) * g.cell, water), {0, 0, 1}, s,
                                 s);
                }
                quadTriangles(part, t);
            }
        }
    addPartsMesh(builder, std::move(parts), "lot skirt sea", "lot skirt sea", instance_kind::plain,
                 raised().compose(f.placement), [&](Instance& instance) {
                     if (!realistic) return;
                     instance.waterBody = 1;
                     instance.waterBox = {low[0], low[1], low[2], high[0], high[1], high[2]};
                 });
    return cells;
}

void addSkirtRoads(SceneBuilder& builder, const SkirtGround& g, const std::string& roadSet,
                   const std::map<std::string, std::string>& roadMaterials, bool blendGiven) {
    std::map<int, MeshPart> parts;
    const auto& b = g.footprint.bounds;
    for (const auto& road : g.terrain.roads) {
        const auto& c = road.corners;
        // A corner takes five numbers, so 0 and 10 begin the opposite corners 0 and 2 and this is
        // the middle of the piece. The road is kept or dropped by this point alone, even if parts
        // of it reach over the lot or the rim.
        const float cx = (c[0] + c[10]) / 2.0f, cy = (c[1] + c[11]) / 2.0f;
        const bool inArea = float(g.area.x0) * g.cell <= cx && cx <= float(g.area.x1) * g.cell &&
                            float(g.area.y0) * g.cell <= cy && cy <= float(g.area.y1) * g.cell;
        const bool inLot = cx > b[0] && cx < b[2] && cy > b[1] && cy < b[3];
        if (!inArea || inLot) continue;
        // Layer 0x1a in the set "dirt" gives lotSkirtRoad_dirt_0000001a. The key is cut to 95
        // characters before the lookup, so a longer one is found only if roadMaterials holds it
        // cut the same way.
        std::string key = fmt::format("lotSkirtRoad_{}_{:08x}", roadSet, road.layer);
        if (key.size() > 95) key.resize(95);
        const auto texture = roadMaterials.find(key);
        if (texture == roadMaterials.end()) continue;
        const int material = builder.textureMaterial(texture->second, 1.0f, true);
        if (material < 0) continue;
        auto& m = builder.scene.materials[std::size_t(material)];
        m.blendMode = 2;
        // With the blend layers in place, which begin at -44, the roads have to come after them.
        // Without a blend they share the ground's order.
        m.drawOrder = blendGiven ? -8 : -48;
        MeshPart& part = parts[material];
        const auto t = std::uint32_t(part.positions.size() / 3);
        for (std::size_t k = 0; k < 4; ++k) {
            const float x = c[5 * k], y = c[5 * k + 1];
            const int gx = std::clamp(roundToInt(x / g.cell), 0, g.width() - 1);
            const int gy = std::clamp(roundToInt(y / g.cell), 0, g.height() - 1);
            // Place and texture position are the road's own, but height and fade come from the
            // nearest terrain corner, so the road follows the skirt and meets the lot's border
            // heights.
            appendVertex(part, {x, y, g.cornerHeight(gx, gy)}, {0, 0, 1}, c[5 * k + 3], c[5 * k + 4]);
            part.alphas.push_back(g.fade(gx, gy));
        }
        part.indices.insert(part.indices.end(), {t, t + 2, t + 1, t, t + 3, t + 2});
    }
    addPartsMesh(builder, std::move(parts), "lot skirt roads", "lot skirt roads", instance_kind::lotSkirt, Transform{},
                 [](Instance& instance) {
                     instance.ambientScale = 4.0f;
                     instance.skirtRoad = true;
                 });
}

// The summed-area table of a paint layer's weights over its (width − 1) × (height − 1) cells.
struct PaintSums {
    int width = 0, cellsX = 0, cellsY = 0;
    std::vector<double> sums;

    // A grid that is too small or short of bytes leaves sums empty, and coverage in addSkirtBlend
    // then reports 0 for that paint.
    explicit PaintSums(const lotrecords::TileGrid& grid) {
        if (grid.width < 2 || grid.height < 2 || grid.bytesPerCell < 1 ||
            grid.cells.size() < std::size_t(grid.width) * grid.height * grid.bytesPerCell)
            return;
        width = int(grid.width);
        cellsX = width - 1;
        cellsY = int(grid.height) - 1;
        // Row 0 and column 0 stay zero, which spares the first cells a special case. Each entry
        // adds its cell to the sums at its left and above it and takes off the part counted twice:
        // for 2 x 2 cells of weight 1 the last one is 1 + 2 + 2 - 1 = 4.
        sums.assign(std::size_t(cellsY + 1) * std::size_t(width), 0.0);
        for (int r = 0; r < cellsY; ++r)
            for (int c = 0; c < cellsX; ++c)
                sums[std::size_t(r + 1) * std::size_t(width) + std::size_t(c + 1)] =
                    double(grid.byteAt(c, r)) / 255.0 + at(c, r + 1) + at(c + 1, r) - at(c, r);
    }
    double at(int c, int r) const { return sums[std::size_t(r) * std::size_t(width) + std::size_t(c)]; }
    // The mean weight over cells x0..x1, y0..y1 (inclusive).
    double mean(int x0, int y0, int x1, int y1) const {
        // Takes four lookups whatever the window's size. The window has to lie within the cells,
        // with x1 >= x0 and y1 >= y0, which keeps the divisor at 1 or more.
        const double total = at(x1 + 1, y1 + 1) - at(x0, y1 + 1) - at(x1 + 1, y0) + at(x0, y0);
        return total / double((x1 - x0 + 1) * (y1 - y0 + 1));
    }
};

// Draws the lot's own ground textures onto the skirt next to it: a base layer that ends 4 from the
// lot and paint layers that end 2 from it. It needs g.heights with a grid, which holds because the
// caller tests blendEdges first.
void addSkirtBlend(SceneBuilder& builder, const SkirtGround& g, const LotGroundLook& look, int groundMaterial) {
    if (groundMaterial < 0) return;
    struct Layer {
        int material = -1;
        const PaintSums* sums = nullptr; // none for the base
    };
    // The tables are complete before a layer takes a pointer into this vector, and it must not
    // grow after that.
    std::vector<PaintSums> sums;
    sums.reserve(look.paints.size());
    for (const auto& paint : look.paints) sums.emplace_back(paint.weights);
    std::vector<Layer> layers;
    const auto blendMaterial = [&](const std::string& texture, bool paint, int order) {
        const int terrain = builder.terrainMaterial(texture, 5, 0.9f, paint);
        if (terrain < 0) return -1;
        // from refers into the material list, so everything needed is read from it before
        // push_back may move the list.
        const Material& from = builder.scene.materials[std::size_t(terrain)];
        Material m = builder.scene.materials[std::size_t(groundMaterial)];
        m.texture = from.texture;
        m.hasDetailTexture = from.hasDetailTexture;
        m.detailTexture = from.detailTexture;
        m.detailScale = from.detailScale;
        m.name = from.name + " (skirt blend)";
        m.blendMode = 2;
        m.drawOrder = order;
        builder.scene.materials.push_back(std::move(m));
        return int(builder.scene.materials.size() - 1);
    };
    // The base has order -44 and paint k follows at k - 43, so later paints lie over earlier ones.
    // A texture without a material stays in the list as -1 and is passed over below.
    layers.push_back({blendMaterial(look.base, false, -44), nullptr});
    for (std::size_t k = 0; k < look.paints.size(); ++k)
        layers.push_back({blendMaterial(look.paints[k].texture, true, int(k) - 43), &sums[k]});

    const auto* grid = g.heights->grid();
    const float lotW = float(grid->sizeX) - 1.0f, lotH = float(grid->sizeY) - 1.0f;
    // Averages the paint around the lot point nearest to (lx, ly). The window widens with the
    // distance, but only on an axis where the point was not clamped. At 1.5 out past the right
    // edge with ly = 6, hy is 6 and py is 24, so rows 18 to 30 are averaged. The paint thus blurs
    // along the edge the farther it is from the lot.
    const auto coverage = [&](const PaintSums& table, float lx, float ly, float d) -> float {
        if (table.sums.empty()) return 0.0f;
        const float cx = std::clamp(lx, 0.0f, lotW), cy = std::clamp(ly, 0.0f, lotH);
        const float hx = cx == lx ? 4.0f * d : 0.0f, hy = cy == ly ? 4.0f * d : 0.0f;
        const float px = 4.0f * cx, py = 4.0f * cy;
        const auto window = [](float v, int n) { return std::clamp(int(std::lround(v)), 0, n - 1); };
        return float(table.mean(window(px - hx, table.cellsX), window(py - hy, table.cellsY),
                                window(px + hx, table.cellsX), window(py + hy, table.cellsY)));
    };
    const auto& b = g.footprint.bounds;
    // The distance is that of the larger axis and not the straight line: 3 to the right and 2
    // above gives 3. Points inside the footprint give 0.
    const auto boxDistance = [&](float x, float y) { return std::max({b[0] - x, x - b[2], b[1] - y, y - b[3], 0.0f}); };
    std::map<int, MeshPart> parts;
    for (int cy = g.area.y0; cy < g.area.y1; ++cy)
        for (int cx = g.area.x0; cx < g.area.x1; ++cx) {
            if (g.inLot(cx, cy)) continue;
            const float x0 = float(cx) * g.cell, y0 = float(cy) * g.cell;
            // Measured from the side of the cell nearest to the lot. At 4 or more even the base
            // weight is 0, so the cell would add nothing.
            if (std::max({b[0] - (x0 + g.cell), x0 - b[2], b[1] - (y0 + g.cell), y0 - b[3], 0.0f}) >= 4.0f) continue;
            const float fade = g.fade(cx, cy);
            // The cell's grid points: position, lot point and distance from the lot, shared by
            // every layer and by the four sub-quads around each point.
            struct Point {
                float x, y, z, lx, ly, d;
            };
            std::vector<Point> points;
            points.reserve(std::size_t(kFineCells + 1) * std::size_t(kFineCells + 1));
            for (int j = 0; j <= kFineCells; ++j)
                for (int i = 0; i <= kFineCells; ++i) {
                    const float x = x0 + float(i) * g.cell / float(kFineCells);
                    const float y = y0 + float(j) * g.cell / float(kFineCells);
                    const auto l = applied(g.toLot, x, y, 0);
                    // The 0.01 cancels raised(), which keeps the blend just above the ground mesh.
                    points.push_back({x, y, g.edgeBlendedHeight(cx, cy, x, y) + 0.01f, l[0], l[1], boxDistance(x, y)});
                }
            std::vector<float> weights(points.size());
            for (const auto& layer : layers) {
                if (layer.material < 0) continue;
                for (std::size_t k = 0; k < points.size(); ++k) {
                    const Point& p = points[k];
                    // At a distance of 1 the base has weight 0.75 and a paint half of its
                    // coverage, both times the cell's fade.
                    weights[k] = layer.sums == nullptr ? fade * std::clamp(1.0f - p.d / 4.0f, 0.0f, 1.0f)
                                                       : fade * std::clamp(1.0f - p.d / 2.0f, 0.0f, 1.0f) *
                                                             coverage(*layer.sums, p.lx, p.ly, p.d);
                }
                MeshPart& part = parts[layer.material];
                for (int j = 0; j < kFineCells; ++j)
                    for (int i = 0; i < kFineCells; ++i) {
                        const std::array<std::size_t, 4> corners{
                            std::size_t(j) * (kFineCells + 1) + std::size_t(i),
                            std::size_t(j) * (kFineCells + 1) + std::size_t(i + 1),
                            std::size_t(j + 1) * (kFineCells + 1) + std::size_t(i + 1),
                            std::size_t(j + 1) * (kFineCells + 1) + std::size_t(i)};
                        if (!(weights[corners[0]] > 0 || weights[corners[1]] > 0 || weights[corners[2]] > 0 ||
                              weights[corners[3]] > 0))
                            continue;
                        const auto t = std::uint32_t(part.positions.size() / 3);
                        for (const std::size_t k : corners) {
                            const Point& p = points[k];
                            // Taken from the lot point and not the world point, so the pattern
                            // turns with the lot. The coordinates advance by 1 every 20 units.
                            appendVertex(part, {p.x, p.y, p.z}, {0, 0, 1}, p.lx / 20.0f, p.ly / 20.0f);
                            part.alphas.push_back(weights[k]);
                        }
                        quadTriangles(part, t);
                    }
            }
        }
    addPartsMesh(builder, std::move(parts), "lot skirt blend", "lot skirt blend", instance_kind::lotSkirt, raised(),
                 nullptr);
}

} // namespace

LotGroundLook lotGroundLook(const content::Lot& lot) {
    LotGroundLook look;
    if (!lot.texturePaints) return look;
    look.base = lot.texturePaints->baseTexture;
    // Paint i looks for its weights under 23740 + i, so the third one under 23742. A missing grid
    // drops that paint alone, and the later ones keep their numbers.
    for (std::size_t i = 0; i < lot.texturePaints->paints.size(); ++i)
        if (const auto grid = lot.tileGrids.find(std::uint32_t(23740 + i)); grid != lot.tileGrids.end())
            look.paints.push_back({lot.texturePaints->paints[i], grid->second});
    return look;
}

// As cells, x1 and y1 are exclusive; as corners they are the last ones, hence the limit width - 1.
// With a cell of 10, bounds from 30 to 60 and a margin of 2 the range is 1 to 8, cut off at the
// terrain's border.
SkirtArea footprintCells(const PaintedTerrain& terrain, const LotFootprint& footprint, int margin) {
    const float cell = terrain.cellSize;
    SkirtArea a;
    a.x0 = std::max(0, roundToInt(footprint.bounds[0] / cell) - margin);
    a.y0 = std::max(0, roundToInt(footprint.bounds[1] / cell) - margin);
    a.x1 = std::min(int(terrain.width) - 1, roundToInt(footprint.bounds[2] / cell) + margin);
    a.y1 = std::min(int(terrain.height) - 1, roundToInt(footprint.bounds[3] / cell) + margin);
    return a;
}

// Corners are shared between the quads here, unlike in emitCell: n = 8 makes 81 vertices and 128
// triangles. An n below 1 adds nothing.
void addWaterGrid(MeshPart& part, const PaintedTerrain& terrain, int cx, int cy, const PlaneHeight& height,
                  const PointConversion& convert, float depthScale, int n) {
    if (n < 1) return;
    const auto first = std::uint32_t(part.positions.size() / 3);
    const float cell = terrain.cellSize, water = terrain.waterLevel;
    for (int r = 0; r <= n; ++r)
        for (int c = 0; c <= n; ++c) {
            const float x = (float(c) / float(n) + float(cx)) * cell, y = (float(r) / float(n) + float(cy)) * cell;
            float p[3] = {x, y, water};
            if (convert) convert(p);
            appendVertex(part, {p[0], p[1], p[2]}, {0, 0, 1}, 0, 0);
            // The alpha carries the water depth in units of depthScale: 3 deep at a scale of 1.5
            // gives 2, and ground above the water gives a negative value. The height is asked at
            // the unconverted x and y.
            part.alphas.push_back(std::clamp((water - height(x, y)) / depthScale, -4.0f, 4.0f));
        }
    const auto row = std::uint32_t(n + 1);
    for (std::uint32_t r = 0; r < std::uint32_t(n); ++r)
        for (std::uint32_t c = 0; c < std::uint32_t(n); ++c) {
            const std::uint32_t v00 = first + r * row + c, v10 = v00 + 1, v01 = v00 + row, v11 = v01 + 1;
            part.indices.insert(part.indices.end(), {v00, v10, v11, v00, v11, v01});
        }
}

// Builds a sheet just over the sea bed whose alphas hold the strength of the light, and cuts it
// off at the water line. With a footprint the sheet is in the lot's coordinates, without one in
// the world's.
void addSeaCaustics(SceneBuilder& builder, const PaintedTerrain& terrain, const LotFootprint* footprint,
                    const std::vector<std::pair<int, int>>& cells, const PlaneHeight& height) {
    const int material = builder.causticsMaterial("sea caustics");
    if (material < 0) return;
    builder.scene.materials[std::size_t(material)].causticsPass = 4;
    builder.scene.materials[std::size_t(material)].seaCaustics = true;
    const Transform toLot = footprint ? footprint->placement.inverse() : Transform{};
    const float cell = terrain.cellSize, water = terrain.waterLevel;
    struct Corner {
        std::array<float, 3> position, normal;
        float intensity = 0, depth = 0;
    };
    MeshPart part;
    for (const auto& [x, y] : cells) {
        const float c = float(x) * cell, d = float(y) * cell;
        // Cells touching the lot are sampled 40 x 40 and others around a lot 5 x 5. Without a
        // footprint each cell is one quad.
        int n = 1;
        bool strictly = false;
        if (footprint) {
            const auto& b = footprint->bounds;
            const bool touches = c <= b[2] && c + cell >= b[0] && d <= b[3] && d + cell >= b[1];
            strictly = c < b[2] && c + cell > b[0] && d < b[3] && d + cell > b[1];
            n = touches ? kFineCells : 5;
        }
        const float step = cell / float(n);
        std::vector<Corner> samples(std::size_t(n + 1) * std::size_t(n + 1));
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const float px = c + float(i) * step, py = d + float(j) * step;
                const float z = height(px, py);
                // The mean water depth of 25 points up to 6 away on each axis, where dry ground
                // counts as 0. It lowers the light near a shore even over a deep spot.
                float mean = 0;
                for (const float u : {-6.0f, -3.0f, 0.0f, 3.0f, 6.0f})
                    for (const float w : {-6.0f, -3.0f, 0.0f, 3.0f, 6.0f})
                        mean += std::max(0.0f, water - height(px + u, py + w));
                mean /= 25.0f;
                float shore = 6.0f;
                if (footprint) {
                    const auto& b = footprint->bounds;
                    shore = std::max({b[0] - px, px - b[2], b[1] - py, py - b[3], 0.0f});
                }
                // The smaller of the mean and the point's own depth, times a factor that rises
                // from 0.5 at the lot to 1 at 6 from it; at 3 it is 0.75. Without a footprint
                // shore stays 6 and the factor is 1.
                const float value = std::min(mean, water - z) * (std::min(1.0f, shore / 6.0f) * 0.5f + 0.5f);
                const auto normal = normalised({-(height(px + 0.5f, py) - height(px - 0.5f, py)),
                                                -(height(px, py + 0.5f) - height(px, py - 0.5f)), 1.0f},
                                               {0, 0, 1});
                Corner& s = samples[std::size_t(j) * std::size_t(n + 1) + std::size_t(i)];
                s.depth = water - z;
                s.intensity = std::min(1.0f, value / 1.5f);
                // Moved 0.03 along the normal so that the sheet does not lie in the ground's own
                // surface.
                s.position = {px + 0.03f * normal[0], py + 0.03f * normal[1], z + 0.03f * normal[2]};
                s.normal = normal;
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const auto at = [&](int a, int b) {
                    return samples[std::size_t(j + b) * std::size_t(n + 1) + std::size_t(i + a)];
                };
                std::array<Corner, 4> q{at(0, 0), at(1, 0), at(1, 1), at(0, 1)};
                if (!(std::max({q[0].intensity, q[1].intensity, q[2].intensity, q[3].intensity}) > 0)) continue;
                for (auto& corner : q) {
                    // q holds copies, so the samples that the next quads share stay in world
                    // coordinates and are not converted twice.
                    toLot.apply(corner.position, true);
                    toLot.apply(corner.normal, false);
                }
                // Corners 0 and 2 have the same x - y in the lot when the cut between them runs
                // along the lot's own diagonal. On a lot turned by a quarter they do not, and the
                // cut goes from 1 to 3 instead, so that its direction in the lot is the same
                // either way.
                const bool other = strictly && std::fabs((q[0].position[0] - q[0].position[1]) -
                                                         (q[2].position[0] - q[2].position[1])) > 0.1f;
                const std::array<std::array<int, 3>, 2> triangles =
                    other ? std::array<std::array<int, 3>, 2>{{{0, 1, 3}, {1, 2, 3}}}
                          : std::array<std::array<int, 3>, 2>{{{0, 1, 2}, {0, 2, 3}}};
                for (const auto& triangle : triangles) {
                    // Clips the triangle at the water line by walking its sides: corners at depth
                    // 0 or more are kept, and a side that crosses the line adds the crossing
                    // point. Two wet corners and one dry one leave four points, three dry ones
                    // leave none.
                    std::vector<Corner> kept;
                    for (int k = 0; k < 3; ++k) {
                        const Corner& a = q[std::size_t(triangle[std::size_t(k)])];
                        const Corner& b = q[std::size_t(triangle[std::size_t((k + 1) % 3)])];
                        if (a.depth >= 0) kept.push_back(a);
                        if ((a.depth >= 0) != (b.depth >= 0)) {
                            // Depths of 1 and -3 give t = 0.25. The new point keeps its intensity
                            // of 0, so the light runs out at the water line.
                            const float t = a.depth / (a.depth - b.depth);
                            Corner m;
                            for (std::size_t e = 0; e < 3; ++e) {
                                m.position[e] = a.position[e] + (b.position[e] - a.position[e]) * t;
                                m.normal[e] = a.normal[e] + (b.normal[e] - a.normal[e]) * t;
                            }
                            m.normal = normalised(m.normal, m.normal);
                            kept.push_back(m);
                        }
                    }
                    if (kept.size() < 3) continue;
                    const auto first = std::uint32_t(part.positions.size() / 3);
                    for (const auto& v : kept) {
                        appendVertex(part, v.position, v.normal, 0, 0);
                        part.alphas.push_back(v.intensity);
                    }
                    for (std::uint32_t k = 1; k + 1 < kept.size(); ++k)
                        part.indices.insert(part.indices.end(), {first, first + k, first + k + 1});
                }
            }
    }
    std::map<int, MeshPart> parts;
    parts.emplace(material, std::move(part));
    if (footprint)
        addPartsMesh(builder, std::move(parts), "lot skirt sea depth", "lot skirt sea depth", instance_kind::plain,
                     raised().compose(footprint->placement), nullptr);
    else
        addPartsMesh(builder, std::move(parts), "neighborhood sea depth", "neighborhood sea depth",
                     instance_kind::plain, Transform{}, nullptr);
}

void addLotSkirt(SceneBuilder& builder, const PaintedTerrain& terrain, const LotFootprint& footprint, int margin,
                 const std::string& roadSet, const std::map<std::string, std::string>& roadMaterials,
                 const Heights* heights, int level, const content::WorldBounds* bounds, const LotGroundLook* look) {
    // The code after this indexes heights by width and divides by cellSize, so a terrain that
    // fails one of these tests adds nothing at all.
    if (terrain.width < 2 || terrain.height < 2 ||
        terrain.heights.size() != std::size_t(terrain.width) * std::size_t(terrain.height) || !(terrain.cellSize > 0))
        return;
    const SkirtGround g(builder.smoothLotSkirts, terrain, footprint, footprintCells(terrain, footprint, margin),
                        heights, level);
    // The order matters: the blend needs the ground's material, and the light on the sea bed needs
    // the cells that addSkirtSea returns.
    const int groundMaterial = addSkirtGround(builder, g);
    addSkirtSand(builder, g);
    // The blend of the lot's own ground into the skirt counts as given whenever a look is.
    const bool blendGiven = g.blendEdges && look != nullptr;
    if (blendGiven && !look->base.empty()) addSkirtBlend(builder, g, *look, groundMaterial);
    const PlaneHeight vertexHeight = [&](float x, float y) {
        return g.cornerHeight(roundToInt(x / g.cell), roundToInt(y / g.cell));
    };
    const PlaneHeight height = [&](float x, float y) { return g.heightAt(x, y); };
    const auto seaCells = addSkirtSea(builder, g, bounds, vertexHeight, height);
    if (builder.poolStyleSea && !seaCells.empty()) addSeaCaustics(builder, terrain, &footprint, seaCells, height);
    addSkirtRoads(builder, g, roadSet, roadMaterials, blendGiven);
}

namespace {

// The terrain's height at a world point over the triangles of its cells.
float terrainHeightAt(const PaintedTerrain& t, float x, float y) {
    const int w = int(t.width), h = int(t.height);
    float fx = std::clamp(std::isfinite(x) ? x / t.cellSize : 0.0f, 0.0f, float(w - 1));
    float fy = std::clamp(std::isfinite(y) ? y / t.cellSize : 0.0f, 0.0f, float(h - 1));
    // A point on the far side, fx = w - 1, falls into cell w - 2 with a fraction of 1, so at does
    // not read past the row. Points outside the terrain take the height of its border. The split
    // into triangles is that of cellHeight.
    const int cx = std::min(w - 2, int(fx)), cy = std::min(h - 2, int(fy));
    fx -= float(cx);
    fy -= float(cy);
    const auto at = [&](int i, int j) { return t.heights[std::size_t(j) * t.width + std::size_t(i)]; };
    const float h00 = at(cx, cy), h10 = at(cx + 1, cy), h01 = at(cx, cy + 1), h11 = at(cx + 1, cy + 1);
    return fy <= fx ? h00 + (h10 - h00) * fx + (h11 - h10) * fy : h00 + (h01 - h00) * fy + (h11 - h01) * fx;
}

bool terrainUsable(const PaintedTerrain& t) {
    return t.width >= 2 && t.height >= 2 && t.cellSize > 0 &&
           t.heights.size() == std::size_t(t.width) * std::size_t(t.height);
}

// The same name and settings that addSkirtSea passes in the pool style, so a change in one place
// has to be made in the other.
int seaMaterial(SceneBuilder& builder) {
    return builder.waterMaterial("lotSkirtSea", "poolShape-body-bump", "neighborhood-sky2-envcube", {0.4f, 0.6f, 0.9f},
                                 0.4f, 6, "causticsTiled");
}

} // namespace

// Returns true only when sea was added: unusable terrain, a missing material, no cell marked as
// water or no instance all give false. waterCells has one entry for each cell, so (width - 1) *
// (height - 1) of them.
bool addNeighborhoodSea(SceneBuilder& builder, const PaintedTerrain& terrain, bool night) {
    if (!terrainUsable(terrain) || terrain.waterCells.size() < std::size_t(terrain.width - 1) * (terrain.height - 1))
        return false;
    const int material = seaMaterial(builder);
    if (material < 0) return false;
    const float water = terrain.waterLevel, cell = terrain.cellSize;
    const int w = int(terrain.width), h = int(terrain.height);
    const PlaneHeight nearest = [&](float x, float y) {
        const int i = std::clamp(roundToInt(x / cell), 0, w - 1), j = std::clamp(roundToInt(y / cell), 0, h - 1);
        return terrain.heights[std::size_t(j) * terrain.width + std::size_t(i)];
    };
    std::vector<std::pair<int, int>> cells;
    MeshPart part;
    std::array<float, 3> low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::max()};
    std::array<float, 3> high{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                              std::numeric_limits<float>::lowest()};
    for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x) {
            if (terrain.waterCells[std::size_t(y) * std::size_t(w - 1) + std::size_t(x)] == 0) continue;
            cells.emplace_back(x, y);
            addWaterGrid(part, terrain, x, y, nearest, nullptr, 2.0f, 1);
            for (const auto& [cx, cy] :
                 {std::pair{x, y}, std::pair{x + 1, y}, std::pair{x + 1, y + 1}, std::pair{x, y + 1}}) {
                const float px = float(cx) * cell, py = float(cy) * cell;
                const float ground = terrain.heights[std::size_t(cy) * terrain.width + std::size_t(cx)];
                low = {std::min(low[0], px), std::min(low[1], py), std::min(low[2], std::min(water, ground))};
                high = {std::max(high[0], px), std::max(high[1], py), std::max(high[2], water)};
            }
        }
    if (cells.empty()) return false;
    std::map<int, MeshPart> parts;
    parts.emplace(material, std::move(part));
    const int mesh = builder.addMesh("neighborhood sea", std::move(parts));
    Instance* instance = builder.addInstance(mesh, "neighborhood sea", Transform{}, instance_kind::plain, 0);
    if (instance == nullptr) return false;
    instance->waterBody = 1;
    instance->waterBox = {low[0], low[1], low[2], high[0], high[1], high[2]};
    instance->causticsBrightness = night ? 0.2f : 0.75f;
    instance->waterLook = night ? 1 : 0;
    // The light is sampled between corners too, so it reads the terrain's triangles and not the
    // nearest corner as the water surface does.
    addSeaCaustics(builder, terrain, nullptr, cells, [&](float x, float y) { return terrainHeightAt(terrain, x, y); });
    return true;
}

void addNeighborhoodPonds(SceneBuilder& builder, const PaintedTerrain& terrain, const std::vector<LotFootprint>& lots,
                          const std::filesystem::path& neighborhoodFolder, bool night, bool poolLook) {
    const int sea = seaMaterial(builder);
    if (sea < 0) return;
    const int pool = builder.waterMaterial("neighborhoodPoolWater", "poolShape-body-bump", "neighborhood-sky2-envcube",
                                           {0.4f, 0.6f, 0.9f}, 0.4f, 6, "");
    // pool may be negative. Then the pond quarters are left out and the water surface grid falls
    // back to the sea material.
    if (pool >= 0) builder.scene.materials[std::size_t(pool)].poolBody = true;
    const std::string prefix = neighborhoodFolder.filename().string();
    for (const auto& footprint : lots) {
        if (footprint.hasLot == 0) continue;
        // For a folder N001 and lot 5 this is Lots/N001_Lot5.package. A lot whose file is missing
        // is passed over, and the error code keeps is_regular_file from throwing.
        const auto path =
            neighborhoodFolder / "Lots" / (prefix + "_Lot" + std::to_string(footprint.lotId) + ".package");
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) continue;
        const content::Lot lot = content::readLotGround(path);
        const Heights heights = Heights::fromLot(lot);
        const int level = lot.groundLevelIndex();
        // Moves a lot point into the world and adds the lift. The instance below has an identity
        // transform, so both must already be in the vertices.
        const auto place = [&](float x, float y, float z) {
            auto p = applied(footprint.placement, x, y, z);
            p[2] += terrain.lotLift;
            return p;
        };
        std::map<int, MeshPart> parts;
        const auto quarters = pondQuarters(lot);
        if (pool >= 0 && !quarters.empty() && quarters.size() <= 16900) {
            // The floor is read one level under the ground. Whole coordinates are corners and read
            // directly; a point between them, such as (2.5, 3.5), goes to cornerAverageHeight.
            const HeightFunction waterAt = [&](float x, float y) {
                const float floor = x == std::floor(x) && y == std::floor(y)
                                        ? heights.nearest(level - 1, x, y)
                                        : lotscene::cornerAverageHeight(heights, level - 1, x, y);
                return waterLevel(floor);
            };
            const auto surface = waterSurfaceMesh(quarters, waterAt);
            MeshPart& part = parts[pool];
            const auto base = std::uint32_t(part.positions.size() / 3);
            for (std::size_t v = 0; v + 2 < surface.positions.size(); v += 3) {
                appendVertex(part, place(surface.positions[v], surface.positions[v + 1], surface.positions[v + 2]),
                             {0, 0, 1}, 0, 0);
                part.alphas.push_back(1.0f);
            }
            for (const auto index : surface.indices) part.indices.push_back(base + index);
        }
        if (const auto grid = lot.tileGrids.find(kWaterSurfaceArray);
            grid != lot.tileGrids.end() && grid->second.width <= 65 && grid->second.height <= 65) {
            const int material = poolLook && pool >= 0 ? pool : sea;
            MeshPart& part = parts[material];
            for (int y = 0; y + 1 < int(grid->second.height); ++y)
                for (int x = 0; x + 1 < int(grid->second.width); ++x) {
                    // top is the highest water value among the corners where the water stands
                    // above the ground, and the whole quad lies flat at it. With ground at 0, 0,
                    // 1, 1 and water at 0.5 everywhere, only the first two corners count and top
                    // is 0.5. A cell without such a corner is dry and skipped.
                    std::optional<float> top;
                    std::array<float, 4> ground{};
                    const std::array<std::pair<int, int>, 4> corners{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
                    for (std::size_t k = 0; k < 4; ++k) {
                        const int cx = x + corners[k].first, cy = y + corners[k].second;
                        ground[k] = heights.nearest(level, float(cx), float(cy));
                        const auto v = terrainValue(grid->second, cx, cy);
                        if (v && *v > ground[k] && (!top || *v > *top)) top = v;
                    }
                    if (!top) continue;
                    const auto t = std::uint32_t(part.positions.size() / 3);
                    for (std::size_t k = 0; k < 4; ++k) {
                        const float s = poolLook ? 0.0f : std::clamp(*top - ground[k], 0.0f, 15.0f) * 0.04f;
                        appendVertex(part, place(float(x + corners[k].first), float(y + corners[k].second), *top),
                                     {0, 0, 1}, s, s);
                        // A depth of 0.5 gives the full alpha of 1 and a corner at or above the
                        // surface gives 0, so the quad fades out towards the shore.
                        part.alphas.push_back(std::clamp(2.0f * (*top - ground[k]), 0.0f, 1.0f));
                    }
                    quadTriangles(part, t);
                }
        }
        const int mesh = builder.addMesh("neighborhood ponds " + std::to_string(footprint.lotId), std::move(parts));
        if (Instance* instance =
                builder.addInstance(mesh, "neighborhood ponds", Transform{}, instance_kind::plain, 0)) {
            instance->waterLook = night ? 1 : 0;
            instance->lotIndex = std::int32_t(footprint.lotId);
        }
    }
}

void PaintedTerrain::setLotSeaDepth(const LotFootprint& footprint, const Heights* lotHeights, int level,
                                    bool smoothing) {
    // Cleared first, so a call that gives up below leaves no table of an earlier lot behind.
    lotSeaDepthX = lotSeaDepthY = 0;
    lotSeaDepthRect = {0, 0, 0, 0};
    lotSeaDepth.clear();
    if (!terrainUsable(*this)) return;
    const SkirtArea area = footprintCells(*this, footprint, 8);
    const SkirtGround g(smoothing, *this, footprint, area, lotHeights, level);
    const float t = float(area.x0) * cellSize, u = float(area.y0) * cellSize;
    const float o = float(area.x1) * cellSize, m = float(area.y1) * cellSize;
    // Takes about one sample a unit, stretched so that the last falls on the far border: a width
    // of 100.4 gives 101 samples 1.004 apart. An axis with fewer than 2 or more than 512 samples
    // leaves the table empty.
    const int ex = roundToInt(o - t), ey = roundToInt(m - u);
    if (ex + 1 < 2 || ex + 1 > 512 || ey + 1 < 2 || ey + 1 > 512) return;
    const float sx = (o - t) / float(ex), sy = (m - u) / float(ey);
    const int nx = ex + 1, ny = ey + 1;
    std::vector<float> raw(std::size_t(nx) * std::size_t(ny));
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c)
            raw[std::size_t(r) * std::size_t(nx) + std::size_t(c)] =
                std::max(0.0f, waterLevel - g.heightAt(t + float(c) * sx, u + float(r) * sy));
    const auto& b = footprint.bounds;
    lotSeaDepth.reserve(raw.size() * 2);
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c) {
            float mean = 0;
            for (const int i : {-6, -3, 0, 3, 6})
                for (const int j : {-6, -3, 0, 3, 6})
                    mean += raw[std::size_t(std::clamp(r + j, 0, ny - 1)) * std::size_t(nx) +
                                std::size_t(std::clamp(c + i, 0, nx - 1))];
            const float px = t + float(c) * sx, py = u + float(r) * sy;
            const float shore = std::max({b[0] - px, px - b[2], b[1] - py, py - b[3], 0.0f});
            // Each sample has two numbers, so (c, r) starts at 2 * (r * nx + c): the mean depth,
            // then a factor that runs from 0.5 at the lot to 2 from 6 units out; at 3 it is 1.25.
            lotSeaDepth.push_back(mean / 25.0f);
            lotSeaDepth.push_back(std::min(1.0f, shore / 6.0f) * 1.5f + 0.5f);
        }
    lotSeaDepthX = nx;
    lotSeaDepthY = ny;
    lotSeaDepthRect = {t, u, o, m};
}

} // namespace ts2::scene
