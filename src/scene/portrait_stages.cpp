/*
 * Builds picture cameras and their lighting from node trees read by name out of the assets. A view
 * comes from the first camera node of one tree, or is worked out from a box, and the lights come
 * from a stage tree. The light resources a stage links are read first, then matched by lowercased
 * name with its light reference nodes, whose world rotations aim the directional lights. Lighting
 * starts fresh for a new camera because stage lights are added to what is there. A missing tree or
 * a read error ends in an empty result, so callers get a finished camera or none.
 */
#include "scene/portrait_stages.hpp"

#include "scene/assets.hpp"
#include "scene/lowercase.hpp"
#include "scene/pose_maths.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <exception>
#include <map>

namespace ts2::scene {

namespace sg = scenegraph;

namespace {

constexpr std::uint32_t kResourceNodeType = 0xE519C933;
// Clears the low byte before the comparison, so the 256 types 0xC9C81B00 to 0xC9C81BFF count as
// lights.
constexpr std::uint32_t kLightTypeMask = 0xFFFFFF00;
constexpr std::uint32_t kLightTypes = 0xC9C81B00;
constexpr const char* kPortraitStage = "casThumbnailCameras2";
constexpr const char* kFamilyStage = "casNeighborhoodPose";
// The order must match portraitAgeIndex, since the word at that index is spelled into the camera's
// resource name.
constexpr std::array<const char*, 4> kAgeWords{"toddler", "child", "teen", "adult"};
// Twenty degrees: the vertical view of the thumbnail cameras that frame a box.
constexpr float kBoxFov = 0.34906584f;

// Gives none only for a missing resource; anything thrown while reading passes through, which is
// why the callers hold a try block.
std::optional<sg::ResourceNode> readTree(Assets& assets, const std::string& name) {
    const auto bytes = assets.readNamed(kResourceNodeType, name);
    if (!bytes) return std::nullopt;
    return sg::readResourceNode(*bytes);
}

// The first node that lists a child is its parent; a node never parents itself.
std::vector<std::int64_t> nodeParents(const sg::ResourceNode& tree) {
    // -1 marks a root. Child indexes outside the tree are dropped, but two nodes that list each
    // other still form a loop, so the walks up the parents must count their steps.
    std::vector<std::int64_t> parents(tree.nodes.size(), -1);
    for (std::size_t i = 0; i < tree.nodes.size(); ++i)
        for (const std::uint32_t c : tree.nodes[i].children)
            if (c < tree.nodes.size() && c != i && parents[c] < 0) parents[c] = std::int64_t(i);
    return parents;
}

Vec3 plus(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// The scalar differs by use: cameras lit by their own stage start at 0.4, object thumbnails at 0.
SceneLighting freshLighting(float scalar) {
    SceneLighting lighting;
    lighting.scalar = scalar;
    lighting.tint = {1, 1, 1};
    return lighting;
}

// Eye, target, up and planes of the first node with a camera; none without one.
std::optional<PictureCamera> viewOf(const sg::ResourceNode& camera) {
    for (std::size_t i = 0; i < camera.nodes.size(); ++i) {
        const sg::SceneNode& node = camera.nodes[i];
        if (!node.camera) continue;
        const Quaternion q = nodeWorldRotations(camera)[i];
        PictureCamera view;
        view.eye = node.translation;
        // The camera looks along its local +Y with +Z up. Without rotation, an eye at (0, 0, 1)
        // gets the target (0, 1, 1), one unit ahead.
        view.target = plus(view.eye, rotateByQuaternion(q, {0, 1, 0}));
        view.up = rotateByQuaternion(q, {0, 0, 1});
        view.verticalFov = node.camera->fieldOfView;
        view.nearPlane = node.camera->near;
        view.farPlane = node.camera->far;
        return view;
    }
    return std::nullopt;
}

// "simmark_" and one or two digits, in any case.
std::optional<int> markNumber(const std::string& name) {
    const std::string lower = lowercase(name);
    // The prefix is eight characters long, so only nine or ten in total pass: "SimMark_07" gives
    // 7, while "simmark_" and "simmark_123" give none.
    if (lower.size() <= 8 || lower.size() > 10 || lower.compare(0, 8, "simmark_") != 0) return std::nullopt;
    int n = 0;
    for (std::size_t i = 8; i < lower.size(); ++i) {
        // The cast matters because isdigit is undefined for negative values, which a plain char
        // above 127 can be.
        if (!std::isdigit(static_cast<unsigned char>(lower[i]))) return std::nullopt;
        n = n * 10 + (lower[i] - '0');
    }
    return n;
}

} // namespace

int portraitAgeIndex(int ageFlag) {
    switch (ageFlag) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    default: return 3;
    }
}

// Indexes 2 and 3 share the last pose, and so does any index out of range.
std::string casPose(int ageIndex) {
    switch (ageIndex) {
    case 0: return "p-CAS-clothingPose";
    case 1: return "c-pose-neutral-stand-CAS";
    default: return "a-pose-neutral-stand-CAS";
    }
}

// Expands q, stored as x, y, z, w, into a row-major matrix and multiplies v by it. q must have
// unit length, as nothing is normalised here. A quarter turn about Z, (0, 0, 0.7071, 0.7071),
// takes (1, 0, 0) to (0, 1, 0).
Vec3 rotateByQuaternion(const Quaternion& q, const Vec3& v) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const std::array<float, 9> r{1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                                 2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                                 2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
    return {r[0] * v[0] + r[1] * v[1] + r[2] * v[2], r[3] * v[0] + r[4] * v[1] + r[5] * v[2],
            r[6] * v[0] + r[7] * v[1] + r[8] * v[2]};
}

std::vector<Quaternion> nodeWorldRotations(const sg::ResourceNode& tree) {
    const auto parents = nodeParents(tree);
    std::vector<Quaternion> out(tree.nodes.size());
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        Quaternion q = tree.nodes[i].rotation;
        std::int64_t p = parents[i];
        // A chain without a loop has fewer parents than the tree has nodes, so this bound never
        // cuts a real chain and only stops a looped one.
        for (std::size_t steps = 0; p >= 0 && steps < tree.nodes.size(); ++steps) {
            // The parent goes on the left, so the product builds up from the node towards its
            // root.
            q = quaternionProduct(tree.nodes[std::size_t(p)].rotation, q);
            p = parents[std::size_t(p)];
        }
        out[i] = q;
    }
    return out;
}

// Walks up the parents as nodeWorldRotations does, with translations included. An index outside
// the tree gives a default transform. The parent table is rebuilt on every call.
Transform nodeWorldTransform(const sg::ResourceNode& tree, std::size_t node) {
    if (node >= tree.nodes.size()) return {};
    const auto parents = nodeParents(tree);
    Transform t = Transform::fromPositionRotation(tree.nodes[node].translation, tree.nodes[node].rotation);
    std::int64_t p = parents[node];
    for (std::size_t steps = 0; p >= 0 && steps < tree.nodes.size(); ++steps) {
        const sg::SceneNode& parent = tree.nodes[std::size_t(p)];
        t = Transform::fromPositionRotation(parent.translation, parent.rotation).compose(t);
        p = parents[std::size_t(p)];
    }
    return t;
}

std::vector<sg::Light> readLinkedLights(Assets& assets, const sg::ResourceNode& stage) {
    std::vector<sg::Light> lights;
    for (const sg::Link& link : stage.header.links) {
        if ((link.type & kLightTypeMask) != kLightTypes) continue;
        // The try sits inside the loop so that one bad resource costs one light and the links
        // after it are still read.
        try {
            if (const auto bytes = assets.read(link)) lights.push_back(sg::readLight(*bytes));
        } catch (const std::exception&) {
            // A light that can't be read is left out of the stage.
        }
    }
    return lights;
}

void readStageLights(const sg::ResourceNode& stage, const std::vector<sg::Light>& lights,
                     const content::Lighting& settings, SceneLighting& lighting) {
    std::map<std::string, const sg::Light*> byName;
    // The map points into `lights`, which must stay unchanged during the call. Of two lights with
    // the same lowercased tag, emplace keeps the first.
    for (const auto& light : lights) byName.emplace(lowercase(light.tag), &light);
    std::vector<Quaternion> rotations;
    for (const sg::SceneNode& node : stage.nodes) {
        if (node.kind != sg::NodeKind::lightReference) continue;
        const std::string name = lowercase(node.name);
        const auto found = byName.find(name);
        // The reference named "casthumb_z", in any case, is skipped even when its light was read.
        if (found == byName.end() || name == "casthumb_z") continue;
        const sg::Light& light = *found->second;
        const auto* section = settings.attribOverride(node.name);
        // Intensity and colour are overridden separately, so a section that sets one leaves the
        // other as the light resource has it.
        const float intensity = section && section->intensity ? *section->intensity : light.intensity;
        std::array<float, 3> colour = light.color;
        if (section && section->color) colour = {section->color->x, section->color->y, section->color->z};
        // Written as a negated comparison so that an intensity that is not a number is dropped
        // along with zero and negative ones.
        if (!(intensity > 0)) continue;
        // Intensity is folded into the colour: (1, 0.5, 0) at intensity 0.5 is stored as (0.5,
        // 0.25, 0). Light classes other than the two below add nothing.
        const std::array<float, 3> c{colour[0] * intensity, colour[1] * intensity, colour[2] * intensity};
        if (light.lightClass == "cAmbientLight") {
            for (std::size_t k = 0; k < 3; ++k) lighting.ambient[k] += c[k];
        } else if (light.lightClass == "cDirectionalLight") {
            // World rotations are worked out once, when the first directional light needs them.
            if (rotations.empty()) rotations = nodeWorldRotations(stage);
            // The node's index comes from its address, which holds because the loop takes nodes by
            // reference from a contiguous vector.
            const std::size_t index = std::size_t(&node - stage.nodes.data());
            SceneLight out;
            // A directional light's stored direction is its node's local +Z turned into the
            // stage's space.
            out.direction = rotateByQuaternion(rotations[index], {0, 0, 1});
            out.color = c;
            lighting.lights.push_back(out);
        }
    }
}

std::optional<PictureCamera> cameraFromStage(const sg::ResourceNode& camera, const sg::ResourceNode& stage,
                                             const std::vector<sg::Light>& lights, const content::Lighting& settings) {
    auto view = viewOf(camera);
    if (!view) return std::nullopt;
    view->lighting = freshLighting(0.4f);
    readStageLights(stage, lights, settings, view->lighting);
    return view;
}

std::optional<PictureCamera> portraitCamera(Assets& assets, int ageIndex) {
    // Must come before the try block's lookup in kAgeWords, which is not bounds-checked.
    if (ageIndex < 0 || ageIndex >= int(kAgeWords.size())) return std::nullopt;
    try {
        const auto camera = readTree(assets, std::string(kPortraitStage) + "_camera_thumbnail_" +
                                                 kAgeWords[std::size_t(ageIndex)] + "_face_hair_squareShape_cres");
        const auto stage = readTree(assets, std::string(kPortraitStage) + "_cres");
        if (!camera || !stage) return std::nullopt;
        return cameraFromStage(*camera, *stage, readLinkedLights(assets, *stage), assets.lighting);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<FamilyPictureStage> neighborhoodPortraitSetup(Assets& assets, const std::string& cameraLetter) {
    try {
        const auto stage = readTree(assets, std::string(kFamilyStage) + "_cres");
        // For the letter "a" this asks for
        // "casNeighborhoodPose_camera_thumbnail_casNeighborhoodPose_aShape_cres".
        const auto camera = readTree(assets, std::string(kFamilyStage) + "_camera_thumbnail_" + kFamilyStage + "_" +
                                                 cameraLetter + "Shape_cres");
        if (!stage || !camera) return std::nullopt;
        auto view = cameraFromStage(*camera, *stage, readLinkedLights(assets, *stage), assets.lighting);
        if (!view) return std::nullopt;
        FamilyPictureStage out;
        out.camera = std::move(*view);
        // When two names give the same number, such as "simmark_1" and "simmark_01", the earlier
        // node keeps the mark.
        for (std::size_t i = 0; i < stage->nodes.size(); ++i)
            if (const auto n = markNumber(stage->nodes[i].name); n && !out.marks.contains(*n))
                out.marks.emplace(*n, nodeWorldTransform(*stage, i));
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Adds the shared thumbnail stage to `lighting` and reports whether it could be read. Lights
// already in `lighting` take part in the sort and the cut to four.
bool Assets::readThumbnailStage(SceneLighting& lighting) {
    // The thumbnails' sky colour is set even when the stage can't be had.
    if (!lighting.optionalVector) lighting.optionalVector = std::array<float, 3>{0.5f, 0.6f, 0.75f};
    try {
        const auto stage = readTree(*this, "Thumbnails_cres");
        if (!stage) return false;
        readStageLights(*stage, readLinkedLights(*this, *stage), this->lighting, lighting);
        // Ranks lights by the squared length of their colour, so (1, 1, 1) with 3 goes before
        // (1.5, 0, 0) with 2.25. The sort is stable, so equal lights keep their order.
        std::stable_sort(lighting.lights.begin(), lighting.lights.end(), [](const SceneLight& a, const SceneLight& b) {
            const auto bright = [](const SceneLight& l) {
                return l.color[0] * l.color[0] + l.color[1] * l.color[1] + l.color[2] * l.color[2];
            };
            return bright(a) > bright(b);
        });
        // Relies on the sort above: what is cut off is the dimmest.
        if (lighting.lights.size() > 4) lighting.lights.resize(4);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<PictureCamera> objectThumbnailCamera(Assets& assets, const std::string& name) {
    try {
        const auto camera = readTree(assets, name);
        if (!camera) return std::nullopt;
        auto view = viewOf(*camera);
        if (!view) return std::nullopt;
        view->lighting = freshLighting(0);
        // Without the light stage there is no camera at all, even though the view itself was
        // found.
        if (!assets.readThumbnailStage(view->lighting)) return std::nullopt;
        return view;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<PictureCamera> boxThumbnailCamera(Assets& assets, Vec3& min, const Vec3& max) {
    // Inverted boxes are refused first, and `min` is changed only after the stage was read, so a
    // failed call leaves the caller's box as it was.
    for (std::size_t k = 0; k < 3; ++k)
        if (max[k] < min[k]) return std::nullopt;
    PictureCamera view;
    view.lighting = freshLighting(0);
    if (!assets.readThumbnailStage(view.lighting)) return std::nullopt;
    min[2] = std::max(0.0f, min[2]);
    // A box wholly below the ground collapses to a flat one at height 0: z from -2 to -1 becomes 0
    // to 0.
    const float top = std::max(max[2], min[2]);
    const float w = max[0] - min[0];
    const float halfDepth = (max[1] - min[1]) * 0.5f;
    const float h = top - min[2];
    const Vec3 centre{min[0] + w * 0.5f, min[1] + halfDepth, min[2] + h * 0.5f};
    // A flat or empty box (0 / 0 compares false) is framed by its width.
    const float size = w / h < 1 ? h : w;
    // The distance at which `size` fills the view; the angle is ten degrees, half of kBoxFov. A
    // size of 2 gives 2 / (2 * 0.1763), about 5.67. The lower limit keeps the eye off a box
    // without size.
    const float d = std::max(0.01f, size / (2 * std::tan(0.17453292f)));
    // Half the depth is added because the eye is measured from the box's centre, while d is meant
    // for its near side.
    const float dist = d + halfDepth;
    // Half angles of a fixed view: a tilt of -30 degrees about X, followed by a turn of -160
    // degrees about Z. The resulting direction is about (0.30, -0.81, -0.5), so the eye stands
    // above the centre and looks down.
    const float a = -0.2617994f, b = -1.3962634f;
    const Quaternion q{std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a) * std::sin(b),
                       std::cos(a) * std::cos(b)};
    const Vec3 dir = rotateByQuaternion(q, {0, 1, 0});
    view.eye = {centre[0] - dist * dir[0], centre[1] - dist * dir[1], centre[2] - dist * dir[2]};
    view.target = centre;
    view.up = rotateByQuaternion(q, {0, 0, 1});
    view.verticalFov = kBoxFov;
    // The planes scale with the distance. With size 2 and depth 2, d is 5.67 and dist 6.67, which
    // puts them at about 4.54 and 8.0.
    view.nearPlane = 0.8f * d;
    view.farPlane = 1.2f * dist;
    return view;
}

} // namespace ts2::scene
