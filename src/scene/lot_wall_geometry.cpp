/*
 * Builds the triangles of wall records and the corners where thick walls meet. wallJoins runs over
 * the whole record list first, because it writes the side corners and joined flags that
 * drawWallPiece reads. drawWallPiece then draws one record at a time: both side faces, the caps of
 * open ends, the top, and the end faces of each solid span. It takes heights and texture rows from
 * a Frame and gathers its quads in a map of mesh parts keyed by material index. Openings come from
 * the alpha of the side materials' mask pictures, so those materials must already be the cutout
 * ones.
 */
#include "scene/lot_wall_geometry.hpp"

#include "scene/lot_scene_roofs.hpp"
#include "scene/lowercase.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ts2::scene::lotscene {

namespace {

using P2 = std::array<float, 2>;
// Tolerance shared by the height, break and span comparisons; differences below it count as no
// difference, which avoids sliver quads.
constexpr float kEps = 1e-4f;

// Returns a + b * s, so one helper both adds points and steps along a direction.
P2 add(P2 a, P2 b, float s = 1.0f) { return {a[0] + b[0] * s, a[1] + b[1] * s}; }

// The record's frame: ends, direction, length and heights along it.
struct Frame {
    // Held by reference, so the record must outlive the frame.
    const LotWall& r;
    P2 p0, p1, u;
    float len;
    explicit Frame(const LotWall& record) : r(record), p0{record.x0, record.y0}, p1{record.x1, record.y1} {
        const float dx = p1[0] - p0[0], dy = p1[1] - p0[1];
        len = std::sqrt(dx * dx + dy * dy);
        // A record of zero length gets a zero direction instead of a division by zero; callers
        // test len before they rely on u.
        u = len > 0 ? P2{dx / len, dy / len} : P2{0, 0};
    }
    // Signed distance from the start, not clamped: a mitred corner can lie before 0 or beyond len.
    float along(P2 p) const { return (p[0] - p0[0]) * u[0] + (p[1] - p0[1]) * u[1]; }
    // Clamped, so the heights at a mitred corner outside the record's ends are those of the nearer
    // end.
    float t(P2 p) const { return len > 0 ? std::clamp(along(p) / len, 0.0f, 1.0f) : 0.0f; }
    float bottom(P2 p) const { return r.bottom0 + (r.bottom1 - r.bottom0) * t(p); }
    float top(P2 p) const { return r.top0 + (r.top1 - r.top0) * t(p); }
    // Texture v grows downward and spans 3 height units. Bottom-anchored records have v = 1 at the
    // floor line, others v = 0 at the top line. At 1.5 above the floor of a wall 3 high both give
    // 0.5; on a wall of another height the two differ.
    float v(P2 p, float z) const { return r.bottomAnchored ? 1.0f - (z - bottom(p)) / 3.0f : (top(p) - z) / 3.0f; }
    // Height at which the wall really ends at p. A positive cut wins over the roofs and can only
    // lower the top. With roofs, the wall follows the highest roof underside, which may lie above
    // or below the record's own top line.
    float wallTop(P2 p, float cut) const {
        if (cut > 0) return std::min(top(p), bottom(p) + cut);
        if (r.roofs.empty()) return top(p);
        float best = -std::numeric_limits<float>::infinity();
        for (const RoofShape* roof : r.roofs)
            if (roof != nullptr) best = std::max(best, roof->topAt(p[0], p[1]) - roof->thickness);
        // Keeps the wall from ending below its own floor where the roof underside dips under it.
        return std::max(best, bottom(p));
    }
};

// Tries the cache by lower-cased name before asking the builder to load the material. An empty
// name gives -1, which callers treat as no material.
int materialIndex(SceneBuilder& builder, const std::string& name) {
    if (name.empty()) return -1;
    if (const auto it = builder.materialCache.find(lowercase(name)); it != builder.materialCache.end())
        return it->second;
    return builder.materialFromTxmt(name, false);
}

// The mask picture of a cutout material and whether it is mirrored.
const Image* maskPicture(SceneBuilder& builder, const std::string& material, bool& mirror) {
    // The mirror flag is written only on success, so callers must initialise it and test the
    // returned pointer first.
    const int m = materialIndex(builder, material);
    if (m < 0 || std::size_t(m) >= builder.scene.materials.size()) return nullptr;
    const Material& mat = builder.scene.materials[std::size_t(m)];
    const int t = mat.maskTexture >= 0 ? mat.maskTexture : -1;
    const Image* image = builder.scene.textureAt(t);
    if (image == nullptr || !image->hasPixels()) return nullptr;
    mirror = mat.maskFlag;
    return image;
}

// A quad with its winding set by the normal, texture and light-map coordinates per corner.
void quad(MeshPart& part, const std::array<std::array<float, 3>, 4>& p, std::array<float, 3> normal,
          const std::array<P2, 4>& uv, const std::array<P2, 4>* uv2) {
    float pos[4][3], uvs[4][2];
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) pos[i][k] = p[std::size_t(i)][std::size_t(k)];
        uvs[i][0] = uv[std::size_t(i)][0];
        uvs[i][1] = uv[std::size_t(i)][1];
    }
    // Remembers where the new vertices start, so that the light-map array can be brought level
    // with the position array.
    const std::size_t before = part.vertexCount();
    addQuad(part, pos, normal.data(), uvs);
    if (uv2 == nullptr) {
        // A part that already holds light-map coordinates gets zeros for this quad; otherwise
        // later entries would slide onto the wrong vertices. A part without them stays without.
        if (!part.uvs2.empty()) part.uvs2.resize(part.vertexCount() * 2, 0.0f);
        return;
    }
    // addQuad adds the corners 0 1 2 0 2 3 or 0 2 1 0 3 2; find each new vertex's corner.
    if (part.uvs2.size() < before * 2) part.uvs2.resize(before * 2, 0.0f);
    // Six new vertices with two coordinates each.
    makeRoom(part.uvs2, 12);
    for (std::size_t v = before; v < part.vertexCount(); ++v) {
        int corner = 0;
        // Compares for exact equality, which works as long as addQuad stores the positions
        // unchanged. If corners coincide, as in a quad that narrows to a triangle, the last
        // matching corner supplies the coordinates.
        for (int c = 0; c < 4; ++c)
            if (part.positions[3 * v] == pos[c][0] && part.positions[3 * v + 1] == pos[c][1] &&
                part.positions[3 * v + 2] == pos[c][2])
                corner = c;
        part.uvs2.insert(part.uvs2.end(), (*uv2)[std::size_t(corner)].begin(), (*uv2)[std::size_t(corner)].end());
    }
}

} // namespace

// Intersects two wall side lines: one through node + na * w along da, the other through node + nb
// * w along db. With node at the origin, da (1,0), na (0,1), db (0,1), nb (1,0) and w 0.1, the
// denominator is 1, t is 0.1 and the corner is (0.1, 0.1).
std::array<float, 2> miterPoint(P2 node, P2 da, P2 na, P2 db, P2 nb, float w) {
    const P2 p = add(node, na, w);
    const float denominator = da[0] * db[1] - da[1] * db[0];
    float t = 0;
    // Nearly parallel walls have no usable intersection; t stays 0 and the corner is the plain
    // square offset from the node.
    if (std::fabs(denominator) > 1e-4f) {
        t = ((nb[0] - na[0]) * w * db[1] - (nb[1] - na[1]) * w * db[0]) / denominator;
        // Limits the miter to four half-thicknesses, since walls meeting at a sharp angle would
        // otherwise push the corner far from the node.
        t = std::clamp(t, -4 * w, 4 * w);
    }
    return add(p, da, t);
}

// Groups the ends of thick records by node, sorts them by angle and miters each against its two
// neighbours. A record of zero length adds no spoke, so its corners and flags stay as they were.
// Hubs come out in ascending node order.
std::vector<WallHub> wallJoins(std::vector<LotWall>& records) {
    struct Spoke {
        std::size_t record;
        bool start;
        P2 dir;
        float angle;
    };
    std::map<std::int32_t, std::vector<Spoke>> nodes;
    std::map<std::int32_t, P2> positions;
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto& r = records[i];
        // Thin records have no width to miter: both sides collapse onto the centre line, and they
        // don't count as neighbours at a node.
        if (!r.thick) {
            r.rightStart = r.leftStart = {r.x0, r.y0};
            r.rightEnd = r.leftEnd = {r.x1, r.y1};
            continue;
        }
        const Frame f(r);
        // The first thick record that names a node fixes its position; later ones don't move it.
        positions.try_emplace(r.node0, P2{r.x0, r.y0});
        positions.try_emplace(r.node1, P2{r.x1, r.y1});
        if (f.len <= 0) {
            nodes[r.node0];
            nodes[r.node1];
            continue;
        }
        nodes[r.node0].push_back({i, true, f.u, std::atan2(f.u[1], f.u[0])});
        // Each spoke points away from its node, so at a record's end the direction is reversed.
        const P2 back{-f.u[0], -f.u[1]};
        nodes[r.node1].push_back({i, false, back, std::atan2(back[1], back[0])});
    }
    std::vector<WallHub> hubs;
    for (auto& [id, spokes] : nodes) {
        // Counter-clockwise order makes the next spoke the neighbour on the left and the previous
        // one the neighbour on the right. Equal angles keep record order, so the result is
        // repeatable.
        std::stable_sort(spokes.begin(), spokes.end(),
                         [](const Spoke& a, const Spoke& b) { return a.angle < b.angle; });
        const std::size_t n = spokes.size();
        WallHub hub;
        hub.x = positions[id][0];
        hub.y = positions[id][1];
        const P2 node{hub.x, hub.y};
        for (std::size_t k = 0; k < n; ++k) {
            const Spoke& s = spokes[k];
            // Wraps around the node. With a single spoke, next and prev are the spoke itself; the
            // lines are then parallel and miterPoint returns a square end.
            const Spoke& next = spokes[(k + 1) % n];
            const Spoke& prev = spokes[(k + n - 1) % n];
            LotWall& r = records[s.record];
            const float w = r.halfThickness;
            (s.start ? r.startJoined : r.endJoined) = n > 1;
            // The left side of this wall meets the right side of the next one, and below, its
            // right side meets the left of the previous one. Both offsets use this record's own
            // half-thickness.
            const P2 left = miterPoint(node, s.dir, {-s.dir[1], s.dir[0]}, next.dir, {next.dir[1], -next.dir[0]}, w);
            const P2 right = miterPoint(node, s.dir, {s.dir[1], -s.dir[0]}, prev.dir, {-prev.dir[1], prev.dir[0]}, w);
            if (s.start) {
                r.leftStart = left;
                r.rightStart = right;
            } else {
                // Seen from the end node the spoke runs backwards, so its left is the record's
                // right side and the corners swap.
                r.rightEnd = left;
                r.leftEnd = right;
            }
            // Right before left, in counter-clockwise spoke order, makes the corners follow one
            // another around the hub.
            hub.corners.push_back(right);
            hub.corners.push_back(left);
            hub.records.push_back(s.record);
            // Overwritten for each spoke, so the hub keeps the heights of the last one in angle
            // order.
            hub.top = s.start ? r.top0 : r.top1;
            hub.bottom = s.start ? r.bottom0 : r.bottom1;
        }
        // Two walls already close against each other with their shared miter points; from three
        // on, a gap between the corners remains in the middle, and the hub describes it.
        if (n > 2) hubs.push_back(std::move(hub));
    }
    return hubs;
}

std::vector<float> roofBreaks(const LotWall& record) {
    std::vector<float> all{0.0f, 1.0f};
    for (const RoofShape* roof : record.roofs) {
        if (roof == nullptr) continue;
        const auto splits = roof->splitPoints({record.x0, record.y0}, {record.x1, record.y1});
        all.insert(all.end(), splits.begin(), splits.end());
    }
    std::sort(all.begin(), all.end());
    std::vector<float> out;
    // Drops values closer than kEps to the last one kept, so 0, 0.5, 0.50005 and 1 become 0, 0.5
    // and 1. Without this, two roofs splitting at the same place would produce empty strips.
    for (const float v : all)
        if (out.empty() || v - out.back() >= kEps) out.push_back(v);
    return out;
}

// A column counts as open only if its alpha is below 128 in every row of the band. With a width of
// 4 and columns 1 and 2 open, the result is the single run 0.25 to 0.75. No mask picture gives no
// runs, so the wall is taken as solid.
std::vector<std::pair<float, float>> maskOpenings(SceneBuilder& builder, const std::string& material, float vFrom,
                                                  float vTo) {
    bool mirror = false;
    const Image* image = maskPicture(builder, material, mirror);
    if (image == nullptr) return {};
    const int w = int(image->width), h = int(image->height);
    const int r0 = std::clamp(int(float(h) * vFrom), 0, h - 1);
    // vTo is exclusive, but the band holds at least one row: for 256 rows, 0.5 to 1 gives rows 128
    // to 255.
    const int r1 = std::clamp(int(std::ceil(float(h) * vTo)) - 1, r0, h - 1);
    std::vector<std::pair<float, float>> out;
    int runStart = -1;
    // Runs one step past the last column, where open stays false, to close a run that reaches the
    // edge.
    for (int x = 0; x <= w; ++x) {
        bool open = false;
        if (x < w) {
            const int col = mirror ? w - 1 - x : x;
            open = true;
            for (int r = r0; r <= r1 && open; ++r)
                open = image->pixels[(std::size_t(r) * std::size_t(w) + std::size_t(col)) * 4 + 3] < 128;
        }
        if (open && runStart < 0) runStart = x;
        if (!open && runStart >= 0) {
            out.emplace_back(float(runStart) / float(w), float(x) / float(w));
            runStart = -1;
        }
    }
    return out;
}

std::vector<std::pair<float, float>> maskColumnOpenings(SceneBuilder& builder, const std::string& material, bool last) {
    bool mirror = false;
    const Image* image = maskPicture(builder, material, mirror);
    if (image == nullptr) return {};
    const int w = int(image->width), h = int(image->height);
    int col = last ? w - 1 : 0;
    if (last && mirror) col = w - 1 - col;
    std::vector<std::pair<float, float>> out;
    int runStart = -1;
    // As in maskOpenings, the extra step after the last row closes a run that reaches the bottom.
    for (int r = 0; r <= h; ++r) {
        const bool open = r < h && image->pixels[(std::size_t(r) * std::size_t(w) + std::size_t(col)) * 4 + 3] < 128;
        if (open && runStart < 0) runStart = r;
        if (!open && runStart >= 0) {
            out.emplace_back(float(runStart) / float(h), float(r) / float(h));
            runStart = -1;
        }
    }
    return out;
}

void drawWallPiece(SceneBuilder& builder, std::map<int, MeshPart>& parts, const LotWall& record, int topMaterial,
                   float cut, const std::array<SideLight, 2>& lightRects) {
    const Frame f(record);
    // Written as a negation so that a NaN length is rejected along with zero.
    if (!(f.len > 0)) return;
    const bool cutDown = cut > 0;
    const float w = record.halfThickness;
    const P2 nR{f.u[1], -f.u[0]}, nL{-f.u[1], f.u[0]};
    // Roof breaks as distances along the record. A cut-down wall ignores the roofs in wallTop, so
    // it needs none.
    std::vector<float> breaks;
    if (!cutDown)
        for (const float b : roofBreaks(record)) breaks.push_back(b * f.len);

    for (int side = 0; side < 2; ++side) {
        const bool right = side == 0;
        const std::string& materialName = right ? record.rightMaterial : record.leftMaterial;
        const int face = materialIndex(builder, materialName);
        // Without a material the side is skipped, together with the end cap that this pass would
        // draw.
        if (face < 0) continue;
        std::string gableCovering;
        // If both or neither of front and back are shown, each side uses its own covering above
        // the top line. Otherwise both sides share one: the left covering when the front is shown,
        // the right one when the back is.
        if (record.frontShown == record.backShown) gableCovering = right ? record.rightCovering : record.leftCovering;
        else gableCovering = record.frontShown ? record.leftCovering : record.rightCovering;
        const int gable = gableCovering.empty() ? face : materialIndex(builder, gableCovering);
        // A gable covering that can't be resolved falls back to the side's own material.
        const int gableMaterial = gable >= 0 ? gable : face;
        const bool masked = !(right ? record.rightMask : record.leftMask).empty();
        const P2 start = right ? record.rightStart : record.leftStart;
        const P2 end = right ? record.rightEnd : record.leftEnd;
        const SideLight& rect = lightRects[std::size_t(side)];
        const std::array<float, 3> normal{right ? nR[0] : nL[0], right ? nR[1] : nL[1], 0};

        std::vector<P2> line;
        line.reserve(breaks.size() + 2);
        line.push_back(start);
        const float as = f.along(start), ae = f.along(end);
        // Mitred corners shift the ends of the side, so breaks are placed relative to them: with
        // as 0.1, ae 1.9 and a break at 1, the point lies halfway. Breaks at or beyond the corners
        // are dropped.
        for (const float b : breaks)
            if (as + kEps < b && b < ae - kEps)
                line.push_back(add(start, P2{end[0] - start[0], end[1] - start[1]}, (b - as) / (ae - as)));
        line.push_back(end);

        // The left side is measured from the record's end, so u runs in opposite directions on the
        // two faces.
        const auto sideCoord = [&](P2 p) { return right ? f.along(p) : f.len - f.along(p); };
        float minS = std::numeric_limits<float>::max(), maxS = std::numeric_limits<float>::lowest();
        for (const auto& p : line) {
            minS = std::min(minS, sideCoord(p));
            maxS = std::max(maxS, sideCoord(p));
        }
        const float half = f.len * 0.5f;
        const auto uOf = [&](P2 p) {
            const float s = sideCoord(p);
            // A masked side uses the plain fraction of the length, because the openings cut into
            // the top are placed by that same fraction; stretching would shift them apart.
            if (masked) return std::clamp(s / f.len, 0.0f, 1.0f);
            // Unmasked sides stretch each half separately, so the mitred corners get exactly 0 and
            // 1 and the middle keeps 0.5. With length 1 and minS 0.1, s = 0.3 gives 0.2 * 0.5 /
            // 0.4 = 0.25.
            if (s <= half) return half - minS <= 0 ? 0.0f : (s - minS) * 0.5f / (half - minS);
            return maxS - half <= 0 ? 1.0f : 0.5f + (s - half) * 0.5f / (maxS - half);
        };
        const auto lightAt = [&](P2 p, float z) -> P2 {
            if (!rect) return {0, 0};
            const float s = std::clamp(right ? f.t(p) : 1.0f - f.t(p), 0.0f, 1.0f);
            // Measured down from the top line over 3 units; gable strips above that line clamp to
            // the rectangle's first row.
            const float h = std::clamp((f.top(p) - z) / 3.0f, 0.0f, 1.0f);
            const auto& r = *rect;
            return {r[0] + (r[2] - r[0]) * s, r[1] + (r[3] - r[1]) * h};
        };
        const auto emit = [&](int material, P2 a, float za0, float za1, P2 b, float zb0, float zb1, float ua,
                              float ub) {
            // Skipped only if both edges have no height; with one flat edge the quad is still
            // needed as a triangle.
            if (za1 - za0 <= kEps && zb1 - zb0 <= kEps) return;
            const std::array<std::array<float, 3>, 4> p{
                {{a[0], a[1], za0}, {b[0], b[1], zb0}, {b[0], b[1], zb1}, {a[0], a[1], za1}}};
            const std::array<P2, 4> uv{{{ua, f.v(a, za0)}, {ub, f.v(b, zb0)}, {ub, f.v(b, zb1)}, {ua, f.v(a, za1)}}};
            const std::array<P2, 4> uv2{lightAt(a, za0), lightAt(b, zb0), lightAt(b, zb1), lightAt(a, za1)};
            quad(parts[material], p, normal, uv, rect ? &uv2 : nullptr);
        };
        // Splits the strip at the record's top line: the side material goes up to it or to the
        // lower wall top, the gable material fills from it up to a higher roof. Whichever part has
        // no height is dropped by emit.
        const auto drawPiece = [&](P2 a, P2 b) {
            const float ta = f.wallTop(a, cut), tb = f.wallTop(b, cut);
            emit(face, a, f.bottom(a), std::min(f.top(a), ta), b, f.bottom(b), std::min(f.top(b), tb), uOf(a), uOf(b));
            emit(gableMaterial, a, f.top(a), std::max(f.top(a), ta), b, f.top(b), std::max(f.top(b), tb), uOf(a),
                 uOf(b));
        };
        for (std::size_t k = 1; k < line.size(); ++k) {
            const P2 a = line[k - 1], b = line[k];
            const float ea = f.wallTop(a, cut) - f.top(a), eb = f.wallTop(b, cut) - f.top(b);
            // The wall top crosses the record's top line inside this strip. Drawing it in one
            // piece would make both the face and the gable miss the crossing, so it is cut there:
            // ea -0.5 and eb 1 give s = 1/3.
            if ((ea < -kEps && eb > kEps) || (ea > kEps && eb < -kEps)) {
                const float s = ea / (ea - eb);
                const P2 m = add(a, P2{b[0] - a[0], b[1] - a[1]}, s);
                drawPiece(a, m);
                drawPiece(m, b);
            } else {
                drawPiece(a, b);
            }
        }
        // End cap of an open wall-graph end.
        if (record.fromWallGraph && record.thick && !(right ? record.startJoined : record.endJoined)) {
            const P2 a = right ? record.leftStart : record.rightEnd;
            const P2 b = right ? record.rightStart : record.leftEnd;
            const std::array<float, 3> capNormal{right ? -f.u[0] : f.u[0], right ? -f.u[1] : f.u[1], 0};
            const float ta = f.wallTop(a, cut), tb = f.wallTop(b, cut);
            const float ba = f.bottom(a), bb = f.bottom(b);
            if (ta - ba > kEps || tb - bb > kEps) {
                const std::array<std::array<float, 3>, 4> p{
                    {{a[0], a[1], ba}, {b[0], b[1], bb}, {b[0], b[1], tb}, {a[0], a[1], ta}}};
                // The cap takes a strip of the texture as wide as the wall is thick: a
                // half-thickness of 0.1 uses u from 0.8 to 1.
                const float u0 = 1.0f - 2.0f * w;
                const std::array<P2, 4> uv{
                    {{u0, f.v(a, ba)}, {1.0f, f.v(b, bb)}, {1.0f, f.v(b, tb)}, {u0, f.v(a, ta)}}};
                const std::array<P2, 4> uv2{lightAt(a, ba), lightAt(b, bb), lightAt(b, tb), lightAt(a, ta)};
                quad(parts[face], p, capNormal, uv, rect ? &uv2 : nullptr);
            }
        }
    }
    if (!record.thick) return;

    // The top, in solid spans between the openings of a cut-down wall's masks.
    std::vector<std::pair<float, float>> openings;
    const P2 e0 = f.p0, e1 = f.p1;
    if (cutDown) {
        // The band of mask rows still standing after the cut, averaged over both ends. v grows
        // downward, so the cut height is the smaller value.
        const float vTop = (f.v(e0, f.wallTop(e0, cut)) + f.v(e1, f.wallTop(e1, cut))) / 2.0f;
        const float vBottom = (f.v(e0, f.bottom(e0)) + f.v(e1, f.bottom(e1))) / 2.0f;
        for (const auto& [a, b] : maskOpenings(builder, record.rightMaterial, vTop, vBottom))
            openings.emplace_back(a * f.len, b * f.len);
        // Left fractions count from the record's end, so they are mirrored and their bounds
        // swapped.
        for (const auto& [a, b] : maskOpenings(builder, record.leftMaterial, vTop, vBottom))
            openings.emplace_back((1.0f - b) * f.len, (1.0f - a) * f.len);
        std::sort(openings.begin(), openings.end());
    }
    std::vector<std::pair<float, float>> spans;
    // Walks the sorted openings and keeps what neither side has open. For length 1, openings 0.2
    // to 0.5 and 0.4 to 0.7 leave the spans 0 to 0.2 and 0.7 to 1. Spans of 0.01 or less are
    // dropped.
    float g = 0;
    for (const auto& [a, b] : openings) {
        if (a > g + 0.01f) spans.emplace_back(g, a);
        g = std::max(g, b);
    }
    if (g < f.len - 0.01f) spans.emplace_back(g, f.len);

    bool doorStart = false, doorEnd = false;
    if (!cutDown) {
        // Looks for openings in a thin band just above the floor that reach an end of the wall;
        // such an end gets no end face below.
        const float o = (f.v(e0, f.bottom(e0)) + f.v(e1, f.bottom(e1))) / 2.0f;
        const float e = 0.01f / f.len;
        auto doors = maskOpenings(builder, record.rightMaterial, o - 0.05f, o);
        for (const auto& [a, b] : maskOpenings(builder, record.leftMaterial, o - 0.05f, o))
            doors.emplace_back(1 - b, 1 - a);
        for (const auto& [a, b] : doors) {
            if (a <= e) doorStart = true;
            if (b >= 1 - e) doorEnd = true;
        }
    }
    const auto offsetAt = [&](float s, P2 n) { return add(add(f.p0, f.u, s), n, w); };
    MeshPart& top = parts[topMaterial];
    for (const auto& [s0, s1] : spans) {
        std::vector<P2> rights, lefts;
        rights.reserve(breaks.size() + 2);
        lefts.reserve(breaks.size() + 2);
        // At the wall's own ends the span uses the mitred corners from wallJoins, so neighbouring
        // tops meet; at an opening it is cut square.
        rights.push_back(s0 <= 0.01f ? record.rightStart : offsetAt(s0, nR));
        lefts.push_back(s0 <= 0.01f ? record.leftStart : offsetAt(s0, nL));
        for (const float b : breaks)
            if (b > s0 + kEps && b < s1 - kEps) {
                rights.push_back(offsetAt(b, nR));
                lefts.push_back(offsetAt(b, nL));
            }
        rights.push_back(s1 >= f.len - 0.01f ? record.rightEnd : offsetAt(s1, nR));
        lefts.push_back(s1 >= f.len - 0.01f ? record.leftEnd : offsetAt(s1, nL));
        for (std::size_t i = 1; i < rights.size(); ++i) {
            const std::array<P2, 4> c{rights[i - 1], rights[i], lefts[i], lefts[i - 1]};
            std::array<std::array<float, 3>, 4> p{};
            std::array<P2, 4> uv{};
            for (std::size_t k = 0; k < 4; ++k) {
                p[k] = {c[k][0], c[k][1], f.wallTop(c[k], cut)};
                // The ground position serves as texture coordinate, so the pattern runs on from
                // one wall top to the next.
                uv[k] = c[k];
            }
            quad(top, p, {0, 0, 1}, uv, nullptr);
        }
        // End faces at the span's start (sign -1) and end (sign +1).
        for (const int sign : {-1, 1}) {
            // Only a cut-down wall has openings here, so on a full wall both span ends are wall
            // ends.
            const bool atEnd = sign < 0 ? s0 <= 0.01f : s1 >= f.len - 0.01f;
            const bool joined = sign < 0 ? record.startJoined : record.endJoined;
            float raise = 0;
            if (atEnd) {
                if (sign < 0 ? doorStart : doorEnd) continue;
                if (joined) {
                    if (cutDown) continue;
                    // A full wall that joins another keeps this face, but it starts 0.2 above the
                    // floor.
                    raise = 0.2f;
                } else if (record.fromWallGraph) {
                    // The side passes have already capped this end.
                    continue;
                }
            }
            const P2 R = sign < 0 ? rights.front() : rights.back();
            const P2 L = sign < 0 ? lefts.front() : lefts.back();
            std::vector<std::pair<float, float>> rows;
            if (atEnd) {
                // The record's end is the last column of the right picture but the first of the
                // left one, hence the opposite tests.
                rows = maskColumnOpenings(builder, record.rightMaterial, sign > 0);
                const auto more = maskColumnOpenings(builder, record.leftMaterial, sign < 0);
                rows.insert(rows.end(), more.begin(), more.end());
                std::sort(rows.begin(), rows.end());
            }
            std::vector<std::pair<float, float>> pieces;
            // The large bounds stand for no limit and are clamped to the wall in topAt and
            // bottomAt. For a wall from 0 to 3 without raise, one open run 0.2 to 0.9 leaves a
            // piece from 2.4 to 3 and one from 0 to 0.3.
            float gap = -1000.0f;
            for (const auto& [a, b] : rows) {
                if (a > gap) pieces.emplace_back(gap, a);
                gap = std::max(gap, b);
            }
            pieces.emplace_back(gap, 1000.0f);
            const std::array<float, 3> n{float(sign) * f.u[0], float(sign) * f.u[1], 0};
            for (const auto& piece : pieces) {
                const float a = piece.first, b = piece.second;
                const auto topAt = [&](P2 p) { return std::min(f.top(p) - 3.0f * a, f.wallTop(p, cut)); };
                const auto bottomAt = [&](P2 p) { return std::max(f.top(p) - 3.0f * b, f.bottom(p) + raise); };
                const float tr = topAt(R), br = bottomAt(R), tl = topAt(L), bl = bottomAt(L);
                if (tr <= br + kEps && tl <= bl + kEps) continue;
                const std::array<std::array<float, 3>, 4> p{
                    {{R[0], R[1], br}, {L[0], L[1], bl}, {L[0], L[1], tl}, {R[0], R[1], tr}}};
                const std::array<P2, 4> uv{{{0, br}, {2 * w, bl}, {2 * w, tl}, {0, tr}}};
                quad(top, p, n, uv, nullptr);
            }
        }
    }
}

} // namespace ts2::scene::lotscene
