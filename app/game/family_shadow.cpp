/*
 * Makes the ground shadow of posed Sims, with z up and the ground at z = 0. Box and caster
 * triangles are gathered mesh by mesh in world space; the finished box fixes the light's
 * projection, through which the triangles are rastered into a mask that is then blurred. Last, a
 * ray through each picture pixel not fully covered finds its ground point, which is looked up in
 * the mask through that same projection. An empty box or a map of the wrong size leads to no
 * shadow, not to an error.
 */
#include "app/game/family_shadow.hpp"

#include "scene/light_projection.hpp"
#include "scene/object_shadow_picture.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace app {

namespace scene = ts2::scene;

namespace {

// The weight table's 25 entries and its index, (dx + 2) * 5 + dy + 2, are written out for radius 2
// and must change along with it.
constexpr int kBlurRadius = 2;
// The shadow falls only on the square from -4 to 4 in x and y around the world's origin.
constexpr float kGroundHalfSize = 4.0f;
constexpr float kDarkest = 0.5019608f; // 128 / 255

using V3 = std::array<float, 3>;

V3 cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

bool finite(const V3& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

void grow(FamilyBox& box, const V3& p) {
    for (std::size_t k = 0; k < 3; ++k) {
        box[k] = std::min(box[k], p[k]);
        box[3 + k] = std::max(box[3 + k], p[k]);
    }
}

// One axis with max below min is enough. A box around a single point, min equal to max, is not
// empty.
bool isEmpty(const FamilyBox& box) { return box[3] < box[0] || box[4] < box[1] || box[5] < box[2]; }

// One row of a row-major 4 x 4 matrix times the point with w = 1; the result is used without a
// division by w.
float row(const ShadowProjection& m, std::size_t r, const V3& p) {
    return m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
}

} // namespace

// Every min lies far above its max, so the first point grown into the box sets both.
FamilyBox emptyFamilyBox() { return {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f}; }

bool unitVector(std::array<float, 3>& v) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(len > 1e-8f) || !std::isfinite(len)) return false;
    for (float& c : v) c /= len;
    return true;
}

// Inverts the 3 x 3 part by cofactors over the determinant, then finds the translation from it.
// Elements 3, 7 and 11 hold the translation.
std::optional<scene::Transform> invertAffine(const scene::Transform& t) {
    const auto& m = t.m;
    const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const float c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
    const float det = a * c00 + b * c01 + c * c02;
    // The determinant shrinks with the cube of a uniform scale: 0.001 gives 1e-9 and passes,
    // 0.00001 gives 1e-15 and is refused.
    if (!std::isfinite(det) || std::fabs(det) <= 1e-12f) return std::nullopt;
    const float s = 1 / det;
    scene::Transform out;
    auto& o = out.m;
    o[0] = c00 * s;
    o[1] = (c * h - b * i) * s;
    o[2] = (b * f - c * e) * s;
    o[4] = c01 * s;
    o[5] = (a * i - c * g) * s;
    o[6] = (c * d - a * f) * s;
    o[8] = c02 * s;
    o[9] = (b * g - a * h) * s;
    o[10] = (a * e - b * d) * s;
    // The new translation is the old one turned by the inverted 3 x 3 part and negated, so those
    // nine elements must be filled in first.
    for (int r = 0; r < 3; ++r)
        o[std::size_t(4 * r + 3)] =
            -(o[std::size_t(4 * r)] * m[3] + o[std::size_t(4 * r + 1)] * m[7] + o[std::size_t(4 * r + 2)] * m[11]);
    return out;
}

// Works in three stages: a box per bone in its joint's space, the posed corners of those boxes in
// a box for the mesh, and that box placed in the world. Moving corners instead of vertices is
// cheap but can leave the result looser than the mesh itself.
void familyMeshBounds(FamilyBox& box, const scene::Mesh& mesh, const std::vector<scene::Transform>& bones,
                      const scene::Transform& placement) {
    FamilyBox own = emptyFamilyBox();
    for (const scene::MeshPart& part : mesh.parts) {
        if (!part.isSkinned()) continue;
        std::map<std::size_t, FamilyBox> boneBoxes; // by bone, in ascending order
        // Counts only vertices that have both a full position and all four bone indices.
        const std::size_t n = std::min(part.boneIndices.size() / 4, part.positions.size() / 3);
        for (std::size_t k = 0; k < n; ++k) {
            if (!(part.boneWeights[4 * k] > 0)) continue;
            const std::size_t b = part.boneIndices[4 * k];
            V3 p{part.positions[3 * k], part.positions[3 * k + 1], part.positions[3 * k + 2]};
            if (b >= mesh.joints.size() || b >= bones.size() || !finite(p)) continue;
            mesh.joints[b].placement.apply(p, true);
            // Makes an empty box at the bone's first vertex; later vertices find that box and grow
            // it.
            auto [it, made] = boneBoxes.try_emplace(b, emptyFamilyBox());
            grow(it->second, p);
        }
        for (const auto& [b, boneBox] : boneBoxes) {
            const auto inverse = invertAffine(mesh.joints[b].placement);
            if (!inverse) continue;
            // The corners are in the joint's space, so its placement is undone before the bone's
            // pose is applied.
            const scene::Transform t = bones[b].compose(*inverse);
            for (int corner = 0; corner < 8; ++corner) {
                // Bits 0, 1 and 2 of the corner number choose max over min for x, y and z: corner
                // 5 is max x, min y, max z.
                V3 p{boneBox[corner & 1 ? 3 : 0], boneBox[corner & 2 ? 4 : 1], boneBox[corner & 4 ? 5 : 2]};
                t.apply(p, true);
                grow(own, p);
            }
        }
    }
    // A mesh that gave no usable vertex must leave the caller's box alone, as the centre and half
    // sizes of an empty box mean nothing.
    if (isEmpty(own)) return;
    V3 centre{(own[0] + own[3]) * 0.5f, (own[1] + own[4]) * 0.5f, (own[2] + own[5]) * 0.5f};
    const V3 half{(own[3] - own[0]) * 0.5f, (own[4] - own[1]) * 0.5f, (own[5] - own[2]) * 0.5f};
    placement.apply(centre, true);
    for (int i = 0; i < 3; ++i) {
        // Absolute matrix entries give the half size of the upright box around the turned one:
        // half sizes 1 and 1 turned 45 degrees about z reach about 1.41 in x.
        const float extent = std::fabs(placement.at(i, 0)) * half[0] + std::fabs(placement.at(i, 1)) * half[1] +
                             std::fabs(placement.at(i, 2)) * half[2];
        box[std::size_t(i)] = std::min(box[std::size_t(i)], centre[std::size_t(i)] - extent);
        box[std::size_t(3 + i)] = std::max(box[std::size_t(3 + i)], centre[std::size_t(i)] + extent);
    }
}

void appendCasterTriangles(std::vector<float>& triangles, const scene::Mesh& mesh,
                           const std::vector<scene::Transform>& bones, const scene::Transform& placement) {
    std::vector<float> skinned;
    for (const scene::MeshPart& part : mesh.parts) {
        // A part with material -2 casts no shadow, though familyMeshBounds still counts it in the
        // box.
        if (!part.isSkinned() || part.material == -2) continue;
        part.skinnedPositions(bones, skinned);
        const std::size_t count = skinned.size() / 3;
        for (const std::uint32_t index : part.indices) {
            // An index past the skinned vertices ends this part, perhaps in the middle of a
            // triangle.
            if (index >= count) break;
            V3 p{skinned[3 * index], skinned[3 * index + 1], skinned[3 * index + 2]};
            placement.apply(p, true);
            triangles.insert(triangles.end(), p.begin(), p.end());
        }
        // Cuts off an unfinished triangle so that the next part starts on a multiple of nine
        // floats: 15 floats become 9.
        triangles.resize(triangles.size() / 9 * 9);
    }
}

std::optional<ShadowProjection> familyShadowProjection(const FamilyBox& box) {
    if (isEmpty(box)) return std::nullopt;
    return scene::objectshadow::lightProjection({box[0], box[1], box[2]}, {box[3], box[4], box[5]}, kFamilyShadowLight);
}

std::vector<float> rasterShadowMask(const std::vector<float>& triangles, const ShadowProjection& projection) {
    std::vector<float> mask(std::size_t(kShadowMapSize) * kShadowMapSize, 0.0f);
    for (std::size_t t = 0; t + 9 <= triangles.size(); t += 9) {
        std::array<float, 3> x{}, y{};
        bool usable = true;
        for (std::size_t v = 0; v < 3; ++v) {
            const V3 p{triangles[t + 3 * v], triangles[t + 3 * v + 1], triangles[t + 3 * v + 2]};
            // Takes -1..1 to 0..128, 64 being half of kShadowMapSize. The y axis is flipped, so
            // row 0 is at projected y = 1.
            x[v] = (row(projection, 0, p) + 1) * 64;
            y[v] = (1 - row(projection, 1, p)) * 64;
            usable = usable && std::isfinite(x[v]) && std::isfinite(y[v]);
        }
        if (!usable) continue;
        // Twice the signed area. Zero means the light sees the triangle edge-on, and the sign lets
        // the edge test below accept either winding.
        const float a = (y[2] - y[0]) * (x[1] - x[0]) - (y[1] - y[0]) * (x[2] - x[0]);
        if (a == 0) continue;
        const float s = a > 0 ? 1.0f : -1.0f;
        // Clamped before the conversion to int, which is undefined for a float out of range. The
        // limits lie just outside the map, so a triangle wholly at x = 300 gets columns 128 to
        // 127, an empty range.
        const auto clampEdge = [](float v) { return std::clamp(v, -1.0f, 128.0f); };
        const int c0 = std::max(0, int(std::ceil(clampEdge(std::min({x[0], x[1], x[2]})))));
        const int c1 = std::min(kShadowMapSize - 1, int(std::floor(clampEdge(std::max({x[0], x[1], x[2]})))));
        const int r0 = std::max(0, int(std::ceil(clampEdge(std::min({y[0], y[1], y[2]})))));
        const int r1 = std::min(kShadowMapSize - 1, int(std::floor(clampEdge(std::max({y[0], y[1], y[2]})))));
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                bool inside = true;
                for (std::size_t m = 0; m < 3 && inside; ++m) {
                    const std::size_t n = (m + 1) % 3;
                    // A texel on an edge counts as inside. Triangles sharing the edge both set it
                    // to 1, which does no harm as nothing is added up.
                    inside = ((float(r) - y[m]) * (x[n] - x[m]) - (y[n] - y[m]) * (float(c) - x[m])) * s >= 0;
                }
                if (inside) mask[std::size_t(r) * kShadowMapSize + std::size_t(c)] = 1;
            }
    }
    return mask;
}

// Coordinates outside the map take the nearest edge texel, which the blur and the bilinear lookup
// rely on. The map itself must be full size; both callers check that first.
float shadowMaskAt(const std::vector<float>& map, int column, int row) {
    const int c = std::clamp(column, 0, kShadowMapSize - 1), r = std::clamp(row, 0, kShadowMapSize - 1);
    return map[std::size_t(r) * kShadowMapSize + std::size_t(c)];
}

std::vector<float> blurShadowMask(const std::vector<float>& mask) {
    constexpr std::size_t cells = std::size_t(kShadowMapSize) * kShadowMapSize;
    std::vector<float> out(cells, 0.0f);
    if (mask.size() != cells) return out;
    std::array<float, 25> weights{};
    for (int dx = -kBlurRadius; dx <= kBlurRadius; ++dx)
        for (int dy = -kBlurRadius; dy <= kBlurRadius; ++dy)
            weights[std::size_t((dx + 2) * 5 + dy + 2)] = float(scene::blurWeight(dx, dy, kBlurRadius));
    for (int y = 0; y < kShadowMapSize; ++y)
        for (int x = 0; x < kShadowMapSize; ++x) {
            // The sum is not divided by the total of the weights; castFamilyShadow clamps what it
            // reads to 0..1.
            float sum = 0;
            for (int dx = -kBlurRadius; dx <= kBlurRadius; ++dx)
                for (int dy = -kBlurRadius; dy <= kBlurRadius; ++dy)
                    sum += weights[std::size_t((dx + 2) * 5 + dy + 2)] * shadowMaskAt(mask, x + dx, y + dy) / 255;
            out[std::size_t(y) * kShadowMapSize + std::size_t(x)] = sum;
        }
    return out;
}

// Builds the camera's axes, then for each pixel follows ray, ground point, mask value and blend.
// Unusable sizes, angles or directions leave the picture unchanged.
void castFamilyShadow(ts2::tga::Pixels& picture, const std::array<float, 3>& eye, const std::array<float, 3>& target,
                      const std::array<float, 3>& up, float verticalFov, const ShadowProjection& projection,
                      const std::vector<float>& blurred) {
    const std::size_t w = std::size_t(std::max(0, picture.width)), h = std::size_t(std::max(0, picture.height));
    if (w == 0 || h == 0 || picture.rgba.size() != w * h * 4) return;
    if (blurred.size() != std::size_t(kShadowMapSize) * kShadowMapSize) return;
    // The angle is in radians and must stay below pi, where the tangent of its half has no bound;
    // NaN fails the test too.
    if (!(verticalFov > 0 && verticalFov < 3.1f)) return;
    V3 f{target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    if (!unitVector(f)) return;
    V3 r = cross(f, up);
    // Fails when up is parallel to the view direction, which leaves no sideways axis.
    if (!unitVector(r)) return;
    const V3 u = cross(r, f);
    const float t = std::tan(verticalFov / 2);
    const float a = float(w) * t / float(h);
    for (std::size_t i = 0; i < h; ++i) {
        const float ny = (1 - (float(i) + 0.5f) * 2 / float(h)) * t;
        for (std::size_t j = 0; j < w; ++j) {
            std::uint8_t* px = &picture.rgba[(i * w + j) * 4];
            if (px[3] == 255) continue;
            const float nx = ((float(j) + 0.5f) * 2 / float(w) - 1) * a;
            const V3 d{f[0] + nx * r[0] + ny * u[0], f[1] + nx * r[1] + ny * u[1], f[2] + nx * r[2] + ny * u[2]};
            // Only a ray going down can meet the ground ahead; one nearly level would give a huge
            // distance.
            if (!(d[2] < -1e-6f)) continue;
            // From eye height 2 with d[2] = -0.5 the distance is 4. An eye below the ground gives
            // a negative one and is skipped.
            const float distance = -eye[2] / d[2];
            if (!(distance > 0)) continue;
            const float gx = eye[0] + distance * d[0], gy = eye[1] + distance * d[1];
            if (std::fabs(gx) > kGroundHalfSize || std::fabs(gy) > kGroundHalfSize) continue;
            // The z column is left out because the ground has z = 0. The v axis is flipped as in
            // rasterShadowMask.
            const float mu = (projection[0] * gx + projection[1] * gy + projection[3] + 1) * 0.5f;
            const float mv = (1 - (projection[4] * gx + projection[5] * gy + projection[7])) * 0.5f;
            if (!(mu >= 0 && mu <= 1 && mv >= 0 && mv <= 1)) continue;
            // The half texel shift puts sample points at texel centres: mu = 0.5 gives X = 63.5,
            // an even mix of columns 63 and 64. At mu = 0 the column is -1, which shadowMaskAt
            // clamps.
            const float X = mu * kShadowMapSize - 0.5f, Y = mv * kShadowMapSize - 0.5f;
            const float x0 = std::floor(X), y0 = std::floor(Y);
            const float fx = X - x0, fy = Y - y0;
            const int cx = int(x0), cy = int(y0);
            const float m =
                (shadowMaskAt(blurred, cx, cy) * (1 - fx) + shadowMaskAt(blurred, cx + 1, cy) * fx) * (1 - fy) +
                (shadowMaskAt(blurred, cx, cy + 1) * (1 - fx) + shadowMaskAt(blurred, cx + 1, cy + 1) * fx) * fy;
            const float k = std::clamp(m, 0.0f, 1.0f) * kDarkest;
            if (!(k > 0)) continue;
            // Black laid over premultiplied colour only scales the colour down, while alpha rises:
            // at full shadow 200 becomes 100, and an empty pixel gets alpha 128.
            for (int c = 0; c < 3; ++c) px[c] = std::uint8_t(std::round(float(px[c]) * (1 - k)));
            px[3] = std::uint8_t(std::round(std::clamp(float(px[3]) * (1 - k) + k * 255, 0.0f, 255.0f)));
        }
    }
}

} // namespace app
