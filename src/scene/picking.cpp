/*
 * Finds the nearest thing a ray hits in the scene. Ordinary instances carry a cached world box
 * that rejects most misses before their triangles are placed and tested. Instances belonging to
 * actors get no box; their parts are tested from the pose the caller passes, skinned by its bone
 * matrices. Both passes share one nearest distance, so a later hit counts only when it is closer.
 * The cached boxes follow the scene only through `rebuild` and `updateInstance`, so one of these
 * must run after instances or their meshes change.
 */
#include "scene/picking.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace ts2::scene {

namespace {

using Vec3 = std::array<float, 3>;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Boxes and triangle tests both choose parts here, so a box encloses the same geometry that is
// tested. Switching `useAltParts` therefore calls for new boxes.
const std::vector<MeshPart>& chosenParts(const Mesh& mesh) { return mesh.useAltParts ? mesh.altParts : mesh.parts; }

bool isActorInstance(const Scene& scene, std::size_t instance) {
    for (const auto& actor : scene.actors) {
        for (const auto& part : actor.parts)
            if (part.instance == instance) return true;
        for (const auto& attachment : actor.attachments)
            if (attachment.instance == instance) return true;
    }
    return false;
}

void widen(Vec3& min, Vec3& max, const Vec3& p) {
    for (int c = 0; c < 3; ++c) {
        min[c] = std::min(min[c], p[c]);
        max[c] = std::max(max[c], p[c]);
    }
}

// The box around the eight corners of a box moved by a placement.
void placedBox(const Transform& t, const Vec3& min, const Vec3& max, Vec3& outMin, Vec3& outMax) {
    // Starts inside out, so the first corner sets both sides.
    outMin = {FLT_MAX, FLT_MAX, FLT_MAX};
    outMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of `corner` pick a side per axis: 5 takes max x, min y and max z. All eight are
        // needed because a rotation can make any of them the outermost.
        Vec3 p{(corner & 1) ? max[0] : min[0], (corner & 2) ? max[1] : min[1], (corner & 4) ? max[2] : min[2]};
        t.apply(p, true);
        widen(outMin, outMax, p);
    }
}

// The nearest triangle hit of a list of positions below `best`.
std::optional<float> nearestTriangle(const std::vector<float>& positions, const std::vector<std::uint32_t>& indices,
                                     const Vec3& o, const Vec3& d, float best) {
    std::optional<float> hit;
    const std::size_t n = positions.size() / 3;
    for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
        const auto i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        // A triangle naming a vertex beyond the list is skipped, which keeps the reads below in
        // range.
        if (i0 >= n || i1 >= n || i2 >= n) continue;
        const Vec3 a{positions[3 * i0], positions[3 * i0 + 1], positions[3 * i0 + 2]};
        const Vec3 b{positions[3 * i1], positions[3 * i1 + 1], positions[3 * i1 + 2]};
        const Vec3 c{positions[3 * i2], positions[3 * i2 + 1], positions[3 * i2 + 2]};
        const auto h = rayHitsTriangle(o, d, a, b, c);
        // Strictly nearer, so of two hits at the same distance the earlier one stays.
        if (h && *h < best) {
            best = *h;
            hit = *h;
        }
    }
    return hit;
}

std::vector<float> placedPositions(const Transform& t, const std::vector<float>& positions) {
    // Rounded down to whole points, so 8 floats give 6. The order is kept, which lets the part's
    // indices serve the placed list too.
    std::vector<float> out(positions.size() / 3 * 3);
    for (std::size_t i = 0; i + 3 <= out.size(); i += 3) {
        Vec3 p{positions[i], positions[i + 1], positions[i + 2]};
        t.apply(p, true);
        out[i] = p[0];
        out[i + 1] = p[1];
        out[i + 2] = p[2];
    }
    return out;
}

bool refusedKind(const Instance& instance) {
    return instance.kind == instance_kind::buildGrid || instance.kind == instance_kind::lowerGrid ||
           instance.kind == instance_kind::activeGrid;
}

} // namespace

bool rayReachesBox(const Vec3& o, const Vec3& d, const Vec3& min, const Vec3& max, float far) {
    // The span of distances at which the ray is inside every axis range seen so far. Starting from
    // 0 to `far` refuses boxes behind the origin or beyond the best hit.
    float tmin = 0, tmax = far;
    for (int axis = 0; axis < 3; ++axis) {
        // Along an axis the ray hardly moves on, division is useless; it must already start
        // between the two sides.
        if (std::fabs(d[axis]) < 1e-12f) {
            if (o[axis] < min[axis] || o[axis] > max[axis]) return false;
            continue;
        }
        float t1 = (min[axis] - o[axis]) / d[axis];
        float t2 = (max[axis] - o[axis]) / d[axis];
        // A negative direction meets the far side first: from 0 with direction -2, a box from -6
        // to -4 gives 3 and 2, swapped to 2 and 3.
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        // Equality passes, so the box of a perfectly flat mesh can still be reached.
        if (tmin > tmax) return false;
    }
    return true;
}

std::optional<float> rayHitsTriangle(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c) {
    const auto t = rayTriangleDistance(o, d, a, b, c);
    // The distance is negative for a triangle behind the origin; only those strictly ahead count
    // as hits.
    if (!t || !(*t > 0)) return std::nullopt;
    return t;
}

// The Möller-Trumbore test: `u` and `v` weigh the corners `b` and `c`, and the point lies inside
// while both are at least 0 and their sum at most 1. The result counts lengths of `d`, so a
// direction of length 2 meets a plane 6 units ahead at 3.
std::optional<float> rayTriangleDistance(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 e1 = sub(b, a), e2 = sub(c, a);
    const Vec3 p = cross(d, e2);
    const float det = dot(e1, p);
    // Near zero the ray runs along the triangle's plane or the triangle has no area. The sign is
    // not looked at, so both faces can be hit.
    if (std::fabs(det) < 1e-12f) return std::nullopt;
    const Vec3 s = sub(o, a);
    const float u = dot(s, p) / det;
    if (u < 0 || u > 1) return std::nullopt;
    const Vec3 q = cross(s, e1);
    const float v = dot(d, q) / det;
    if (v < 0 || u + v > 1) return std::nullopt;
    return dot(e2, q) / det;
}

void Picker::updateInstance(const Scene& scene, std::size_t instance) {
    if (instance >= scene.instances.size()) return;
    if (bounds.size() < scene.instances.size()) bounds.resize(scene.instances.size());
    // Cleared first, so each early return below leaves the instance without a valid box and
    // `pickOnce` passes over it.
    bounds[instance] = PickBounds{};
    // Actor parts move with the pose, so a box from the scene's placement would not fit them.
    // Attachments are left out here too, and the posed pass walks only the parts.
    if (isActorInstance(scene, instance)) return;
    const Instance& inst = scene.instances[instance];
    const Mesh* mesh = scene.meshAt(inst.mesh);
    if (!mesh) return;
    Vec3 min{FLT_MAX, FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool any = false;
    for (const auto& part : chosenParts(*mesh))
        for (std::size_t i = 0; i + 3 <= part.positions.size(); i += 3) {
            widen(min, max, {part.positions[i], part.positions[i + 1], part.positions[i + 2]});
            any = true;
        }
    if (!any) return;
    PickBounds& b = bounds[instance];
    // The box around a turned box may be looser than the mesh needs, which costs some triangle
    // tests but loses no hits.
    placedBox(inst.placement, min, max, b.min, b.max);
    b.valid = true;
}

void Picker::rebuild(const Scene& scene) {
    bounds.assign(scene.instances.size(), PickBounds{});
    // The cache is keyed by mesh and part numbers, which may stand for other geometry after a
    // change of scene.
    skinnedParts.clear();
    for (std::size_t i = 0; i < scene.instances.size(); ++i) updateInstance(scene, i);
}

// Fills the cache on first use, even though the method is const, so picks on one Picker must not
// run at the same time on several threads. A changed vertex count renews an entry; new positions
// with the same count go unnoticed until `rebuild`.
const SkinnedPartBounds& Picker::partBounds(std::size_t mesh, std::size_t part, const MeshPart& meshPart) const {
    SkinnedPartBounds& b = skinnedParts[{mesh, part}];
    const std::size_t n = meshPart.vertexCount();
    if (b.vertexCount == n && n > 0) return b;
    b = SkinnedPartBounds{};
    b.vertexCount = n;
    b.min = {FLT_MAX, FLT_MAX, FLT_MAX};
    b.max = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    if (meshPart.isSkinned()) {
        // Marking first gives each used bone once, in ascending order.
        std::array<bool, 256> marked{};
        b.valid = true;
        for (std::size_t v = 0; v < n && b.valid; ++v) {
            const Vec3 p{meshPart.positions[3 * v], meshPart.positions[3 * v + 1], meshPart.positions[3 * v + 2]};
            widen(b.min, b.max, p);
            float sum = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                const float w = meshPart.boneWeights[4 * v + k];
                if (w > 0) {
                    marked[meshPart.boneIndices[4 * v + k]] = true;
                    sum += w;
                }
            }
            // With weights summing to about 1, a skinned point stays within the reach of its
            // bones' moved boxes. A larger sum or a position that is not finite ends the scan and
            // makes `pickPosed` skip the quick box test for this part.
            b.valid = sum <= 1.001f && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
        }
        for (std::size_t i = 0; i < 256; ++i)
            if (marked[i]) b.bones.push_back(static_cast<std::uint8_t>(i));
    }
    return b;
}

std::optional<float> Picker::pickPosed(const Scene& scene, std::size_t k, const Vec3& o, const Vec3& d,
                                       const ScenePose& pose, float best) const {
    const Instance& inst = scene.instances[k];
    const Mesh* mesh = scene.meshAt(inst.mesh);
    if (!mesh) return std::nullopt;
    const std::vector<Transform>* bones = nullptr;
    for (const auto& [index, matrices] : pose.skins)
        if (index == k) {
            bones = &matrices;
            break;
        }
    // The scene's placement serves unless the pose has one for this instance; the first match
    // wins.
    Transform placement = inst.placement;
    for (const auto& [index, t] : pose.placements)
        if (index == k) {
            placement = t;
            break;
        }
    std::optional<float> hit;
    const auto& parts = chosenParts(*mesh);
    std::vector<float> skinned;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const MeshPart& part = parts[p];
        const bool isSkinned = part.isSkinned();
        // Without bone matrices there is no telling where a skinned part stands, so it cannot be
        // hit.
        if (isSkinned && !bones) continue;
        if (isSkinned) {
            const auto& b = partBounds(static_cast<std::size_t>(inst.mesh), p, part);
            if (b.valid) {
                // A cheap refusal before skinning: the box of the whole part is moved by every
                // bone it uses, and the union must enclose the posed part.
                Vec3 min{FLT_MAX, FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
                for (const auto bone : b.bones) {
                    if (bone >= bones->size()) continue;
                    Vec3 bmin, bmax;
                    placedBox((*bones)[bone], b.min, b.max, bmin, bmax);
                    widen(min, max, bmin);
                    widen(min, max, bmax);
                }
                // Covers the 0.001 by which weights may exceed 1, measured from the origin: a box
                // whose farthest coordinate is 5 grows by 0.005.
                const float grow = 0.001f * std::max({-min[0], -min[1], -min[2], max[0], max[1], max[2]});
                for (int c = 0; c < 3; ++c) {
                    min[c] -= grow;
                    max[c] += grow;
                }
                Vec3 wmin, wmax;
                // Bones act within the instance's space, so the placement comes after them, just
                // as for the skinned positions below.
                placedBox(placement, min, max, wmin, wmax);
                if (!rayReachesBox(o, d, wmin, wmax, best)) continue;
            }
            part.skinnedPositions(*bones, skinned);
        }
        const auto world = placedPositions(placement, isSkinned ? skinned : part.positions);
        if (world.empty()) continue;
        Vec3 min{FLT_MAX, FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (std::size_t i = 0; i < world.size(); i += 3) widen(min, max, {world[i], world[i + 1], world[i + 2]});
        // A second, tighter test on the real points, before going through the triangles.
        if (!rayReachesBox(o, d, min, max, best)) continue;
        if (const auto t = nearestTriangle(world, part.indices, o, d, best)) {
            best = *t;
            hit = *t;
        }
    }
    return hit;
}

std::optional<Picker::Hit> Picker::pickOnce(const Scene& scene, std::span<const std::uint8_t> shown, const Vec3& o,
                                            const Vec3& d, const ScenePose* pose,
                                            const std::function<bool(const Instance&)>* filter) const {
    // Instances beyond the end of the list count as shown, so an empty list hides nothing.
    const auto isShown = [&](std::size_t i) { return i >= shown.size() || shown[i] != 0; };
    std::optional<Hit> result;
    float best = FLT_MAX;
    // Instances added since the boxes were last made have none yet and are not looked at.
    const std::size_t n = std::min(scene.instances.size(), bounds.size());
    for (std::size_t i = 0; i < n; ++i) {
        const PickBounds& b = bounds[i];
        // Passing `best` also drops boxes that begin behind the nearest hit so far.
        if (!b.valid || !isShown(i) || !rayReachesBox(o, d, b.min, b.max, best)) continue;
        const Instance& inst = scene.instances[i];
        const Mesh* mesh = scene.meshAt(inst.mesh);
        if (!mesh || (filter && !(*filter)(inst))) continue;
        for (const auto& part : chosenParts(*mesh)) {
            const auto world = placedPositions(inst.placement, part.positions);
            if (const auto t = nearestTriangle(world, part.indices, o, d, best)) {
                best = *t;
                result = Hit{i, *t, inst.objectId};
            }
        }
    }
    // Actors compete with the same `best`, so one wins only in front of what was already hit. The
    // filter is not asked here, and the hit carries the actor's id instead of the instance's.
    if (pose) {
        for (const auto& actor : scene.actors)
            for (const auto& part : actor.parts) {
                if (part.instance >= scene.instances.size() || !isShown(part.instance)) continue;
                const auto k = static_cast<std::size_t>(part.instance);
                if (const auto t = pickPosed(scene, k, o, d, *pose, best)) {
                    best = *t;
                    result = Hit{k, *t, static_cast<std::int32_t>(actor.id)};
                }
            }
    }
    return result;
}

std::optional<Picker::Hit> Picker::pick(const Scene& scene, std::span<const std::uint8_t> shown, const Vec3& from,
                                        const Vec3& direction, const ScenePose* pose) const {
    auto first = pickOnce(scene, shown, from, direction, pose, nullptr);
    // When a grid is hit first, a second pass looks through all grids. Its result replaces the
    // grid only if it has an object id; plain ground with id 0 behind the grid leaves the grid as
    // the answer.
    if (first && refusedKind(scene.instances[first->instance])) {
        static const std::function<bool(const Instance&)> notRefused = [](const Instance& i) {
            return !refusedKind(i);
        };
        const auto second = pickOnce(scene, shown, from, direction, pose, &notRefused);
        if (second && second->objectId != 0) return second;
    }
    return first;
}

std::optional<Picker::Hit> Picker::pickFiltered(const Scene& scene, std::span<const std::uint8_t> shown,
                                                const Vec3& from, const Vec3& direction,
                                                const std::function<bool(const Instance&)>& filter) const {
    // Without a pose, actors are never returned from here.
    return pickOnce(scene, shown, from, direction, nullptr, &filter);
}

float highlightPulse(double seconds) {
    // Only the fraction of the second matters, so the pulse repeats every second: 0.08 on the
    // whole second, 0.09 a quarter later and 0.1 at the half.
    const double frac = seconds - std::floor(seconds);
    return static_cast<float>((0.9 - 0.1 * std::cos(2.0 * std::numbers::pi * frac)) * 0.1);
}

} // namespace ts2::scene
