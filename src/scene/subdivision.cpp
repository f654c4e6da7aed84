/*
 * Splits each triangle of a mesh part into four and rounds the shape, carrying the vertex data,
 * skin weights and morphs along. subdivideMeshPart has buildTopology weld vertices of equal
 * position into points and classify the edges, then adds the midpoint vertices and records their
 * parents and edges in the same Topology. Only after that can subdividedPositions place the
 * vertices. It runs once for the base shape and once more for each morph id in use, all on the one
 * Topology.
 */
#include "scene/subdivision.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

namespace ts2::scene {

namespace {

// Atomic, so one thread may set it while another reads it. subdivideMeshPart does not look at it.
std::atomic<bool> smoothSimsFlag{false};
constexpr std::size_t kMaxCount = 0x4000000;

using Vec = std::array<double, 3>;

Vec add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec mul(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Returns a vector of almost no length unchanged instead of dividing by zero, so a result can
// still be a zero vector.
Vec normalizedOrSame(const Vec& v) {
    const double length = std::sqrt(dot(v, v));
    return length > 1e-12 ? mul(v, 1.0 / length) : v;
}
// The same key for both directions, because neighbouring triangles usually walk their shared edge
// in opposite ways. The smaller number sits in the upper 32 bits: (7, 3) and (3, 7) both give 3
// above and 7 below.
std::uint64_t pairKey(std::uint32_t a, std::uint32_t b) {
    const auto lo = std::min(a, b), hi = std::max(a, b);
    return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

// An edge between points a and b, with a <= b. The opposite corners c and d are set only when
// exactly two triangles share the edge; otherwise the edge is sharp and they are not read.
struct Edge {
    std::uint32_t a = 0, b = 0, c = 0, d = 0;
    bool sharp = false;
};

// Connectivity of the old mesh, counted in points rather than vertices, so that copies of a vertex
// along a texture seam or hard edge act as one. buildTopology leaves parents and edgeOf empty;
// subdivideMeshPart fills both, one entry per new vertex in the order of creation.
struct Topology {
    std::vector<std::uint32_t> pointOf; // per old vertex
    std::uint32_t pointCount = 0;
    std::vector<bool> crease, boundary;
    std::vector<Edge> edges;
    std::unordered_map<std::uint64_t, std::uint32_t> edgeIndex;
    std::vector<std::vector<std::uint32_t>> neighbours, sharpNeighbours;
    std::vector<std::array<std::uint32_t, 2>> parents; // per new vertex
    std::vector<std::uint32_t> edgeOf;                 // per new vertex
};

// Expects one normal per position, and indexes in threes that are all below the vertex count;
// subdivideMeshPart checks this beforehand.
Topology buildTopology(const std::vector<float>& positions, const std::vector<Vec>& normals,
                       const std::vector<std::uint32_t>& indices) {
    Topology t;
    const std::size_t v = positions.size() / 3;
    std::map<std::tuple<float, float, float>, std::uint32_t> points;
    t.pointOf.resize(v);
    std::vector<std::uint32_t> firstVertex;
    for (std::size_t i = 0; i < v; ++i) {
        // Vertices weld only when all three coordinates are equal; there is no tolerance.
        const auto key = std::make_tuple(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
        const auto [it, isNew] = points.try_emplace(key, t.pointCount);
        if (isNew) {
            ++t.pointCount;
            firstVertex.push_back(static_cast<std::uint32_t>(i));
        }
        t.pointOf[i] = it->second;
    }
    t.crease.assign(t.pointCount, false);
    t.boundary.assign(t.pointCount, false);
    for (std::size_t i = 0; i < v; ++i) {
        const std::uint32_t p = t.pointOf[i];
        const std::uint32_t first = firstVertex[p];
        if (first == i) continue;
        // 0.866 is about the cosine of 30 degrees: a point becomes a crease when one of its
        // vertices has a normal turned further than that from the first vertex's normal.
        if (dot(normalizedOrSame(normals[first]), normalizedOrSame(normals[i])) < 0.866) t.crease[p] = true;
    }
    // Every triangle edge with its opposite corner and its vertex pair, ordered by the point edge
    // key (ties in triangle order), then walked edge by edge.
    struct Seen {
        std::uint64_t key;
        std::uint32_t opposite;
        std::uint64_t vertexPair;
    };
    std::vector<Seen> seen;
    seen.reserve(indices.size());
    for (std::size_t f = 0; f + 3 <= indices.size(); f += 3) {
        const std::uint32_t corner[3] = {indices[f], indices[f + 1], indices[f + 2]};
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t x = corner[e], y = corner[(e + 1) % 3], o = corner[(e + 2) % 3];
            seen.push_back({pairKey(t.pointOf[x], t.pointOf[y]), t.pointOf[o], pairKey(x, y)});
        }
    }
    // The stable order fixes which corner becomes c and which d, and with it the order of the
    // sums, so equal input gives equal output.
    std::stable_sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.key < b.key; });
    t.neighbours.resize(t.pointCount);
    t.sharpNeighbours.resize(t.pointCount);
    t.edgeIndex.reserve(seen.size());
    for (std::size_t i = 0; i < seen.size();) {
        std::size_t j = i;
        while (j < seen.size() && seen[j].key == seen[i].key) ++j;
        const std::uint64_t key = seen[i].key;
        Edge edge;
        edge.a = static_cast<std::uint32_t>(key >> 32);
        edge.b = static_cast<std::uint32_t>(key & 0xFFFFFFFFu);
        // Two triangles make an ordinary inner edge. It is sharp only if both ends are creases and
        // the triangles use different vertices there, so a texture seam with matching normals
        // stays smooth. With one triangle, or three and more, the edge counts as boundary.
        if (j - i == 2) {
            edge.c = seen[i].opposite;
            edge.d = seen[i + 1].opposite;
            edge.sharp = t.crease[edge.a] && t.crease[edge.b] && seen[i].vertexPair != seen[i + 1].vertexPair;
        } else {
            edge.sharp = true;
            t.boundary[edge.a] = true;
            t.boundary[edge.b] = true;
        }
        t.neighbours[edge.a].push_back(edge.b);
        t.neighbours[edge.b].push_back(edge.a);
        if (edge.sharp) {
            t.sharpNeighbours[edge.a].push_back(edge.b);
            t.sharpNeighbours[edge.b].push_back(edge.a);
        }
        t.edgeIndex.emplace(key, static_cast<std::uint32_t>(t.edges.size()));
        t.edges.push_back(edge);
        i = j;
    }
    return t;
}

// Positions of every vertex after the split, for base positions and normals of the old vertices.
std::vector<Vec> subdividedPositions(const Topology& t, const std::vector<Vec>& base, const std::vector<Vec>& normals) {
    std::vector<Vec> p(t.pointCount), n(t.pointCount, Vec{0, 0, 0});
    std::vector<bool> seen(t.pointCount, false);
    for (std::size_t i = 0; i < t.pointOf.size(); ++i) {
        const auto q = t.pointOf[i];
        // Position comes from the first vertex of a point, while the normals of all its vertices
        // are summed and normalised.
        if (!seen[q]) {
            p[q] = base[i];
            seen[q] = true;
        }
        n[q] = add(n[q], normalizedOrSame(normals[i]));
    }
    for (auto& v : n) v = normalizedOrSame(v);
    std::vector<Vec> moved(t.pointCount);
    for (std::uint32_t q = 0; q < t.pointCount; ++q) {
        moved[q] = p[q];
        // Boundary points stay put and sharp edges are split at their straight middle, so an open
        // rim keeps its exact outline.
        if (t.boundary[q]) continue;
        Vec l = p[q];
        const auto& sharp = t.sharpNeighbours[q];
        // Two sharp neighbours mean that a crease runs through the point, which is then smoothed
        // along that line only. With one, or with three or more, it is treated as a corner and
        // does not move.
        if (sharp.size() == 2) {
            l = add(mul(p[q], 0.75), mul(add(p[sharp[0]], p[sharp[1]]), 0.125));
        } else if (!sharp.empty()) {
            continue;
        } else {
            const auto count = t.neighbours[q].size();
            if (count < 3) continue;
            // Loop subdivision weights: with six neighbours beta is 1 / 16, so the point keeps
            // 0.625 of itself and the neighbours share 0.375.
            const double beta = count == 3 ? 0.1875 : 3.0 / (8.0 * static_cast<double>(count));
            Vec sum{0, 0, 0};
            for (const auto nb : t.neighbours[q]) sum = add(sum, p[nb]);
            l = add(mul(p[q], 1.0 - static_cast<double>(count) * beta), mul(sum, beta));
        }
        // Takes only the part of the shift along the normal, and half of that, so the surface
        // shrinks less than under the full rule and points do not slide sideways.
        moved[q] = add(p[q], mul(n[q], 0.5 * dot(sub(l, p[q]), n[q])));
    }
    std::vector<Vec> edgePoints(t.edges.size());
    for (std::size_t e = 0; e < t.edges.size(); ++e) {
        const Edge& edge = t.edges[e];
        const Vec& a = p[edge.a];
        const Vec& b = p[edge.b];
        const Vec m = mul(add(a, b), 0.5);
        if (edge.sharp) {
            edgePoints[e] = m;
            continue;
        }
        // Control points of a cubic curve from a to b, a third of the way in from each end and
        // pressed into the tangent plane there. For a = (0, 0, 0) and b = (2, 0, 0) with normals
        // (-0.6, 0.8, 0) and (0.6, 0.8, 0), both get a height of 0.32 and the middle of the curve
        // one of 0.24.
        const Vec t1 = mul(sub(add(mul(a, 2), b), mul(n[edge.a], dot(sub(b, a), n[edge.a]))), 1.0 / 3.0);
        const Vec t2 = mul(sub(add(mul(b, 2), a), mul(n[edge.b], dot(sub(a, b), n[edge.b]))), 1.0 / 3.0);
        const Vec curve = mul(add(add(a, mul(t1, 3)), add(mul(t2, 3), b)), 1.0 / 8.0);
        const Vec loop = add(mul(add(a, b), 0.375), mul(add(p[edge.c], p[edge.d]), 0.125));
        const Vec en = normalizedOrSame(add(n[edge.a], n[edge.b]));
        // Averages the lift of the curve, which bulges outwards, with that of the Loop rule, which
        // pulls towards c and d. In the example above, with c and d at height -0.4, the lifts 0.24
        // and -0.1 give 0.07.
        edgePoints[e] = add(m, mul(en, 0.5 * dot(sub(curve, m), en) + 0.5 * dot(sub(loop, m), en)));
    }
    std::vector<Vec> out;
    out.reserve(t.pointOf.size() + t.parents.size());
    for (const auto q : t.pointOf) out.push_back(moved[q]);
    // New vertices look up their edge, so the two copies on either side of a seam land on the same
    // spot and no crack opens.
    for (const auto e : t.edgeOf) out.push_back(edgePoints[e]);
    return out;
}

template <std::size_t N>
void appendMean(std::vector<float>& list, std::size_t count, std::uint32_t x, std::uint32_t y) {
    // A list that does not hold N values per vertex is left as it is. Here count must be the
    // number of vertices before the new one.
    if (list.size() != N * count) return;
    for (std::size_t c = 0; c < N; ++c) list.push_back((list[N * x + c] + list[N * y + c]) * 0.5f);
}

} // namespace

void setSmoothSims(bool on) { smoothSimsFlag.store(on); }
bool smoothSims() { return smoothSimsFlag.load(); }

void subdivideMeshPart(MeshPart& part) {
    const std::size_t v = part.positions.size() / 3;
    if (v < 1 || part.normals.size() != part.positions.size()) return;
    // The limit keeps the numbers within 32 bits: 0x4000000 old vertices plus one new vertex per
    // index make at most 0x8000000. Any failed check returns with the part unchanged.
    if (part.indices.size() < 3 || part.indices.size() % 3 != 0 || part.indices.size() > kMaxCount) return;
    if (v > kMaxCount) return;
    if (std::any_of(part.indices.begin(), part.indices.end(), [&](std::uint32_t i) { return i >= v; })) return;

    const std::vector<std::uint32_t> oldIndices = part.indices;
    part.positions.resize(v * 3);
    std::vector<Vec> base(v), normals(v);
    for (std::size_t i = 0; i < v; ++i) {
        base[i] = {part.positions[3 * i], part.positions[3 * i + 1], part.positions[3 * i + 2]};
        normals[i] = normalizedOrSame({part.normals[3 * i], part.normals[3 * i + 1], part.normals[3 * i + 2]});
        for (int c = 0; c < 3; ++c) part.normals[3 * i + c] = static_cast<float>(normals[i][c]);
    }
    // Eight morph slots per vertex, each with an id and two triples. If the sizes do not fit, the
    // morph lists are not touched at all.
    const bool morphs =
        part.morphIds.size() == 8 * v && part.morphPositions.size() >= 24 * v && part.morphNormals.size() >= 24 * v;
    const std::vector<std::uint8_t> oldMorphIds = morphs ? part.morphIds : std::vector<std::uint8_t>();
    const std::vector<float> oldMorphPositions = morphs ? part.morphPositions : std::vector<float>();
    const std::vector<float> oldMorphNormals = morphs ? part.morphNormals : std::vector<float>();

    Topology t = buildTopology(part.positions, normals, oldIndices);
    const bool skinned = part.boneIndices.size() == 4 * v && part.boneWeights.size() == 4 * v;
    // At most one new vertex per triangle corner: grow every taking-part list once.
    const std::size_t most = v + oldIndices.size();
    const auto reserve = [&](auto& list, std::size_t per) {
        if (list.size() == per * v) list.reserve(per * most);
    };
    reserve(part.positions, 3);
    reserve(part.normals, 3);
    reserve(part.uvs, 2);
    reserve(part.alphas, 1);
    reserve(part.tangents, 3);
    reserve(part.colors, 3);
    reserve(part.uvs2, 2);
    reserve(part.flaggedValues, 2);
    if (skinned) {
        part.boneIndices.reserve(4 * most);
        part.boneWeights.reserve(4 * most);
    }
    t.parents.reserve(oldIndices.size());
    t.edgeOf.reserve(oldIndices.size());
    std::unordered_map<std::uint64_t, std::uint32_t> midpoints;
    midpoints.reserve(oldIndices.size());
    // Appends one vertex halfway between x and y to every list that takes part, and returns its
    // number.
    const auto addEdgeVertex = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t c = part.positions.size() / 3;
        appendMean<2>(part.uvs, c, x, y);
        appendMean<1>(part.alphas, c, x, y);
        appendMean<3>(part.tangents, c, x, y);
        appendMean<3>(part.colors, c, x, y);
        appendMean<2>(part.uvs2, c, x, y);
        if (part.flaggedValues.size() == 2 * c) {
            // A pair holds a flag and a value. Flagged values 0.4 and 0.8 give a flagged 0.6; if
            // either parent is unflagged, the new pair is 0, 0.
            const bool both = part.flaggedValues[2 * x] > 0.5f && part.flaggedValues[2 * y] > 0.5f;
            const float value = (part.flaggedValues[2 * x + 1] + part.flaggedValues[2 * y + 1]) * 0.5f;
            part.flaggedValues.push_back(both ? 1.0f : 0.0f);
            part.flaggedValues.push_back(both ? value : 0.0f);
        }
        if (skinned) {
            // Half of each parent's weight per bone, in ascending bone order.
            std::array<std::pair<std::uint8_t, float>, 8> totals{};
            std::size_t used = 0;
            for (const auto parent : {x, y})
                for (std::size_t s = 0; s < 4; ++s) {
                    const std::uint8_t bone = part.boneIndices[4 * parent + s];
                    const float weight = part.boneWeights[4 * parent + s];
                    if (bone == 255 || !(weight > 0)) continue;
                    std::size_t k = 0;
                    while (k < used && totals[k].first != bone) ++k;
                    if (k == used) totals[used++] = {bone, 0.0f};
                    totals[k].second += weight * 0.5f;
                }
            for (std::size_t a = 1; a < used; ++a)
                for (std::size_t b = a; b > 0 && totals[b].first < totals[b - 1].first; --b)
                    std::swap(totals[b], totals[b - 1]);
            // By total, largest first, keeping bone order among equal totals; at most four.
            std::array<std::pair<float, std::uint8_t>, 8> listed{};
            for (std::size_t k = 0; k < used; ++k) listed[k] = {totals[k].second, totals[k].first};
            for (std::size_t a = 1; a < used; ++a)
                for (std::size_t b = a; b > 0 && listed[b].first > listed[b - 1].first; --b)
                    std::swap(listed[b], listed[b - 1]);
            // Dropping the weakest bones lowers the sum, so the rest are scaled back to 1: of 0.3,
            // 0.25, 0.2, 0.15 and 0.1 the last goes, and 0.3 becomes 0.3 / 0.9. Empty slots get
            // bone 255 and weight 0.
            const std::size_t kept = std::min<std::size_t>(used, 4);
            float sum = 0;
            for (std::size_t k = 0; k < kept; ++k) sum += listed[k].first;
            for (std::size_t s = 0; s < 4; ++s) {
                const bool filled = s < kept && sum > 0;
                part.boneIndices.push_back(filled ? listed[s].second : 255);
                part.boneWeights.push_back(filled ? listed[s].first / sum : 0.0f);
            }
        }
        // Placeholders that advance the vertex count for the next call; the real positions and
        // normals are written once all midpoints exist.
        part.positions.insert(part.positions.end(), {0, 0, 0});
        if (part.normals.size() == 3 * c) part.normals.insert(part.normals.end(), {0, 0, 0});
        t.parents.push_back({x, y});
        // The lookup cannot fail, as buildTopology entered every edge of these same triangles.
        t.edgeOf.push_back(t.edgeIndex.at(pairKey(t.pointOf[x], t.pointOf[y])));
        return static_cast<std::uint32_t>(c);
    };
    const auto edgeVertex = [&](std::uint32_t x, std::uint32_t y) {
        // Keyed by vertices, not points: triangles that share both vertices share the midpoint,
        // while each side of a seam gets its own with its own texture coordinates.
        const auto key = pairKey(x, y);
        if (const auto it = midpoints.find(key); it != midpoints.end()) return it->second;
        const std::uint32_t made = addEdgeVertex(x, y);
        midpoints.emplace(key, made);
        return made;
    };
    std::vector<std::uint32_t> indices;
    indices.reserve(oldIndices.size() * 4);
    for (std::size_t f = 0; f < oldIndices.size(); f += 3) {
        const std::uint32_t a = oldIndices[f], b = oldIndices[f + 1], c = oldIndices[f + 2];
        const std::uint32_t ab = edgeVertex(a, b), bc = edgeVertex(b, c), ca = edgeVertex(c, a);
        // Three corner triangles and the middle one, all in the old winding. Triangle 0, 1, 2
        // alone gets midpoints 3, 4, 5 and becomes 0 3 5, 3 1 4, 5 4 2 and 3 4 5.
        indices.insert(indices.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
    }
    part.indices = std::move(indices);

    const auto positions = subdividedPositions(t, base, normals);
    const std::size_t total = positions.size();
    std::vector<Vec> faceSums(total, Vec{0, 0, 0});
    for (std::size_t f = 0; f + 3 <= part.indices.size(); f += 3) {
        const auto& p0 = positions[part.indices[f]];
        // Left unnormalised, so larger triangles count for more in the sum.
        const Vec n = cross(sub(positions[part.indices[f + 1]], p0), sub(positions[part.indices[f + 2]], p0));
        for (int k = 0; k < 3; ++k)
            faceSums[part.indices[f + static_cast<std::size_t>(k)]] =
                add(faceSums[part.indices[f + static_cast<std::size_t>(k)]], n);
    }
    part.normals.resize(total * 3);
    for (std::size_t i = 0; i < total; ++i) {
        Vec n;
        if (i < v) {
            n = normals[i];
        } else {
            const auto& [x, y] = t.parents[i - v];
            const Vec m = mul(add(normals[x], normals[y]), 0.5);
            // The mean of two unit normals is longer than 0.5 when they are less than 120 degrees
            // apart. Beyond that it says little about the direction, so the surrounding faces
            // decide.
            n = dot(m, m) > 0.25 ? normalizedOrSame(m) : normalizedOrSame(faceSums[i]);
        }
        for (int c = 0; c < 3; ++c) {
            part.positions[3 * i + c] = static_cast<float>(positions[i][c]);
            part.normals[3 * i + c] = static_cast<float>(n[c]);
        }
    }

    if (!morphs) return;
    // One candidate for a vertex's eight morph places. Id 255 with score 0 marks a free one.
    struct MorphSlot {
        double score = 0;
        std::uint8_t id = 255;
        Vec position{0, 0, 0}, normal{0, 0, 0};
    };
    std::vector<std::array<MorphSlot, 8>> slots(total);
    std::vector<bool> used(256, false);
    for (const auto id : oldMorphIds)
        if (id != 255) used[id] = true;
    // Subdivides the fully morphed shape for each id and stores its difference from the subdivided
    // base, so that a morph at full strength gives the same positions as smoothing the morphed
    // mesh. Averaging the old offsets would miss the rounding.
    for (int j = 0; j < 255; ++j) {
        if (!used[static_cast<std::size_t>(j)]) continue;
        std::vector<Vec> morphedBase(v), morphedNormals(v), normalDelta(v, Vec{0, 0, 0});
        for (std::size_t i = 0; i < v; ++i) {
            morphedBase[i] = base[i];
            for (std::size_t s = 0; s < 8; ++s) {
                // If a vertex lists the same id twice, the first slot counts.
                if (oldMorphIds[8 * i + s] != j) continue;
                const std::size_t o = 3 * (8 * i + s);
                morphedBase[i] =
                    add(base[i], {oldMorphPositions[o], oldMorphPositions[o + 1], oldMorphPositions[o + 2]});
                normalDelta[i] = {oldMorphNormals[o], oldMorphNormals[o + 1], oldMorphNormals[o + 2]};
                break;
            }
            morphedNormals[i] = normalizedOrSame(add(normals[i], normalDelta[i]));
        }
        const auto morphed = subdividedPositions(t, morphedBase, morphedNormals);
        for (std::size_t k = 0; k < total; ++k) {
            const Vec pd = sub(morphed[k], positions[k]);
            const Vec nd = k < v ? normalDelta[k]
                                 : mul(add(normalDelta[t.parents[k - v][0]], normalDelta[t.parents[k - v][1]]), 0.5);
            const double pl = std::sqrt(dot(pd, pd)), nl = std::sqrt(dot(nd, nd));
            // Drops morphs that hardly move the vertex, so they do not take up one of its eight
            // places.
            if (pl < 1e-6 && nl < 1e-4) continue;
            // Position counts in full and the normal at about a hundredth: a shift of 0.002 with a
            // normal change of 0.5 scores about 0.007.
            const double score = pl + 0.009999999999999998 * nl;
            std::size_t lowest = 0;
            for (std::size_t s = 1; s < 8; ++s)
                if (slots[k][s].score < slots[k][lowest].score) lowest = s;
            MorphSlot& slot = slots[k][lowest];
            // Free places score 0 and are filled first. After that a morph replaces the weakest
            // one only if it scores higher, so on a tie the lower id stays.
            if (slot.id == 255 || slot.score < score) slot = {score, static_cast<std::uint8_t>(j), pd, nd};
        }
    }
    // The lists are rebuilt for the new vertex count, with 255 and zeros wherever no morph was
    // kept.
    part.morphIds.assign(8 * total, 255);
    part.morphPositions.assign(24 * total, 0.0f);
    part.morphNormals.assign(24 * total, 0.0f);
    for (std::size_t k = 0; k < total; ++k)
        for (std::size_t s = 0; s < 8; ++s) {
            const MorphSlot& slot = slots[k][s];
            if (slot.id == 255) continue;
            part.morphIds[8 * k + s] = slot.id;
            for (int c = 0; c < 3; ++c) {
                part.morphPositions[3 * (8 * k + s) + c] = static_cast<float>(slot.position[c]);
                part.morphNormals[3 * (8 * k + s) + c] = static_cast<float>(slot.normal[c]);
            }
        }
}

} // namespace ts2::scene
