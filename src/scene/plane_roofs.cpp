// Roofs built from one sloped plane per side of their rectangle and the trims where the faces of
// two roofs meet.

#include "scene/builder.hpp"
#include "scene/corner_cuts.hpp"
#include "scene/lot_scene_roofs.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene {

namespace {

constexpr float kThickness = 0.28f;
// Plan distance covered by one texture repeat on the faces and trims; the bands use unscaled
// lengths instead.
constexpr float kTexture = 0.45f;
constexpr float kTrim = 0.162f;

// One side of the eaved rectangle: a point on it, the unit direction along it and the unit normal
// pointing inwards. planeRoof keeps opposite sides paired, 0 with 1 and 2 with 3, so k ^ 1 is the
// side facing k.
struct Side {
    float px, py, dx, dy, nx, ny;
};

// The slope starts at base on the side's line and climbs by rise per unit inwards: base 3 and rise
// 0.5 give 4 two units in.
float planeHeight(float base, float rise, const Side& s, float x, float y) {
    return base + rise * ((x - s.px) * s.nx + (y - s.py) * s.ny);
}

void corner(MeshPart& part, float x, float y, float z, const float n[3], float u, float v) {
    const float p[3] = {x, y, z};
    const float uv[2] = {u, v};
    addCorner(part, p, n, uv);
}

// A vertical quad along a segment from `top(t)` down by the thickness, facing outwards.
template <class Top>
void drawBand(RoofParts& parts, int material, float ax, float ay, float bx, float by, float outX, float outY, float u0,
              const Top& top) {
    if (material < 0) return;
    const float length = std::hypot(bx - ax, by - ay);
    if (!(length > 0)) return;
    const float za = top(ax, ay), zb = top(bx, by);
    const float n[3] = {outX, outY, 0};
    const float q[4][3] = {{ax, ay, za - kThickness}, {bx, by, zb - kThickness}, {bx, by, zb}, {ax, ay, za}};
    // u carries on from u0 so that consecutive pieces of one edge join without a jump in the
    // texture.
    const float uv[4][2] = {{u0, 1}, {u0 + length, 1}, {u0 + length, 0}, {u0, 0}};
    addQuad(partOfMaterial(parts, material), q, n, uv);
}

} // namespace

// Keeps the part of the polygon where a x + b y + c <= 0 and preserves its winding. Corners on the
// line stay, and a crossing is added only between ends strictly on opposite sides, which avoids
// doubling such a corner. The result can have fewer than three points, so callers test its size.
Polygon2 clipBelowLine(const Polygon2& polygon, float a, float b, float c) {
    Polygon2 out;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& p = polygon[i];
        const auto& q = polygon[(i + 1) % n];
        const float sp = a * p[0] + b * p[1] + c, sq = a * q[0] + b * q[1] + c;
        if (sp <= 0) out.push_back(p);
        if ((sp < 0 && sq > 0) || (sp > 0 && sq < 0)) {
            // Values of -1 and 3 at the ends give t = 0.25, a quarter of the way from p to q.
            const float t = sp / (sp - sq);
            out.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
        }
    }
    return out;
}

// Chooses which sides slope, records the outline in shape, cuts and draws one face per sloped
// side, then closes the edges with bands. A material index below 0 leaves out the pieces that use
// it.
void planeRoof(RoofShape& shape, RoofParts& parts, const Roof& roof, float base, float rise,
               const RoofMaterials& materials) {
    const float xmin = std::min(roof.x1, roof.x2), xmax = std::max(roof.x1, roof.x2);
    const float ymin = std::min(roof.y1, roof.y2), ymax = std::max(roof.y1, roof.y2);
    const float W = xmax - xmin, D = ymax - ymin;
    const unsigned kind = roof.kind;
    int c = -1;
    bool slopes[4] = {true, true, true, true};
    if (kind == 1 || kind == 2) {
        // c is the side without slope, eave or band, one of the longer pair, and the order of the
        // record's corners picks which. A roof from (0, 0) to (6, 4) gets c = 3, so kind 1 slopes
        // side 2 alone and kind 2 slopes sides 0, 1 and 2.
        c = W >= D ? 2 + (roof.y1 <= roof.y2 ? 1 : 0) : (roof.x1 <= roof.x2 ? 1 : 0);
        for (int k = 0; k < 4; ++k) slopes[k] = kind == 1 ? k == (c ^ 1) : k != c;
    } else if (kind == 3 || kind == 4 || kind == 15) {
        // Two opposite sides slope. Kind 4 takes the longer pair, which puts the ridge along the
        // length, and kind 3 the shorter pair. Kind 15 chooses like kind 4 except on a square,
        // where it takes sides 0 and 1.
        const bool acrossY = kind == 15 ? W > D : ((kind != 4) != (W >= D));
        slopes[0] = slopes[1] = !acrossY;
        slopes[2] = slopes[3] = acrossY;
    }
    const float eave = kind == 15 ? 0.0f : 0.5f;
    // The sides lie on this grown rectangle, so base is the height at the outer edge of the eave
    // and the roof is already higher above the record's own edge when rise is positive.
    const float x0 = xmin - (c == 0 ? 0 : eave), x1 = xmax + (c == 1 ? 0 : eave);
    const float y0 = ymin - (c == 2 ? 0 : eave), y1 = ymax + (c == 3 ? 0 : eave);
    const Side sides[4] = {{x0, y1, 0, -1, 1, 0}, {x1, y0, 0, 1, -1, 0}, {x0, y0, 1, 0, 0, 1}, {x1, y1, -1, 0, 0, -1}};
    // The record's rectangle without eaves, per side: from, to.
    const float plain[4][4] = {
        {xmin, ymax, xmin, ymin}, {xmax, ymin, xmax, ymax}, {xmin, ymin, xmax, ymin}, {xmax, ymax, xmin, ymax}};

    shape.base = base;
    shape.rise = rise;
    shape.thickness = kThickness;
    shape.grid.reset();
    shape.diagonal.reset();
    shape.planes.clear();
    shape.faces.clear();
    shape.gableEdges.clear();
    for (int k = 0; k < 4; ++k) {
        const Side& s = sides[k];
        if (slopes[k]) shape.planes.push_back({s.px, s.py, s.nx, s.ny});
        else if (k != c) shape.gableEdges.push_back({plain[k][0], plain[k][1], plain[k][2], plain[k][3], -s.nx, -s.ny});
    }
    // A NaN or infinite size stops here, with planes and gable edges recorded but no faces or
    // triangles.
    if (!std::isfinite(W) || !std::isfinite(D)) return;

    // Scales the slope to unit normals: rise 0.75 gives 1.25, so a normal of 0.6 outwards and 0.8
    // up.
    const float nLen = std::sqrt(rise * rise + 1);
    for (int j = 0; j < 4; ++j) {
        if (!slopes[j]) continue;
        const Side& sj = sides[j];
        // Starts from the whole rectangle and keeps the part where this side's plane is no higher
        // than the other sloped planes, so the faces form their lower envelope. On a 10 by 6
        // rectangle with four slopes and a positive rise, side 2 keeps a trapezoid that ends 3
        // units in.
        Polygon2 face{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (int m = 0; m < 4 && face.size() >= 3; ++m) {
            if (m == j || !slopes[m]) continue;
            const Side& sm = sides[m];
            const float a = rise * (sj.nx - sm.nx), b = rise * (sj.ny - sm.ny);
            float cc = rise * (-(sj.px * sj.nx + sj.py * sj.ny) + (sm.px * sm.nx + sm.py * sm.ny));
            // Breaks ties towards the lower index. With rise 0 the planes coincide, and this
            // offset lets the first sloped side keep the rectangle while later ones are cut to
            // nothing.
            if (m < j) cc += 1e-5f;
            face = clipBelowLine(face, a, b, cc);
        }
        if (face.size() < 3) continue;
        RoofFace f;
        f.polygon = face;
        f.cx = rise * sj.nx;
        f.cy = rise * sj.ny;
        f.c0 = base - rise * (sj.px * sj.nx + sj.py * sj.ny);
        shape.faces.push_back(f);

        const float n[3] = {-sj.nx * rise / nLen, -sj.ny * rise / nLen, 1 / nLen};
        const float down[3] = {-n[0], -n[1], -n[2]};
        const auto uvOf = [&](const std::array<float, 2>& p) {
            return std::array<float, 2>{((p[0] - sj.px) * sj.dx + (p[1] - sj.py) * sj.dy) / kTexture,
                                        ((p[0] - sj.px) * sj.nx + (p[1] - sj.py) * sj.ny) / kTexture};
        };
        const auto zOf = [&](const std::array<float, 2>& p) { return planeHeight(base, rise, sj, p[0], p[1]); };
        // A fan from the first corner covers the face, which is convex because it is a rectangle
        // cut by half planes.
        for (std::size_t t = 1; t + 1 < face.size(); ++t) {
            const std::array<float, 2>* tri[3] = {&face[0], &face[t], &face[t + 1]};
            if (materials[0] >= 0) {
                MeshPart& part = partOfMaterial(parts, materials[0]);
                for (const auto* p : tri) {
                    const auto uv = uvOf(*p);
                    corner(part, (*p)[0], (*p)[1], zOf(*p), n, uv[0], uv[1]);
                }
            }
            if (materials[1] >= 0) {
                MeshPart& part = partOfMaterial(parts, materials[1]);
                for (int k = 2; k >= 0; --k) {
                    const auto uv = uvOf(*tri[k]);
                    corner(part, (*tri[k])[0], (*tri[k])[1], zOf(*tri[k]) - kThickness, down, uv[0], uv[1]);
                }
            }
        }

        // Trims along the face's inner edges (ridges and hips).
        if (materials[4] < 0) continue;
        const auto onBorder = [&](const std::array<float, 2>& p, const std::array<float, 2>& q) {
            const auto near = [](float a, float b) { return std::fabs(a - b) <= 0.001f; };
            return (near(p[0], x0) && near(q[0], x0)) || (near(p[0], x1) && near(q[0], x1)) ||
                   (near(p[1], y0) && near(q[1], y0)) || (near(p[1], y1) && near(q[1], y1));
        };
        const double area = polygonArea(face);
        const float wind = area >= 0 ? 1.0f : -1.0f;
        // Inward line of an edge: distance(p) = a x + b y + c, positive inside the face.
        struct Line {
            float a, b, c;
            std::size_t edge;
        };
        std::vector<Line> inner;
        for (std::size_t e = 0; e < face.size(); ++e) {
            const auto& p = face[e];
            const auto& q = face[(e + 1) % face.size()];
            const float len = std::hypot(q[0] - p[0], q[1] - p[1]);
            if (len < 0.001f || onBorder(p, q)) continue;
            const float ex = (q[0] - p[0]) / len, ey = (q[1] - p[1]) / len;
            // The inside of a counter-clockwise polygon lies left of each edge.
            const float a = -ey * wind, b = ex * wind;
            inner.push_back({a, b, -(a * p[0] + b * p[1]), e});
        }
        for (const Line& line : inner) {
            // Within the band: distance <= 0.162, i.e. distance - 0.162 <= 0.
            Polygon2 band = clipBelowLine(face, line.a, line.b, line.c - kTrim);
            for (const Line& other : inner) {
                if (other.edge == line.edge || band.size() < 3) continue;
                // Keeps the points nearer to this edge than to the other one, so two trims meet in
                // a mitre and do not overlap.
                band = clipBelowLine(band, line.a - other.a, line.b - other.b, line.c - other.c);
            }
            if (band.size() < 3) continue;
            const auto& p = face[line.edge];
            const auto& q = face[(line.edge + 1) % face.size()];
            const float len = std::hypot(q[0] - p[0], q[1] - p[1]);
            const float ex = (q[0] - p[0]) / len, ey = (q[1] - p[1]) / len;
            // The two faces beside a ridge walk it in opposite directions; the sign gives both the
            // same u, which keeps the texture aligned across it.
            const float sgn = (ex > 0.0001f || (std::fabs(ex) <= 0.0001f && ey > 0)) ? 1.0f : -1.0f;
            MeshPart& part = partOfMaterial(parts, materials[4]);
            for (std::size_t t = 1; t + 1 < band.size(); ++t)
                for (const auto* v : {&band[0], &band[t], &band[t + 1]}) {
                    const float x = (*v)[0], y = (*v)[1];
                    const float z = zOf(*v);
                    // The lift of 0.01 along the normal keeps the trim from coinciding with the
                    // roof surface. v goes from 0 on the edge to 1 at the band's inner limit.
                    corner(part, x + n[0] * 0.01f, y + n[1] * 0.01f, z + n[2] * 0.01f, n,
                           (x * ex + y * ey) * sgn / kTexture, (line.a * x + line.b * y + line.c) / kTrim);
                }
        }
    }

    // Fascias under sloped sides and bands along the top of the others.
    const float ends[4][4] = {{x0, y1, x0, y0}, {x1, y0, x1, y1}, {x0, y0, x1, y0}, {x1, y1, x0, y1}};
    for (int k = 0; k < 4; ++k) {
        if (k == c) continue;
        const Side& s = sides[k];
        const float ax = ends[k][0], ay = ends[k][1], bx = ends[k][2], by = ends[k][3];
        if (slopes[k]) {
            drawBand(parts, materials[2], ax, ay, bx, by, -s.nx, -s.ny, 0, [&](float, float) { return base; });
            continue;
        }
        // The top of an unsloped side can bend where faces meet, so it is drawn piece by piece
        // between the split points. shape already holds its planes and faces when it is asked
        // here.
        const auto split = shape.splitPoints({ax, ay}, {bx, by});
        const float length = std::hypot(bx - ax, by - ay);
        for (std::size_t i = 0; i + 1 < split.size(); ++i) {
            const float t0 = split[i], t1 = split[i + 1];
            if (!(t1 > t0)) continue;
            drawBand(parts, materials[2], ax + t0 * (bx - ax), ay + t0 * (by - ay), ax + t1 * (bx - ax),
                     ay + t1 * (by - ay), -s.nx, -s.ny, t0 * length,
                     [&](float x, float y) { return shape.topAt(x, y); });
        }
    }
}

// For each pair of faces, finds the line where their planes cross, limits it to the stretch inside
// both polygons and lays a trim strip there.
void drawRoofJoins(RoofParts& parts, const RoofShape& a, const RoofShape& b, int material) {
    if (material < 0) return;
    for (const RoofFace& p : a.faces)
        for (const RoofFace& q : b.faces) {
            const float dcx = p.cx - q.cx, dcy = p.cy - q.cy, dc0 = p.c0 - q.c0;
            const float d2 = dcx * dcx + dcy * dcy;
            // Parallel planes have no single crossing line, and the divisions below would be by
            // almost zero.
            if (!(std::sqrt(d2) >= 0.0001f)) continue;
            const float dl = std::sqrt(d2);
            // The line where both planes have the same height: origin o, unit direction u.
            const float ox = -dc0 * dcx / d2, oy = -dc0 * dcy / d2;
            const float ux = -dcy / dl, uy = dcx / dl;
            float lo = -1e9f, hi = 1e9f;
            for (const Polygon2* poly : {&p.polygon, &q.polygon}) {
                const float wind = polygonArea(*poly) >= 0 ? 1.0f : -1.0f;
                for (std::size_t e = 0; e < poly->size() && lo <= hi; ++e) {
                    const auto& s = (*poly)[e];
                    const auto& t = (*poly)[(e + 1) % poly->size()];
                    // Inside: left of the edge for a counter-clockwise polygon.
                    const float ex = t[0] - s[0], ey = t[1] - s[1];
                    // at0 and slope are the signed distance from the edge at the origin and its
                    // change along the line, both scaled by the edge length, which cancels in
                    // tEdge. A positive slope means the line enters here: at0 -2 and slope 1 raise
                    // lo to 2.
                    const float at0 = wind * (ex * (oy - s[1]) - ey * (ox - s[0]));
                    const float slope = wind * (ex * uy - ey * ux);
                    if (std::fabs(slope) < 1e-12f) {
                        // Later edges can only raise lo or lower hi, so the length test below
                        // rejects the pair.
                        if (at0 < 0) hi = lo - 1; // parallel and outside
                        continue;
                    }
                    const float tEdge = -at0 / slope;
                    if (slope > 0) lo = std::max(lo, tEdge);
                    else hi = std::min(hi, tEdge);
                }
            }
            if (!(hi - lo >= 0.001f)) continue;
            const float nx = -uy, ny = ux; // across the line
            const auto heightAt = [&](float x, float y) {
                // The higher plane is the surface seen from above on either side of the crossing;
                // the offset holds the strip just above it.
                return std::max(p.c0 + p.cx * x + p.cy * y, q.c0 + q.cx * x + q.cy * y) + 0.015f;
            };
            const float up[3] = {0, 0, 1};
            MeshPart& part = partOfMaterial(parts, material);
            // The strip is split along the line because the surface folds there. Each half is
            // 0.081 wide, and both have v 0.5 at the middle, so the texture runs on across the
            // fold.
            for (int side = 0; side < 2; ++side) {
                const float off = side == 0 ? -0.081f : 0.081f;
                const float v0 = side == 0 ? 0.0f : 0.5f, v1 = side == 0 ? 0.5f : 1.0f;
                float quad[4][3];
                float uv[4][2];
                const float ts[4] = {lo, hi, hi, lo};
                const float offs[4] = {side == 0 ? off : 0, side == 0 ? off : 0, side == 0 ? 0 : off,
                                       side == 0 ? 0 : off};
                const float vs[4] = {v0, v0, v1, v1};
                for (int k = 0; k < 4; ++k) {
                    const float x = ox + ux * ts[k] + nx * offs[k], y = oy + uy * ts[k] + ny * offs[k];
                    quad[k][0] = x, quad[k][1] = y, quad[k][2] = heightAt(x, y);
                    uv[k][0] = ts[k] / kTexture, uv[k][1] = vs[k];
                }
                addQuad(part, quad, up, uv);
            }
        }
}

} // namespace ts2::scene
