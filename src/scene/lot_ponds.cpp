// Pond water of a lot: the water heights the lot keeps over its tile corners, drawn either as a
// reflecting sheet whose opacity follows the depth, or the way pools are drawn (a water body with
// caustics, depth layers and a water box).
#include "scene/lot_scene.hpp"

#include "diagnostics/log.hpp"
#include "scene/water_look.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace ts2::scene::lotscene {

namespace {

// No lot spans more than 256 tiles; a larger pond grid comes from a damaged lot.
constexpr std::uint32_t kMostCorners = 257;

// Every normal points straight up, whatever the slope of the triangles. An empty uv list is filled
// with zeros so that each vertex still has a pair.
MeshPart flatPart(const std::vector<float>& positions, const std::vector<float>& uvs,
                  const std::vector<std::uint32_t>& indices) {
    MeshPart part;
    part.positions = positions;
    part.indices = indices;
    const std::size_t n = positions.size() / 3;
    part.normals.reserve(n * 3);
    for (std::size_t v = 0; v < n; ++v) part.normals.insert(part.normals.end(), {0.0f, 0.0f, 1.0f});
    part.uvs = uvs.empty() ? std::vector<float>(n * 2, 0.0f) : uvs;
    return part;
}

// The water of a corner: present when the grid has a finite value there.
std::optional<float> waterAt(const lotrecords::TileGrid& grid, int x, int y) { return terrainValue(grid, x, y); }

} // namespace

// Interpolates linearly between curve points of depth and opacity, the latter on a scale of 0 to
// 255. Points must be in ascending depth, since the first one at or past the depth ends the
// search. Depths outside the curve take its first or last value. With points (0, 0) and (2, 100),
// a depth of 0.5 gives 25, returned as 25/255.
float opacityAt(float depth, const std::vector<std::pair<float, float>>& curve) {
    if (curve.empty()) return 0.0f;
    float value = curve.back().second;
    if (depth <= curve.front().first) {
        value = curve.front().second;
    } else {
        for (std::size_t i = 1; i < curve.size(); ++i) {
            if (curve[i].first < depth) continue;
            const auto& [d0, v0] = curve[i - 1];
            const auto& [d1, v1] = curve[i];
            value = d1 == d0 ? v0 : v0 + (v1 - v0) * (depth - d0) / (d1 - d0);
            break;
        }
    }
    if (!(value > 0.0f)) value = 0.0f; // also a value that is not a number
    // Rounds down to a whole step of 255, so 25.9 also becomes 25/255.
    return std::floor(std::min(value, 255.0f)) / 255.0f;
}

// Each wet tile becomes four triangles around a centre vertex of its own, while corner vertices
// are shared with neighbouring tiles. Grids under two corners or over 1025 on a side, and an empty
// curve, give an empty surface, which callers can tell by its lack of indices.
PondSurface pondSurface(const lotrecords::TileGrid& grid, const CornerHeight& ground,
                        const std::vector<std::pair<float, float>>& curve) {
    PondSurface surface;
    if (grid.width < 2 || grid.height < 2 || grid.width > 1025 || grid.height > 1025 || curve.empty()) return surface;
    std::map<std::pair<int, int>, std::uint32_t> corners;
    const auto vertex = [&](int x, int y, float water, float groundHeight) {
        // The index is taken from the vertex count before anything is appended, so it is the new
        // vertex's own position. A corner already known returns its old index and adds nothing.
        // Positions, uvs and opacities must grow together here and at the centre vertex.
        const auto [it, added] = corners.try_emplace({x, y}, std::uint32_t(surface.positions.size() / 3));
        if (added) {
            surface.positions.insert(surface.positions.end(), {float(x), float(y), water});
            surface.uvs.insert(surface.uvs.end(), {float(x), float(y)});
            surface.opacities.push_back(opacityAt(water - groundHeight, curve));
        }
        return it->second;
    };
    // Grid values sit on corners, so a width of 5 holds 4 tiles across, and the last row and
    // column only close the tiles before them.
    for (int y = 0; y + 1 < int(grid.height); ++y)
        for (int x = 0; x + 1 < int(grid.width); ++x) {
            // The corners run round the tile, so that k and k + 1 share an edge and the index fan
            // below closes with the modulo.
            const int cx[4] = {x, x + 1, x + 1, x};
            const int cy[4] = {y, y, y + 1, y + 1};
            float water[4], under[4];
            bool usable = true, wet = false;
            // All four corners need finite water and ground, or the tile is dropped. One corner
            // with ground below its water is then enough to make it wet, so a shoreline tile is
            // drawn whole.
            for (int k = 0; k < 4 && usable; ++k) {
                const auto w = waterAt(grid, cx[k], cy[k]);
                under[k] = ground(cx[k], cy[k]);
                usable = w.has_value() && std::isfinite(under[k]);
                if (!usable) break;
                water[k] = *w;
                wet = wet || under[k] < water[k];
            }
            if (!usable || !wet) continue;
            std::uint32_t ids[4];
            for (int k = 0; k < 4; ++k) ids[k] = vertex(cx[k], cy[k], water[k], under[k]);
            const float z = (water[0] + water[1] + water[2] + water[3]) / 4.0f;
            // The centre's depth comes from the averages: water at 1 over ground of 0, 0, 1 and 1
            // gives a depth of 0.5.
            const float g = (under[0] + under[1] + under[2] + under[3]) / 4.0f;
            const auto centre = std::uint32_t(surface.positions.size() / 3);
            surface.positions.insert(surface.positions.end(), {float(x) + 0.5f, float(y) + 0.5f, z});
            surface.uvs.insert(surface.uvs.end(), {float(x) + 0.5f, float(y) + 0.5f});
            surface.opacities.push_back(opacityAt(z - g, curve));
            for (int k = 0; k < 4; ++k)
                surface.indices.insert(surface.indices.end(), {centre, ids[k], ids[(k + 1) % 4]});
        }
    return surface;
}

// Gives the highest water among the wet corners around the point, so the result is stepped, not
// interpolated. With no wet corner near, it falls back to the grid's own value there, or to zero.
float pondWaterHeight(const lotrecords::TileGrid& grid, const CornerHeight& ground, float x, float y) {
    // Must come before the casts below, as converting a float outside the range of int is
    // undefined.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6f || std::fabs(y) > 1e6f) return 0.0f;
    std::optional<float> highest;
    // Between corners this covers the two on either side: x = 2.5 gives 2 and 3. On a corner it
    // covers the tiles on both sides: x = 2 gives 1 to 3.
    for (int i = int(std::ceil(x)) - 1; i <= int(std::floor(x)) + 1; ++i)
        for (int j = int(std::ceil(y)) - 1; j <= int(std::floor(y)) + 1; ++j) {
            const auto water = waterAt(grid, i, j);
            if (!water || !(*water > ground(i, j))) continue;
            if (!highest || *water > *highest) highest = water;
        }
    if (highest) return *highest;
    return terrainValueAt(grid, x, y).value_or(0.0f);
}

// Both drawing styles depend on the same sheet test: pondSurface runs first even for pool style,
// and a sheet without triangles ends the method.
void LotSceneBuilder::drawPondWater() {
    const auto found = lot.tileGrids.find(kWaterSurfaceArray);
    if (found == lot.tileGrids.end()) return;
    const auto& grid = found->second;
    // Stricter than the limit inside pondSurface, and checked before any corner is visited.
    if (grid.width > kMostCorners || grid.height > kMostCorners) {
        log::warnOnce("lot: a pond grid larger than any lot is left without water", __FILE__, __LINE__);
        return;
    }
    const int level = lot.groundLevelIndex();
    const CornerHeight ground = [&](int x, int y) { return heights.nearest(level, float(x), float(y)); };
    const PondSurface surface = pondSurface(grid, ground, assets.waterAlphaCurve);
    if (surface.indices.empty()) return;
    if (builder.poolStylePonds) {
        drawPondsAsPools(grid, ground, level);
        return;
    }
    const int material = builder.pondSurfaceMaterial("waterOnTerrain", "reflectionoutdoorwater-envcube",
                                                     {"water-1-bump", "water-2-bump"}, 1);
    if (material < 0) return;
    MeshPart part = flatPart(surface.positions, surface.uvs, surface.indices);
    part.alphas = surface.opacities;
    std::map<int, MeshPart> parts;
    parts.emplace(material, std::move(part));
    const int mesh = builder.addMesh("pond water", std::move(parts));
    builder.addInstance(mesh, "pond water", Transform{}, instance_kind::floor, level);
}

// A tile counts here as soon as one corner has water above its ground, even if other corners have
// no water value, which pondSurface would refuse. The box reaches from the lowest ground to the
// highest water of the wet corners, and over the full width of the wet tiles.
void LotSceneBuilder::drawPondsAsPools(const lotrecords::TileGrid& grid, const CornerHeight& ground, int level) {
    std::vector<WaterQuarter> quarters;
    // The limits start inside out, so the first wet corner or tile replaces them; the return on
    // empty quarters keeps them from reaching the box unset.
    float minX = std::numeric_limits<float>::max(), minY = minX, minZ = minX;
    float maxX = std::numeric_limits<float>::lowest(), maxY = maxX, maxZ = maxX;
    for (int y = 0; y + 1 < int(grid.height); ++y)
        for (int x = 0; x + 1 < int(grid.width); ++x) {
            bool wet = false;
            for (const auto& [cx, cy] :
                 {std::pair{x, y}, std::pair{x + 1, y}, std::pair{x + 1, y + 1}, std::pair{x, y + 1}}) {
                const auto water = waterAt(grid, cx, cy);
                const float under = ground(cx, cy);
                if (!water || !(*water > under)) continue;
                wet = true;
                minZ = std::min(minZ, under);
                maxZ = std::max(maxZ, *water);
            }
            if (!wet) continue;
            for (std::int32_t q = 0; q < 4; ++q) quarters.push_back({x, y, q});
            minX = std::min(minX, float(x));
            minY = std::min(minY, float(y));
            maxX = std::max(maxX, float(x + 1));
            maxY = std::max(maxY, float(y + 1));
        }
    if (quarters.empty()) return;
    const HeightFunction waterHeight = [&](float x, float y) { return pondWaterHeight(grid, ground, x, y); };

    std::map<int, MeshPart> parts;
    const auto body = waterSurfaceMesh(quarters, waterHeight);
    const int bodyMaterial = builder.waterBodyMaterial("pondWater-pool", "poolShape-body-bump", "causticsTiled", 5,
                                                       {0.04f, 0.07f, 0.07f}, 0.55f);
    if (bodyMaterial >= 0 && !body.indices.empty())
        parts.emplace(bodyMaterial, flatPart(body.positions, {}, body.indices));

    const auto groundAt = [&](float x, float y) {
        // Blends the four corner heights by the position within the tile. Flooring instead of
        // truncating keeps the fractions between 0 and 1 for negative coordinates too.
        const float fx = std::floor(x), fy = std::floor(y);
        const int ix = int(fx), iy = int(fy);
        const float tx = x - fx, ty = y - fy;
        const float g00 = ground(ix, iy), g10 = ground(ix + 1, iy), g01 = ground(ix, iy + 1),
                    g11 = ground(ix + 1, iy + 1);
        return (g00 * (1 - tx) + g10 * tx) * (1 - ty) + (g01 * (1 - tx) + g11 * tx) * ty;
    };
    int layerNumber = 0;
    // The layers are made twice, at the water height and again 2.25 lower, giving the pond more
    // depth.
    for (const float offset : {0.0f, 2.25f}) {
        const HeightFunction lowered = [&](float x, float y) { return waterHeight(x, y) - offset; };
        for (const auto& layer : waterLayers(quarters, lowered)) {
            // Counted before the skips below and across both passes, so each layer asks for a
            // material under its own name.
            ++layerNumber;
            const int material = builder.waterLayerMaterial("pondWaterLayer-" + std::to_string(layerNumber),
                                                            {0.06f, 0.1f, 0.1f, 1.0f}, 5);
            if (material < 0 || layer.indices.empty()) continue;
            MeshPart part = flatPart(layer.positions, {}, layer.indices);
            part.alphas.resize(layer.positions.size() / 3);
            for (std::size_t v = 0; v < part.alphas.size(); ++v) {
                const float x = layer.positions[3 * v], y = layer.positions[3 * v + 1], z = layer.positions[3 * v + 2];
                // Fades a layer out towards the shore: the factor reaches 1 at 0.75 above the
                // ground. A vertex 0.3 above it gets 0.4, and with opacity 1 and weight 0.25 its
                // alpha is 0.4 * 0.25 * 6 = 0.6. The cap of 0.9 keeps every vertex slightly
                // see-through.
                const float d = (z - groundAt(x, y)) / 0.75f;
                const float opacity = v < layer.opacities.size() ? layer.opacities[v] : 1.0f;
                part.alphas[v] = std::min(0.9f, std::min(1.0f, d) * opacity * layer.weight * 6.0f);
            }
            parts.emplace(material, std::move(part));
        }
    }
    const int mesh = builder.addMesh("pond water", std::move(parts));
    if (Instance* inst = builder.addInstance(mesh, "pond water", Transform{}, instance_kind::floor, level)) {
        inst->waterBody = 1;
        inst->waterBox = {minX, minY, minZ, maxX, maxY, maxZ};
        builder.scene.shareWaterBox();
    }
}

} // namespace ts2::scene::lotscene
