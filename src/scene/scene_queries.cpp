/*
 * Answers where a target is and what a straight segment between two targets crosses. Targets
 * become placements first, from the pose where it has one and otherwise from the scene. The
 * segment is then carried into each candidate instance's model space, so triangles are tested
 * without moving them into the world. Cheap box tests come before the triangle loops. Part boxes,
 * inverted placements and the actor table are kept in the SceneQueries object and written during
 * queries, so calls on one object must not overlap.
 */
#include "scene/scene_queries.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace ts2::scene {

namespace {

// A null answer tells the caller to fall back to the instance's own placement. The search is
// linear and the first entry for an instance wins.
const Transform* posePlacement(const ScenePose& pose, std::size_t instance) {
    for (const auto& [index, t] : pose.placements)
        if (index == instance) return &t;
    return nullptr;
}

const std::vector<Transform>* poseSkin(const ScenePose& pose, std::size_t instance) {
    for (const auto& [index, bones] : pose.skins)
        if (index == instance) return &bones;
    return nullptr;
}

Transform withTranslation(Transform t, const std::array<float, 3>& p) {
    t.m[3] = p[0];
    t.m[7] = p[1];
    t.m[11] = p[2];
    return t;
}

} // namespace

// Divides the cofactors of the 3x3 part by its determinant, in double to limit rounding, then runs
// the negated translation through that inverse. A scale of 2 with a translation of 6 becomes a
// scale of 0.5 with a translation of -3.
std::optional<Transform> affineInverse(const Transform& t) {
    const auto m = [&](int r, int c) { return static_cast<double>(t.at(r, c)); };
    const double det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                       m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                       m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    // A flattened placement has no inverse, and neither has a very small one: a uniform scale of
    // 0.00005 gives a determinant of about 1.25e-13. The finite test also stops NaN, which would
    // pass the comparison.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
    double inv[3][3];
    inv[0][0] = (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) / det;
    inv[0][1] = (m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2)) / det;
    inv[0][2] = (m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1)) / det;
    inv[1][0] = (m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2)) / det;
    inv[1][1] = (m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0)) / det;
    inv[1][2] = (m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2)) / det;
    inv[2][0] = (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0)) / det;
    inv[2][1] = (m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1)) / det;
    inv[2][2] = (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)) / det;
    Transform out;
    for (int r = 0; r < 3; ++r) {
        double translation = 0;
        for (int c = 0; c < 3; ++c) {
            out.m[static_cast<std::size_t>(r * 4 + c)] = static_cast<float>(inv[r][c]);
            translation += inv[r][c] * m(c, 3);
        }
        out.m[static_cast<std::size_t>(r * 4 + 3)] = static_cast<float>(-translation);
    }
    return out;
}

const Mesh* SceneQueries::meshOfInstance(std::size_t instance) const {
    return scene.meshAt(scene.instances[instance].mesh);
}

// Computes a part's model-space box on first request and keeps it. Both indices must already be
// valid. The outer list is sized for all meshes and the inner one for all parts at once, so a
// returned reference holds until the scene gains meshes or that mesh gains parts.
const PickBounds& SceneQueries::partBounds(std::size_t mesh, std::size_t part) {
    if (partBoxes.size() < scene.meshes.size()) partBoxes.resize(scene.meshes.size());
    auto& list = partBoxes[mesh];
    const auto& parts = scene.meshes[mesh].parts;
    if (list.size() < parts.size()) list.resize(parts.size());
    PickBounds& b = list[part];
    if (b.valid) return b;
    const auto& positions = parts[part].positions;
    for (std::size_t i = 0; i + 3 <= positions.size(); i += 3)
        for (std::size_t c = 0; c < 3; ++c) {
            const float v = positions[i + c];
            // The first vertex seeds both corners, so a part lying far from the origin does not
            // get a box stretched back to it.
            if (i == 0) {
                b.min[c] = b.max[c] = v;
            } else {
                if (v < b.min[c]) b.min[c] = v;
                if (v > b.max[c]) b.max[c] = v;
            }
        }
    b.valid = true;
    return b;
}

// Searches placed objects before actors, so an object wins when both carry the id. An explicit
// offset beats the mode, then a slot or bone is tried, and a target with neither gets a point on
// its body. The caller must pass `failed` as false, since a true value left from before also
// yields no result.
std::optional<Transform> SceneQueries::placementOf(const TargetSpec& target, const ScenePose& pose, bool& failed,
                                                   bool& notFound, bool allowBones) {
    std::optional<Transform> result;
    Transform placement;
    const Mesh* mesh = nullptr;
    bool explicitResult = false;
    bool found = false;
    for (const auto& object : scene.placedObjects) {
        if (object.id != target.id) continue;
        // Leaves `found` false, so the same id is still looked for among the actors.
        if (object.instance >= scene.instances.size()) break;
        found = true;
        const Instance& inst = scene.instances[object.instance];
        const Transform* posed = posePlacement(pose, object.instance);
        placement = posed ? *posed : inst.placement;
        mesh = scene.meshAt(inst.mesh);
        if (target.hasOffset) {
            result = placement.compose(target.offset);
            explicitResult = true;
        } else if (target.mode == 3) {
            if (target.index < object.slots.size()) {
                const PlacedSlot& slot = object.slots[target.index];
                // A slot without its flag set stands for the object's own placement.
                result = slot.flag ? placement.compose(slot.transform) : placement;
                explicitResult = true;
            } else {
                failed = true;
            }
        } else if (target.mode != 0 && allowBones) {
            // Objects have only slots here, so a bone mode is an error when bones are allowed.
            // When they are not, the mode is ignored and the body point is used.
            failed = true;
        }
        break;
    }
    if (!found) {
        for (std::size_t a = 0; a < scene.actors.size(); ++a) {
            const Actor& actor = scene.actors[a];
            if (static_cast<std::int32_t>(actor.id) != target.id) continue;
            found = true;
            placement = actor.placement;
            // The mesh of the actor's first part alone supplies the box for the body point.
            if (!actor.parts.empty() && actor.parts.front().instance < scene.instances.size())
                mesh = scene.meshAt(scene.instances[static_cast<std::size_t>(actor.parts.front().instance)].mesh);
            const std::vector<std::int32_t>* list = nullptr;
            if (target.hasOffset) {
                result = placement.compose(target.offset);
                explicitResult = true;
            } else if (target.mode == 1 && allowBones) {
                list = &actor.slotBonesKind4;
            } else if (target.mode == 3) {
                list = &actor.slotBones;
            } else if (target.mode != 0 && target.mode != 1 && allowBones) {
                failed = true;
            }
            if (list) {
                // The two lists treat a negative bone differently: in mode 1 it is a failure,
                // while in mode 3 it falls through to the actor's own placement.
                if (target.index >= list->size() || (target.mode == 1 && (*list)[target.index] < 0)) {
                    failed = true;
                } else {
                    const std::int32_t b = (*list)[target.index];
                    const std::vector<Transform>* bones = nullptr;
                    // Posed bones are keyed by the actor's position in scene.actors, not by its
                    // id.
                    for (const auto& [index, matrices] : pose.simBones)
                        if (index == a) {
                            bones = &matrices;
                            break;
                        }
                    result = (b >= 0 && bones && static_cast<std::size_t>(b) < bones->size())
                                 ? placement.compose((*bones)[static_cast<std::size_t>(b)])
                                 : placement;
                    explicitResult = true;
                }
            }
            break;
        }
    }
    if (!found) {
        notFound = true;
        return std::nullopt;
    }
    if (failed) return std::nullopt;
    if (explicitResult) return result;
    // Starting from zero keeps the model's origin inside the box, and without a mesh the point is
    // the origin itself.
    std::array<float, 3> min{0, 0, 0}, max{0, 0, 0};
    if (mesh)
        for (const auto& part : mesh->parts)
            for (std::size_t i = 0; i + 3 <= part.positions.size(); i += 3)
                for (std::size_t c = 0; c < 3; ++c) {
                    min[c] = std::min(min[c], part.positions[i + c]);
                    max[c] = std::max(max[c], part.positions[i + c]);
                }
    // Centred in x and y but weighted upwards in z: a box from (-1, -1, 0) to (1, 1, 2) gives (0,
    // 0, 1.5).
    std::array<float, 3> point{(min[0] + max[0]) * 0.5f, (min[1] + max[1]) * 0.5f, (min[2] + max[2]) * 0.75f};
    placement.apply(point, true);
    // The rotation is kept along with the new position, because traceSegment takes a direction
    // from it when there is no second target.
    return withTranslation(placement, point);
}

// Reuses the entry while the mesh index and every matrix element are unchanged, and otherwise
// rebuilds the inverse and the world box together.
const SceneQueries::KeptInverse& SceneQueries::inverseOf(std::size_t instance, const Transform& placement) {
    if (inverses.size() <= instance) inverses.resize(std::max(scene.instances.size(), instance + 1));
    KeptInverse& kept = inverses[instance];
    const std::int32_t meshIndex = scene.instances[instance].mesh;
    if (kept.made && kept.mesh == meshIndex && kept.of.m == placement.m) return kept;
    kept.of = placement;
    kept.mesh = meshIndex;
    kept.inverse = affineInverse(placement);
    kept.made = true;
    // Cleared before the early returns below, so a box from the previous placement cannot outlive
    // it.
    kept.boxed = false;
    const Mesh* mesh = scene.meshAt(meshIndex);
    if (!mesh || mesh->parts.empty()) return kept;
    bool first = true;
    for (std::size_t pi = 0; pi < mesh->parts.size(); ++pi) {
        // Bind positions say nothing about where posed bones carry the vertices, so one skinned
        // part leaves the whole mesh without a world box.
        if (mesh->parts[pi].isSkinned()) return kept;
        const PickBounds& box = partBounds(static_cast<std::size_t>(meshIndex), pi);
        for (int corner = 0; corner < 8; ++corner) {
            // Each bit of `corner` picks the low or high side of one axis: corner 5 is max x, min
            // y, max z.
            std::array<float, 3> p{corner & 1 ? box.max[0] : box.min[0], corner & 2 ? box.max[1] : box.min[1],
                                   corner & 4 ? box.max[2] : box.min[2]};
            placement.apply(p, true);
            for (std::size_t c = 0; c < 3; ++c) {
                kept.min[c] = first ? p[c] : std::min(kept.min[c], p[c]);
                kept.max[c] = first ? p[c] : std::max(kept.max[c], p[c]);
            }
            first = false;
        }
    }
    if (!std::all_of(kept.min.begin(), kept.min.end(), [](float v) { return std::isfinite(v); }) ||
        !std::all_of(kept.max.begin(), kept.max.end(), [](float v) { return std::isfinite(v); }))
        return kept;
    // Widened so that rounding in the world box never turns away a ray the part's own box takes.
    for (std::size_t c = 0; c < 3; ++c) {
        // The margin grows with the coordinates, as float rounding does: a span from -10 to 10 is
        // widened by 0.021 at each end.
        const float margin = 1e-3f * (1.0f + std::abs(kept.min[c]) + std::abs(kept.max[c]));
        kept.min[c] -= margin;
        kept.max[c] += margin;
    }
    kept.boxed = true;
    return kept;
}

// Returns the crossings sorted from the first target to the second, with t as the fraction of the
// way. If either target cannot be resolved, the hits stay empty and the flags tell why. Bones are
// not allowed for the ends, so a mode 1 target resolves to its body point.
SegmentTrace SceneQueries::traceSegment(const TargetSpec& from, const std::optional<TargetSpec>& to,
                                        const ScenePose& pose, const std::vector<std::uint8_t>& shown) {
    SegmentTrace trace;
    const auto p = placementOf(from, pose, trace.failed, trace.notFound, false);
    if (!p) return trace;
    const std::array<float, 3> a{p->m[3], p->m[7], p->m[11]};
    std::array<float, 3> b;
    if (to) {
        const auto q = placementOf(*to, pose, trace.failed, trace.notFound, false);
        if (!q) return trace;
        b = {q->m[3], q->m[7], q->m[11]};
    } else {
        // With no second target the segment runs 128 along the first target's own y axis. It is
        // applied as a direction, so the translation is left out.
        std::array<float, 3> along{0, 128, 0};
        p->apply(along, false);
        b = {a[0] + along[0], a[1] + along[1], a[2] + along[2]};
    }
    const std::array<float, 3> d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    // The first actor naming an instance owns it.
    actorOfInstance.assign(scene.instances.size(), -1);
    // Walking backwards lets earlier actors overwrite later ones.
    for (auto actor = scene.actors.rbegin(); actor != scene.actors.rend(); ++actor)
        for (const auto& part : actor->parts)
            if (part.instance < actorOfInstance.size())
                actorOfInstance[static_cast<std::size_t>(part.instance)] = static_cast<std::int32_t>(actor->id);
    std::vector<float> skinned;
    for (std::size_t i = 0; i < scene.instances.size(); ++i) {
        // An empty `shown` list means no filter; otherwise an instance beyond its end counts as
        // hidden.
        if (!shown.empty() && (i >= shown.size() || shown[i] == 0)) continue;
        const Instance& inst = scene.instances[i];
        const Mesh* mesh = meshOfInstance(i);
        if (!mesh) continue;
        std::uint8_t kind = 0;
        std::int32_t id = 0;
        if (inst.kind == instance_kind::wallPiece || inst.kind == instance_kind::wallHub) {
            kind = 2;
        } else if (inst.kind == instance_kind::floor) {
            kind = 1;
        } else if (inst.kind == instance_kind::roof || inst.kind == instance_kind::lotSkirt) {
            continue;
        } else {
            // An actor's id takes precedence over the instance's objectId. Id 0 marks things that
            // belong to neither, such as the terrain, and these are not reported.
            id = actorOfInstance[i] >= 0 ? static_cast<std::int32_t>(actorOfInstance[i]) : inst.objectId;
            if (id == 0) continue;
        }
        const Transform* posed = posePlacement(pose, i);
        const KeptInverse& kept = inverseOf(i, posed ? *posed : inst.placement);
        if (kept.boxed && !rayReachesBox(a, d, kept.min, kept.max, 1.0f)) continue;
        const auto& inverse = kept.inverse;
        if (!inverse) continue;
        // The direction is not normalised after the move into model space. An affine map keeps
        // ratios along a line, so t from 0 to 1 still spans the segment and hits on differently
        // scaled instances can be compared.
        std::array<float, 3> o = a, dir = d;
        inverse->apply(o, true);
        inverse->apply(dir, false);
        const auto* bones = poseSkin(pose, i);
        for (std::size_t pi = 0; pi < mesh->parts.size(); ++pi) {
            const MeshPart& part = mesh->parts[pi];
            const std::vector<float>* positions = &part.positions;
            if (part.isSkinned()) {
                // Without matrices in the pose a skinned part has no known shape, so it is passed
                // over.
                if (!bones) continue;
                part.skinnedPositions(*bones, skinned);
                positions = &skinned;
            } else {
                const auto& box = partBounds(static_cast<std::size_t>(inst.mesh), pi);
                if (!rayReachesBox(o, dir, box.min, box.max, 1.0f)) continue;
            }
            const std::size_t n = positions->size() / 3;
            for (std::size_t t = 0; t + 3 <= part.indices.size(); t += 3) {
                const auto i0 = part.indices[t], i1 = part.indices[t + 1], i2 = part.indices[t + 2];
                // Guards the position reads below against a triangle naming a vertex the part does
                // not have.
                if (i0 >= n || i1 >= n || i2 >= n) continue;
                const auto& v = *positions;
                const auto hit = rayTriangleDistance(o, dir, {v[3 * i0], v[3 * i0 + 1], v[3 * i0 + 2]},
                                                     {v[3 * i1], v[3 * i1 + 1], v[3 * i1 + 2]},
                                                     {v[3 * i2], v[3 * i2 + 1], v[3 * i2 + 2]});
                // Each crossed triangle adds its own hit, so one object may appear several times,
                // for instance where the segment enters and leaves it.
                if (hit && *hit >= 0.0f && *hit <= 1.0f) trace.hits.push_back({kind, id, *hit});
            }
        }
    }
    // Being stable, the sort leaves hits at equal t in instance order, which keeps results
    // repeatable.
    std::stable_sort(trace.hits.begin(), trace.hits.end(), [](const auto& x, const auto& y) { return x.t < y.t; });
    return trace;
}

} // namespace ts2::scene
