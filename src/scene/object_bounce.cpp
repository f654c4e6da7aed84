/*
 * Builds a grid of half-unit cells over a lot that records the light bounced by placed objects, as
 * six directional colour and coverage entries per cell. fillObjectBounce flattens the scene into
 * samples with sampleObjects, and fillGrid turns those into the grid. fillGrid first marks floors
 * and walls solid, then scatters lit points over object triangles through drawSample, so floors
 * and walls have to come first to keep light out of their cells. The sums become differences from
 * the ground colour, and coarser levels are then folded from the unpacked entries and appended
 * after the first. Object lighting is evaluated in scene space, while cells are addressed in lot
 * space.
 */
#include "scene/object_bounce.hpp"

#include "formats/scenegraph_dxt.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>

namespace ts2::scene {

// Cells are half a unit wide, hence the doubling, and x varies fastest and z slowest. With width
// 10 and height 8, a point (1.3, 0.2, 0.6) from the origin falls in cell (2, 0, 1), which is index
// 10 * (8 * 1 + 0) + 2 = 82.
std::int64_t LitGround::Grid::cellIndex(const std::array<float, 3>& p) const {
    const double cx = std::floor((double(p[0]) - origin[0]) * 2), cy = std::floor((double(p[1]) - origin[1]) * 2);
    const double cz = std::floor((double(p[2]) - origin[2]) * 2);
    // The negated comparisons also reject NaN, and the range check comes before the integer casts,
    // so huge or infinite coordinates yield -1 instead of an invalid conversion.
    if (!(cx >= 0) || !(cy >= 0) || !(cz >= 0) || cx >= width || cy >= height || cz >= depth) return -1;
    return std::int64_t(width) * (std::int64_t(height) * std::int64_t(cz) + std::int64_t(cy)) + std::int64_t(cx);
}

namespace litground {

namespace {

using Vec = std::array<float, 3>;
using Entry = std::array<float, 4>; // colour and coverage of one direction

// The order matters: k / 2 is the axis and an even k is its positive side. fillGrid relies on this
// when it folds levels.
constexpr std::array<Vec, 6> kDirections{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
// Counts the full-resolution level too, so at most four reductions follow it.
constexpr int kMaxLevels = 5;

float dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// A cell leaves empty once and then keeps its state: solid never becomes lit, nor lit solid.
// Whichever mark arrives first wins.
enum class State : std::uint8_t { empty, solid, lit };

// Running totals over the points that landed in one lit cell. Each colour term already carries its
// direction weight plus 0.1, so the matching divisor is count * 0.1 + weight. area adds up surface
// area scaled by coverage and later becomes the cell's coverage.
struct CellSum {
    std::array<Vec, 6> colour{};
    std::array<float, 6> weight{};
    float count = 0;
    float area = 0;
};

// Level-0 cells: their state and, for lit ones, their sums.
struct Cells {
    std::vector<State> state;
    // Stays -1 until the cell is lit. Sums are allocated on demand because a CellSum is far larger
    // than a state byte.
    std::vector<std::int32_t> sum; // index into sums for lit cells
    std::vector<CellSum> sums;

    void solid(std::int64_t i) {
        if (i >= 0 && state[std::size_t(i)] == State::empty) state[std::size_t(i)] = State::solid;
    }
    // Returns null for cells outside the grid and for solid ones, which take no light. The pointer
    // refers into a growing vector, so it must be used before the next call that may light a new
    // cell.
    CellSum* lit(std::int64_t i) {
        if (i < 0) return nullptr;
        State& s = state[std::size_t(i)];
        if (s == State::solid) return nullptr;
        if (s == State::empty) {
            s = State::lit;
            sum[std::size_t(i)] = std::int32_t(sums.size());
            sums.emplace_back();
        }
        return &sums[std::size_t(sum[std::size_t(i)])];
    }
};

// Scatters one mesh part into the cells triangle by triangle. Each triangle gets a single normal
// and a single lighting result, taken at its centre, and every point placed on it adds that same
// colour.
void drawSample(Cells& cells, const LitGround::Grid& grid, const LitGround& ground, const ObjectSamples::Shape& shape,
                const ObjectSamples::Sample& s, const ObjectLighting& lighting) {
    const std::size_t n = shape.positions.size() / 3;
    if (n == 0) return;
    // Two sets of positions are needed: scene-space ones for the lights and lot-space ones for
    // choosing cells and measuring area.
    const Transform toLot = s.toLot.compose(s.placement);
    std::vector<Vec> scenePoints(n), lotPoints(n), normals;
    for (std::size_t v = 0; v < n; ++v) {
        Vec p{shape.positions[3 * v], shape.positions[3 * v + 1], shape.positions[3 * v + 2]};
        lotPoints[v] = p;
        toLot.apply(lotPoints[v], true);
        s.placement.apply(p, true);
        scenePoints[v] = p;
    }
    // Without a matching normal array the triangle's own cross product is used, so its facing then
    // depends on the index winding.
    const bool withNormals = shape.normals.size() == shape.positions.size();
    if (withNormals) {
        normals.resize(n);
        for (std::size_t v = 0; v < n; ++v) {
            Vec m{shape.normals[3 * v], shape.normals[3 * v + 1], shape.normals[3 * v + 2]};
            s.placement.apply(m, false);
            normals[v] = m;
        }
    }
    for (std::size_t t = 0; t + 2 < shape.indices.size(); t += 3) {
        const std::uint32_t a = shape.indices[t], b = shape.indices[t + 1], c = shape.indices[t + 2];
        // Indices are checked against the vertex count here because the arrays below are read
        // without bounds checks.
        if (a >= n || b >= n || c >= n) continue;
        Vec N = withNormals
                    ? Vec{normals[a][0] + normals[b][0] + normals[c][0], normals[a][1] + normals[b][1] + normals[c][1],
                          normals[a][2] + normals[b][2] + normals[c][2]}
                    : cross(minus(scenePoints[b], scenePoints[a]), minus(scenePoints[c], scenePoints[a]));
        const float length = std::sqrt(dot(N, N));
        // Drops triangles with no usable direction, such as zero-area ones or normals that cancel
        // out. The negated test catches NaN as well.
        if (!(length >= 1e-8f) || !std::isfinite(length)) continue;
        for (float& x : N) x /= length;
        // Unlit materials keep the plain tint; for the others it is replaced by the computed
        // light.
        Vec L = lighting.tint;
        if (!s.unlit) {
            const Vec mean{(scenePoints[a][0] + scenePoints[b][0] + scenePoints[c][0]) / 3,
                           (scenePoints[a][1] + scenePoints[b][1] + scenePoints[c][1]) / 3,
                           (scenePoints[a][2] + scenePoints[b][2] + scenePoints[c][2]) / 3};
            L = lightingAt(lighting, mean, N, s.sun);
        }
        Vec lotNormal = N;
        s.toLot.apply(lotNormal, false);
        std::array<float, 6> w{};
        std::array<Vec, 6> C{};
        for (std::size_t k = 0; k < 6; ++k) {
            // Each direction takes the clamped cosine plus a 0.1 floor, so sides facing away still
            // receive a colour. For a normal of (0, 0, 1) the +z entry is weighted 1.1 and the
            // other five 0.1. A lone point divided by the same amount in fillGrid gives its colour
            // back unchanged.
            w[k] = std::max(dot(lotNormal, kDirections[k]), 0.0f);
            // The cap of 2 keeps colours inside the range packDirection can store.
            for (std::size_t ch = 0; ch < 3; ++ch) C[k][ch] = std::min(s.color[ch] * L[ch], 2.0f) * (w[k] + 0.1f);
        }
        const Vec &pa = lotPoints[a], &pb = lotPoints[b], &pc = lotPoints[c];
        const Vec ab = minus(pb, pa), ac = minus(pc, pa), bc = minus(pc, pb);
        const float e = std::sqrt(std::max({dot(ab, ab), dot(ac, ac), dot(bc, bc)}));
        const Vec area = cross(ab, ac);
        const float weight = std::sqrt(dot(area, area)) / 2 * s.coverage;
        const Vec centroid{(pa[0] + pb[0] + pc[0]) / 3, (pa[1] + pb[1] + pc[1]) / 3, (pa[2] + pb[2] + pc[2]) / 3};
        // Decided once at the centroid for the whole triangle. Indoors, a part lit by the
        // scene-wide lighting only blocks: its cells turn solid if still empty and gather no
        // colour.
        const bool blocksOnly = s.sceneLit && ground.indoorAt(centroid[0], centroid[1], centroid[2]);
        const auto put = [&](const Vec& p, float pointWeight) {
            const std::int64_t i = grid.cellIndex(p);
            if (i < 0) return;
            if (blocksOnly) {
                cells.solid(i);
                return;
            }
            CellSum* sum = cells.lit(i);
            if (!sum) return;
            for (std::size_t k = 0; k < 6; ++k) {
                for (std::size_t ch = 0; ch < 3; ++ch) sum->colour[k][ch] += C[k][ch];
                sum->weight[k] += w[k];
            }
            sum->count += 1;
            sum->area += pointWeight;
        };
        // A triangle whose longest edge is under half a cell is represented by one point carrying
        // its full area. A NaN edge also ends up here, and cellIndex then rejects the point.
        if (!(e >= 0.25f)) {
            put(centroid, weight);
            continue;
        }
        // Points sit at most a quarter unit apart along the edges until the cap of 64 steps,
        // reached at 16 units. The inner limit of 1000 keeps the integer conversion valid for huge
        // edges. An edge of 1 gives 4 steps and 5 * 6 / 2 = 15 points, each with a fifteenth of
        // the area.
        const int steps = std::clamp(int(std::ceil(std::min(e * 4, 1000.0f))), 1, 64);
        const float each = weight / float((steps + 1) * (steps + 2) / 2);
        for (int i = 0; i <= steps; ++i)
            for (int j = 0; j <= steps - i; ++j) {
                const float u = float(i) / float(steps), v = float(j) / float(steps);
                put({pa[0] * (1 - u - v) + pb[0] * u + pc[0] * v, pa[1] * (1 - u - v) + pb[1] * u + pc[1] * v,
                     pa[2] * (1 - u - v) + pb[2] * u + pc[2] * v},
                    each);
            }
    }
}

// One direction's entry of a cell of the level below: colour and coverage.
Entry childEntry(const std::vector<Entry>* below, const Cells* level0, const std::vector<std::array<Entry, 6>>* lit0,
                 std::size_t cell, std::size_t k) {
    // When below is set it is the only source and the level-0 pointers are not read. Otherwise the
    // entry is derived from the cell's state.
    if (below) return (*below)[cell * 6 + k];
    switch (level0->state[cell]) {
    case State::empty: return {0, 0, 0, 0};
    // Black with full coverage, so a solid cell hides whatever lies behind it when levels are
    // folded.
    case State::solid: return {0, 0, 0, 1};
    case State::lit: return (*lit0)[std::size_t(level0->sum[cell])][k];
    }
    return {0, 0, 0, 0};
}

} // namespace

// Packs red in the low byte up to coverage in the high byte. Colours are signed differences, so -2
// to 2 maps onto 0 to 255: -2 gives 0, 0 gives 128 and 2 gives 255.
std::uint32_t packDirection(const std::array<float, 4>& e) {
    const auto channel = [](float v) {
        // Positive infinity saturates to 255, while negative infinity and NaN become 0, so the
        // cast never sees a non-finite value.
        const float x = std::isfinite(v) ? std::clamp(v * 0.25f + 0.5f, 0.0f, 1.0f) : (v > 0 ? 1.0f : 0.0f);
        return std::uint32_t(std::round(x * 255.0f));
    };
    const float a = std::isfinite(e[3]) ? std::clamp(e[3], 0.0f, 1.0f) : 0.0f;
    return channel(e[0]) | channel(e[1]) << 8 | channel(e[2]) << 16 | std::uint32_t(std::round(a * 255.0f)) << 24;
}

// Starts from the ambient colour and adds at most the first eight lights. The normal is expected
// at unit length, as drawSample supplies it. The sun value scales only non-local lights flagged as
// sun.
std::array<float, 3> lightingAt(const ObjectLighting& lighting, const Vec& point, const Vec& normal, float sun) {
    Vec out = lighting.ambient;
    for (std::size_t i = 0; i < lighting.lights.size() && i < 8; ++i) {
        const ObjectLight& l = lighting.lights[i];
        float factor = 1;
        float facing = 0;
        if (!l.local) {
            factor = l.sun ? sun : 1.0f;
            facing = std::max(dot(l.direction, normal), 0.0f);
        } else {
            Vec v = minus(l.position, point);
            const float d2 = dot(v, v);
            // The floor on the squared distance avoids dividing by zero when the point coincides
            // with the light.
            const float d = std::sqrt(std::max(d2, 1e-12f));
            for (float& x : v) x /= d;
            // Attenuation cuts off sharply at the radius. Inside it, a falloff of 0.5 at distance
            // 2 gives 1 / (4 * 0.5 + 1), a third.
            factor = d2 <= l.radius * l.radius ? 1 / (d2 * l.falloff + 1) : 0.0f;
            // Closer than half a unit, the surface is lit from either side and the spot cone is
            // ignored.
            if (d2 < 0.25f) {
                facing = std::abs(dot(v, normal));
            } else {
                if (l.spot) {
                    const float c = dot(l.direction, v);
                    // Fades linearly in cosine between the cone edges: inner 0.9, outer 0.7 and c
                    // 0.8 give a half. Nearly equal edges switch to a hard cut, which avoids
                    // dividing by almost zero.
                    if (l.cosInner - l.cosOuter > 1e-6f)
                        factor *= std::clamp((c - l.cosOuter) / (l.cosInner - l.cosOuter), 0.0f, 1.0f);
                    else factor *= c >= l.cosInner ? 1.0f : 0.0f;
                }
                facing = std::max(dot(v, normal), 0.0f);
            }
        }
        for (std::size_t c = 0; c < 3; ++c) out[c] += facing * factor * l.color[c];
    }
    return out;
}

// Returns the alpha-weighted mean colour and the mean alpha. Weighting keeps the colour of
// transparent texels from leaking into the result.
std::array<float, 4> averageColor(const Image& picture) {
    std::array<double, 3> sum{0, 0, 0};
    double alphas = 0, texels = 0;
    std::size_t level = 0;
    std::uint32_t c = picture.width;
    const bool compressed =
        picture.compressedFormat == 4 || picture.compressedFormat == 5 || picture.compressedFormat == 8;
    // Uncompressed pictures hold the full-size level in pixels and the reduced ones in levels,
    // hence the extra one; compressedLevels includes the full-size level itself.
    const std::size_t levelCount = compressed ? picture.compressedLevels.size() : picture.levels.size() + 1;
    // Works on a smaller level to save time, judged by width alone. A width of 256 goes to 128 and
    // then 64, so level 2 is averaged, unless the levels run out earlier.
    while (c > 64 && level + 1 < levelCount) {
        ++level;
        c = std::max<std::uint32_t>(c / 2, 1);
    }
    if (compressed) {
        if (level < picture.compressedLevels.size()) {
            const auto& bytes = picture.compressedLevels[level];
            const std::size_t blockSize = picture.compressedFormat == 4 ? 8 : 16;
            scenegraph::FloatBlock block;
            for (std::size_t at = 0; at + blockSize <= bytes.size(); at += blockSize) {
                scenegraph::decodeDxtBlock(std::as_bytes(std::span(bytes.data() + at, blockSize)),
                                           std::uint32_t(picture.compressedFormat), block);
                for (const auto& px : block) {
                    for (std::size_t ch = 0; ch < 3; ++ch) sum[ch] += double(px[3]) * double(px[ch]);
                    alphas += px[3];
                }
                texels += 16;
            }
        }
    } else {
        const auto& bytes = level == 0 ? picture.pixels : picture.levels[level - 1];
        for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
            const double alpha = bytes[at + 3] / 255.0;
            for (std::size_t ch = 0; ch < 3; ++ch) sum[ch] += alpha * (bytes[at + ch] / 255.0);
            alphas += alpha;
            texels += 1;
        }
    }
    // White with full coverage is the neutral result when there is nothing to average; it also
    // avoids a division by zero.
    if (texels == 0 || !(alphas > 0)) return {1, 1, 1, 1};
    return {float(sum[0] / alphas), float(sum[1] / alphas), float(sum[2] / alphas), float(alphas / texels)};
}

// Makes one sample per drawable mesh part of each accepted instance. The result owns copies of the
// lightings and geometry, so fillGrid needs no access to the scene.
ObjectSamples sampleObjects(const Scene& scene, const Transform& toLot) {
    ObjectSamples out;
    out.lightings = scene.objectLightings;
    // Taken before the scene-wide lighting is appended, so table is both the limit for valid
    // object indices and the slot where that lighting lands.
    const std::int32_t table = std::int32_t(scene.objectLightings.size());
    std::int32_t sceneIndex = -1;
    if (scene.lighting) {
        out.lightings.push_back(*scene.lighting);
        sceneIndex = table;
    }
    std::map<std::int32_t, std::array<float, 4>> means;
    std::map<std::pair<std::int32_t, std::size_t>, std::int64_t> shapes;
    for (const auto& inst : scene.instances) {
        if (inst.kind != instance_kind::object || inst.shapeWord == 8 || inst.shapeWord == 9 || inst.sunSampling == 2 ||
            inst.lightingMode == 1 || inst.actor != 0 || inst.hidden != 0 || (inst.hasTint & 0xFF) != 0 ||
            inst.mark != 0 || inst.hold != 0 || inst.excluded != 0)
            continue;
        const Mesh* mesh = scene.meshAt(inst.mesh);
        if (!mesh) continue;
        for (std::size_t i = 0; i < mesh->parts.size(); ++i) {
            const MeshPart& part = mesh->parts[i];
            const Material* material = scene.materialAt(part.material);
            if (!material || part.indices.empty() || material->blendMode > 1) continue;
            // A part's own lighting index takes precedence over the instance's. An index outside
            // the table falls back to the scene-wide lighting, and the part is skipped if the
            // scene has none.
            std::int32_t lighting = i < inst.lightingIndexes.size() ? inst.lightingIndexes[i] : inst.lightingIndex;
            if (lighting < 0 || lighting >= table) lighting = sceneIndex;
            if (lighting < 0) continue;
            ObjectSamples::Sample s;
            s.color = {material->diffuse[0], material->diffuse[1], material->diffuse[2]};
            if (const Image* texture = scene.textureAt(material->texture)) {
                auto it = means.find(material->texture);
                // Averaging a texture is costly, so the result is kept per texture index for the
                // rest of the call.
                if (it == means.end()) it = means.emplace(material->texture, averageColor(*texture)).first;
                for (std::size_t c = 0; c < 3; ++c) s.color[c] *= it->second[c];
                // Only parts with blend mode 1 let texture alpha reduce their coverage; mode 0
                // keeps the default.
                if (material->blendMode == 1) s.coverage = it->second[3];
            }
            s.lighting = lighting;
            s.sceneLit = lighting == sceneIndex;
            s.sun = i < inst.partValues.size() ? inst.partValues[i] : 1.0f;
            s.unlit = material->unlit;
            s.placement = inst.placement;
            s.toLot = toLot;
            // Instances of the same mesh share one copy of each part's geometry, and samples refer
            // to it by index.
            const auto key = std::pair{inst.mesh, i};
            auto found = shapes.find(key);
            if (found == shapes.end()) {
                auto shape = std::make_shared<ObjectSamples::Shape>();
                shape->positions = part.positions;
                if (part.normals.size() == part.positions.size()) shape->normals = part.normals;
                shape->indices = part.indices;
                found = shapes.emplace(key, std::int64_t(out.shapes.size())).first;
                out.shapes.push_back(std::move(shape));
            }
            s.shape = found->second;
            out.samples.push_back(s);
        }
    }
    return out;
}

// Returns null when the ground has no usable size, no valid floor height or too many cells.
// Callers must therefore be ready for a missing grid.
std::shared_ptr<const LitGround::Grid> fillGrid(const LitGround& ground, const ObjectSamples& samples) {
    if (ground.levels < 1 || ground.width < 1 || ground.height < 1 || ground.direct.empty()) return nullptr;
    float lowest = 0;
    bool any = false;
    for (const auto& cell : ground.direct)
        if (cell[3] > -10000.0f && std::isfinite(cell[3]) && (!any || cell[3] < lowest)) {
            lowest = cell[3];
            any = true;
        }
    if (!any) return nullptr;
    // Multiplied in 64 bits so that the limit check sees the true count before anything is
    // allocated.
    const std::uint64_t total = std::uint64_t(ground.width) * std::uint64_t(ground.height) * kDepth;
    if (total > kCellLimit) return nullptr;
    auto grid = std::make_shared<LitGround::Grid>();
    // Starting half a unit under the lowest floor leaves one layer beneath it for that floor's
    // solid cells.
    grid->origin = {0, 0, lowest - 0.5f};
    grid->cellSize = 0.5f;
    grid->width = ground.width;
    grid->height = ground.height;
    grid->depth = kDepth;
    Cells cells;
    cells.state.assign(total, State::empty);
    cells.sum.assign(total, -1);

    const std::size_t W = std::size_t(ground.width), H = std::size_t(ground.height);
    for (std::size_t level = 0; level < std::size_t(ground.levels); ++level)
        for (std::size_t y = 0; y < H; ++y)
            for (std::size_t x = 0; x < W; ++x) {
                const std::size_t i = x + (y + level * H) * W;
                if (i >= ground.direct.size()) continue;
                const float f = ground.direct[i][3];
                // The small offset places the mark in the cell under the floor surface, leaving
                // the one above free for objects. With the lowest floor at 0 the origin is -0.5,
                // and -0.01 falls in layer 0.
                if (f > -10000.0f)
                    cells.solid(grid->cellIndex({(float(x) + 0.5f) * 0.5f, (float(y) + 0.5f) * 0.5f, f - 0.01f}));
            }

    if (!ground.walls.empty()) {
        // Walls are stored per whole unit, two cells, with one extra row and column for the far
        // edge. A width of 10 cells gives 6 columns.
        const std::size_t C = W / 2 + 1, R = H / 2 + 1;
        const double floorZ = grid->origin[2], topZ = floorZ + 0.5 * kDepth;
        for (std::size_t level = 0; level < std::size_t(ground.levels); ++level)
            for (std::size_t o = 0; o < 2; ++o)
                for (std::size_t ty = 0; ty < R; ++ty)
                    for (std::size_t tx = 0; tx < C; ++tx) {
                        // Records run by level, then orientation, row and column. Each takes three
                        // entries, of which only the first is read here: bottom, top and a
                        // presence value.
                        const std::size_t record = level * 2 * R * C + o * R * C + ty * C + tx;
                        if (3 * record >= ground.walls.size()) continue;
                        const auto& wall = ground.walls[3 * record];
                        if (!(wall[2] >= 0.5f)) continue;
                        // Only the grid's 48 layers can take a wall: a damaged lot's huge heights
                        // must not make the walk endless.
                        const double start = double(wall[0]) + 0.25, top = wall[1];
                        if (!std::isfinite(start) || !std::isfinite(top)) continue;
                        const double below = floorZ - start;
                        // Walls starting below the grid skip ahead in whole half-unit steps, so
                        // samples keep their spacing from the wall's base. With the grid floor at
                        // 10 and start at 8.25, below is 1.75, four steps are skipped and z0 is
                        // 10.25.
                        const double z0 = below > 1.0e6 ? floorZ + 0.25
                                          : below > 0.0 ? start + 0.5 * std::ceil(below / 0.5)
                                                        : start;
                        for (int step = 0; step < kDepth + 1; ++step) {
                            const double z = z0 + 0.5 * double(step);
                            if (!(z < top) || z >= topZ) break;
                            // Four points per step cover both halves of the unit-long wall and the
                            // cells on either side of its line. Orientation 0 runs along x, the
                            // other along y.
                            for (const float along : {0.25f, 0.75f})
                                for (const float across : {-0.25f, 0.25f}) {
                                    const float a = float(tx) + (o == 0 ? along : across);
                                    const float b = float(ty) + (o == 0 ? across : along);
                                    cells.solid(grid->cellIndex({a, b, float(z)}));
                                }
                        }
                    }
    }

    for (const auto& s : samples.samples) {
        if (s.shape < 0 || std::uint64_t(s.shape) >= samples.shapes.size() || !samples.shapes[std::size_t(s.shape)])
            continue;
        if (s.lighting < 0 || std::size_t(s.lighting) >= samples.lightings.size()) continue;
        drawSample(cells, *grid, ground, *samples.shapes[std::size_t(s.shape)], s,
                   samples.lightings[std::size_t(s.lighting)]);
    }

    // Cells that stay empty keep zero words, which means zero coverage.
    grid->cells.assign(total * 6, 0);
    std::vector<std::array<Entry, 6>> lit(cells.sums.size());
    const std::uint32_t solidWord = packDirection({0, 0, 0, 1});
    for (std::size_t i = 0; i < total; ++i) {
        if (cells.state[i] == State::empty) continue;
        if (cells.state[i] == State::solid) {
            std::fill_n(grid->cells.begin() + std::ptrdiff_t(i * 6), 6, solidWord);
            continue;
        }
        const auto& sum = cells.sums[std::size_t(cells.sum[i])];
        // Reverses cellIndex: with W 10 and H 8, index 82 gives back cell (2, 0, 1).
        const std::size_t cx = i % W, cy = (i / W) % H, cz = i / (W * H);
        const auto floor =
            groundColorAt(ground, (float(cx) + 0.5f) * 0.5f + grid->origin[0],
                          (float(cy) + 0.5f) * 0.5f + grid->origin[1], (float(cz) + 0.5f) * 0.5f + grid->origin[2]);
        auto& entries = lit[std::size_t(cells.sum[i])];
        for (std::size_t k = 0; k < 6; ++k) {
            // Never zero, because a cell turns lit only when a point is added to it, so count is
            // at least 1.
            const float d = sum.count * 0.1f + sum.weight[k];
            // Stores how far the object colour departs from the ground colour at the cell's
            // centre, so entries can be negative.
            for (std::size_t ch = 0; ch < 3; ++ch) entries[k][ch] = sum.colour[k][ch] / d - floor[ch];
            // A quarter square unit, the area of one cell face, already counts as full coverage;
            // 0.1 gives 0.4.
            entries[k][3] = std::min(sum.area * 4, 1.0f);
            grid->cells[i * 6 + k] = packDirection(entries[k]);
        }
    }
    grid->levels = 1;

    std::vector<Entry> below, next;
    std::size_t bw = W, bh = H, bd = kDepth;
    // Stops as soon as one dimension reaches a single cell, even if the others could still be
    // halved.
    while (grid->levels < kMaxLevels && bw > 1 && bh > 1 && bd > 1) {
        // Rounds up so an odd last row keeps a parent: 9 cells become 5.
        const std::size_t nw = (bw + 1) / 2, nh = (bh + 1) / 2, nd = (bd + 1) / 2;
        next.assign(nw * nh * nd * 6, Entry{0, 0, 0, 0});
        const bool fromLevel0 = grid->levels == 1;
        for (std::size_t z = 0; z < nd; ++z)
            for (std::size_t y = 0; y < nh; ++y)
                for (std::size_t x = 0; x < nw; ++x) {
                    const std::size_t cell = (z * nh + y) * nw + x;
                    for (std::size_t k = 0; k < 6; ++k) {
                        const std::size_t axis = k / 2;
                        const bool positive = k % 2 == 0;
                        std::array<double, 3> colour{0, 0, 0};
                        double weight = 0;
                        // The eight children form four pairs along the entry's axis, and p picks
                        // the pair.
                        for (int p = 0; p < 4; ++p) {
                            std::array<std::size_t, 3> lo{2 * x, 2 * y, 2 * z};
                            // The pair's two other coordinates from p, along the axis both children.
                            const std::size_t o1 = (axis + 1) % 3, o2 = (axis + 2) % 3;
                            lo[o1] += std::size_t(p & 1);
                            lo[o2] += std::size_t((p >> 1) & 1);
                            auto hi = lo;
                            hi[axis] += 1;
                            const auto entryOf = [&](const std::array<std::size_t, 3>& c) -> Entry {
                                // Children past an odd edge count as empty, so edge parents get
                                // lower coverage.
                                if (c[0] >= bw || c[1] >= bh || c[2] >= bd) return {0, 0, 0, 0};
                                const std::size_t index = (c[2] * bh + c[1]) * bw + c[0];
                                return childEntry(fromLevel0 ? nullptr : &below, &cells, &lit, index, k);
                            };
                            // The front child is the one on the side the direction faces, so for
                            // +x the higher x cell covers the lower one.
                            const Entry front = entryOf(positive ? hi : lo), back = entryOf(positive ? lo : hi);
                            const double f = front[3], b = back[3];
                            // Colour is weighted by visible coverage. A front of 0.5 over a back
                            // of 1 contributes half of each colour and a pair weight of 1.
                            for (std::size_t ch = 0; ch < 3; ++ch) colour[ch] += (1 - f) * b * back[ch] + f * front[ch];
                            weight += (1 - f) * b + f;
                        }
                        Entry e{0, 0, 0, 0};
                        // Dividing by weight keeps empty pairs from darkening the colour, while
                        // coverage averages all four pairs: a single full pair gives 0.25.
                        if (weight > 0)
                            e = {float(colour[0] / weight), float(colour[1] / weight), float(colour[2] / weight),
                                 float(weight * 0.25)};
                        next[cell * 6 + k] = e;
                    }
                }
        // Levels lie back to back in cells, each with six words per cell, so a level's start
        // follows from the sizes before it.
        for (const auto& e : next) grid->cells.push_back(packDirection(e));
        // The next level is folded from these float entries instead of the packed words, so
        // rounding does not build up.
        below.swap(next);
        bw = nw, bh = nh, bd = nd;
        ++grid->levels;
    }
    return grid;
}

// Replaces any earlier grid, with null if none can be built. The ground's direct and walls data
// must be filled beforehand, since the grid is derived from them.
void fillObjectBounce(LitGround& ground, const Scene& scene, const Transform& toLot) {
    ground.grid = fillGrid(ground, sampleObjects(scene, toLot));
}

} // namespace litground
} // namespace ts2::scene
